#include "platform/locale.h"

#include <locale.h>
#include <wctype.h>

namespace tavlin {

namespace {

// The character-type table of the UTF-8 C locale, made once and never changed; towlower_l
// with it leaves the process locale alone.
locale_t utf8_ctype() {
  static const locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (l == static_cast<locale_t>(nullptr)) {
      l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
    }
    return l;
  }();
  return loc;
}

}  // namespace

std::optional<std::tm> local_time(std::time_t t) {
  std::tm out{};
  if (localtime_r(&t, &out) == nullptr) return std::nullopt;
  return out;
}

char32_t lower_case(char32_t cp) {
  const locale_t loc = utf8_ctype();
  if (loc == static_cast<locale_t>(nullptr)) return cp;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), loc));
}

char32_t upper_case(char32_t cp) {
  const locale_t loc = utf8_ctype();
  if (loc == static_cast<locale_t>(nullptr)) return cp;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), loc));
}

}  // namespace tavlin
