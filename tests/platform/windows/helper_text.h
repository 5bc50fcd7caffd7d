// The UTF-8 text of a wide string, for the small helper programs of the Windows tests, which
// link nothing of the project.
#pragma once

#include <windows.h>

#include <string>

namespace tavlin::test {

inline std::string utf8(const wchar_t* w) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  return s;
}

}  // namespace tavlin::test
