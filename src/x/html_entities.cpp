#include "x/html_entities.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "base/utf8.h"

namespace tavlin {
namespace {

// The longest reference name in the table ("CounterClockwiseContourIntegral;").
constexpr std::size_t MAX_NAME = 32;

std::optional<std::string_view> lookup(std::string_view name) {
  const NamedReference* first = named_references();
  const NamedReference* last = first + named_reference_count();
  const NamedReference* it = std::lower_bound(
      first, last, name, [](const NamedReference& e, std::string_view n) { return e.name < n; });
  if (it != last && it->name == name) return it->value;
  return std::nullopt;
}

// What a browser puts for "&#N;": the Windows-1252 reading of the C1 controls, U+FFFD for
// NUL, surrogates and values past U+10FFFF, and the code point itself otherwise.
char32_t numeric_replacement(std::uint32_t v) {
  static constexpr char32_t c1[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0xFFFD;
  if (v >= 0x80 && v <= 0x9F) return c1[v - 0x80];
  return static_cast<char32_t>(v);
}

int digit_value(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ends_name(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == ' ' || c == '<' || c == '&' || c == '#' ||
         c == ';';
}

}  // namespace

std::string html_unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t amp = s.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(s.substr(i));
      break;
    }
    out.append(s.substr(i, amp - i));
    out += '&';  // taken back below when a reference follows
    i = amp + 1;

    if (i < s.size() && s[i] == '#') {
      std::size_t j = i + 1;
      const bool hex = j < s.size() && (s[j] == 'x' || s[j] == 'X');
      if (hex) ++j;
      const std::size_t digits = j;
      std::uint32_t value = 0;
      for (int d = 0; j < s.size() && (d = digit_value(s[j], hex)) >= 0; ++j) {
        // Saturates past the last code point: the reference then reads as U+FFFD.
        if (value <= 0x10FFFF) value = value * (hex ? 16u : 10u) + static_cast<std::uint32_t>(d);
      }
      if (j == digits) continue;  // "&#" without digits is plain text
      if (j < s.size() && s[j] == ';') ++j;
      out.pop_back();
      utf8::append(out, numeric_replacement(value));
      i = j;
      continue;
    }

    std::size_t j = i;
    while (j < s.size() && j - i < MAX_NAME && !ends_name(s[j])) ++j;
    if (j == i) continue;
    if (j < s.size() && s[j] == ';') ++j;
    // The longest name in the table that the text starts with; the legacy names
    // ("amp", "copy", …) need no ";".
    for (std::size_t len = j - i; len >= 2; --len) {
      if (const auto value = lookup(s.substr(i, len))) {
        out.pop_back();
        out.append(*value);
        i += len;
        break;
      }
    }
  }
  return out;
}

}  // namespace tavlin
