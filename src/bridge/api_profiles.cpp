// The bridge's profile, counter, preview, template, group and emoji operations. Each edit is
// made on one published snapshot of the configuration, so a send that reads the library
// meanwhile sees it whole, before or after the edit.
#include <algorithm>

#include "base/utf8.h"
#include "bridge/api.h"
#include "config/config_fields.h"
#include "engine/compose.h"
#include "engine/footer.h"

namespace tavlin {

namespace {

// Each operation checks its input, makes its change through edit or the profile manager, and
// answers a fresh record. An edit that answers false saves nothing, so a stale index or an unknown
// group mostly gives back the current record instead of an error. Templates, their names and their
// groups are three lists matched by position: code that changes the number of templates must
// change all three in the same edit, starting from _names_fixed and _groups_fixed. The previews
// read one snapshot and share the random source under rng_mutex_. Positions are zero-based, but
// the default names made here count from one.
std::string numbered_name(std::size_t position) {
  return "Plantilla " + std::to_string(position);
}

// The index stays signed for the comparison: cast to size_t first, -1 would become a huge number.
// With size 0 nothing is within.
bool within(std::int64_t idx, std::size_t size) {
  return idx >= 0 && idx < static_cast<std::int64_t>(size);
}

// Refuses a name (of a profile, a template or a group) beyond its bound.
void check_name(std::string_view what, std::string_view name) {
  check_length(what, name, MAX_NAME_CHARS);
}

// Refuses one template more once the library holds its most.
void check_room_for_a_template(const AppConfig& c) {
  // Counts the template about to be added: with MAX_TEMPLATES - 1 held the sum equals the maximum
  // and passes, with MAX_TEMPLATES held it is refused. Call it before append_template, which
  // checks nothing.
  check_count("Plantillas", c.templates.size() + 1, MAX_TEMPLATES);
}

// Selects the first template whose aligned group is `name`; false when there is none.
bool select_group(AppConfig& c, const std::string& name) {
  const auto groups = c._groups_fixed();
  const auto it = std::find(groups.begin(), groups.end(), name);
  if (it == groups.end()) return false;
  // The distance from the start is the template's index, because the groups are aligned with the
  // templates.
  c.tpl_active = it - groups.begin();
  return true;
}

// Appends an empty template named after its position into `group`, and selects it.
void append_template(AppConfig& c, const std::string& group) {
  // Both lists are taken before the template is added, so they match the old count and each then
  // grows by one. With three templates held, the new one is named "Plantilla 4" and tpl_active
  // becomes 3.
  auto names = c._names_fixed();
  auto groups = c._groups_fixed();
  c.templates.emplace_back();
  names.push_back(numbered_name(c.templates.size()));
  groups.push_back(group);
  c.template_names = std::move(names);
  c.template_groups = std::move(groups);
  c.tpl_active = static_cast<std::int64_t>(c.templates.size()) - 1;
}

}  // namespace

// Cleans and checks the links before the edit begins, so a refusal leaves the profile untouched.
// Links that are blank after cleaning are dropped and do not count toward MAX_LINKS; a null list
// arrives as empty and removes the links.
ordered_json Api::profile_update(std::int64_t idx, const std::string& name,
                                 const ordered_json& links) {
  check_name("Nombre del perfil", name);
  std::vector<std::string> cleaned;
  for (const auto& link : links) {
    std::string l = clean_link(to_text(link));
    if (l.empty()) continue;
    check_length("Link", l, MAX_LINK_CHARS);
    cleaned.push_back(std::move(l));
    check_count("Links del perfil", cleaned.size(), MAX_LINKS);
  }
  edit([&](AppConfig& c) {
    if (!within(idx, c.profiles.size())) return false;
    Profile& p = c.profiles[static_cast<std::size_t>(idx)];
    p.name = name;
    // The counter and the rotation position belong to a particular set of links, so a changed
    // list, even one merely reordered, starts both again. Renaming a profile keeps them.
    if (cleaned != p.links) {
      p.counter = 0;
      p.link_index = 0;
    }
    p.links = cleaned;
    // Covers the case where the links did not change but the stored position lies past their end,
    // an empty list included.
    if (p.link_index >= static_cast<std::int64_t>(p.links.size())) p.link_index = 0;
    return true;
  });
  return profiles_record();
}

// The link the active profile would use now, without moving its rotation on. A stored index out of
// range is clamped: 7 among three profiles reads the last, -1 the first. The empty check must come
// first, or the upper bound would be -1, below the lower one.
std::string Api::next_link(const AppConfig& c) {
  if (c.profiles.empty()) return {};
  const auto last = static_cast<std::int64_t>(c.profiles.size()) - 1;
  const std::string link =
      c.profiles[static_cast<std::size_t>(std::clamp<std::int64_t>(c.active_profile, 0, last))]
          .link();
  return link.empty() ? link : clean_link(link);
}

// The number the next send would show: with a total of 41 it answers 42. Any mode other than
// "session" counts by the total.
std::int64_t Api::next_counter(const AppConfig& c) {
  return (c.rt_counter_mode == "session" ? c.session_count : c.total_count) + 1;
}

// Composes a message from one snapshot without saving anything or advancing a counter. Random
// choices are drawn afresh, so two previews may differ.
ordered_json Api::preview_message() {
  const auto c = parts_.pm->config();
  const std::string link = next_link(*c);
  const std::int64_t counter = next_counter(*c);

  std::string tpl;
  std::string text;
  try {
    std::string composed;
    {
      // Held across all three steps, since the template choice, the placeholders and the watermark
      // each draw from rng_, and a generator must not be used by two threads at once.
      std::lock_guard lock(rng_mutex_);
      tpl = c->active_template(rng_);
      composed = resolve_placeholders(*parts_.clock, rng_, tpl, link, counter, c->emoji_pool);
      text = apply_watermark(settings(), *c, composed, link, rng_);
    }
  } catch (const std::exception&) {
    // If composing failed, the raw template is shown with its placeholders; if choosing the
    // template failed, tpl is still empty and so is the text.
    text = tpl;
  }
  ordered_json r = ordered_json::object();
  r["text"] = text;
  r["link"] = link;
  r["counter"] = counter;
  r["has_link"] = !link.empty();
  return r;
}

// A failure gives an empty text rather than an error, so the page can still draw its panel.
ordered_json Api::watermark_preview() {
  std::string text;
  try {
    const auto c = parts_.pm->config();
    std::lock_guard lock(rng_mutex_);
    text = utf8::trim(watermark_footer(settings(), c->language, true, rng_));
  } catch (const std::exception&) {
    text.clear();
  }
  ordered_json r = ordered_json::object();
  r["text"] = text;
  return r;
}

ordered_json Api::template_add(const Args& a) {
  const bool given = a.has_text(0);
  const std::string group_arg = given ? a.text(0) : std::string();
  edit([&](AppConfig& c) {
    const auto groups = c._groups_fixed();
    std::string group = group_arg;
    // An absent or null argument means the group of the active template, while an explicit empty
    // text means the empty group; has_text keeps the two apart. With no valid selection the empty
    // group is used as well.
    if (!given) {
      group = !c.templates.empty() && within(c.tpl_active, groups.size())
                  ? groups[static_cast<std::size_t>(c.tpl_active)]
                  : std::string();
    }
    check_name("Nombre del grupo", group);
    check_room_for_a_template(c);
    append_template(c, group);
    return true;
  });
  return templates_record();
}

// The last template cannot be removed, so the library never becomes empty through this operation.
ordered_json Api::template_remove(std::int64_t idx) {
  edit([&](AppConfig& c) {
    if (c.templates.size() <= 1 || !within(idx, c.templates.size())) return false;
    auto names = c._names_fixed();
    auto groups = c._groups_fixed();
    const auto at = static_cast<std::ptrdiff_t>(idx);
    c.templates.erase(c.templates.begin() + at);
    names.erase(names.begin() + at);
    groups.erase(groups.begin() + at);
    c.template_names = std::move(names);
    c.template_groups = std::move(groups);
    const auto last = static_cast<std::int64_t>(c.templates.size()) - 1;
    // The selection is a position and may now lie past the end: with three templates and the third
    // active (2), a removal leaves last at 1 and the selection moves to 1.
    c.tpl_active = std::clamp<std::int64_t>(c.tpl_active, 0, last);
    return true;
  });
  return templates_record();
}

ordered_json Api::template_select(std::int64_t idx) {
  edit([&](AppConfig& c) {
    if (!within(idx, c.templates.size())) return false;
    c.tpl_active = idx;
    return true;
  });
  return templates_record();
}

// The text is stored exactly as given, blanks included; only the name is trimmed. A blank name
// falls back to the numbered one, so index 2 becomes "Plantilla 3".
ordered_json Api::template_save(std::int64_t idx, const std::string& text,
                                const std::string& name) {
  const std::string trimmed = utf8::trim(name);
  check_length("Texto de la plantilla", text, MAX_TEMPLATE_CHARS);
  check_name("Nombre de la plantilla", trimmed);
  edit([&](AppConfig& c) {
    if (!within(idx, c.templates.size())) return false;
    const auto at = static_cast<std::size_t>(idx);
    auto names = c._names_fixed();
    c.templates[at] = text;
    names[at] = trimmed.empty() ? numbered_name(at + 1) : trimmed;
    c.template_names = std::move(names);
    return true;
  });
  return templates_record();
}

ordered_json Api::template_group_switch(const std::string& name) {
  edit([&](AppConfig& c) { return select_group(c, name); });
  return templates_record();
}

// A group exists only through its templates, so creating one means adding an empty template that
// carries its name. A name already in use, whatever its case, selects that group instead.
ordered_json Api::template_group_create(const std::string& raw_name) {
  const std::string name = utf8::trim(raw_name);
  if (name.empty()) return templates_record();
  check_name("Nombre del grupo", name);
  const std::string folded = utf8::to_lower(name);
  edit([&](AppConfig& c) {
    for (const auto& g : c.groups_list()) {
      // Passes the stored spelling g, not the typed name, because select_group compares exactly.
      // This happens before the room check, so a full library can still switch to an existing
      // group.
      if (utf8::to_lower(g) == folded) return select_group(c, g);
    }
    check_room_for_a_template(c);
    append_template(c, name);
    return true;
  });
  return templates_record();
}

// A new name that another group already uses in any case is refused by saving nothing; the page
// sees the unchanged record.
ordered_json Api::template_group_rename(const std::string& old_name, const std::string& raw_new) {
  const std::string new_name = utf8::trim(raw_new);
  if (new_name.empty() || new_name == old_name) return templates_record();
  check_name("Nombre del grupo", new_name);
  const std::string folded = utf8::to_lower(new_name);
  edit([&](AppConfig& c) {
    for (const auto& g : c.groups_list()) {
      // The group itself is left out of the comparison, so a change of case alone, "ventas" to
      // "Ventas", goes through.
      if (g != old_name && utf8::to_lower(g) == folded) return false;
    }
    auto groups = c._groups_fixed();
    for (auto& g : groups) {
      if (g == old_name) g = new_name;
    }
    c.template_groups = std::move(groups);
    return true;
  });
  return templates_record();
}

// Removes the group together with its templates. Collecting the positions to keep lets the three
// lists be rebuilt in step: for groups [a, b, a], deleting a keeps position 1 alone.
ordered_json Api::template_group_delete(const std::string& name) {
  edit([&](AppConfig& c) {
    const auto names = c._names_fixed();
    const auto groups = c._groups_fixed();
    std::vector<std::size_t> keep;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      if (groups[i] != name) keep.push_back(i);
    }
    // Nothing is saved when the deletion would empty the library or when no template belongs to
    // the group.
    if (keep.empty() || keep.size() == groups.size()) return false;
    std::vector<std::string> templates, kept_names, kept_groups;
    for (const std::size_t i : keep) {
      templates.push_back(c.templates[i]);
      kept_names.push_back(names[i]);
      kept_groups.push_back(groups[i]);
    }
    c.templates = std::move(templates);
    c.template_names = std::move(kept_names);
    c.template_groups = std::move(kept_groups);
    // The old position may name a removed or a different template, so the selection goes back to
    // the first.
    c.tpl_active = 0;
    return true;
  });
  return templates_record();
}

