// UTF-8 text as the system handles it: decoding to code points (invalid bytes become
// U+FFFD), repairing invalid input, and the Unicode-aware trimming and lower-casing
// that free text (keywords, window titles, names) needs.
#pragma once

#include <string>
#include <string_view>

namespace tavlin::utf8 {

// Decodes the sequence at s[i] and moves i past it; an invalid byte decodes as U+FFFD
// and moves i by one.
char32_t next(std::string_view s, std::size_t& i);

// Appends the UTF-8 form of a code point (surrogates and values past U+10FFFF as U+FFFD).
void append(std::string& out, char32_t cp);

std::u32string decode(std::string_view s);
std::string encode(std::u32string_view s);

bool is_valid(std::string_view s);

// The text with every invalid sequence replaced by U+FFFD.
std::string repair(std::string_view s);

// Unicode white space as Python's str.isspace() knows it.
bool is_space(char32_t cp);

// The text without leading and trailing Unicode white space.
std::string trim(std::string_view s);

// True when nothing is left after trimming.
bool is_blank(std::string_view s);

// Lower- and upper-cased code point by code point (simple case mapping), whatever the
// process locale.
std::string to_lower(std::string_view s);
std::string to_upper(std::string_view s);

// Number of code points.
std::size_t length(std::string_view s);

// The text repaired and cut to at most `max_code_points` code points, with "…" in place
// of the rest when it was longer; a cut never falls inside a character.
std::string shorten(std::string_view s, std::size_t max_code_points);

}  // namespace tavlin::utf8
