// Hands an unpacked update over to a process of the system that outlives Tavlin: once
// Tavlin has ended, it copies the new files over the installation and starts the new
// program. The self-update starts it; only Windows has one (a batch script started hidden).
#pragma once

#include <filesystem>

namespace tavlin {

class UpdateHandover {
 public:
  virtual ~UpdateHandover() = default;

  // True when this system can hand an update over. Never throws.
  virtual bool available() const = 0;

  // Writes what the hand-over runs into `staging` (with the log it keeps there), for the
  // files unpacked in `extracted` to go over `install_dir`, and starts it detached and
  // hidden without waiting for it. Throws std::runtime_error with the reason when its files
  // cannot be written or nothing could be started.
  virtual void start(const std::filesystem::path& staging, const std::filesystem::path& extracted,
                     const std::filesystem::path& install_dir) = 0;
};

}  // namespace tavlin
