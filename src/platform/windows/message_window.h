// A hidden message-only window with a thread of its own that answers its messages: what
// the clipboard's owner and a hook need, since the system sends them messages (another
// program emptying the clipboard waits for our owner window to answer).
#pragma once

#include <windows.h>

#include <future>
#include <thread>

namespace tavlin::win32 {

class MessageWindow {
 public:
  MessageWindow();
  ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  // The window, or nullptr when it could not be made.
  HWND handle() const { return hwnd_; }

 private:
  void run(std::promise<HWND>& made);

  HWND hwnd_ = nullptr;
  std::thread thread_;
};

}  // namespace tavlin::win32
