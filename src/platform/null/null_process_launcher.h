// The launcher of a platform that cannot hand over to an update script (everything but
// Windows): never available, refuses every launch.
#pragma once

#include "platform/process_launcher.h"

namespace tavlin {

class NullProcessLauncher final : public ProcessLauncher {
 public:
  bool available() const override;
  void launch_detached(const std::string& program, const std::vector<std::string>& args) override;
};

}  // namespace tavlin
