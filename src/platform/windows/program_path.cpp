/*
 * Finds the running executable's own path and reads folder paths from environment variables.
 */
#include "platform/program_path.h"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace tavlin {

std::filesystem::path running_program_path(std::error_code& ec) {
  ec.clear();
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) {
      ec = {static_cast<int>(::GetLastError()), std::system_category()};
      return {};
    }
    // A whole path gives n without its terminator, so below the size; a cut one gives n equal to
    // it, and 260 grows to 520.
    if (n < buf.size()) {
      buf.resize(n);
      return std::filesystem::path(buf);
    }
    buf.resize(buf.size() * 2);  // cut short: the path is longer than the buffer
  }
}

std::optional<std::filesystem::path> environment_folder(const char* name) {
  std::wstring wide(name, name + std::char_traits<char>::length(name));  // the names are ASCII
  const wchar_t* v = ::_wgetenv(wide.c_str());
  // A variable set to nothing counts as unset.
  if (v == nullptr || *v == L'\0') return std::nullopt;
  return std::filesystem::path(v);
}

}  // namespace tavlin
