#include "platform/windows/message_window.h"

namespace tavlin::win32 {
namespace {

constexpr const wchar_t* CLASS_NAME = L"TavlinMessageWindow";

ATOM register_class() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = CLASS_NAME;
  return RegisterClassExW(&wc);
}

}  // namespace

MessageWindow::MessageWindow() {
  std::promise<HWND> made;
  auto future = made.get_future();
  thread_ = std::thread([this, &made] { run(made); });
  hwnd_ = future.get();
  if (hwnd_ == nullptr) thread_.join();
}

MessageWindow::~MessageWindow() {
  if (!thread_.joinable()) return;
  // The window goes on its own thread, whose loop then ends.
  PostMessageW(hwnd_, WM_CLOSE, 0, 0);
  thread_.join();
}

void MessageWindow::run(std::promise<HWND>& made) {
  // Registered once per process; a second registration fails with the class in place.
  static const ATOM registered = register_class();
  (void)registered;
  HWND hwnd = CreateWindowExW(0, CLASS_NAME, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  made.set_value(hwnd);  // `made` is gone after this
  if (hwnd == nullptr) return;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.hwnd == hwnd && msg.message == WM_CLOSE) {
      DestroyWindow(hwnd);
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace tavlin::win32
