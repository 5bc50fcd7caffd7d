// The hand-over of a platform whose installation the self-update does not replace
// (everything but Windows): never available, refuses to start.
#pragma once

#include "platform/update_handover.h"

namespace tavlin {

class NullUpdateHandover final : public UpdateHandover {
 public:
  bool available() const override { return false; }
  void start(const std::filesystem::path& staging, const std::filesystem::path& extracted,
             const std::filesystem::path& install_dir) override;
};

}  // namespace tavlin
