// The title of the window in front on X11, for the engine's window guard: the window
// manager's _NET_ACTIVE_WINDOW while a window manager is really running, else the input
// focus walked up to its top-level window; empty text when no window is in front, nothing
// only when the title cannot be read (the server gone). Built by x11_desktop().
// The window manager's check window, once trusted, stays trusted until the server reports
// it destroyed or the root window names another, and the active window's title is known
// until the server reports it renamed or destroyed: a look in front reads one property
// (the active window), not five, or none when the events since tell it all.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/linux/x11_connection.h"
#include "platform/window_title.h"

namespace tavlin::x11 {

class X11WindowTitle final : public WindowTitle {
 public:
  explicit X11WindowTitle(const std::string& display);
  // The gate and the send worker ask from different threads: calls are serialised.
  std::optional<std::string> foreground_title() override;
  // The active window's title known from the server's events, without a round trip; read
  // as foreground_title() when it is not known.
  std::optional<std::string> foreground_title_as_told() override;

 private:
  std::optional<std::string> read_title();
  std::optional<Window> active_window();
  std::optional<std::string> active_title(Window w);
  bool window_manager_runs();
  void read_events();
  std::optional<Window> focus_top_level();
  std::optional<std::string> title_of(Window w);
  bool has_wm_state(Window w);

  std::unique_ptr<Connection> conn_;
  std::mutex mutex_;
  Window wm_check_ = None;  // the running window manager's check window, when trusted
  Atom check_atom_ = None;
  Atom active_atom_ = None;
  Atom net_name_atom_ = None;
  Window active_ = None;              // the active window the server last named
  bool active_known_ = false;         // and no change of it reported since
  Window titled_ = None;              // the window whose title is known
  std::optional<std::string> title_;  // its title, while known
};

}  // namespace tavlin::x11
