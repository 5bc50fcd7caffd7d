// The bridge core's operations: bootstrap and state, engine control, the settings editor,
// the X session cookies, the send history and the per-profile counters.
#include <algorithm>
#include <regex>
#include <set>
#include <variant>

#include "base/ascii.h"
#include "base/errors.h"
#include "base/handles.h"
#include "base/utf8.h"
#include "bridge/api.h"
#include "bridge/theme.h"
#include "config/config_fields.h"
#include "config/secure_store.h"
#include "engine/macro_engine.h"

namespace tavlin {

namespace {

// Operations are registered by name in add_core_operations, and each handler reads its arguments,
// works on the engine or the profile manager, and answers a record. A settings edit runs from
// set_config through find_field and apply_value, which writes into the configuration being
// committed; the engine is touched after that commit has returned, so it rebuilds from published
// values. Keys outside the settable_fields table are skipped there, and the session cookies are
// not in it: they have their own operation, which seals them first. What an edit echoes is read
// back from the committed configuration, not from the page's input.
constexpr const char* COOKIES_NOT_SEALED =
    "No se guardaron las cookies: no hay dónde guardar la clave que las protege (ni el Secret "
    "Service ni el archivo secret.key de la carpeta de datos se pueden usar), y nunca se guardan "
    "sin cifrar.";

// Built once, on first use, with the length bound written into the pattern. It has no anchors, so
// it must be used with regex_match, which demands that the whole text fit; regex_search would
// accept a valid run inside a bad handle.
const std::regex& handle_re() {
  static const std::regex re("[A-Za-z0-9_]{1," + std::to_string(MAX_HANDLE_CHARS) + "}");
  return re;
}

// Turns the page's list into trimmed lower-case keywords: ["  Chat ", "", "DM"] gives ["chat",
// "dm"]. Anything but an array gives an empty list, which clears the setting. A keyword that is
// too long refuses the whole edit, while blanks are dropped quietly; duplicates stay.
std::vector<std::string> guard_keywords(const ordered_json& v) {
  std::vector<std::string> out;
  if (!v.is_array()) return out;
  for (const auto& item : v) {
    // Counts the keywords kept, not the entries read, so blanks use up no room. Entries after the
    // cap are ignored without being checked, so even an overlong one there refuses nothing.
    if (out.size() == MAX_GUARD_KEYWORDS) break;
    std::string kw = utf8::to_lower(utf8::trim(to_text(item)));
    check_length("Palabra clave de la ventana", kw, MAX_GUARD_KEYWORD_CHARS);
    if (!kw.empty()) out.push_back(std::move(kw));
  }
  return out;
}

// Unlike the keywords, a bad entry here never refuses for its form: what is_hex_color rejects is
// skipped. The colours kept are upper-cased, so one colour has one spelling, and the order of the
// page's list is preserved up to the cap.
std::vector<std::string> accent_colours(const ordered_json& v) {
  std::vector<std::string> out;
  if (!v.is_array()) return out;
  for (const auto& item : v) {
    if (out.size() == MAX_RECENT_ACCENTS) break;
    const std::string colour = utf8::trim(to_text(item));
    if (is_hex_color(colour)) out.push_back(ascii::upper(colour));
  }
  return out;
}

using BoolField = bool AppConfig::*;
using IntField = std::int64_t AppConfig::*;
using NumberField = double AppConfig::*;
using TextField = std::string AppConfig::*;
using ListField = std::vector<std::string> AppConfig::*;
using Field = std::variant<BoolField, IntField, NumberField, TextField, ListField>;

// The settable fields, in the order of the settings list.
const std::vector<std::pair<std::string, Field>>& settable_fields() {
  static const std::vector<std::pair<std::string, Field>> fields = {
      {"accent_preset", &AppConfig::accent_preset},
      {"backspace_interval_max", &AppConfig::backspace_interval_max},
      {"backspace_interval_min", &AppConfig::backspace_interval_min},
      {"bg_anim_enabled", &AppConfig::bg_anim_enabled},
      {"cooldown_enabled", &AppConfig::cooldown_enabled},
      {"cooldown_minutes", &AppConfig::cooldown_minutes},
      {"cooldown_threshold", &AppConfig::cooldown_threshold},
      {"daily_cap", &AppConfig::daily_cap},
      {"daily_cap_enabled", &AppConfig::daily_cap_enabled},
      {"delay_after_paste_max", &AppConfig::delay_after_paste_max},
      {"delay_after_paste_min", &AppConfig::delay_after_paste_min},
      {"delay_before_enter", &AppConfig::delay_before_enter},
      {"delete_link", &AppConfig::delete_link},
      {"dm_mode", &AppConfig::dm_mode},
      {"dm_send_settle_ms", &AppConfig::dm_send_settle_ms},
      {"hotkey", &AppConfig::hotkey},
      {"language", &AppConfig::language},
      {"link_card_wait_ms", &AppConfig::link_card_wait_ms},
      {"min_interval_enabled", &AppConfig::min_interval_enabled},
      {"min_interval_seconds", &AppConfig::min_interval_seconds},
      {"rate_limit_enabled", &AppConfig::rate_limit_enabled},
      {"rate_limit_max", &AppConfig::rate_limit_max},
      {"rate_limit_window", &AppConfig::rate_limit_window},
      {"recent_accents", &AppConfig::recent_accents},
      {"remove_watermark", &AppConfig::remove_watermark},
      {"rotate_profiles", &AppConfig::rotate_profiles},
      {"rotate_templates", &AppConfig::rotate_templates},
      {"rt_counter_mode", &AppConfig::rt_counter_mode},
      {"schedule_enabled", &AppConfig::schedule_enabled},
      {"schedule_end", &AppConfig::schedule_end},
      {"schedule_start", &AppConfig::schedule_start},
      {"sound_duration_ms", &AppConfig::sound_duration_ms},
      {"sound_enabled", &AppConfig::sound_enabled},
      {"sound_frequency", &AppConfig::sound_frequency},
      {"sound_mode", &AppConfig::sound_mode},
      {"sound_volume", &AppConfig::sound_volume},
      {"sound_wav_path", &AppConfig::sound_wav_path},
      {"stats_daily_goal", &AppConfig::stats_daily_goal},
      {"suppress_mouse_hotkey", &AppConfig::suppress_mouse_hotkey},
      {"testimonial_prompt_dismissed", &AppConfig::testimonial_prompt_dismissed},
      {"theme", &AppConfig::theme},
      {"timeline_accounts", &AppConfig::timeline_accounts},
      {"timeline_originals_only", &AppConfig::timeline_originals_only},
      {"type_mode", &AppConfig::type_mode},
      {"type_speed_max", &AppConfig::type_speed_max},
      {"type_speed_min", &AppConfig::type_speed_min},
      {"verify_clipboard", &AppConfig::verify_clipboard},
      {"window_guard_enabled", &AppConfig::window_guard_enabled},
      {"window_guard_keywords", &AppConfig::window_guard_keywords},
  };
  return fields;
}

// Answers a pointer into the static table, which stays valid for the life of the program, or null
// for a name that cannot be set.
const Field* find_field(const std::string& key) {
  for (const auto& [name, field] : settable_fields()) {
    if (name == key) return &field;
  }
  return nullptr;
}

// Cleans, converts and checks one value into its field, with the loader's own conversions
// and ranges, so what is stored is what the next start reads back. Throws BadArguments
// naming the field for a value that cannot be converted or lies outside its range or
// bounds. False when a cleaning rule leaves the field as it was.
bool apply_value(AppConfig& c, const std::string& key, const Field& field, const ordered_json& v) {
  // The keys with their own cleaning rule come first, because the conversion by type below knows
  // nothing of their contents and has no rule for lists.
  if (key == "timeline_accounts") {
    c.timeline_accounts = Api::_sanitize_handles(v);
    return true;
  }
  if (key == "window_guard_keywords") {
    c.window_guard_keywords = guard_keywords(v);
    return true;
  }
  if (key == "recent_accents") {
    c.recent_accents = accent_colours(v);
    return true;
  }
  // An unknown mode is left out rather than refused: the answer is false, so the key is not
  // counted as applied and the stored mode stays. The echo then shows the page the old value.
  if (key == "rt_counter_mode") {
    if (!v.is_string()) return false;
    const auto& mode = v.get_ref<const std::string&>();
    if (mode != "total" && mode != "session") return false;
    c.rt_counter_mode = mode;
    return true;
  }
  try {
    std::visit(
        [&](auto member) {
          using M = decltype(member);
          // The branch is chosen at compile time for each member type, which is needed because an
          // assignment such as a text into a number member would not compile in the others.
          if constexpr (std::is_same_v<M, BoolField>) {
            c.*member = to_truth(v);
          } else if constexpr (std::is_same_v<M, IntField>) {
            const std::int64_t value = to_integer(v, key);
            // A field without a rule takes whatever integer the conversion gives; with a rule, the
            // value is refused, not clamped, so the page learns of it.
            const IntegerRule* rule = find_integer_rule(key);
            if (rule != nullptr && !rule->holds(value)) {
              throw BadArguments(range_refusal(*rule, value));
            }
            c.*member = value;
          } else if constexpr (std::is_same_v<M, NumberField>) {
            const double value = to_number(v, key);
            const NumberRule* rule = find_number_rule(key);
            if (rule != nullptr && !rule->holds(value)) {
              throw BadArguments(range_refusal(*rule, value));
            }
            c.*member = value;
          } else if constexpr (std::is_same_v<M, TextField>) {
            std::string text = to_text(v);
            check_length(key, text, text_setting_bound(key));
            c.*member = std::move(text);
          } else {
            // Every list field has its own rule above.
            throw ConfigError(key + ": lista sin regla");
          }
        },
        field);
  } catch (const ConfigError& e) {
    // The conversions report their failures as ConfigError; the page's callers expect
    // BadArguments, so the message is kept and the type changed.
    throw BadArguments(e.what());
  }
  return true;
}

bool contains(const std::vector<std::string>& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

const std::vector<std::string>& Api::_ENGINE_KEYS() {
  static const std::vector<std::string> keys = {"hotkey", "suppress_mouse_hotkey"};
  return keys;
}

const std::vector<std::string>& Api::_RL_KEYS() {
  static const std::vector<std::string> keys = {"rate_limit_max", "rate_limit_window",
                                                "rate_limit_enabled"};
  return keys;
}

// Derived from the table once, so the list of names cannot drift from the fields that set_config
// accepts.
const std::vector<std::string>& Api::_SETTABLE_KEYS() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> k;
    for (const auto& [name, field] : settable_fields()) k.push_back(name);
    return k;
  }();
  return keys;
}

// Keeps the first spelling of each handle and drops later ones that differ only in case: "News_1"
// followed by "news_1" leaves "News_1". Entries that are empty or fail the pattern are skipped
// without an error, and only kept handles count toward the cap.
std::vector<std::string> Api::_sanitize_handles(const ordered_json& v) {
  std::vector<std::string> out;
  if (!v.is_array()) return out;
  std::set<std::string> seen;
  for (const auto& item : v) {
    if (out.size() == MAX_TIMELINE_ACCOUNTS) break;
    std::string h = bare_handle(to_text(item));
    if (h.empty() || !std::regex_match(h, handle_re())) continue;
    // insert answers false in its second member when the lower-cased handle was seen before. The
    // test comes after the pattern check, so rejected text never enters the set.
    if (!seen.insert(utf8::to_lower(h)).second) continue;
    out.push_back(std::move(h));
  }
  return out;
}

// Runs in three stages: commit the edit, bring the engine in line, then echo. A null or absent
// argument still commits an unchanged configuration and echoes an empty object.
ordered_json Api::set_config(const ordered_json& partial) {
  // One bad value refuses the whole call: nothing is applied, nothing saved.
  std::vector<std::string> applied;
  const auto after = parts_.pm->commit([&](AppConfig& c) {
    if (!partial.is_object()) return true;
    for (const auto& [key, value] : partial.items()) {
      const Field* field = find_field(key);
      if (field == nullptr) continue;
      if (apply_value(c, key, *field, value)) applied.push_back(key);
    }
    return true;
  });

  // A key counts as applied when its value was accepted, even if it equals the old one, so sending
  // the same limit again also rebuilds the limiter.
  if (std::any_of(applied.begin(), applied.end(),
                  [](const std::string& k) { return contains(_RL_KEYS(), k); })) {
    parts_.engine->rebuild_rate_limiter();
  }
  // A stopped engine is left stopped: saving a hotkey must not start it.
  if (std::any_of(applied.begin(), applied.end(),
                  [](const std::string& k) { return contains(_ENGINE_KEYS(), k); }) &&
      parts_.engine->is_running()) {
    parts_.engine->restart();
  }

  // The values in force, from the configuration record (the cookies are never echoed).
  AppConfig shown = *after;
  shown.timeline_auth_token = {};
  shown.timeline_ct0 = {};
  ordered_json record = shown.to_dict();
  // Set separately so that a page which names session_count gets it echoed, though it is not
  // settable.
  record["session_count"] = shown.session_count;
  ordered_json echo = ordered_json::object();
  // The echo follows the keys the page sent, not the applied ones: a key that was ignored but
  // exists in the record comes back with its current value, and an unknown one is left out.
  if (partial.is_object()) {
    for (const auto& [key, value] : partial.items()) {
      if (key == "timeline_auth_token" || key == "timeline_ct0") continue;
      const auto it = record.find(key);
      if (it != record.end()) echo[key] = *it;
    }
  }
  ordered_json result = ordered_json::object();
  result["ok"] = true;
  result["applied"] = std::move(echo);
  if (contains(applied, "accent_preset")) result["accent_hex"] = _accent_hex(after->accent_preset);
  return result;
}

// Needs parts_.secure to be present, since it is dereferenced. The bounds are measured on the
// trimmed text, so surrounding blanks from a paste do not count against them.
ordered_json Api::set_x_cookies(const std::string& auth_token, const std::string& ct0) {
  check_length("Cookie auth_token", utf8::trim(auth_token), MAX_COOKIE_CHARS);
  check_length("Cookie ct0", utf8::trim(ct0), MAX_COOKIE_CHARS);
  // Both are sealed before anything changes: a cookie is never kept in the clear.
  auto auth = SessionCookie::entered(auth_token, *parts_.secure);
  auto csrf = SessionCookie::entered(ct0, *parts_.secure);
  if (!auth || !csrf) return failure_record(COOKIES_NOT_SEALED);
  // Both cookies go into one commit, so a reader never sees a new token beside an old ct0. The
  // edit moves them out, so it can run only once.
  parts_.pm->commit([&](AppConfig& c) {
    c.timeline_auth_token = std::move(*auth);
    c.timeline_ct0 = std::move(*csrf);
    return true;
  });
  return {{"ok", true}};
}

ordered_json Api::history() const {
  ordered_json list = ordered_json::array();
  for (const auto& entry : parts_.engine->execution_history()) list.push_back(entry.to_json());
  return list;
}

// Entries keep the order of the profiles in the configuration, so a position here is the index
// that the profile operations take.
ordered_json Api::profile_counters() const {
  ordered_json list = ordered_json::array();
  for (const auto& p : parts_.pm->config()->profiles) {
    ordered_json e = ordered_json::object();
    e["name"] = p.name;
    e["counter"] = p.counter;
    list.push_back(std::move(e));
  }
  return list;
}

// The two numbers after each name are the fewest and the most arguments the operation takes. Most
// handlers answer state(), read after the action, so the page can redraw from the answer without a
// second call.
void Api::add_core_operations() {
  add("bootstrap", 0, 0, [this](const Args&) { return bootstrap(); });
  add("state", 0, 0, [this](const Args&) { return state(); });
  add("watermark_state", 0, 0, [this](const Args&) { return watermark_record(); });
  add("engine_start", 0, 0, [this](const Args&) {
    parts_.engine->start();
    return state();
  });
  add("engine_stop", 0, 0, [this](const Args&) {
    parts_.engine->stop();
    // Comes after stop() so that this line follows whatever the engine reported while stopping,
    // and before state() is read for the answer.
    _on_status(std::string(STOPPED_STATUS));
    return state();
  });
  add("cooldown_cancel", 0, 0, [this](const Args&) {
    try {
      parts_.engine->cancel_cooldown();
    } catch (...) {  // the page gets the state whatever the engine did
    }
    return state();
  });
  add("reset_session", 0, 0, [this](const Args&) {
    parts_.pm->reset_session();
    return state();
  });
  add("set_config", 0, 1, [this](const Args& a) {
    const ordered_json& partial = a.at(0);
    // Absent and null both arrive as null and pass; a list, a text or a number is refused here,
    // because set_config itself would quietly treat it as no change.
    if (!partial.is_null() && !partial.is_object()) {
      throw BadArguments("set_config: el argumento 1 debe ser un objeto");
    }
    return set_config(partial);
  });
  add("set_x_cookies", 2, 2, [this](const Args& a) { return set_x_cookies(a.text(0), a.text(1)); });
  add("history", 0, 0, [this](const Args&) { return history(); });
  add("profile_counters", 0, 0, [this](const Args&) { return profile_counters(); });
}

}  // namespace tavlin
