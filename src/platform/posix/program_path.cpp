/*
 * Finds the running executable through Linux's /proc link and reads folder paths from environment
 * variables.
 */
#include "platform/program_path.h"

#include <cstdlib>

namespace tavlin {

std::filesystem::path running_program_path(std::error_code& ec) {
  return std::filesystem::read_symlink("/proc/self/exe", ec);
}

std::optional<std::filesystem::path> environment_folder(const char* name) {
  const char* v = std::getenv(name);
  // A variable set to nothing counts as unset.
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::filesystem::path(v);
}

}  // namespace tavlin
