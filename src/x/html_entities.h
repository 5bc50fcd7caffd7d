// HTML character references decoded as a browser decodes them in text: every HTML5 named
// reference (with the legacy forms that need no ";") and decimal and hexadecimal ones with
// the browser's replacements. Used by the media search for post texts.
#pragma once

#include <string>
#include <string_view>

namespace tavlin {

std::string html_unescape(std::string_view text);

// One entry of the HTML5 named reference table: the name as written after "&" (with its
// ";" where the table has it) and its UTF-8 replacement.
struct NamedReference {
  std::string_view name;
  std::string_view value;
};

// The whole table, sorted by name (byte order).
std::string_view::size_type named_reference_count();
const NamedReference* named_references();

}  // namespace tavlin
