#include "platform/locale.h"

#include <windows.h>

namespace tavlin {

namespace {

// The code point as UTF-16: one unit, or a surrogate pair; none for a surrogate or a value
// past U+10FFFF.
int to_utf16(char32_t cp, wchar_t (&units)[2]) {
  if (cp < 0x10000) {
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    units[0] = static_cast<wchar_t>(cp);
    return 1;
  }
  if (cp > 0x10FFFF) return 0;
  const char32_t v = cp - 0x10000;
  units[0] = static_cast<wchar_t>(0xD800 + (v >> 10));
  units[1] = static_cast<wchar_t>(0xDC00 + (v & 0x3FF));
  return 2;
}

// The invariant locale's case table (independent of the user's language, like the C
// library's); a mapping that is not a single code point leaves the code point as it was.
char32_t map_case(char32_t cp, DWORD how) {
  wchar_t in[2];
  const int n = to_utf16(cp, in);
  if (n == 0) return cp;
  wchar_t out[4];
  const int m = ::LCMapStringEx(LOCALE_NAME_INVARIANT, how, in, n, out, 4, nullptr, nullptr, 0);
  if (m == 1 && (out[0] < 0xD800 || out[0] > 0xDFFF)) return out[0];
  if (m == 2 && out[0] >= 0xD800 && out[0] <= 0xDBFF && out[1] >= 0xDC00 && out[1] <= 0xDFFF) {
    return 0x10000 + ((static_cast<char32_t>(out[0]) - 0xD800) << 10) +
           (static_cast<char32_t>(out[1]) - 0xDC00);
  }
  return cp;
}

}  // namespace

std::optional<std::tm> local_time(std::time_t t) {
  std::tm out{};
  if (localtime_s(&out, &t) != 0) return std::nullopt;
  return out;
}

char32_t lower_case(char32_t cp) {
  return map_case(cp, LCMAP_LOWERCASE);
}

char32_t upper_case(char32_t cp) {
  return map_case(cp, LCMAP_UPPERCASE);
}

}  // namespace tavlin
