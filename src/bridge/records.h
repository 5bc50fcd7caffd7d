// The records several bridge operations answer with, built from one configuration
// snapshot: text lists, profiles, the template library, the cookies' state, and what the
// next send's {LINK} and {RT} become.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/json_text.h"
#include "config/app_config.h"

namespace tavlin {

// The texts as a JSON list, in order.
ordered_json texts(const std::vector<std::string>& items);

// {"name", "links", "link_index", "counter"}.
ordered_json profile_record(const Profile& p);
ordered_json profile_list(const AppConfig& c);
// The selected profile, as the profile manager picks it; `c` has at least one.
const Profile& selected_profile(const AppConfig& c);

// {"templates", "names", "groups", "group_list", "active_group", "active", "rotate",
// "emoji_pool"}.
ordered_json templates_of(const AppConfig& c);

// Whether both X session cookies are kept and usable, and whether a kept one cannot be
// read in this run (its key is elsewhere): the page then asks for them again.
ordered_json x_cookies_record(const AppConfig& c);

// The active profile's current link, cleaned (empty without one), and the next count of
// the configured counter.
std::string next_link(const AppConfig& c);
std::int64_t next_counter(const AppConfig& c);

}  // namespace tavlin