// Replaces the whole pool; an empty list clears it. Blank entries are skipped, the rest are kept
// untrimmed, and the bounds are checked before the edit, so a refusal changes nothing.
ordered_json Api::emoji_set(const ordered_json& emojis) {
  std::vector<std::string> pool;
  for (const auto& e : emojis) {
    std::string s = to_text(e);
    if (utf8::is_blank(s)) continue;
    check_length("Emoji", s, MAX_EMOJI_CHARS);
    pool.push_back(std::move(s));
    check_count("Emojis", pool.size(), MAX_EMOJIS);
  }
  edit([&](AppConfig& c) {
    // Copied, not moved, because the answer below is built from the same pool.
    c.emoji_pool = pool;
    return true;
  });
  ordered_json list = ordered_json::array();
  for (const auto& e : pool) list.push_back(e);
  ordered_json r = ordered_json::object();
  r["emoji_pool"] = std::move(list);
  return r;
}

void Api::add_profile_operations() {
  add("profiles", 0, 0, [this](const Args&) { return profiles_record(); });
  add("profile_switch", 1, 1, [this](const Args& a) {
    const std::int64_t idx = a.index(0);
    edit([&](AppConfig& c) {
      if (within(idx, c.profiles.size())) c.active_profile = idx;
      return true;  // saved in every case
    });
    return state();
  });
  add("profile_add", 0, 0, [this](const Args&) {
    parts_.pm->add_profile();
    return profiles_record();
  });
  add("profile_remove", 1, 1, [this](const Args& a) {
    parts_.pm->remove_profile(a.index(0));
    return profiles_record();
  });
  add("profile_update", 3, 3,
      [this](const Args& a) { return profile_update(a.index(0), a.text(1), a.list(2)); });
  add("profile_reset_counter", 1, 1, [this](const Args& a) {
    const std::int64_t idx = a.index(0);
    try {
      // The manager reports a bad position as out_of_range; it is turned into BadArguments so that
      // the page gets a refusal naming the operation and the index.
      parts_.pm->reset_counter(idx);
    } catch (const std::out_of_range&) {
      throw BadArguments("profile_reset_counter: no hay un perfil en la posición " +
                         std::to_string(idx));
    }
    return profiles_record();
  });
  add("rt_subtract", 0, 0, [this](const Args&) {
    parts_.pm->decrement_counter();
    return state();
  });
  add("rt_add", 0, 0, [this](const Args&) {
    parts_.pm->count_send_by_hand();
    return state();
  });
  add("preview_message", 0, 0, [this](const Args&) { return preview_message(); });
  add("watermark_preview", 0, 0, [this](const Args&) { return watermark_preview(); });
  add("template_add", 0, 1, [this](const Args& a) { return template_add(a); });
  add("template_remove", 1, 1, [this](const Args& a) { return template_remove(a.index(0)); });
  add("template_select", 1, 1, [this](const Args& a) { return template_select(a.index(0)); });
  add("template_save", 3, 3,
      [this](const Args& a) { return template_save(a.index(0), a.text(1), a.text(2)); });
  add("template_set_rotate", 1, 1, [this](const Args& a) {
    const bool on = to_truth(a.at(0));
    edit([&](AppConfig& c) {
      c.rotate_templates = on;
      return true;
    });
    return ordered_json{{"ok", true}};
  });
  add("template_group_switch", 1, 1,
      [this](const Args& a) { return template_group_switch(a.text(0)); });
  add("template_group_create", 1, 1,
      [this](const Args& a) { return template_group_create(a.text(0)); });
  add("template_group_rename", 2, 2,
      [this](const Args& a) { return template_group_rename(a.text(0), a.text(1)); });
  add("template_group_delete", 1, 1,
      [this](const Args& a) { return template_group_delete(a.text(0)); });
  add("emoji_set", 1, 1, [this](const Args& a) { return emoji_set(a.list(0)); });
}

}  // namespace tavlin
