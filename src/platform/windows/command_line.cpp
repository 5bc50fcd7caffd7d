#include "platform/windows/command_line.h"

#include "platform/windows/wide_text.h"

namespace tavlin::win32 {
namespace {

void append_argument(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote: doubled there, and the quote escaped.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');  // before the closing quote
  line += L'"';
}

}  // namespace

std::wstring command_line(const std::string& program, const std::vector<std::string>& args) {
  std::wstring line;
  append_argument(line, to_wide(program));
  for (const std::string& a : args) {
    line += L' ';
    append_argument(line, to_wide(a));
  }
  return line;
}

}  // namespace tavlin::win32
