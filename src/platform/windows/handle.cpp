/*
 * Turns a Windows error code into one line of readable text that ends in its number.
 */
#include "platform/windows/handle.h"

#include <string>

#include "platform/windows/wide_text.h"

namespace tavlin::win32 {

std::string error_text(DWORD code) {
  wchar_t buffer[512] = {};
  const DWORD n =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                     buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
  std::wstring text(buffer, n);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.pop_back();
  }
  const std::string number = "(" + std::to_string(code) + ")";
  // With no system text, n is 0 and text is empty, so code 12345 gives "error (12345)".
  return text.empty() ? "error " + number : from_wide(text) + " " + number;
}

}  // namespace tavlin::win32
