// The wheel setting of a system that has none to change (X11 among them): unsupported,
// always 3 lines, and a set that only converts and clamps.
#pragma once

#include "platform/mouse_settings.h"

namespace tavlin {

class NullMouseSettings final : public MouseSettings {
 public:
  bool is_supported() const override { return false; }

 protected:
  std::optional<std::uint32_t> read_lines() const override { return std::nullopt; }
  void write_lines(std::uint32_t) override {}
};

}  // namespace tavlin
