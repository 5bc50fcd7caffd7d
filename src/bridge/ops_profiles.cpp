// The bridge's profile, counter, preview, template, group and emoji operations. Each edit is
// made on one published snapshot of the configuration, so a send that reads the library
// meanwhile sees it whole, before or after the edit.
#include <algorithm>

#include "base/utf8.h"
#include "bridge/api.h"
#include "bridge/records.h"
#include "config/config_fields.h"
#include "engine/compose.h"
#include "engine/footer.h"

namespace tavlin {

namespace {

std::string numbered_name(std::size_t position) {
  return "Plantilla " + std::to_string(position);
}

bool within(std::int64_t idx, std::size_t size) {
  return idx >= 0 && idx < static_cast<std::int64_t>(size);
}

// Refuses a name (of a profile, a template or a group) beyond its bound.
void check_name(std::string_view what, std::string_view name) {
  check_length(what, name, MAX_NAME_CHARS);
}

// Refuses one template more once the library holds its most.
void check_room_for_a_template(const AppConfig& c) {
  check_count("Plantillas", c.templates.size() + 1, MAX_TEMPLATES);
}

// Selects the first template whose aligned group is `name`; false when there is none.
bool select_group(AppConfig& c, const std::string& name) {
  const auto groups = c._groups_fixed();
  const auto it = std::find(groups.begin(), groups.end(), name);
  if (it == groups.end()) return false;
  c.tpl_active = it - groups.begin();
  return true;
}

// Appends an empty template named after its position into `group`, and selects it.
void append_template(AppConfig& c, const std::string& group) {
  auto names = c._names_fixed();
  auto groups = c._groups_fixed();
  c.templates.emplace_back();
  names.push_back(numbered_name(c.templates.size()));
  groups.push_back(group);
  c.template_names = std::move(names);
  c.template_groups = std::move(groups);
  c.tpl_active = static_cast<std::int64_t>(c.templates.size()) - 1;
}

// ---- profiles and counters

ordered_json profiles(Api& api, const Args&) {
  return api.profiles_record();
}

ordered_json profile_switch(Api& api, const Args& a) {
  const std::int64_t idx = a.index(0);
  api.edit([&](AppConfig& c) {
    if (within(idx, c.profiles.size())) c.active_profile = idx;
    return true;  // saved in every case
  });
  return api.state();
}

ordered_json profile_add(Api& api, const Args&) {
  api.parts().pm->add_profile();
  return api.profiles_record();
}

// profile_remove(idx): the answer's "undo" puts the profile back where it was, with its
// links, counter and place in the rotation (active again when it was).
ordered_json profile_remove(Api& api, const Args& a) {
  const std::int64_t idx = a.index(0);
  const auto before = api.parts().pm->config();
  if (!api.parts().pm->remove_profile(idx)) return api.profiles_record();
  const auto at = static_cast<std::size_t>(idx);
  ordered_json r = api.profiles_record();
  if (at >= before->profiles.size()) return r;
  const Profile gone = before->profiles[at];
  const bool was_active = before->active_profile == idx;
  r["undo"] = api.keep_undo([gone, at, was_active](AppConfig& c) {
    if (c.profiles.size() >= static_cast<std::size_t>(MAX_PROFILES)) return false;
    const std::size_t put = std::min(at, c.profiles.size());
    c.profiles.insert(c.profiles.begin() + static_cast<std::ptrdiff_t>(put), gone);
    const auto put_index = static_cast<std::int64_t>(put);
    if (was_active) {
      c.active_profile = put_index;
    } else if (c.active_profile >= put_index) {
      ++c.active_profile;
    }
    return true;
  });
  return r;
}

// profile_update(idx, name, links): new links start the profile's count and rotation over.
ordered_json profile_update(Api& api, const Args& a) {
  const std::int64_t idx = a.index(0);
  const std::string name = a.text(1);
  const ordered_json& links = a.list(2);
  check_name("Nombre del perfil", name);
  std::vector<std::string> cleaned;
  for (const auto& link : links) {
    std::string l = clean_link(to_text(link));
    if (l.empty()) continue;
    check_length("Link", l, MAX_LINK_CHARS);
    cleaned.push_back(std::move(l));
    check_count("Links del perfil", cleaned.size(), MAX_LINKS);
  }
  api.edit([&](AppConfig& c) {
    if (!within(idx, c.profiles.size())) return false;
    Profile& p = c.profiles[static_cast<std::size_t>(idx)];
    p.name = name;
    if (cleaned != p.links) {
      p.counter = 0;
      p.link_index = 0;
    }
    p.links = cleaned;
    if (p.link_index >= static_cast<std::int64_t>(p.links.size())) p.link_index = 0;
    return true;
  });
  return api.profiles_record();
}

ordered_json profile_reset_counter(Api& api, const Args& a) {
  const std::int64_t idx = a.index(0);
  const auto before = api.parts().pm->config();
  try {
    api.parts().pm->reset_counter(idx);
  } catch (const std::out_of_range&) {
    throw BadArguments("profile_reset_counter: no hay un perfil en la posición " +
                       std::to_string(idx));
  }
  // The answer's "undo" adds the count taken back to the profile (sends made since stay).
  if (static_cast<std::size_t>(idx) >= before->profiles.size()) return api.profiles_record();
  const Profile& was = before->profiles[static_cast<std::size_t>(idx)];
  ordered_json r = api.profiles_record();
  r["undo"] = api.keep_undo([uid = was.uid, taken = was.counter](AppConfig& c) {
    for (Profile& p : c.profiles) {
      if (p.uid != uid) continue;
      p.counter += taken;
      return true;
    }
    return false;
  });
  return r;
}

ordered_json rt_subtract(Api& api, const Args&) {
  api.parts().pm->decrement_counter();
  return api.state();
}

ordered_json rt_add(Api& api, const Args&) {
  api.parts().pm->count_send_by_hand();
  return api.state();
}

// ---- previews

// preview_message() -> {"text", "link", "counter", "has_link"}: the next send as it would
// go out; a template that cannot be composed shows as written.
// The next message as a send would compose it, from the active template or, when `typed` is
// given, from that text as typed and not saved: the same link, count and footer either way.
ordered_json preview_record(Api& api, const std::string* typed) {
  const auto c = api.parts().pm->config();
  const std::string link = next_link(*c);
  const std::int64_t counter = next_counter(*c);

  std::string tpl;
  std::string text;
  try {
    std::string composed;
    api.draw([&](std::mt19937_64& rng) {
      tpl = typed ? *typed : c->active_template(rng);
      composed = resolve_placeholders(*api.parts().clock, rng, tpl, link, counter, c->emoji_pool);
      text = apply_watermark(api.settings(), *c, composed, link, rng);
    });
  } catch (const std::exception&) {
    text = tpl;
  }
  ordered_json r = ordered_json::object();
  r["text"] = text;
  r["link"] = link;
  r["counter"] = counter;
  r["has_link"] = !link.empty();
  return r;
}

ordered_json preview_message(Api& api, const Args&) {
  return preview_record(api, nullptr);
}

// preview_compose(text) -> the record of preview_message for `text` as the editor holds it.
ordered_json preview_compose(Api& api, const Args& a) {
  const std::string typed = utf8::repair(a.text(0));
  return preview_record(api, &typed);
}

ordered_json watermark_preview(Api& api, const Args&) {
  std::string text;
  try {
    const auto c = api.parts().pm->config();
    api.draw([&](std::mt19937_64& rng) {
      text = utf8::trim(watermark_footer(api.settings(), c->language, true, rng));
    });
  } catch (const std::exception&) {
    text.clear();
  }
  ordered_json r = ordered_json::object();
  r["text"] = text;
  return r;
}

// ---- templates and groups

// template_add(group = the selected template's): an empty template at the end, selected.
ordered_json template_add(Api& api, const Args& a) {
  const bool given = a.has_text(0);
  const std::string group_arg = given ? a.text(0) : std::string();
  api.edit([&](AppConfig& c) {
    const auto groups = c._groups_fixed();
    std::string group = group_arg;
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
  return api.templates_record();
}

// Templates a removal took, with their places, names and folders, and the selection then.
struct RemovedTemplates {
  std::vector<std::size_t> at;
  std::vector<std::string> texts, names, groups;
  std::int64_t active = 0;

  void take(const AppConfig& c, const std::vector<std::string>& names_fixed,
            const std::vector<std::string>& groups_fixed, std::size_t i) {
    at.push_back(i);
    texts.push_back(c.templates[i]);
    names.push_back(names_fixed[i]);
    groups.push_back(groups_fixed[i]);
  }
  // Puts them back in their places (in the order they stood), the selection as it was.
  bool put_back(AppConfig& c) const {
    if (c.templates.size() + at.size() > MAX_TEMPLATES) return false;
    auto all_names = c._names_fixed();
    auto all_groups = c._groups_fixed();
    for (std::size_t k = 0; k < at.size(); ++k) {
      const auto put = static_cast<std::ptrdiff_t>(std::min(at[k], c.templates.size()));
      c.templates.insert(c.templates.begin() + put, texts[k]);
      all_names.insert(all_names.begin() + put, names[k]);
      all_groups.insert(all_groups.begin() + put, groups[k]);
    }
    c.template_names = std::move(all_names);
    c.template_groups = std::move(all_groups);
    const auto last = static_cast<std::int64_t>(c.templates.size()) - 1;
    c.tpl_active = std::clamp<std::int64_t>(active, 0, last);
    return true;
  }
};

ordered_json with_template_undo(Api& api, RemovedTemplates removed) {
  ordered_json r = api.templates_record();
  if (removed.at.empty()) return r;
  r["undo"] =
      api.keep_undo([removed = std::move(removed)](AppConfig& c) { return removed.put_back(c); });
  return r;
}

ordered_json template_remove(Api& api, const Args& a) {
  const std::int64_t idx = a.index(0);
  RemovedTemplates removed;
  api.edit([&](AppConfig& c) {
    if (c.templates.size() <= 1 || !within(idx, c.templates.size())) return false;
    auto names = c._names_fixed();
    auto groups = c._groups_fixed();
    removed = RemovedTemplates{};
    removed.take(c, names, groups, static_cast<std::size_t>(idx));
    removed.active = c.tpl_active;
    const auto at = static_cast<std::ptrdiff_t>(idx);
    c.templates.erase(c.templates.begin() + at);
    names.erase(names.begin() + at);
    groups.erase(groups.begin() + at);
    c.template_names = std::move(names);
    c.template_groups = std::move(groups);
    const auto last = static_cast<std::int64_t>(c.templates.size()) - 1;
    c.tpl_active = std::clamp<std::int64_t>(c.tpl_active, 0, last);
    return true;
  });
  return with_template_undo(api, std::move(removed));
}

ordered_json template_select(Api& api, const Args& a) {
  const std::int64_t idx = a.index(0);
  api.edit([&](AppConfig& c) {
    if (!within(idx, c.templates.size())) return false;
    c.tpl_active = idx;
    return true;
  });
  return api.templates_record();
}

// template_save(idx, text, name): an empty name becomes the numbered one.
ordered_json template_save(Api& api, const Args& a) {
  const std::int64_t idx = a.index(0);
  const std::string text = a.text(1);
  const std::string trimmed = utf8::trim(a.text(2));
  check_length("Texto de la plantilla", text, MAX_TEMPLATE_CHARS);
  check_name("Nombre de la plantilla", trimmed);
  api.edit([&](AppConfig& c) {
    if (!within(idx, c.templates.size())) return false;
    const auto at = static_cast<std::size_t>(idx);
    auto names = c._names_fixed();
    c.templates[at] = text;
    names[at] = trimmed.empty() ? numbered_name(at + 1) : trimmed;
    c.template_names = std::move(names);
    return true;
  });
  return api.templates_record();
}

ordered_json template_set_rotate(Api& api, const Args& a) {
  const bool on = to_truth(a.at(0));
  api.edit([&](AppConfig& c) {
    c.rotate_templates = on;
    return true;
  });
  return ok_record();
}

ordered_json template_group_switch(Api& api, const Args& a) {
  const std::string name = a.text(0);
  api.edit([&](AppConfig& c) { return select_group(c, name); });
  return api.templates_record();
}

// template_group_create(name): a group that exists under any case is selected instead.
ordered_json template_group_create(Api& api, const Args& a) {
  const std::string name = utf8::trim(a.text(0));
  if (name.empty()) return api.templates_record();
  check_name("Nombre del grupo", name);
  const std::string folded = utf8::to_lower(name);
  api.edit([&](AppConfig& c) {
    for (const auto& g : c.groups_list()) {
      if (utf8::to_lower(g) == folded) return select_group(c, g);
    }
    check_room_for_a_template(c);
    append_template(c, name);
    return true;
  });
  return api.templates_record();
}

// template_group_rename(old, new): refused, unchanged, when another group has the new name
// under any case.
ordered_json template_group_rename(Api& api, const Args& a) {
  const std::string old_name = a.text(0);
  const std::string new_name = utf8::trim(a.text(1));
  if (new_name.empty() || new_name == old_name) return api.templates_record();
  check_name("Nombre del grupo", new_name);
  const std::string folded = utf8::to_lower(new_name);
  api.edit([&](AppConfig& c) {
    for (const auto& g : c.groups_list()) {
      if (g != old_name && utf8::to_lower(g) == folded) return false;
    }
    auto groups = c._groups_fixed();
    for (auto& g : groups) {
      if (g == old_name) g = new_name;
    }
    c.template_groups = std::move(groups);
    return true;
  });
  return api.templates_record();
}

// template_group_delete(name): the group's templates go, unless they are all there is.
ordered_json template_group_delete(Api& api, const Args& a) {
  const std::string name = a.text(0);
  RemovedTemplates removed;
  api.edit([&](AppConfig& c) {
    const auto names = c._names_fixed();
    const auto groups = c._groups_fixed();
    std::vector<std::size_t> keep;
    removed = RemovedTemplates{};
    for (std::size_t i = 0; i < groups.size(); ++i) {
      if (groups[i] != name) {
        keep.push_back(i);
      } else {
        removed.take(c, names, groups, i);
      }
    }
    removed.active = c.tpl_active;
    if (keep.empty() || keep.size() == groups.size()) {
      removed = RemovedTemplates{};
      return false;
    }
    std::vector<std::string> templates, kept_names, kept_groups;
    for (const std::size_t i : keep) {
      templates.push_back(c.templates[i]);
      kept_names.push_back(names[i]);
      kept_groups.push_back(groups[i]);
    }
    c.templates = std::move(templates);
    c.template_names = std::move(kept_names);
    c.template_groups = std::move(kept_groups);
    c.tpl_active = 0;
    return true;
  });
  return with_template_undo(api, std::move(removed));
}

// emoji_set(emojis) -> {"emoji_pool"}: the blank ones dropped.
ordered_json emoji_set(Api& api, const Args& a) {
  std::vector<std::string> pool;
  for (const auto& e : a.list(0)) {
    std::string s = to_text(e);
    if (utf8::is_blank(s)) continue;
    check_length("Emoji", s, MAX_EMOJI_CHARS);
    pool.push_back(std::move(s));
    check_count("Emojis", pool.size(), MAX_EMOJIS);
  }
  std::vector<std::string> was;
  api.edit([&](AppConfig& c) {
    was = c.emoji_pool;
    c.emoji_pool = pool;
    return true;
  });
  ordered_json r = ordered_json::object();
  r["emoji_pool"] = texts(pool);
  // A pool that lost an emoji answers an "undo" that puts the pool back as it was.
  const bool lost = std::any_of(was.begin(), was.end(), [&](const std::string& e) {
    return std::find(pool.begin(), pool.end(), e) == pool.end();
  });
  if (lost) {
    r["undo"] = api.keep_undo([was = std::move(was)](AppConfig& c) {
      c.emoji_pool = was;
      return true;
    });
  }
  return r;
}

}  // namespace

void register_profile_operations(OperationTable& table) {
  table.add("profiles", 0, 0, profiles);
  table.add("profile_switch", 1, 1, profile_switch);
  table.add("profile_add", 0, 0, profile_add);
  table.add("profile_remove", 1, 1, profile_remove);
  table.add("profile_update", 3, 3, profile_update);
  table.add("profile_reset_counter", 1, 1, profile_reset_counter);
  table.add("rt_subtract", 0, 0, rt_subtract);
  table.add("rt_add", 0, 0, rt_add);
  table.add("preview_message", 0, 0, preview_message);
  table.add("preview_compose", 1, 1, preview_compose);
  table.add("watermark_preview", 0, 0, watermark_preview);
  table.add("template_add", 0, 1, template_add);
  table.add("template_remove", 1, 1, template_remove);
  table.add("template_select", 1, 1, template_select);
  table.add("template_save", 3, 3, template_save);
  table.add("template_set_rotate", 1, 1, template_set_rotate);
  table.add("template_group_switch", 1, 1, template_group_switch);
  table.add("template_group_create", 1, 1, template_group_create);
  table.add("template_group_rename", 2, 2, template_group_rename);
  table.add("template_group_delete", 1, 1, template_group_delete);
  table.add("emoji_set", 1, 1, emoji_set);
}

}  // namespace tavlin
