/*
 * Refuses the hand-over by throwing before any of the three folders is touched, so the
 * installation stays as it was.
 */
#include "platform/null/null_update_handover.h"

#include <stdexcept>

namespace tavlin {

void NullUpdateHandover::start(const std::filesystem::path& /*staging*/,
                               const std::filesystem::path& /*extracted*/,
                               const std::filesystem::path& /*install_dir*/) {
  throw std::runtime_error("esta plataforma no puede reemplazar la instalación");
}

}  // namespace tavlin
