// A stand-in for Edge in app mode: starts one child of its own (as a browser starts its
// renderers), shows a top-level window titled "Tavlin", then writes its arguments (after the
// program's name, one per line, UTF-8) to the file that TAVLIN_TEST_BROWSER_ARGS names, and
// ends with its child when that window is closed; with TAVLIN_TEST_BROWSER_STUBBORN=1 it
// ignores the close.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cwchar>
#include <string>

#include "helper_text.h"

namespace {

using tavlin::test::utf8;

bool stubborn() {
  const wchar_t* v = _wgetenv(L"TAVLIN_TEST_BROWSER_STUBBORN");
  return v != nullptr && std::wcscmp(v, L"1") == 0;
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CLOSE) {
    if (!stubborn()) DestroyWindow(hwnd);
    return 0;
  }
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// The child: sleeps until it is ended from outside.
int child() {
  Sleep(INFINITE);
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) return 2;
  if (argc == 2 && std::wcscmp(argv[1], L"--renderer") == 0) return child();

  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" --renderer";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  HANDLE renderer = nullptr;
  if (CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                     &pi)) {
    CloseHandle(pi.hThread);
    renderer = pi.hProcess;
  }

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = window_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"TavlinTestBrowser";
  RegisterClassExW(&wc);
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"Tavlin", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                              nullptr, nullptr, wc.hInstance, nullptr);
  if (hwnd == nullptr) return 4;
  ShowWindow(hwnd, SW_SHOW);
  // The arguments are written once the window is there, so a test that has read them finds
  // the window to close.
  std::string text;
  for (int i = 1; i < argc; ++i) text += utf8(argv[i]) + "\n";
  if (const wchar_t* target = _wgetenv(L"TAVLIN_TEST_BROWSER_ARGS")) {
    const std::wstring partial = std::wstring(target) + L".part";
    HANDLE f = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
      if (renderer != nullptr) TerminateProcess(renderer, 0);
      return 3;
    }
    DWORD written = 0;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(f);
    MoveFileExW(partial.c_str(), target, MOVEFILE_REPLACE_EXISTING);
  }

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // A browser closing its window ends its renderers.
  if (renderer != nullptr) TerminateProcess(renderer, 0);
  return 0;
}
