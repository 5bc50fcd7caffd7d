// Detached, hidden processes on Windows (CreateProcessW), for the self-update's hand-over
// to its script: no window or console, a process group of its own, no handle inherited.
#pragma once

#include <string>
#include <vector>

#include "platform/process_launcher.h"
#include "platform/windows/command_line.h"

namespace tavlin::win32 {

class Win32ProcessLauncher final : public ProcessLauncher {
 public:
  bool available() const override { return true; }
  void launch_detached(const std::string& program, const std::vector<std::string>& args) override;
};

}  // namespace tavlin::win32
