/*
 * Reads one AppConfig and builds the JSON answers from it, changing nothing in it. The list
 * builders rest on the smaller ones: profile_list calls profile_record, which calls texts. Stored
 * indexes may lie outside their lists, so selected_profile and next_link bring them into range,
 * while templates_of answers an empty group name.
 */
#include "bridge/records.h"

#include <algorithm>

#include "engine/compose.h"

namespace tavlin {

ordered_json texts(const std::vector<std::string>& items) {
  ordered_json a = ordered_json::array();
  for (const auto& s : items) a.push_back(s);
  return a;
}

ordered_json profile_record(const Profile& p) {
  ordered_json r = ordered_json::object();
  r["name"] = p.name;
  r["links"] = texts(p.links);
  r["link_index"] = p.link_index;
  r["counter"] = p.counter;
  return r;
}

ordered_json profile_list(const AppConfig& c) {
  ordered_json list = ordered_json::array();
  for (const auto& p : c.profiles) list.push_back(profile_record(p));
  return list;
}

const Profile& selected_profile(const AppConfig& c) {
  // Zero and negative indexes give the first profile, so the cast below sees positive values
  // alone; with 3 profiles, index 7 gives the last one.
  if (c.active_profile <= 0) return c.profiles.front();
  const auto last = c.profiles.size() - 1;
  return c.profiles[std::min(static_cast<std::size_t>(c.active_profile), last)];
}

ordered_json templates_of(const AppConfig& c) {
  const auto groups = c._groups_fixed();
  ordered_json r = ordered_json::object();
  r["templates"] = texts(c.templates);
  r["names"] = texts(c._names_fixed());
  r["groups"] = texts(groups);
  r["group_list"] = texts(c.groups_list());
  // The sign is tested before the cast to an unsigned index. With 3 groups, tpl_active 3 or -1
  // gives an empty "active_group", yet "active" still carries the raw number.
  const bool inside = c.tpl_active >= 0 && c.tpl_active < static_cast<std::int64_t>(groups.size());
  r["active_group"] = inside ? groups[static_cast<std::size_t>(c.tpl_active)] : std::string();
  r["active"] = c.tpl_active;
  r["rotate"] = c.rotate_templates;
  r["emoji_pool"] = texts(c.emoji_pool);
  return r;
}

ordered_json x_cookies_record(const AppConfig& c) {
  ordered_json r = ordered_json::object();
  r["set"] = !c.timeline_auth_token.value.empty() && !c.timeline_ct0.value.empty();
  r["reenter"] = c.timeline_auth_token.unreadable() || c.timeline_ct0.unreadable();
  return r;
}

std::string next_link(const AppConfig& c) {
  // Without this return `last` would be -1, and std::clamp needs its low bound not above its high
  // one.
  if (c.profiles.empty()) return {};
  const auto last = static_cast<std::int64_t>(c.profiles.size()) - 1;
  const std::string link =
      c.profiles[static_cast<std::size_t>(std::clamp<std::int64_t>(c.active_profile, 0, last))]
          .link();
  return link.empty() ? link : clean_link(link);
}

std::int64_t next_counter(const AppConfig& c) {
  return (c.rt_counter_mode == "session" ? c.session_count : c.total_count) + 1;
}

}  // namespace tavlin
