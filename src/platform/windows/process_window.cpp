#include "platform/windows/process_window.h"

namespace tavlin::win32 {
namespace {

// Sent by the owner to end the window's thread (WM_CLOSE is a request to end the program).
constexpr UINT WM_TAVLIN_QUIT = WM_APP + 1;

}  // namespace

ProcessWindow::ProcessWindow(Request on_request) : on_request_(std::move(on_request)) {
  std::promise<HWND> made;
  auto future = made.get_future();
  thread_ = std::thread([this, &made] { run(made); });
  hwnd_ = future.get();
  if (hwnd_ == nullptr) thread_.join();
}

ProcessWindow::~ProcessWindow() {
  if (!thread_.joinable()) return;
  PostMessageW(hwnd_, WM_TAVLIN_QUIT, 0, 0);
  thread_.join();
}

LRESULT CALLBACK ProcessWindow::window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<ProcessWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_CLOSE:
      if (self != nullptr) self->on_request_("petición de cierre", false);
      return 0;  // the program closes down; the window goes with it
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      if (wp != 0 && self != nullptr) self->on_request_("fin de sesión", true);
      return 0;
    case WM_TAVLIN_QUIT:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

void ProcessWindow::run(std::promise<HWND>& made) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &ProcessWindow::window_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = PROCESS_WINDOW_CLASS;
  RegisterClassExW(&wc);  // once per process; later registrations find it in place
  // A top-level window (not message-only), so that the session's end and taskkill reach it.
  HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, PROCESS_WINDOW_CLASS, L"", WS_POPUP, 0, 0, 0, 0,
                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (hwnd != nullptr) SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  made.set_value(hwnd);  // `made` is gone after this
  if (hwnd == nullptr) return;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace tavlin::win32
