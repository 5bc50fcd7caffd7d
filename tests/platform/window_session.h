// The desktop the window tests run in, set up once per test process: a private X server
// with a window manager, a private D-Bus session, HOME and the XDG folders in a temporary
// folder, and stand-ins for the default browser and file manager and for the editor of HTML
// files that write down every address the desktop hands them. Also the X probes the tests
// read the window with.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/x_session.h"
#include "support/temp_dir.h"

namespace tavlin::test {

class WindowSession : public ::testing::Environment {
 public:
  // The session of this process, or null before SetUp (or when it could not start).
  static WindowSession* current();

  void SetUp() override;
  void TearDown() override;

  // Empty when the desktop came up.
  const std::string& error() const { return error_; }
  const XSession& x() const { return *x_; }
  const std::filesystem::path& home() const { return dir_.path(); }
  // The addresses the stand-in opener received, one per launch, in order; the editor's as
  // "editor <file>".
  std::vector<std::string> opened() const;
  void clear_opened() const;

 private:
  TempDir dir_;
  std::unique_ptr<XSession> x_;
  std::unique_ptr<Child> bus_;
  std::filesystem::path opened_file_;
  std::string error_;
};

// Skips the test when the session could not start (no Xvfb on the machine).
#define TAVLIN_NEED_DESKTOP()                                                       \
  do {                                                                              \
    auto* session_ = ::tavlin::test::WindowSession::current();                      \
    if (session_ == nullptr || !session_->error().empty()) {                        \
      GTEST_SKIP() << (session_ != nullptr ? session_->error() : "sin escritorio"); \
    }                                                                               \
  } while (false)

// What xwininfo reports about a window.
struct WindowGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool viewable = false;
};

// The id of the one visible window whose title is exactly `title`, when there is one.
std::optional<std::string> find_window(const std::string& title);
std::optional<WindowGeometry> window_geometry(const std::string& id);
// The program-set minimum size of the window's WM_NORMAL_HINTS ("940x640").
std::string window_min_size(const std::string& id);
// Takes a picture of the whole screen into `png`.
bool screenshot(const std::filesystem::path& png);
// The colour of one pixel of a picture, "#RRGGBB".
std::string pixel(const std::filesystem::path& png, int x, int y);
// Asks the window to close as the window manager's close button does (WM_DELETE_WINDOW).
bool send_delete_request(const std::string& id);

}  // namespace tavlin::test
