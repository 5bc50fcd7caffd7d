// A small Win32 program window for the Windows backends' tests: a top-level window with the
// given title holding one EDIT box (multi-line, or a single line), made and served by a thread of
// its own (so the system's messages to it are answered while the test waits), brought to the front
// with the box focused.
#pragma once

#include <windows.h>

#include <functional>
#include <future>
#include <string>
#include <thread>

namespace tavlin::test {

class TestWindow {
 public:
  explicit TestWindow(const std::wstring& title, bool multiline = true);
  ~TestWindow();
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  HWND window() const { return window_; }
  HWND box() const { return box_; }
  // The box's text, read with WM_GETTEXT.
  std::wstring text() const;
  // Puts the window in front again, with the keyboard focus in the box, and waits until
  // the system says so (keys sent before would go elsewhere); false when it never did.
  bool bring_to_front() const;
  // Whether the window is in front with the keyboard focus in its box.
  bool in_front() const;

 private:
  void run(const std::wstring& title, bool multiline, std::promise<void>& made);

  HWND window_ = nullptr;
  HWND box_ = nullptr;
  std::thread thread_;
};

// Polls `done` every few milliseconds until it holds or about five seconds have passed;
// its last answer. Under Wine, input and focus land a moment after the call that causes them.
bool eventually(const std::function<bool()>& done);

}  // namespace tavlin::test
