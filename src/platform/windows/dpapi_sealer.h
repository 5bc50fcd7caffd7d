// The secrets at rest on Windows, sealed with the Data Protection API for the user's
// account (CryptProtectData/CryptUnprotectData, never a prompt) in the form "dpapi:" +
// Base64 that configurations written by every Windows version of the program hold.
#pragma once

#include "platform/value_sealer.h"

namespace tavlin::win32 {

inline constexpr std::string_view DPAPI_FORM_MARK = "dpapi:";

class DpapiSealer final : public ValueSealer {
 public:
  std::string_view mark() const override { return DPAPI_FORM_MARK; }
  std::optional<std::string> seal(const std::string& value) const override;
  std::optional<std::string> open(const std::string& stored) const override;
};

}  // namespace tavlin::win32
