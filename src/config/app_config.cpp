#include "config/app_config.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <set>

#include "base/ascii.h"
#include "base/errors.h"
#include "base/handles.h"
#include "base/hex_colour.h"
#include "base/logging.h"
#include "base/saturate.h"
#include "base/utf8.h"
#include "config/config_fields.h"
#include "config/secure_store.h"

namespace tavlin {
namespace {

using value_t = ordered_json::value_t;

logging::Logger log() {
  return logging::get("config");
}

// A stored value outside its field's range reads as the field's default, with one line.
template <class T>
T in_range_or_default(const RangedField<T>& rule, T value, T fallback) {
  if (rule.holds(value)) return value;
  log()->warn("Valor fuera de rango en la configuración: {} — se usa {}",
              range_refusal(rule, value), fallback);
  return fallback;
}

std::string quoted(const ordered_json& v) {
  std::string s = v.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  if (s.size() > 80) {
    // Cut before a character, never through one: the message travels in JSON answers.
    std::size_t cut = 80;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    s = s.substr(0, cut) + "…";
  }
  return s;
}

[[noreturn]] void refuse(const std::string& key, const std::string& expected,
                         const ordered_json& v) {
  throw ConfigError("campo \"" + key + "\": se esperaba " + expected + ", no " + quoted(v));
}

// ASCII white space only, as a number's text may carry around it.
std::string_view trim_ascii(std::string_view s) {
  const auto is_ws = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!s.empty() && is_ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ws(s.back())) s.remove_suffix(1);
  return s;
}

const ordered_json* find(const ordered_json& obj, const std::string& key) {
  const auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// A list-valued key: absent gives nothing; anything but a list (null, a text, an
// object) is refused, so a damaged record never loads with silently emptied lists.
const ordered_json* list_or_refuse(const ordered_json& obj, const std::string& key) {
  const ordered_json* v = find(obj, key);
  if (v == nullptr) return nullptr;
  if (!v->is_array()) refuse(key, "una lista", *v);
  return v;
}

std::vector<std::string> texts_of(const ordered_json& list) {
  std::vector<std::string> out;
  out.reserve(list.size());
  for (const auto& item : list) out.push_back(to_text(item));
  return out;
}

std::vector<std::string> padded(std::vector<std::string> items, std::size_t n, bool numbered) {
  while (items.size() < n) {
    items.push_back(numbered ? "Plantilla " + std::to_string(items.size() + 1) : std::string());
  }
  items.resize(n);
  return items;
}

ordered_json texts_json(const std::vector<std::string>& items) {
  ordered_json a = ordered_json::array();
  auto& arr = a.get_ref<ordered_json::array_t&>();
  arr.reserve(items.size());
  for (const auto& s : items) arr.emplace_back(s);
  return a;
}

}  // namespace

bool to_truth(const ordered_json& v) {
  switch (v.type()) {
    case value_t::null:
      return false;
    case value_t::boolean:
      return v.get<bool>();
    case value_t::number_integer:
      return v.get<std::int64_t>() != 0;
    case value_t::number_unsigned:
      return v.get<std::uint64_t>() != 0;
    case value_t::number_float:
      return v.get<double>() != 0.0;
    case value_t::string:
      return !v.get_ref<const std::string&>().empty();
    case value_t::array:
    case value_t::object:
      return !v.empty();
    default:
      return true;
  }
}

std::int64_t to_integer(const ordered_json& v, const std::string& key) {
  switch (v.type()) {
    case value_t::boolean:
      return v.get<bool>() ? 1 : 0;
    case value_t::number_integer:
      return v.get<std::int64_t>();
    case value_t::number_unsigned: {
      const auto u = v.get<std::uint64_t>();
      return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                 ? std::numeric_limits<std::int64_t>::max()
                 : static_cast<std::int64_t>(u);
    }
    case value_t::number_float:
      return saturate(v.get<double>());
    case value_t::string: {
      std::string_view s = trim_ascii(v.get_ref<const std::string&>());
      bool negative = false;
      if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
      }
      if (s.empty() || s.front() == '+' || s.front() == '-') break;
      std::uint64_t magnitude = 0;
      const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
      if (end != s.data() + s.size()) break;
      constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
      if (ec == std::errc::result_out_of_range || magnitude > max) {
        return negative ? std::numeric_limits<std::int64_t>::min()
                        : std::numeric_limits<std::int64_t>::max();
      }
      if (ec != std::errc()) break;
      const auto value = static_cast<std::int64_t>(magnitude);
      return negative ? -value : value;
    }
    default:
      break;
  }
  refuse(key, "un número entero", v);
}

