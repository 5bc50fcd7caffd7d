// The configuration loader's promises, checked on one record: it loads or refuses with
// ConfigError, a loaded configuration keeps its invariants, and what it writes loads
// again to the same record. Shared by fuzz_config_text and fuzz_config_record.
#pragma once

#include <algorithm>
#include <string>

#include "base/errors.h"
#include "base/json_text.h"
#include "config/app_config.h"
#include "config/secure_store.h"
#include "fuzz_support.h"

namespace tavlin::fuzz {

inline const SecureStore& plain_store() {
  static const SecureStore store;  // no key store: nothing opens, plain cookies stay as read
  return store;
}

inline void check_config_record(const ordered_json& record) {
  AppConfig c;
  try {
    c = AppConfig::from_dict(record, plain_store());
  } catch (const ConfigError&) {
    return;  // a refused record: the caller keeps its configuration
  } catch (const std::exception& e) {
    fail(std::string("from_dict threw something other than ConfigError: ") + e.what());
  }

  check(!c.profiles.empty() && c.profiles.size() <= static_cast<std::size_t>(MAX_PROFILES),
        "profile count out of range");
  check(c.active_profile >= 0 && c.active_profile < static_cast<std::int64_t>(c.profiles.size()),
        "active_profile out of range");
  check(!c.templates.empty(), "no template");
  check(c.tpl_active >= 0 && c.tpl_active < static_cast<std::int64_t>(c.templates.size()),
        "tpl_active out of range");
  check(c._names_fixed().size() == c.templates.size() &&
            c._groups_fixed().size() == c.templates.size(),
        "aligned names or groups of the wrong length");
  check(c.rt_counter_mode == "total" || c.rt_counter_mode == "session", "rt_counter_mode");
  check(c.recent_accents.size() <= MAX_RECENT_ACCENTS, "too many recent accents");
  check(c.session_count == 0, "session_count loaded");
  check(std::none_of(c.emoji_pool.begin(), c.emoji_pool.end(), utf8::is_blank), "blank emoji kept");
  check(
      std::none_of(c.window_guard_keywords.begin(), c.window_guard_keywords.end(), utf8::is_blank),
      "blank window keyword kept");
  for (const Profile& p : c.profiles) (void)p.link();

  // What a save writes must load again, to the same record: otherwise the next start
  // would lose the configuration to the backup or the defaults. The account names are
  // the one exception by rule: trimmed before their "@" are removed, "@ a" loads as " a",
  // which the next load trims.
  const ordered_json written = c.to_dict();
  auto reload = [](const ordered_json& record) {
    std::string text;
    try {
      text = to_file_text(record);
    } catch (const std::exception& e) {
      fail(std::string("to_file_text threw: ") + e.what());
    }
    try {
      return AppConfig::from_dict(parse_json(text), plain_store()).to_dict();
    } catch (const std::exception& e) {
      fail(std::string("a written configuration does not load: ") + e.what());
    }
  };
  const ordered_json again = reload(written);
  auto without_accounts = [](ordered_json record) {
    record.erase("timeline_accounts");
    return record;
  };
  check(without_accounts(again) == without_accounts(written),
        "a written configuration reloads differently");
}

}  // namespace tavlin::fuzz
