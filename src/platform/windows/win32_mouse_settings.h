// The Windows wheel setting: the lines per notch of SystemParametersInfoW, read live and
// written for the user's profile (it persists across log-ons) with every window told.
#pragma once

#include "platform/mouse_settings.h"

namespace tavlin::win32 {

class Win32MouseSettings final : public MouseSettings {
 public:
  bool is_supported() const override { return true; }

 protected:
  std::optional<std::uint32_t> read_lines() const override;
  void write_lines(std::uint32_t lines) override;
};

}  // namespace tavlin::win32
