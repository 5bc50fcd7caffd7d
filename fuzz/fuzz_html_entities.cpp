// HTML character references on arbitrary text: valid UTF-8 stays valid, a text without
// "&" passes unchanged, and the output never grows past what the references can give.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/utf8.h"
#include "fuzz_support.h"
#include "x/html_entities.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string out = tavlin::html_unescape(text);
  using tavlin::fuzz::check;
  if (tavlin::utf8::is_valid(text)) {
    check(tavlin::utf8::is_valid(out), "valid text unescaped to invalid UTF-8");
  }
  if (text.find('&') == std::string_view::npos) check(out == text, "a text without & changed");
  // The longest replacement per input byte: "&#9;" (4 bytes) is the shortest numeric
  // form, "&nGt;" gives 6 bytes for 5; nothing gives more than 3 bytes per byte.
  check(out.size() <= 3 * text.size(), "unescaped text grew past any reference");
  return 0;
}
