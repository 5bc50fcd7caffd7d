// The rules of the configuration's fields that the loader and the bridge's editors share:
// the range of every numeric field, and the bounds of every text and list an edit may
// store, chosen so that a configuration filled to every bound still loads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.h"

namespace tavlin {

// Files above this size are refused by the loader rather than read into memory.
inline constexpr std::uintmax_t MAX_CONFIG_FILE_BYTES = 64ull * 1024 * 1024;

// ---- numbers ---------------------------------------------------------------------

// A numeric field of the configuration with the values it may hold, both ends included.
template <class T>
struct RangedField {
  std::string_view key;
  T AppConfig::*member;
  T min;
  T max;

  // False for NaN as for any value outside the range.
  bool holds(T value) const { return value >= min && value <= max; }
};
using IntegerRule = RangedField<std::int64_t>;
using NumberRule = RangedField<double>;

// The counts a send adds to (a profile's counter, the total, the day's count): never
// negative, and so far below the integer's limit that adding one never overflows.
inline constexpr std::int64_t MAX_COUNT = 1'000'000'000'000'000;
// A profile's link cursor, used modulo its links (a negative one counts from the end).
inline constexpr std::int64_t MAX_LINK_INDEX = MAX_COUNT;

// Every integer and every number field of AppConfig with its range, in file order.
const std::vector<IntegerRule>& integer_rules();
const std::vector<NumberRule>& number_rules();
// The rule of `key`, or nullptr when it names no such field.
const IntegerRule* find_integer_rule(std::string_view key);
const NumberRule* find_number_rule(std::string_view key);

// The text that refuses `value` for the field: "daily_cap: debe estar entre 1 y 100000 (no 0)".
std::string range_refusal(const IntegerRule& rule, std::int64_t value);
std::string range_refusal(const NumberRule& rule, double value);

// ---- texts and lists, in code points -------------------------------------------------

// Profile, template and group names, and the media search's accounts as typed.
inline constexpr std::size_t MAX_NAME_CHARS = 80;
inline constexpr std::size_t MAX_TEMPLATES = 200;
inline constexpr std::size_t MAX_TEMPLATE_CHARS = 20'000;
inline constexpr std::size_t MAX_LINKS = 1'000;  // per profile
inline constexpr std::size_t MAX_LINK_CHARS = 500;
inline constexpr std::size_t MAX_EMOJIS = 500;
inline constexpr std::size_t MAX_EMOJI_CHARS = 16;
inline constexpr std::size_t MAX_GUARD_KEYWORDS = 40;
inline constexpr std::size_t MAX_GUARD_KEYWORD_CHARS = 200;
inline constexpr std::size_t MAX_TIMELINE_ACCOUNTS = 50;
inline constexpr std::size_t MAX_HANDLE_CHARS = 15;
inline constexpr std::size_t MAX_COOKIE_CHARS = 4'096;
inline constexpr std::size_t MAX_PATH_CHARS = 4'096;  // sound_wav_path
inline constexpr std::size_t MAX_SETTING_CHARS = 64;  // every other text setting
inline constexpr std::size_t TEXT_SETTINGS = 5;       // hotkey, theme, sound_mode, accent, language

// The longest text the text setting `key` may hold.
std::size_t text_setting_bound(std::string_view key);

// The largest configuration file the bounds allow. A code point is written in at most 6
// bytes (a control character as \u00XX); a list entry adds at most 16 bytes of indent,
// quotes, comma and line break; a cookie is at most 4 bytes a code point, sealed in
// base64 or written as 6-byte escapes; everything else (numbers, flags, short texts and
// the keys) fits in 64 KiB.
inline constexpr std::uintmax_t WORST_CASE_CONFIG_BYTES =
    6 * (MAX_TEMPLATES * (MAX_TEMPLATE_CHARS + 2 * MAX_NAME_CHARS) +
         static_cast<std::size_t>(MAX_PROFILES) * (MAX_NAME_CHARS + MAX_LINKS * MAX_LINK_CHARS) +
         MAX_EMOJIS * MAX_EMOJI_CHARS + MAX_GUARD_KEYWORDS * MAX_GUARD_KEYWORD_CHARS +
         MAX_TIMELINE_ACCOUNTS * MAX_NAME_CHARS + MAX_PATH_CHARS +
         TEXT_SETTINGS * MAX_SETTING_CHARS + MAX_RECENT_ACCENTS * 7) +
    16 * (3 * MAX_TEMPLATES + static_cast<std::size_t>(MAX_PROFILES) * MAX_LINKS + MAX_EMOJIS +
          MAX_GUARD_KEYWORDS + MAX_TIMELINE_ACCOUNTS + MAX_RECENT_ACCENTS) +
    2 * 6 * 4 * MAX_COOKIE_CHARS + 64 * 1024;
static_assert(WORST_CASE_CONFIG_BYTES < MAX_CONFIG_FILE_BYTES,
              "a configuration filled to every bound must stay loadable");

}  // namespace tavlin
