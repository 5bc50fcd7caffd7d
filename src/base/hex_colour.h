// The colour form the configuration and the theme accept: "#" and six hexadecimal digits.
#pragma once

#include <string_view>

namespace tavlin {

// True for "#" followed by exactly six hexadecimal digits (either case).
constexpr bool is_hex_color(std::string_view text) {
  if (text.size() != 7 || text.front() != '#') return false;
  for (const char c : text.substr(1)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

}  // namespace tavlin
