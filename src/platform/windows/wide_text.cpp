/*
 * Converts one code point at a time, splitting characters past U+FFFF into surrogate pairs and
 * joining the pairs again on the way back.
 */
#include "platform/windows/wide_text.h"

#include "base/utf8.h"

namespace tavlin::win32 {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

bool is_high_surrogate(wchar_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low_surrogate(wchar_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

}  // namespace

std::wstring to_wide(std::string_view utf8_text) {
  std::wstring out;
  out.reserve(utf8_text.size());
  std::size_t i = 0;
  while (i < utf8_text.size()) {
    const char32_t cp = utf8::next(utf8_text, i);
    if (cp >= 0x10000) {
      // U+1F600 leaves v = 0xF600: its upper bits, 0x3D, make the unit 0xD83D and its low ten,
      // 0x200, make 0xDE00.
      const char32_t v = cp - 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(cp));
    }
  }
  return out;
}

std::string from_wide(std::wstring_view utf16_text) {
  std::string out;
  out.reserve(utf16_text.size());
  for (std::size_t i = 0; i < utf16_text.size(); ++i) {
    const wchar_t u = utf16_text[i];
    // The bounds check comes first, so a high half that ends the text is replaced without reading
    // past it.
    if (is_high_surrogate(u) && i + 1 < utf16_text.size() && is_low_surrogate(utf16_text[i + 1])) {
      const auto high = static_cast<char32_t>(u - 0xD800);
      // The ++i consumes the low half; otherwise the loop would meet it again as a lone one.
      const auto low = static_cast<char32_t>(utf16_text[++i] - 0xDC00);
      utf8::append(out, 0x10000 + (high << 10) + low);
    } else if (is_high_surrogate(u) || is_low_surrogate(u)) {
      utf8::append(out, REPLACEMENT);  // half a pair
    } else {
      utf8::append(out, static_cast<char32_t>(u));
    }
  }
  return out;
}

}  // namespace tavlin::win32
