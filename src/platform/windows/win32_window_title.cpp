#include "platform/windows/win32_window_title.h"

#include <windows.h>

#include <vector>

#include "platform/windows/wide_text.h"

namespace tavlin::win32 {

std::optional<std::string> Win32WindowTitle::foreground_title() {
  HWND window = GetForegroundWindow();
  if (window == nullptr) return std::string();
  SetLastError(ERROR_SUCCESS);
  const int length = GetWindowTextLengthW(window);
  if (length == 0) {
    // Zero is a window without a title, unless the call itself failed.
    if (GetLastError() != ERROR_SUCCESS) return std::nullopt;
    return std::string();
  }
  // The title may grow between the two calls: what fits is read, never past the buffer.
  std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1);
  SetLastError(ERROR_SUCCESS);
  const int n = GetWindowTextW(window, buffer.data(), static_cast<int>(buffer.size()));
  if (n == 0 && GetLastError() != ERROR_SUCCESS) return std::nullopt;
  return from_wide(std::wstring_view(buffer.data(), static_cast<std::size_t>(n)));
}

}  // namespace tavlin::win32
