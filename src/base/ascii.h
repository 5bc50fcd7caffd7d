// ASCII case for the texts whose case rules are ASCII's alone: header names, URL schemes,
// hexadecimal digits, key names, the build's settings. Unicode text goes through utf8.h.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace tavlin::ascii {

constexpr char to_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char to_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string lower(std::string s) {
  for (char& c : s) c = to_lower(c);
  return s;
}

inline std::string upper(std::string s) {
  for (char& c : s) c = to_upper(c);
  return s;
}

// True when the two texts differ at most in the case of ASCII letters.
constexpr bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return to_lower(x) == to_lower(y); });
}

constexpr bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equal_ignoring_case(text.substr(0, prefix.size()), prefix);
}

}  // namespace tavlin::ascii
