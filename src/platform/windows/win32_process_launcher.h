// Detached, hidden processes on Windows (CreateProcessW), for the self-update's hand-over
// to its script: no window or console, a process group of its own, no handle inherited.
#pragma once

#include <string>
#include <vector>

#include "platform/process_launcher.h"

namespace tavlin::win32 {

// The command line that hands `args` to a program exactly as they are, under the rules
// by which programs split their command line (CommandLineToArgvW, the C runtime): each
// argument quoted when it holds a blank, a tab or a quote, or is empty; quotes and the
// backslashes before them escaped.
std::wstring command_line(const std::string& program, const std::vector<std::string>& args);

class Win32ProcessLauncher final : public ProcessLauncher {
 public:
  bool available() const override { return true; }
  void launch_detached(const std::string& program, const std::vector<std::string>& args) override;
};

}  // namespace tavlin::win32
