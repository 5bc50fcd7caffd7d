// Starts a program as a detached, hidden process that outlives Tavlin. The self-update
// calls it to hand over to its update script; only Windows has a real one.
#pragma once

#include <string>
#include <vector>

namespace tavlin {

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;

  // True when this machine can start such a process. Never throws.
  virtual bool available() const = 0;

  // Starts `program` (looked up on the system's search path) with `args` (UTF-8, each one
  // passed as a single argument), without a window or console, in a process group of its
  // own, inheriting no handles, and returns without waiting for it. On Windows:
  // DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW, STARTF_USESHOWWINDOW
  // with SW_HIDE. Throws std::runtime_error with the reason when it could not be started.
  virtual void launch_detached(const std::string& program,
                               const std::vector<std::string>& args) = 0;
};

}  // namespace tavlin
