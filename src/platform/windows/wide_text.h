// UTF-8, the text of everything inside, and UTF-16, the text of the Windows calls: the one
// conversion pair used at the system boundary. Invalid input becomes U+FFFD either way.
#pragma once

#include <string>
#include <string_view>

namespace tavlin::win32 {

std::wstring to_wide(std::string_view utf8_text);
std::string from_wide(std::wstring_view utf16_text);

}  // namespace tavlin::win32
