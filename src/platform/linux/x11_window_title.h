// The title of the window in front on X11, for the engine's window guard: the window
// manager's _NET_ACTIVE_WINDOW while a window manager is really running, else the input
// focus walked up to its top-level window; empty text when no window is in front, nothing
// only when the title cannot be read (the server gone). Built by x11_desktop().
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

 private:
  std::optional<Window> active_window();
  std::optional<Window> focus_top_level();
  std::optional<std::string> title_of(Window w);
  bool has_wm_state(Window w);

  std::unique_ptr<Connection> conn_;
  std::mutex mutex_;
};

}  // namespace tavlin::x11
