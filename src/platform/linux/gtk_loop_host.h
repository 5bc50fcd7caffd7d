// The toolkit's side of the Linux window hosts: GTK opened on the GUI thread, its main loop,
// the queue into that loop and the native file dialogs. GtkWindowHost adds the window with
// the page; on its own it serves a program whose page is in the browser: no window, and
// file dialogs of their own, without a parent.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/window_host.h"

// The toolkit's own types, kept out of the includers' way.
typedef struct _GtkWindow GtkWindow;
typedef struct _GMainLoop GMainLoop;

namespace tavlin {

class GtkLoopHost : public WindowHost {
 public:
  // Opens the toolkit on the calling thread (the future GUI thread); nothing when there is
  // no display to open.
  static std::unique_ptr<GtkLoopHost> create();
  ~GtkLoopHost() override;

 protected:
  // Opens the toolkit once for the process; false without a display.
  static bool open_toolkit();
  GtkLoopHost();

  // Runs the loop until quit().
  void run_impl() override;
  void dispatch_impl(std::function<void()> fn) override;
  void present_impl() override {}
  void close_impl() override;
  void save_dialog_impl(const std::string& title, const std::string& default_name,
                        const FileFilter& filter, Answer answer) override;
  void open_dialog_impl(const std::string& title, const FileFilter& filter, Answer answer) override;

  // The window the dialogs belong to; null: dialogs of their own.
  virtual GtkWindow* dialog_parent() const { return nullptr; }
  // On the GUI thread: open dialogs answer nothing, no new one shows, the loop ends.
  void quit();

 private:
  struct Dialog;
  struct Signals;  // the toolkit's callbacks
  void show_dialog(int action, const std::string& title, const std::string& default_name,
                   const FileFilter& filter, Answer answer);
  void finish_dialog(Dialog* dialog, std::optional<Path> path);
  void drain();
  void stop_queue();

  GMainLoop* loop_ = nullptr;  // owned
  bool quit_ = false;          // on the GUI thread: the host has closed
  std::vector<std::unique_ptr<Dialog>> dialogs_;

  std::mutex queue_mutex_;
  std::deque<std::function<void()>> queue_;
  unsigned idle_source_ = 0;  // the scheduled drain, 0 when none
  bool stopped_ = false;      // the loop has ended: dispatches are dropped
};

}  // namespace tavlin
