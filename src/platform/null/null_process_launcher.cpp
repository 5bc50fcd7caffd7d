/*
 * Refuses each launch by throwing with the program's name, so a caller that skips available() gets
 * an error rather than silence.
 */
#include "platform/null/null_process_launcher.h"

#include <stdexcept>

namespace tavlin {

bool NullProcessLauncher::available() const {
  return false;
}

void NullProcessLauncher::launch_detached(const std::string& program,
                                          const std::vector<std::string>& /*args*/) {
  throw std::runtime_error("no se pueden lanzar procesos separados en esta plataforma: " + program);
}

}  // namespace tavlin
