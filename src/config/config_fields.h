// The configuration's fields in one table, in file order: each field's key, member,
// conversion and cleaner, and whether the settings editor may set it. The record writer,
// the loader and the settings editor all walk it. Also the ranges of the numbers and the
// bounds of every text and list an edit may store, chosen so that a configuration filled
// to every bound still loads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json_text.h"
#include "config/app_config.h"

namespace tavlin {

// Files above this size are refused by the loader rather than read into memory.
inline constexpr std::uintmax_t MAX_CONFIG_FILE_BYTES = 64ull * 1024 * 1024;

// ---- numbers ---------------------------------------------------------------------

// The values a numeric field may hold, both ends included.
template <class T>
struct Range {
  T min;
  T max;

  // False for NaN as for any value outside the range.
  bool holds(T value) const { return value >= min && value <= max; }
};

// The counts a send adds to (a profile's counter, the total, the day's count): never
// negative, and so far below the integer's limit that adding one never overflows.
inline constexpr std::int64_t MAX_COUNT = 1'000'000'000'000'000;
// A profile's link cursor, used modulo its links (a negative one counts from the end).
inline constexpr std::int64_t MAX_LINK_INDEX = MAX_COUNT;

// The text that refuses `value` for the field: "daily_cap: debe estar entre 1 y 100000 (no 0)".
std::string range_refusal(std::string_view key, const Range<std::int64_t>& range,
                          std::int64_t value);
std::string range_refusal(std::string_view key, const Range<double>& range, double value);

// What the loader reads for a stored value: the value inside its range, otherwise
// `fallback` (the field's default) with one warning line naming the field.
std::int64_t in_range_or(std::string_view key, const Range<std::int64_t>& range, std::int64_t value,
                         std::int64_t fallback);
double in_range_or(std::string_view key, const Range<double>& range, double value, double fallback);

// ---- the table -------------------------------------------------------------------

// Who hands a field its value: the configuration file at start-up, or the settings editor.
// Where they are treated differently, the field's rule below says so.
enum class Source { file, editor };

// Every field is converted with the conversions of config/json_values.h. A value the
// conversion refuses refuses the whole record (file) or the whole edit (editor).
struct TruthField {
  bool AppConfig::*member;
};
// Outside its range: the file's value reads as the default, with a warning line; the
// editor refuses it.
struct IntegerField {
  std::int64_t AppConfig::*member;
  Range<std::int64_t> range;
};
struct NumberField {
  double AppConfig::*member;
  Range<double> range;
};
// With choices, any other value (or a value that is not a text) leaves the field as it
// was: the default for the file, the value in force for the editor. Without them, any
// value takes its text; the editor refuses one longer than max_chars, the file's is
// read as it is.
struct TextField {
  std::string AppConfig::*member;
  std::size_t max_chars;
  std::vector<std::string_view> choices;
};
// A list of texts, kept as its cleaner says. Anything but a list is refused in a file (a
// damaged record never loads with silently emptied lists) and reads as the empty list from
// the editor.
using ListCleaner = std::vector<std::string> (*)(const ordered_json& list, Source source);
struct TextListField {
  std::vector<std::string> AppConfig::*member;
  ListCleaner clean;
};
// A field a named step of the loader reads (the profiles, the template library, the
// cookies): the table only writes it. The large ones also write their text straight;
// the others' text is that of their document value.
struct ExplicitField {
  ordered_json (*write)(const AppConfig& c);
  void (*write_text)(const AppConfig& c, FileTextWriter& w) = nullptr;
};

struct ConfigField {
  std::string_view key;
  std::variant<TruthField, IntegerField, NumberField, TextField, TextListField, ExplicitField> rule;
  bool settable;  // by the settings editor
};

// Every field of the configuration file, in file order.
const std::vector<ConfigField>& config_fields();
// The field of `key`, or nullptr when the file has no such field.
const ConfigField* find_config_field(std::string_view key);

// Writes the field's value into the record.
void write_field(const ConfigField& field, const AppConfig& c, ordered_json& record);
// Writes the field's key and value into the file text, as to_file_text writes the record.
void write_field_text(const ConfigField& field, const AppConfig& c, FileTextWriter& w);
// Reads the file's value into the field; not for an explicit field. Throws ConfigError.
void load_field(const ConfigField& field, const ordered_json& v, AppConfig& c);
// Applies the editor's value to a settable field. Throws ConfigError naming the field for a
// value it refuses; false when the rule leaves the field as it was.
bool edit_field(const ConfigField& field, const ordered_json& v, AppConfig& c);

// Throws ConfigError "<what>: como máximo <max> caracteres (tiene <n>)" when `text` has more
// than `max` code points.
void check_chars(std::string_view what, std::string_view text, std::size_t max);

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
