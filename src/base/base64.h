// Base64 with the standard alphabet and padding, as the sealed cookies, the key in the
// Secret Service and the update's signature and public key are written.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavlin::base64 {

std::string encode(std::span<const unsigned char> bytes);

// The bytes `text` stands for, or nullopt when it is not Base64: bad padding, or a
// character outside the alphabet (anywhere, the end included) that is not in `ignore`.
std::optional<std::vector<unsigned char>> decode(std::string_view text,
                                                 const char* ignore = nullptr);

}  // namespace tavlin::base64
