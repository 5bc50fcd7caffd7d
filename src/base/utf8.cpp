/*
 * Handles UTF-8 text by decoding it forward, one code point at a time. A single decoder checks
 * each sequence and moves the index past it; trimming, counting, case mapping and repair are loops
 * around it, and append writes code points back. The decoder advances at least one byte even on
 * bad input, which is what lets those loops end. Text rebuilt through append has U+FFFD for bad
 * bytes, while trim returns the original bytes.
 */
#include "base/utf8.h"

#include <cstdint>
#include <cstring>

#include "platform/locale.h"

namespace tavlin::utf8 {
namespace {

// The bounds test comes first, so a sequence cut off at the end of the text is refused without
// reading past it. low6 has no such test and relies on this one having passed.
bool cont(std::string_view s, std::size_t k) {
  return k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80;
}
char32_t low6(std::string_view s, std::size_t k) {
  return static_cast<char32_t>(static_cast<unsigned char>(s[k]) & 0x3F);
}

}  // namespace

// Needs i < s.size(), as the first byte is read unchecked.
char32_t next(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    i += 1;
    return b0;
  }
  // C0 and C1 could only start overlong forms of ASCII, so two-byte leads begin at C2. C3 A9 gives
  // (0x03 << 6) | 0x29 = 0xE9, "é".
  if (b0 >= 0xC2 && b0 <= 0xDF && cont(s, i + 1)) {
    const char32_t cp = (static_cast<char32_t>(b0 & 0x1F) << 6) | low6(s, i + 1);
    i += 2;
    return cp;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF && cont(s, i + 1) && cont(s, i + 2)) {
    const char32_t cp =
        (static_cast<char32_t>(b0 & 0x0F) << 12) | (low6(s, i + 1) << 6) | low6(s, i + 2);
    // Refuses overlong forms (E0 80 80) and encoded surrogates (ED A0 80). Their bytes fall
    // through to the end, and each becomes a U+FFFD of its own.
    if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
      i += 3;
      return cp;
    }
  }
  if (b0 >= 0xF0 && b0 <= 0xF4 && cont(s, i + 1) && cont(s, i + 2) && cont(s, i + 3)) {
    const char32_t cp = (static_cast<char32_t>(b0 & 0x07) << 18) | (low6(s, i + 1) << 12) |
                        (low6(s, i + 2) << 6) | low6(s, i + 3);
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      i += 4;
      return cp;
    }
  }
  i += 1;
  return 0xFFFD;
}

void append(std::string& out, char32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::u32string decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) out += next(s, i);
  return out;
}

std::string encode(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t cp : s) append(out, cp);
  return out;
}

bool is_valid(std::string_view s) {
  // Runs of plain ASCII, most of the text in practice, are passed eight bytes at a time.
  std::size_t i = 0;
  while (i < s.size()) {
    while (i + 8 <= s.size()) {
      std::uint64_t word = 0;
      std::memcpy(&word, s.data() + i, 8);
      // A set top bit in any of the eight bytes ends the run, whatever the machine's byte order.
      if ((word & 0x8080808080808080ULL) != 0) break;
      i += 8;
    }
    if (i >= s.size()) break;
    const std::size_t before = i;
    const char32_t cp = next(s, i);
    // A genuine U+FFFD in the text decodes to the same value as a bad byte, but it takes three
    // bytes (EF BF BD), while a bad byte moves i by one.
    if (cp == 0xFFFD && i - before == 1 && static_cast<unsigned char>(s[before]) >= 0x80) {
      return false;
    }
  }
  return true;
}

std::string repair(std::string_view s) {
  if (is_valid(s)) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) append(out, next(s, i));
  return out;
}

bool is_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20) || cp == 0x85 || cp == 0xA0 ||
         cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
         cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

std::string trim(std::string_view s) {
  std::size_t begin = 0;
  std::size_t end = s.size();
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t at = i;
    if (!is_space(next(s, i))) {
      begin = at;
      break;
    }
    begin = i;
  }
  // Walk forward again to find the end of the last non-space code point.
  end = begin;
  for (std::size_t i = begin; i < s.size();) {
    // end moves past each non-space, so inner spaces stay: " a b " has begin 1 and end 4, giving
    // "a b". Text of spaces only leaves end at begin and gives an empty string.
    if (!is_space(next(s, i))) end = i;
  }
  return std::string(s.substr(begin, end - begin));
}

bool is_blank(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (!is_space(next(s, i))) return false;
  }
  return true;
}

namespace {

// The text mapped code point by code point: ASCII here, the rest by the system's case table.
std::string map_case(std::string_view s, bool upper) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = next(s, i);
    if (cp >= 0x80) {
      // One code point maps to one, so a letter whose capital form takes several, such as "ß", is
      // not expanded.
      cp = upper ? upper_case(cp) : lower_case(cp);
    } else if (upper && cp >= 'a' && cp <= 'z') {
      cp = cp - 'a' + 'A';
    } else if (!upper && cp >= 'A' && cp <= 'Z') {
      cp = cp - 'A' + 'a';
    }
    append(out, cp);
  }
  return out;
}

}  // namespace

std::string to_lower(std::string_view s) {
  return map_case(s, false);
}

std::string to_upper(std::string_view s) {
  return map_case(s, true);
}

std::size_t length(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) next(s, i);
  return n;
}

std::string shorten(std::string_view s, std::size_t max_code_points) {
  std::string out;
  std::size_t i = 0;
  for (std::size_t n = 0; i < s.size() && n < max_code_points; ++n) append(out, next(s, i));
  // The mark is added only when text remains, and on top of the limit: with 3, "abc" stays as it
  // is and "abcde" gives "abc…".
  if (i < s.size()) out += "…";
  return out;
}

}  // namespace tavlin::utf8