double to_number(const ordered_json& v, const std::string& key) {
  switch (v.type()) {
    case value_t::boolean:
      return v.get<bool>() ? 1.0 : 0.0;
    case value_t::number_integer:
      return static_cast<double>(v.get<std::int64_t>());
    case value_t::number_unsigned:
      return static_cast<double>(v.get<std::uint64_t>());
    case value_t::number_float:
      return v.get<double>();
    case value_t::string: {
      std::string_view s = trim_ascii(v.get_ref<const std::string&>());
      bool negative = false;
      if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
      }
      // Digits, a point and an exponent only: no "inf", "nan" or hexadecimal forms.
      if (s.empty() || !(std::isdigit(static_cast<unsigned char>(s.front())) || s.front() == '.')) {
        break;
      }
      double d = 0;
      const auto [end, ec] =
          std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
      if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(d)) break;
      return negative ? -d : d;
    }
    default:
      break;
  }
  refuse(key, "un número", v);
}

std::string to_text(const ordered_json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return std::string();
  return v.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::int64_t wrap_index(std::int64_t index, std::size_t size) {
  if (size == 0) return 0;
  const auto n = static_cast<std::int64_t>(size);
  const std::int64_t r = index % n;
  return r < 0 ? r + n : r;
}

// ---- Profile ---------------------------------------------------------------

std::string Profile::link() const {
  if (links.empty()) return std::string();
  return links[static_cast<std::size_t>(wrap_index(link_index, links.size()))];
}

ordered_json Profile::to_dict() const {
  ordered_json d = ordered_json::object();
  d["name"] = name;
  d["links"] = texts_json(links);
  d["link_index"] = link_index;
  d["counter"] = counter;
  return d;
}

Profile Profile::from_dict(const ordered_json& record) {
  Profile p;
  if (const ordered_json* links = find(record, "links")) {
    if (!links->is_array()) refuse("links", "una lista", *links);
    p.links = texts_of(*links);
  }
  if (p.links.empty()) {
    if (const ordered_json* link = find(record, "link");
        link != nullptr && link->is_string() && !link->get_ref<const std::string&>().empty()) {
      p.links = {link->get<std::string>()};
    }
  }
  if (const ordered_json* name = find(record, "name")) p.name = to_text(*name);
  static const RangedField<std::int64_t> link_index{"link_index", nullptr, -MAX_LINK_INDEX,
                                                    MAX_LINK_INDEX};
  static const RangedField<std::int64_t> counter{"counter", nullptr, 0, MAX_COUNT};
  if (const ordered_json* i = find(record, "link_index")) {
    p.link_index = in_range_or_default(link_index, to_integer(*i, "link_index"), std::int64_t{0});
  }
  if (const ordered_json* c = find(record, "counter")) {
    p.counter = in_range_or_default(counter, to_integer(*c, "counter"), std::int64_t{0});
  }
  return p;
}

// ---- AppConfig views -------------------------------------------------------

std::vector<std::string> AppConfig::_names_fixed() const {
  return padded(template_names, templates.size(), true);
}

std::vector<std::string> AppConfig::_groups_fixed() const {
  return padded(template_groups, templates.size(), false);
}

std::vector<std::string> AppConfig::groups_list() const {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (auto& g : _groups_fixed()) {
    if (seen.insert(g).second) out.push_back(g);
  }
  return out;
}

std::string AppConfig::selected_template() const {
  if (templates.empty()) return std::string();
  return templates[static_cast<std::size_t>(wrap_index(tpl_active, templates.size()))];
}

std::string AppConfig::active_template(std::mt19937_64& rng) const {
  if (templates.empty()) return std::string();
  const auto idx = static_cast<std::size_t>(wrap_index(tpl_active, templates.size()));
  if (rotate_templates) {
    const auto groups = _groups_fixed();
    std::vector<std::size_t> pool;
    for (std::size_t i = 0; i < templates.size(); ++i) {
      if (groups[i] == groups[idx] && !utf8::is_blank(templates[i])) pool.push_back(i);
    }
    if (pool.size() >= 2) {
      std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
      return templates[pool[pick(rng)]];
    }
  }
  return templates[idx];
}

// ---- the cookies -----------------------------------------------------------

std::optional<SessionCookie> SessionCookie::entered(const std::string& value,
                                                    const SecureStore& secure) {
  SessionCookie c;
  c.value = utf8::trim(value);
  if (c.value.empty()) return c;
  auto sealed = secure.seal(c.value, true);
  if (!sealed) return std::nullopt;
  c.stored = std::move(*sealed);
  return c;
}

namespace {

// The cookies as the file holds them. A protected text is opened with the keys at hand,
// or kept as it is when none opens it; a plain text of an older file is sealed, with a new
// key only when no protected text is waiting for a key that may be elsewhere.
void load_cookies(const ordered_json& record, const SecureStore& secure, AppConfig& c) {
  const auto stored_text = [&](const char* key) {
    const ordered_json* v = find(record, key);
    return v == nullptr ? std::string() : to_text(*v);
  };
  SessionCookie* const cookies[] = {&c.timeline_auth_token, &c.timeline_ct0};
  const std::string texts[] = {stored_text("timeline_auth_token"), stored_text("timeline_ct0")};
  bool waiting = false;
  for (std::size_t i = 0; i < 2; ++i) {
    SessionCookie& cookie = *cookies[i];
    cookie = {};
    if (!SecureStore::is_protected(texts[i])) continue;
    cookie.stored = texts[i];
    if (auto plain = secure.open(texts[i])) cookie.value = utf8::trim(*plain);
    if (cookie.value.empty()) waiting = true;
  }
  if (waiting) {
    log()->warn(
        "Las cookies de sesión guardadas no se pueden abrir con las claves disponibles; se "
        "conservan tal cual hasta que ingreses unas nuevas");
  }
  bool kept_plain = false;
  for (std::size_t i = 0; i < 2; ++i) {
    if (SecureStore::is_protected(texts[i])) continue;
    SessionCookie& cookie = *cookies[i];
    cookie.value = utf8::trim(texts[i]);
    if (cookie.value.empty()) continue;
    if (auto sealed = secure.seal(cookie.value, !waiting)) {
      cookie.stored = std::move(*sealed);
    } else {
      cookie.stored = texts[i];
      kept_plain = true;
    }
  }
  if (kept_plain) {
    log()->warn(
        "Las cookies de sesión de un archivo anterior siguen sin cifrar: no hay clave de "
        "cifrado disponible");
  }
}

}  // namespace

// ---- the record ------------------------------------------------------------

ordered_json AppConfig::to_dict() const {
  ordered_json d = ordered_json::object();
  ordered_json ps = ordered_json::array();
  for (const auto& p : profiles) ps.push_back(p.to_dict());
  d["profiles"] = std::move(ps);
  d["active_profile"] = active_profile;
  d["rotate_profiles"] = rotate_profiles;
  d["templates"] = texts_json(templates);
  d["template_names"] = texts_json(_names_fixed());
  d["template_groups"] = texts_json(_groups_fixed());
  d["tpl_active"] = tpl_active;
  d["rotate_templates"] = rotate_templates;
  d["hotkey"] = hotkey;
  d["suppress_mouse_hotkey"] = suppress_mouse_hotkey;
  d["theme"] = theme;
  d["bg_anim_enabled"] = bg_anim_enabled;
  d["delay_after_paste_min"] = delay_after_paste_min;
  d["delay_after_paste_max"] = delay_after_paste_max;
  d["backspace_interval_min"] = backspace_interval_min;
  d["backspace_interval_max"] = backspace_interval_max;
  d["delay_before_enter"] = delay_before_enter;
  d["type_mode"] = type_mode;
  d["type_speed_min"] = type_speed_min;
  d["type_speed_max"] = type_speed_max;
  d["link_card_wait_ms"] = link_card_wait_ms;
  d["delete_link"] = delete_link;
  d["remove_watermark"] = remove_watermark;
  d["sound_enabled"] = sound_enabled;
  d["sound_mode"] = sound_mode;
  d["sound_wav_path"] = sound_wav_path;
  d["sound_frequency"] = sound_frequency;
  d["sound_duration_ms"] = sound_duration_ms;
  d["sound_volume"] = sound_volume;
  d["total_count"] = total_count;
  d["rt_counter_mode"] = rt_counter_mode;
  d["rate_limit_enabled"] = rate_limit_enabled;
  d["rate_limit_max"] = rate_limit_max;
  d["rate_limit_window"] = rate_limit_window;
  d["cooldown_enabled"] = cooldown_enabled;
  d["cooldown_threshold"] = cooldown_threshold;
  d["cooldown_minutes"] = cooldown_minutes;
  d["schedule_enabled"] = schedule_enabled;
  d["schedule_start"] = schedule_start;
  d["schedule_end"] = schedule_end;
  d["min_interval_enabled"] = min_interval_enabled;
  d["min_interval_seconds"] = min_interval_seconds;
  d["dm_mode"] = dm_mode;
  d["dm_send_settle_ms"] = dm_send_settle_ms;
  d["verify_clipboard"] = verify_clipboard;
  d["daily_cap_enabled"] = daily_cap_enabled;
  d["daily_cap"] = daily_cap;
  d["daily_count"] = daily_count;
  d["daily_date"] = daily_date;
  d["window_guard_enabled"] = window_guard_enabled;
  d["window_guard_keywords"] = texts_json(window_guard_keywords);
  d["emoji_pool"] = texts_json(emoji_pool);
  d["timeline_accounts"] = texts_json(timeline_accounts);
  d["timeline_originals_only"] = timeline_originals_only;
  d["timeline_auth_token"] = timeline_auth_token.stored;
  d["timeline_ct0"] = timeline_ct0.stored;
  d["accent_preset"] = accent_preset;
  d["recent_accents"] = texts_json(recent_accents);
  d["language"] = language;
  d["testimonial_prompt_dismissed"] = testimonial_prompt_dismissed;
  d["stats_daily_goal"] = stats_daily_goal;
  return d;
}

AppConfig AppConfig::from_dict(const ordered_json& record, const SecureStore& secure) {
  if (!record.is_object()) throw ConfigError("el registro de configuración no es un objeto JSON");
  AppConfig c;

  // 2. Profiles: every entry must be an object (the migration reads them all); the
  // first MAX_PROFILES load.
  const ordered_json* stored_profiles = find(record, "profiles");
  if (stored_profiles != nullptr) {
    if (!stored_profiles->is_array()) refuse("profiles", "una lista de objetos", *stored_profiles);
    for (const auto& p : *stored_profiles) {
      if (!p.is_object()) refuse("profiles", "una lista de objetos", p);
    }
    std::vector<Profile> loaded;
    for (const auto& p : *stored_profiles) {
      if (loaded.size() >= static_cast<std::size_t>(MAX_PROFILES)) break;
      loaded.push_back(Profile::from_dict(p));
    }
    if (!loaded.empty()) c.profiles = std::move(loaded);
  }

  // 3.-4.
  if (const ordered_json* v = find(record, "active_profile")) {
    c.active_profile = to_integer(*v, "active_profile");
  }
  if (c.active_profile < 0 || c.active_profile >= static_cast<std::int64_t>(c.profiles.size())) {
    c.active_profile = 0;
  }
  if (const ordered_json* v = find(record, "rotate_profiles")) c.rotate_profiles = to_truth(*v);

  // 5. Template library.
  if (const ordered_json* stored = find(record, "templates")) {
    if (stored->is_null()) {
      c.templates = {""};
    } else if (!stored->is_array()) {
      refuse("templates", "una lista", *stored);
    } else {
      c.templates = texts_of(*stored);
      if (c.templates.empty()) c.templates = {""};
    }
    std::vector<std::string> names;
    if (const ordered_json* v = list_or_refuse(record, "template_names")) names = texts_of(*v);
    c.template_names = padded(std::move(names), c.templates.size(), true);
    std::vector<std::string> groups;
    if (const ordered_json* v = list_or_refuse(record, "template_groups")) groups = texts_of(*v);
    c.template_groups = padded(std::move(groups), c.templates.size(), false);
    c.tpl_active = 0;
    if (const ordered_json* v = find(record, "tpl_active"))
      c.tpl_active = to_integer(*v, "tpl_active");
    if (c.tpl_active < 0 || c.tpl_active >= static_cast<std::int64_t>(c.templates.size())) {
      c.tpl_active = 0;
    }
    if (const ordered_json* v = find(record, "rotate_templates")) c.rotate_templates = to_truth(*v);
  } else {
    const MergedTemplates merged = _merge_profile_templates(
        stored_profiles != nullptr ? *stored_profiles : ordered_json::array(), c.active_profile);
    c.templates = merged.templates;
    c.template_names = merged.template_names;
    c.tpl_active = merged.tpl_active;
    c.rotate_templates = merged.rotate_templates;
    c.template_groups = padded({}, c.templates.size(), false);
  }

  // 6. Plain fields.
  const auto truth = [&](const char* key, bool& field) {
    if (const ordered_json* v = find(record, key)) field = to_truth(*v);
  };
  const auto text = [&](const char* key, std::string& field) {
    if (const ordered_json* v = find(record, key)) field = to_text(*v);
  };
  truth("suppress_mouse_hotkey", c.suppress_mouse_hotkey);
  truth("bg_anim_enabled", c.bg_anim_enabled);
  truth("type_mode", c.type_mode);
  truth("delete_link", c.delete_link);
  truth("remove_watermark", c.remove_watermark);
  truth("sound_enabled", c.sound_enabled);
  truth("rate_limit_enabled", c.rate_limit_enabled);
  truth("cooldown_enabled", c.cooldown_enabled);
  truth("schedule_enabled", c.schedule_enabled);
  truth("min_interval_enabled", c.min_interval_enabled);
  truth("dm_mode", c.dm_mode);
  truth("verify_clipboard", c.verify_clipboard);
  truth("daily_cap_enabled", c.daily_cap_enabled);
  truth("window_guard_enabled", c.window_guard_enabled);
  truth("timeline_originals_only", c.timeline_originals_only);
  truth("testimonial_prompt_dismissed", c.testimonial_prompt_dismissed);
  const AppConfig defaults;
  for (const IntegerRule& rule : integer_rules()) {
    const std::string key(rule.key);
    if (const ordered_json* v = find(record, key)) {
      c.*rule.member = in_range_or_default(rule, to_integer(*v, key), defaults.*rule.member);
    }
  }
  for (const NumberRule& rule : number_rules()) {
    const std::string key(rule.key);
    if (const ordered_json* v = find(record, key)) {
      c.*rule.member = in_range_or_default(rule, to_number(*v, key), defaults.*rule.member);
    }
  }
  text("hotkey", c.hotkey);
  text("theme", c.theme);
  text("sound_mode", c.sound_mode);
  text("sound_wav_path", c.sound_wav_path);
  text("accent_preset", c.accent_preset);
  text("daily_date", c.daily_date);

  // 7. Checked fields.
  c.session_count = 0;
  if (const ordered_json* v = find(record, "rt_counter_mode")) {
    const std::string mode = v->is_string() ? v->get<std::string>() : std::string();
    c.rt_counter_mode = (mode == "total" || mode == "session") ? mode : "total";
  }
  if (const ordered_json* v = find(record, "language")) {
    static const std::set<std::string> langs = {"es", "en", "pt", "fr", "de", "it"};
    const std::string lang = v->is_string() ? v->get<std::string>() : std::string();
    c.language = langs.count(lang) != 0 ? lang : "es";
  }
  if (const ordered_json* v = list_or_refuse(record, "window_guard_keywords")) {
    for (const auto& item : *v) {
      std::string kw = utf8::to_lower(utf8::trim(to_text(item)));
      if (!kw.empty()) c.window_guard_keywords.push_back(std::move(kw));
    }
  }
  if (const ordered_json* v = list_or_refuse(record, "emoji_pool")) {
    for (const auto& item : *v) {
      std::string e = to_text(item);
      if (!utf8::is_blank(e)) c.emoji_pool.push_back(std::move(e));
    }
  }
  if (const ordered_json* v = list_or_refuse(record, "timeline_accounts")) {
    for (const auto& item : *v) {
      const std::string name = to_text(item);
      if (!utf8::is_blank(name)) c.timeline_accounts.push_back(bare_handle(name));
    }
  }
  if (const ordered_json* v = list_or_refuse(record, "recent_accents")) {
    for (const auto& item : *v) {
      const std::string colour = utf8::trim(to_text(item));
      if (!is_hex_color(colour)) continue;
      c.recent_accents.push_back(ascii::upper(colour));
      if (c.recent_accents.size() == MAX_RECENT_ACCENTS) break;
    }
  }
  load_cookies(record, secure, c);
  return c;
}

// ---- migration -------------------------------------------------------------

MergedTemplates _merge_profile_templates(const ordered_json& profiles,
                                         std::int64_t active_profile) {
  MergedTemplates out;
  std::set<std::string> taken;
  std::optional<std::string> selected_text;
  const auto list_of = [](const ordered_json& p, const char* key) -> std::vector<std::string> {
    const ordered_json* v = p.is_object() ? find(p, key) : nullptr;
    if (v == nullptr || !v->is_array()) return {};
    return texts_of(*v);
  };

  std::int64_t i = 0;
  for (const auto& p : profiles) {
    std::vector<std::string> tpls = list_of(p, "templates");
    if (tpls.empty() && p.is_object()) {
      if (const ordered_json* t = find(p, "template");
          t != nullptr && t->is_string() && !t->get_ref<const std::string&>().empty()) {
        tpls = {t->get<std::string>()};
      }
    }
    const std::vector<std::string> names = list_of(p, "template_names");
    std::int64_t selected = 0;
    if (const ordered_json* v = p.is_object() ? find(p, "tpl_active") : nullptr) {
      try {
        selected = to_integer(*v, "tpl_active");
      } catch (const ConfigError&) {
        selected = 0;  // an unconvertible value counts as the first template
      }
    }
    for (std::size_t j = 0; j < tpls.size(); ++j) {
      const std::string& text = tpls[j];
      const bool blank = utf8::is_blank(text);
      if (i == active_profile && static_cast<std::int64_t>(j) == selected && !blank) {
        selected_text = text;
      }
      if (blank || taken.count(text) != 0) continue;
      taken.insert(text);
      out.templates.push_back(text);
      std::string name = j < names.size() ? utf8::trim(names[j]) : std::string();
      if (name.empty()) name = "Plantilla " + std::to_string(out.templates.size());
      out.template_names.push_back(std::move(name));
    }
    if (p.is_object()) {
      if (const ordered_json* r = find(p, "rotate_templates"); r != nullptr && to_truth(*r)) {
        out.rotate_templates = true;
      }
    }
    ++i;
  }
  if (out.templates.empty()) {
    out.templates = {""};
    out.template_names = {"Plantilla 1"};
  }
  out.tpl_active = 0;
  if (selected_text) {
    for (std::size_t k = 0; k < out.templates.size(); ++k) {
      if (out.templates[k] == *selected_text) {
        out.tpl_active = static_cast<std::int64_t>(k);
        break;
      }
    }
  }
  return out;
}

}  // namespace tavlin
