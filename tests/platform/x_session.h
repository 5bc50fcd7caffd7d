// A private X server for the desktop tests: Xvfb on a display number it picks itself
// (with openbox as window manager when a test needs _NET_ACTIVE_WINDOW), DISPLAY pointing
// at it and no Wayland session named while the session lives, and the small text-box
// window the tests type into.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/eventually.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tavlin::test {

class XSession {
 public:
  // Why the tests cannot run here, or nothing when Xvfb is installed.
  static std::optional<std::string> missing();

  explicit XSession(bool window_manager = false);
  ~XSession();

  // Empty when the server came up.
  const std::string& error() const { return error_; }
  const std::string& display() const { return display_; }
  const TempDir& dir() const { return dir_; }

  // Runs a shell command against this display.
  CommandResult run(const std::string& command) const;

  void stop_window_manager() { wm_.reset(); }
  // Ends the X server itself: every connection to it is lost.
  void stop_server() {
    wm_.reset();
    server_.reset();
  }
  // A new number for each call: names apart the files of several windows.
  int next_serial() const { return ++serial_; }

 private:
  TempDir dir_;
  std::unique_ptr<Child> server_;
  std::unique_ptr<Child> wm_;
  std::string display_;
  std::optional<std::string> old_display_;
  // No Wayland session shows through while the X server lives: programs choose X11.
  std::vector<std::unique_ptr<EnvGuard>> no_wayland_;
  std::string error_;
  mutable int serial_ = 0;
};

// The test text box: a GTK window holding one text view, started from the tests' build.
// Its text is mirrored to a file after every change and its button presses and releases
// are appended to another ("press 8", "release 8").
class TextBoxWindow {
 public:
  // A composer sends its text on Enter (Shift+Enter is a new line), as X's reply box.
  TextBoxWindow(const XSession& x, const std::string& title, bool composer = false);
  // On whatever display the environment names, its files in `dir` under a stem made from
  // `serial`; "wayland" is its id when it runs as a native Wayland window. `program`: another
  // box taking the same arguments (the WebKitGTK page's), or the GTK text box when empty.
  TextBoxWindow(const std::filesystem::path& dir, int serial, const std::string& title,
                bool composer, const std::string& program = "");
  bool ok() const { return !window_id_.empty(); }
  const std::string& window_id() const { return window_id_; }
  std::string text() const;
  std::vector<std::string> events() const;
  // Waits until the box holds `expected`; the box's last text otherwise.
  std::string wait_for_text(const std::string& expected, double seconds = 5.0) const;
  // The messages a composer sent, oldest first.
  std::vector<std::string> sent() const;
  void close() { child_.reset(); }

 private:
  std::filesystem::path text_file_;
  std::filesystem::path events_file_;
  std::filesystem::path sent_file_;
  std::unique_ptr<Child> child_;
  std::string window_id_;
};

}  // namespace tavlin::test
