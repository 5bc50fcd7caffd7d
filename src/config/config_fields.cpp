/*
 * Builds one table that ties each configuration key to an AppConfig member and a rule, then
 * writes, loads and edits the fields through it. Every operation picks its behaviour with
 * std::visit on the rule, so one table entry serves the record writer, the file text writer, the
 * loader and the editor. Loading is lenient about ranges and unknown choices and keeps what the
 * config already holds, while editing throws ConfigError or returns false. Lists go through a
 * cleaner that is told which of the two sources it serves. The table is built on first use and
 * never changes afterwards.
 */
#include "config/config_fields.h"

#include <algorithm>
#include <charconv>
#include <regex>
#include <set>

#include "base/ascii.h"
#include "base/errors.h"
#include "base/handles.h"
#include "base/hex_colour.h"
#include "base/logging.h"
#include "base/utf8.h"
#include "config/json_values.h"

namespace tavlin {
namespace {

logging::Logger log() {
  return logging::get("config");
}

// Shortest text that reads back as the same double, so 10'000.0 shows as "10000" and 0.5 as "0.5".
// That form fits well within 32 characters; the "?" merely keeps a failed conversion from spoiling
// the message.
std::string number_text(double d) {
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

std::string refusal(std::string_view key, const std::string& min, const std::string& max,
                    const std::string& value) {
  return std::string(key) + ": debe estar entre " + min + " y " + max + " (no " + value + ")";
}

// Shared by both in_range_or overloads; T selects the matching range_refusal for the log line. An
// outside value is replaced and not clamped: 0 for a range of 1 to 100000 gives the fallback, not
// 1. NaN takes the same path, because holds() is false for it.
template <class T>
T kept_in_range(std::string_view key, const Range<T>& range, T value, T fallback) {
  if (range.holds(value)) return value;
  log()->warn("Valor fuera de rango en la configuración: {} — se usa {}",
              range_refusal(key, range, value), fallback);
  return fallback;
}

// One line when a file's list holds more entries than the editor lets it have.
void warn_cut(const char* key, std::size_t max) {
  log()->warn("La configuración tiene más de {} entradas en {}: se usan las primeras {}", max, key,
              max);
}

// Compiled once, on the first call. It needs no anchors because timeline_accounts uses
// regex_match, which must match the whole handle.
const std::regex& handle_re() {
  static const std::regex re("[A-Za-z0-9_]{1," + std::to_string(MAX_HANDLE_CHARS) + "}");
  return re;
}

// ---- the cleaners of the lists -----------------------------------------------------

// Trimmed and lower-cased, no empty ones, the first MAX_GUARD_KEYWORDS. The editor refuses
// a keyword beyond its length; the file's are read as they are.
std::vector<std::string> window_keywords(const ordered_json& list, Source source) {
  std::vector<std::string> out;
  for (const auto& item : list) {
    // Items that are not texts are converted first: a number 5 becomes "5", and null becomes an
    // empty text that the next line drops.
    std::string kw = utf8::to_lower(utf8::trim(to_text(item)));
    if (kw.empty()) continue;
    // Tested after blanks are skipped and before the length check. Trailing blanks therefore never
    // cause the warning, and an editor's keyword past the limit is cut without being measured. The
    // warning is for the file; an editor's list is cut silently.
    if (out.size() == MAX_GUARD_KEYWORDS) {
      if (source == Source::file) warn_cut("window_guard_keywords", MAX_GUARD_KEYWORDS);
      break;
    }
    // A throw here discards the whole edit: the list under construction is local, and edit_field
    // assigns the member once the cleaner has returned.
    if (source == Source::editor) {
      check_chars("Palabra clave de la ventana", kw, MAX_GUARD_KEYWORD_CHARS);
    }
    out.push_back(std::move(kw));
  }
  return out;
}

// No blank ones. Set only by the library's own editor (emoji_set), which bounds them.
std::vector<std::string> emojis(const ordered_json& list, Source /*source*/) {
  std::vector<std::string> out;
  for (const auto& item : list) {
    std::string e = to_text(item);
    // Blankness decides whether an entry stays, but the text is stored as it came, with any
    // surrounding spaces.
    if (!utf8::is_blank(e)) out.push_back(std::move(e));
  }
  return out;
}

// Bare handles, no empty ones, the first spelling of each (ignoring case), the first
// MAX_TIMELINE_ACCOUNTS. The editor keeps real handles only; the file also holds the media
// search's accounts as the user typed them (a bad one gets its own error from the fetch).
std::vector<std::string> timeline_accounts(const ordered_json& list, Source source) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto& item : list) {
    std::string h = bare_handle(to_text(item));
    if (h.empty()) continue;
    // An ill-formed handle from the editor is dropped without an error, unlike an overlong window
    // keyword, which refuses the edit.
    if (source == Source::editor && !std::regex_match(h, handle_re())) continue;
    // The set holds lower-cased copies while the list keeps the text as given: "Ana" followed by
    // "ana" leaves "Ana" alone.
    if (!seen.insert(utf8::to_lower(h)).second) continue;
    // Reached by a new, non-empty handle, so repeats and blanks after the fiftieth account neither
    // end the loop nor log a warning.
    if (out.size() == MAX_TIMELINE_ACCOUNTS) {
      if (source == Source::file) warn_cut("timeline_accounts", MAX_TIMELINE_ACCOUNTS);
      break;
    }
    out.push_back(std::move(h));
  }
  return out;
}

// "#RRGGBB" colours, trimmed and upper-cased, the first MAX_RECENT_ACCENTS.
std::vector<std::string> accent_colours(const ordered_json& list, Source /*source*/) {
  std::vector<std::string> out;
  for (const auto& item : list) {
    // A full list ends the loop before the next item is converted, with no warning for either
    // source. Items that are not colours take up no place, so valid ones behind them still get in.
    if (out.size() == MAX_RECENT_ACCENTS) break;
    const std::string colour = utf8::trim(to_text(item));
    if (is_hex_color(colour)) out.push_back(ascii::upper(colour));
  }
  return out;
}

// ---- the table ---------------------------------------------------------------------

constexpr bool SETTABLE = true;
constexpr bool FIXED = false;  // written and loaded, never set by the settings editor

// These small builders store a pointer to member, which names a field of AppConfig without holding
// a value. The functions below apply it to whichever config they are given, as c.*f.member.
TruthField truth(bool AppConfig::*member) {
  return {member};
}
IntegerField integer(std::int64_t AppConfig::*member, std::int64_t min, std::int64_t max) {
  return {member, {min, max}};
}
NumberField number(double AppConfig::*member, double min, double max) {
  return {member, {min, max}};
}
// The empty choices list marks free text; load_field and edit_field test it to decide between
// converting any value and matching a fixed set.
TextField text(std::string AppConfig::*member, std::size_t max_chars = MAX_SETTING_CHARS) {
  return {member, max_chars, {}};
}
// The choices are views and own no characters. The table passes string literals, which live as
// long as the program; a view of a temporary string would dangle.
TextField choice(std::string AppConfig::*member, std::vector<std::string_view> choices) {
  return {member, MAX_SETTING_CHARS, std::move(choices)};
}
TextListField texts(std::vector<std::string> AppConfig::*member, ListCleaner clean) {
  return {member, clean};
}

// The settings cards' own limits; the counts only have to stay clear of overflow.
std::vector<ConfigField> make_fields() {
  using C = AppConfig;
  // Entry order is the order in which a walk over the table writes the keys. Keys are views of
  // literals, and the lambdas capture nothing, which lets them convert to the plain function
  // pointers of ExplicitField. A new text or list that an edit can fill also has to be covered by
  // WORST_CASE_CONFIG_BYTES in the header, or its static_assert no longer speaks for the whole
  // file.
  return {
      {"profiles",
       ExplicitField{[](const C& c) {
                       // Document form of the profiles, used by write_field. The second lambda
                       // streams the same list for write_field_text without building a document,
                       // so a change to one form must be matched in the other.
                       ordered_json ps = ordered_json::array();
                       for (const auto& p : c.profiles) ps.push_back(p.to_dict());
                       return ps;
                     },
                     [](const C& c, FileTextWriter& w) {
                       w.begin_array();
                       for (const auto& p : c.profiles) p.write(w);
                       w.end_array();
                     }},
       FIXED},
      {"active_profile", ExplicitField{[](const C& c) { return ordered_json(c.active_profile); }},
       FIXED},
      {"rotate_profiles", truth(&C::rotate_profiles), SETTABLE},
      {"templates",
       ExplicitField{[](const C& c) { return texts_json(c.templates); },
                     [](const C& c, FileTextWriter& w) { w.texts(c.templates); }},
       FIXED},
      {"template_names",
       ExplicitField{[](const C& c) { return texts_json(c._names_fixed()); },
                     [](const C& c, FileTextWriter& w) { w.texts(c._names_fixed()); }},
       FIXED},
      {"template_groups",
       ExplicitField{[](const C& c) { return texts_json(c._groups_fixed()); },
                     [](const C& c, FileTextWriter& w) { w.texts(c._groups_fixed()); }},
       FIXED},
      {"tpl_active", ExplicitField{[](const C& c) { return ordered_json(c.tpl_active); }}, FIXED},
      {"rotate_templates", truth(&C::rotate_templates), SETTABLE},
      {"hotkey", text(&C::hotkey), SETTABLE},
      {"suppress_mouse_hotkey", truth(&C::suppress_mouse_hotkey), SETTABLE},
      {"theme", text(&C::theme), SETTABLE},
      {"bg_anim_enabled", truth(&C::bg_anim_enabled), SETTABLE},
      {"delay_after_paste_min", number(&C::delay_after_paste_min, 0.0, 10'000.0), SETTABLE},
      {"delay_after_paste_max", number(&C::delay_after_paste_max, 0.0, 10'000.0), SETTABLE},
      {"backspace_interval_min", number(&C::backspace_interval_min, 0.0, 200.0), SETTABLE},
      {"backspace_interval_max", number(&C::backspace_interval_max, 0.0, 200.0), SETTABLE},
      {"delay_before_enter", number(&C::delay_before_enter, 0.0, 10'000.0), SETTABLE},
      {"type_mode", truth(&C::type_mode), SETTABLE},
      {"type_speed_min", number(&C::type_speed_min, 0.0, 1'000.0), SETTABLE},
      {"type_speed_max", number(&C::type_speed_max, 0.0, 1'000.0), SETTABLE},
      {"link_card_wait_ms", number(&C::link_card_wait_ms, 0.0, 10'000.0), SETTABLE},
      {"delete_link", truth(&C::delete_link), SETTABLE},
      {"remove_watermark", truth(&C::remove_watermark), SETTABLE},
      {"sound_enabled", truth(&C::sound_enabled), SETTABLE},
      {"sound_mode", text(&C::sound_mode), SETTABLE},
      {"sound_wav_path", text(&C::sound_wav_path, MAX_PATH_CHARS), SETTABLE},
      {"sound_frequency", integer(&C::sound_frequency, 100, 5'000), SETTABLE},
      {"sound_duration_ms", integer(&C::sound_duration_ms, 20, 2'000), SETTABLE},
      {"sound_volume", number(&C::sound_volume, 0.0, 1.0), SETTABLE},
      {"total_count", integer(&C::total_count, 0, MAX_COUNT), FIXED},
      {"rt_counter_mode", choice(&C::rt_counter_mode, {"total", "session"}), SETTABLE},
      {"rate_limit_enabled", truth(&C::rate_limit_enabled), SETTABLE},
      {"rate_limit_max", integer(&C::rate_limit_max, 1, 1'000), SETTABLE},
      {"rate_limit_window", number(&C::rate_limit_window, 1.0, 86'400.0), SETTABLE},
      {"cooldown_enabled", truth(&C::cooldown_enabled), SETTABLE},
      {"cooldown_threshold", integer(&C::cooldown_threshold, 1, 10'000), SETTABLE},
      {"cooldown_minutes", number(&C::cooldown_minutes, 0.5, 1'440.0), SETTABLE},
      {"schedule_enabled", truth(&C::schedule_enabled), SETTABLE},
      {"schedule_start", integer(&C::schedule_start, 0, 23), SETTABLE},
      {"schedule_end", integer(&C::schedule_end, 0, 23), SETTABLE},
      {"min_interval_enabled", truth(&C::min_interval_enabled), SETTABLE},
      {"min_interval_seconds", number(&C::min_interval_seconds, 0.0, 3'600.0), SETTABLE},
      {"dm_mode", truth(&C::dm_mode), SETTABLE},
      {"dm_send_settle_ms", number(&C::dm_send_settle_ms, 0.0, 10'000.0), SETTABLE},
      {"verify_clipboard", truth(&C::verify_clipboard), SETTABLE},
      {"daily_cap_enabled", truth(&C::daily_cap_enabled), SETTABLE},
      {"daily_cap", integer(&C::daily_cap, 1, 100'000), SETTABLE},
      {"daily_count", integer(&C::daily_count, 0, MAX_COUNT), FIXED},
      {"daily_date", text(&C::daily_date), FIXED},
      {"window_guard_enabled", truth(&C::window_guard_enabled), SETTABLE},
      {"window_guard_keywords", texts(&C::window_guard_keywords, window_keywords), SETTABLE},
      {"emoji_pool", texts(&C::emoji_pool, emojis), FIXED},
      {"timeline_accounts", texts(&C::timeline_accounts, timeline_accounts), SETTABLE},
      {"timeline_originals_only", truth(&C::timeline_originals_only), SETTABLE},
      {"timeline_auth_token",
       ExplicitField{[](const C& c) { return ordered_json(c.timeline_auth_token.stored); }}, FIXED},
      {"timeline_ct0",
       ExplicitField{[](const C& c) { return ordered_json(c.timeline_ct0.stored); }}, FIXED},
      {"accent_preset", text(&C::accent_preset), SETTABLE},
      {"recent_accents", texts(&C::recent_accents, accent_colours), SETTABLE},
      {"language", choice(&C::language, {"es", "en", "pt", "fr", "de", "it"}), SETTABLE},
      {"testimonial_prompt_dismissed", truth(&C::testimonial_prompt_dismissed), SETTABLE},
      {"stats_daily_goal", integer(&C::stats_daily_goal, 1, 10'000), SETTABLE},
  };
}

// Exact, case-sensitive match: "ES" is not "es". The type test comes first because get_ref to a
// string throws on any other type.
bool among(const std::vector<std::string_view>& choices, const ordered_json& v) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  return std::find(choices.begin(), choices.end(), s) != choices.end();
}

// Merges several lambdas into one callable for std::visit. The using declaration puts their call
// operators into one overload set, where a handler for an exact rule type wins over a generic auto
// one.
template <class... F>
struct overloaded : F... {
  using F::operator()...;
};
// Deduction guide: lets overloaded{...} work out its base classes from the lambdas it is given.
template <class... F>
overloaded(F...) -> overloaded<F...>;

}  // namespace

// A function-local static is built on the first call, even one made while other globals are being
// initialised, and C++ makes that initialisation thread-safe. As the vector never changes,
// pointers to its entries stay valid.
const std::vector<ConfigField>& config_fields() {
  static const std::vector<ConfigField> fields = make_fields();
  return fields;
}

const ConfigField* find_config_field(std::string_view key) {
  for (const ConfigField& f : config_fields()) {
    if (f.key == key) return &f;
  }
  return nullptr;
}

// Looking up a missing key appends it to the ordered record, so writing the fields in table order
// gives the record that order. A key already present keeps its place and gets the new value.
void write_field(const ConfigField& field, const AppConfig& c, ordered_json& record) {
  ordered_json& out = record[std::string(field.key)];
  // The auto handler serves truths, integers, numbers and texts, whose members assign straight to
  // a JSON value. A new rule type with a compatible member would fall into it without a compile
  // error.
  std::visit(overloaded{
                 [&](const ExplicitField& f) { out = f.write(c); },
                 [&](const TextListField& f) { out = texts_json(c.*f.member); },
                 [&](const auto& f) { out = c.*f.member; },
             },
             field.rule);
}

void write_field_text(const ConfigField& field, const AppConfig& c, FileTextWriter& w) {
  w.key(field.key);
  // No generic handler here: each rule type has its own writer call, so a new one fails to compile
  // until it is handled.
  std::visit(overloaded{
                 [&](const ExplicitField& f) {
                   if (f.write_text != nullptr) {
                     f.write_text(c, w);
                   } else {
                     // Without a direct writer the value is built as a document first, which is
                     // cheap for the short fields that use this path.
                     w.value(f.write(c));
                   }
                 },
                 [&](const TruthField& f) { w.truth(c.*f.member); },
                 [&](const IntegerField& f) { w.integer(c.*f.member); },
                 [&](const NumberField& f) { w.number(c.*f.member); },
                 [&](const TextField& f) { w.text(c.*f.member); },
                 [&](const TextListField& f) { w.texts(c.*f.member); },
             },
             field.rule);
}

// Conversions and cleaners run before the assignment, so a refused value leaves its field
// untouched. Fields loaded earlier keep their new values; undoing them is up to the caller.
void load_field(const ConfigField& field, const ordered_json& v, AppConfig& c) {
  const std::string key(field.key);
  std::visit(overloaded{
                 [&](const TruthField& f) { c.*f.member = to_truth(v); },
                 [&](const IntegerField& f) {
                   // The fallback is whatever c holds now, which is the default only if c has not
                   // been changed since construction. For schedule_start, a stored 24 lies outside
                   // 0 to 23 and leaves that value in place; the text "7" converts and is stored
                   // as 7.
                   c.*f.member = in_range_or(key, f.range, to_integer(v, key), c.*f.member);
                 },
                 [&](const NumberField& f) {
                   c.*f.member = in_range_or(key, f.range, to_number(v, key), c.*f.member);
                 },
                 [&](const TextField& f) {
                   if (f.choices.empty()) {
                     c.*f.member = to_text(v);
                   } else if (among(f.choices, v)) {
                     c.*f.member = v.get<std::string>();
                   }
                 },
                 [&](const TextListField& f) {
                   if (!v.is_array()) refuse(key, "una lista", v);
                   c.*f.member = f.clean(v, Source::file);
                 },
                 [&](const ExplicitField&) {
                   throw ConfigError(key + ": lo lee su propio paso del cargador");
                 },
             },
             field.rule);
}

bool edit_field(const ConfigField& field, const ordered_json& v, AppConfig& c) {
  const std::string key(field.key);
  // Comes before any conversion, so a fixed field is refused whatever value is offered, including
  // one with an ordinary rule such as total_count.
  if (!field.settable) throw ConfigError(key + ": no se puede cambiar desde los ajustes");
  return std::visit(overloaded{
                        [&](const TruthField& f) {
                          c.*f.member = to_truth(v);
                          return true;
                        },
                        [&](const IntegerField& f) {
                          const std::int64_t value = to_integer(v, key);
                          // The integer may already have been saturated: a text of thirty digits
                          // arrives as the largest int64, fails the range and appears in the
                          // message as that limit.
                          if (!f.range.holds(value))
                            throw ConfigError(range_refusal(key, f.range, value));
                          c.*f.member = value;
                          return true;
                        },
                        [&](const NumberField& f) {
                          const double value = to_number(v, key);
                          if (!f.range.holds(value))
                            throw ConfigError(range_refusal(key, f.range, value));
                          c.*f.member = value;
                          return true;
                        },
                        [&](const TextField& f) {
                          if (!f.choices.empty()) {
                            // Reported by the return value and not by an exception, so a caller
                            // has to look at the result to learn that nothing changed.
                            if (!among(f.choices, v)) return false;
                            c.*f.member = v.get<std::string>();
                            return true;
                          }
                          std::string text = to_text(v);
                          // Checked on the local copy, so an overlong text throws while the member
                          // still holds its old value.
                          check_chars(key, text, f.max_chars);
                          c.*f.member = std::move(text);
                          return true;
                        },
                        [&](const TextListField& f) {
                          // The cleaner works on a temporary, and the member is replaced after it
                          // returns. A value that is not a list therefore clears the field,
                          // whereas load_field refuses it.
                          c.*f.member =
                              f.clean(v.is_array() ? v : ordered_json::array(), Source::editor);
                          return true;
                        },
                        [&](const ExplicitField&) -> bool {
                          // The table marks its explicit fields FIXED, so the settable test
                          // answers first; std::visit still needs a handler for this type. The
                          // written bool return type is required because a body that only throws
                          // would deduce void.
                          throw ConfigError(key + ": no se puede cambiar desde los ajustes");
                        },
                    },
                    field.rule);
}

void check_chars(std::string_view what, std::string_view text, std::size_t max) {
  if (text.size() <= max) return;  // a code point takes at least one byte
  // Counting is needed once the bytes exceed the limit: forty "ñ" take 80 bytes but are 40 code
  // points, and pass a limit of 64.
  const std::size_t n = utf8::length(text);
  if (n <= max) return;
  throw ConfigError(std::string(what) + ": como máximo " + std::to_string(max) +
                    " caracteres (tiene " + std::to_string(n) + ")");
}

std::string range_refusal(std::string_view key, const Range<std::int64_t>& range,
                          std::int64_t value) {
  return refusal(key, std::to_string(range.min), std::to_string(range.max), std::to_string(value));
}

std::string range_refusal(std::string_view key, const Range<double>& range, double value) {
  // number_text and not std::to_string, which would print 0.5 as "0.500000".
  return refusal(key, number_text(range.min), number_text(range.max), number_text(value));
}

std::int64_t in_range_or(std::string_view key, const Range<std::int64_t>& range, std::int64_t value,
                         std::int64_t fallback) {
  return kept_in_range(key, range, value, fallback);
}

double in_range_or(std::string_view key, const Range<double>& range, double value,
                   double fallback) {
  return kept_in_range(key, range, value, fallback);
}

}  // namespace tavlin
