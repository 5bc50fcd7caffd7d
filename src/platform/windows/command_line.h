// The command line that hands arguments to a Windows program exactly as they are.
#pragma once

#include <string>
#include <vector>

namespace tavlin::win32 {

// The command line that hands `args` to a program exactly as they are, under the rules
// by which programs split their command line (CommandLineToArgvW, the C runtime): each
// argument quoted when it holds a blank, a tab or a quote, or is empty; quotes and the
// backslashes before them escaped.
std::wstring command_line(const std::string& program, const std::vector<std::string>& args);

}  // namespace tavlin::win32
