// The program's hidden top-level window, with a thread of its own: what receives the end of
// the session (WM_QUERYENDSESSION / WM_ENDSESSION) and a close request (WM_CLOSE, what
// taskkill without /F sends to a process's top-level windows). It is never shown.
#pragma once

#include <windows.h>

#include <functional>
#include <future>
#include <string>
#include <thread>

namespace tavlin::win32 {

inline constexpr const wchar_t* PROCESS_WINDOW_CLASS = L"TavlinProcessWindow";

class ProcessWindow {
 public:
  // `on_request(reason, session_ends)` runs on the window's thread; with `session_ends`
  // the process ends when it returns.
  using Request = std::function<void(const std::string& reason, bool session_ends)>;

  explicit ProcessWindow(Request on_request);
  ~ProcessWindow();
  ProcessWindow(const ProcessWindow&) = delete;
  ProcessWindow& operator=(const ProcessWindow&) = delete;

  // The window, or nullptr when it could not be made.
  HWND handle() const { return hwnd_; }

 private:
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void run(std::promise<HWND>& made);

  Request on_request_;
  HWND hwnd_ = nullptr;
  std::thread thread_;
};

}  // namespace tavlin::win32
