#include "test_window.h"

#include <chrono>
#include <stdexcept>

namespace tavlin::test {
namespace {

constexpr const wchar_t* CLASS_NAME = L"TavlinTestWindow";
// Asks the window's own thread to come to the front: focus is set by the thread that owns it.
constexpr UINT WM_TEST_FRONT = WM_APP + 1;

LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_TEST_FRONT:
      ShowWindow(hwnd, SW_SHOWNORMAL);
      SetForegroundWindow(hwnd);
      SetActiveWindow(hwnd);
      SetFocus(reinterpret_cast<HWND>(w));
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, w, l);
  }
}

// Wine's EDIT box has no select-all key; the text boxes of browsers, where the engine
// pastes, select everything on Ctrl+A. The test box does the same, reading the Ctrl key's
// state as the keyboard left it when the A key arrived.
LRESULT CALLBACK box_procedure(HWND box, UINT message, WPARAM w, LPARAM l) {
  const auto original = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(box, GWLP_USERDATA));
  if (message == WM_KEYDOWN && w == 'A' && GetKeyState(VK_CONTROL) < 0) {
    SendMessageW(box, EM_SETSEL, 0, -1);
    return 0;
  }
  return CallWindowProcW(original, box, message, w, l);
}

void register_class() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = procedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = CLASS_NAME;
  RegisterClassExW(&wc);  // a second registration fails with the class already in place
}

}  // namespace

TestWindow::TestWindow(const std::wstring& title, bool multiline) {
  std::promise<void> made;
  auto ready = made.get_future();
  thread_ = std::thread([this, title, multiline, &made] { run(title, multiline, made); });
  ready.get();
  if (window_ == nullptr || box_ == nullptr) {
    thread_.join();
    throw std::runtime_error("could not make the test window");
  }
  if (!bring_to_front()) throw std::runtime_error("the test window did not come to the front");
}

TestWindow::~TestWindow() {
  if (window_ != nullptr) PostMessageW(window_, WM_CLOSE, 0, 0);
  if (thread_.joinable()) thread_.join();
}

void TestWindow::run(const std::wstring& title, bool multiline, std::promise<void>& made) {
  register_class();
  window_ = CreateWindowExW(0, CLASS_NAME, title.c_str(), WS_OVERLAPPEDWINDOW, 100, 100, 480, 320,
                            nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window_ != nullptr) {
    const DWORD lines = multiline ? ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN : ES_AUTOHSCROLL;
    box_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER | lines, 10, 10, 440,
                           260, window_, nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  if (box_ != nullptr) {
    SetWindowLongPtrW(box_, GWLP_USERDATA, GetWindowLongPtrW(box_, GWLP_WNDPROC));
    SetWindowLongPtrW(box_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(box_procedure));
  }
  made.set_value();  // `made` is gone after this
  if (window_ == nullptr) return;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

std::wstring TestWindow::text() const {
  const auto length = SendMessageW(box_, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const auto n = SendMessageW(box_, WM_GETTEXT, static_cast<WPARAM>(text.size()),
                              reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(n));
  return text;
}

bool TestWindow::bring_to_front() const {
  // Wine hands the front to the next window a moment after an earlier one has gone, and
  // that can land after ours came forward: the window counts as in front once it has
  // stayed there for a while, asked again whenever it lost it.
  constexpr int STEADY_POLLS = 40;
  int steady = 0;
  return eventually([&] {
    if (!in_front()) {
      steady = 0;
      SendMessageW(window_, WM_TEST_FRONT, reinterpret_cast<WPARAM>(box_), 0);
      return false;
    }
    return ++steady >= STEADY_POLLS;
  });
}

bool TestWindow::in_front() const {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  const DWORD thread = GetWindowThreadProcessId(window_, nullptr);
  return GetForegroundWindow() == window_ && GetGUIThreadInfo(thread, &info) &&
         info.hwndFocus == box_;
}

bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return done();
    Sleep(5);
  }
  return true;
}

}  // namespace tavlin::test
