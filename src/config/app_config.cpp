#include "config/app_config.h"

#include <set>

#include "base/errors.h"
#include "base/logging.h"
#include "base/utf8.h"
#include "config/config_fields.h"
#include "config/record_text.h"
#include "config/secure_store.h"

namespace tavlin {
namespace {

logging::Logger log() {
  return logging::get("config");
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

}  // namespace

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

void Profile::write(FileTextWriter& w) const {
  w.begin_object();
  w.key("name");
  w.text(name);
  w.key("links");
  w.texts(links);
  w.key("link_index");
  w.integer(link_index);
  w.key("counter");
  w.integer(counter);
  w.end_object();
}

namespace {

// A profile from its links (read already) and the rest of its record: the older single
// "link" when there are no links, the name, the index and the counter.
Profile profile_from(const ordered_json& record, std::vector<std::string> links) {
  Profile p;
  p.links = std::move(links);
  if (p.links.empty()) {
    if (const ordered_json* link = find(record, "link");
        link != nullptr && link->is_string() && !link->get_ref<const std::string&>().empty()) {
      p.links = {link->get<std::string>()};
    }
  }
  if (const ordered_json* name = find(record, "name")) p.name = to_text(*name);
  static constexpr Range<std::int64_t> link_index{-MAX_LINK_INDEX, MAX_LINK_INDEX};
  static constexpr Range<std::int64_t> counter{0, MAX_COUNT};
  if (const ordered_json* i = find(record, "link_index")) {
    p.link_index = in_range_or("link_index", link_index, to_integer(*i, "link_index"), 0);
  }
  if (const ordered_json* c = find(record, "counter")) {
    p.counter = in_range_or("counter", counter, to_integer(*c, "counter"), 0);
  }
  return p;
}

}  // namespace

Profile Profile::from_dict(const ordered_json& record) {
  std::vector<std::string> links;
  if (const ordered_json* v = find(record, "links")) {
    if (!v->is_array()) refuse("links", "una lista", *v);
    links = texts_of(*v);
  }
  return profile_from(record, std::move(links));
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
  for (const ConfigField& field : config_fields()) write_field(field, *this, d);
  return d;
}

std::string AppConfig::file_text() const {
  // The large lists' texts with their indent, quotes and separators, and room for the rest.
  std::size_t expected = 16 * 1024;
  const auto add = [&](const std::vector<std::string>& texts) {
    for (const auto& s : texts) expected += s.size() + 10;
  };
  for (const Profile& p : profiles) add(p.links);
  add(templates);
  add(template_names);
  add(template_groups);
  FileTextWriter w(expected);
  w.begin_object();
  for (const ConfigField& field : config_fields()) write_field_text(field, *this, w);
  w.end_object();
  return w.take();
}

namespace {

// The selected profile, which falls back to the first when it names none of them.
void settle_active_profile(const ordered_json& record, AppConfig& c) {
  if (const ordered_json* v = find(record, "active_profile")) {
    c.active_profile = to_integer(*v, "active_profile");
  }
  if (c.active_profile < 0 || c.active_profile >= static_cast<std::int64_t>(c.profiles.size())) {
    c.active_profile = 0;
  }
}

// Every entry must be an object (the migration reads them all); the first MAX_PROFILES
// load, and the active one falls back to the first when it names none of them. The stored
// list, or nullptr when the record has none.
const ordered_json* load_profiles(const ordered_json& record, AppConfig& c) {
  const ordered_json* stored = find(record, "profiles");
  if (stored != nullptr) {
    if (!stored->is_array()) refuse("profiles", "una lista de objetos", *stored);
    for (const auto& p : *stored) {
      if (!p.is_object()) refuse("profiles", "una lista de objetos", p);
    }
    std::vector<Profile> loaded;
    for (const auto& p : *stored) {
      if (loaded.size() >= static_cast<std::size_t>(MAX_PROFILES)) break;
      loaded.push_back(Profile::from_dict(p));
    }
    if (!loaded.empty()) c.profiles = std::move(loaded);
  }
  settle_active_profile(record, c);
  return stored;
}

// Every field the table converts and cleans by itself.
void load_table_fields(const ordered_json& record, AppConfig& c) {
  for (const ConfigField& field : config_fields()) {
    if (std::holds_alternative<ExplicitField>(field.rule)) continue;
    if (const ordered_json* v = find(record, std::string(field.key))) load_field(field, *v, c);
  }
}

// The library (a null or empty one holds one empty template), its names and groups
// aligned to it and the selected template.
void settle_library(std::vector<std::string> templates, std::vector<std::string> names,
                    std::vector<std::string> groups, const ordered_json& record, AppConfig& c) {
  c.templates = std::move(templates);
  if (c.templates.empty()) c.templates = {""};
  c.template_names = padded(std::move(names), c.templates.size(), true);
  c.template_groups = padded(std::move(groups), c.templates.size(), false);
  c.tpl_active = 0;
  if (const ordered_json* v = find(record, "tpl_active"))
    c.tpl_active = to_integer(*v, "tpl_active");
  if (c.tpl_active < 0 || c.tpl_active >= static_cast<std::int64_t>(c.templates.size())) {
    c.tpl_active = 0;
  }
}

// The library, its names and groups aligned to it and the selected template; with no
// library in the record, the one merged from the older per-profile layout (whose
// rotation then wins over a stray top-level one).
void load_template_library(const ordered_json& record, const ordered_json* stored_profiles,
                           AppConfig& c) {
  const ordered_json* stored = find(record, "templates");
  if (stored == nullptr) {
    const MergedTemplates merged = _merge_profile_templates(
        stored_profiles != nullptr ? *stored_profiles : ordered_json::array(), c.active_profile);
    c.templates = merged.templates;
    c.template_names = merged.template_names;
    c.tpl_active = merged.tpl_active;
    c.rotate_templates = merged.rotate_templates;
    c.template_groups = padded({}, c.templates.size(), false);
    return;
  }
  std::vector<std::string> templates;
  if (stored->is_array()) {
    templates = texts_of(*stored);
  } else if (!stored->is_null()) {
    refuse("templates", "una lista", *stored);
  }
  std::vector<std::string> names;
  if (const ordered_json* v = list_or_refuse(record, "template_names")) names = texts_of(*v);
  std::vector<std::string> groups;
  if (const ordered_json* v = list_or_refuse(record, "template_groups")) groups = texts_of(*v);
  settle_library(std::move(templates), std::move(names), std::move(groups), record, c);
}

}  // namespace

AppConfig AppConfig::from_dict(const ordered_json& record, const SecureStore& secure) {
  if (!record.is_object()) throw ConfigError("el registro de configuración no es un objeto JSON");
  AppConfig c;
  const ordered_json* stored_profiles = load_profiles(record, c);
  load_table_fields(record, c);
  load_template_library(record, stored_profiles, c);
  load_cookies(record, secure, c);
  return c;
}

// The same steps in the same order as from_dict, over the lists the text gave and the
// document of the rest; a text outside the plain shape goes through the document whole.
AppConfig AppConfig::from_text(std::string_view text, const SecureStore& secure) {
  std::optional<RecordText> record = split_record_text(text);
  if (!record) return from_dict(parse_json(text), secure);
  AppConfig c;
  std::vector<Profile> loaded;
  for (ProfileText& p : record->profiles) {
    if (loaded.size() >= static_cast<std::size_t>(MAX_PROFILES)) break;
    loaded.push_back(profile_from(p.rest, std::move(p.links)));
  }
  if (!loaded.empty()) c.profiles = std::move(loaded);
  settle_active_profile(record->rest, c);
  load_table_fields(record->rest, c);
  settle_library(std::move(record->templates), std::move(record->template_names),
                 std::move(record->template_groups), record->rest, c);
  load_cookies(record->rest, secure, c);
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
