// The configuration: Profile and AppConfig with every field and default, the derived
// views (aligned names and groups, groups_list, template, active_template), the record
// that to_dict writes (file_text writes it as text) and the loaders from_dict and from_text
// (all walk the field table of config/config_fields.h) with the migration of the per-profile
// template layout. Owned at run time by ProfileManager.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_text.h"
#include "config/json_values.h"  // the loader's conversions, which its users share

namespace tavlin {

class SecureStore;

inline constexpr int MAX_PROFILES = 10;
inline constexpr int DEFAULT_PROFILES = 1;
inline constexpr int SAVE_EVERY_N_EXECUTIONS = 5;
inline constexpr std::size_t MAX_RECENT_ACCENTS = 8;

struct Profile {
  std::string name;
  std::vector<std::string> links;
  std::int64_t link_index = 0;
  std::int64_t counter = 0;
  // Identity at run time, never written: lets a send credit the profile it used even
  // when profiles were added or removed meanwhile. 0 until the manager assigns one.
  std::uint64_t uid = 0;

  // The current link: empty without links, otherwise links[link_index mod n] with a
  // never-negative modulo.
  std::string link() const;

  ordered_json to_dict() const;
  // The same record written straight into the file text.
  void write(FileTextWriter& w) const;
  // The profile loader: links as stored (or the older single "link"), name, index and
  // counter. Throws ConfigError on a value it cannot convert.
  static Profile from_dict(const ordered_json& record);
};

// One X session cookie: the value in use, and the text the configuration file holds for
// it — the value's sealed form, a sealed text no key at hand opens (kept exactly as it is
// until the user enters a new value, so that putting the key back brings it back), or an
// older file's plain text that no key could seal (kept as that file had it).
struct SessionCookie {
  std::string value;
  std::string stored;

  // Held in the file but not readable in this run: the user must enter it again.
  bool unreadable() const { return value.empty() && !stored.empty(); }
  bool operator==(const SessionCookie&) const = default;

  // A value the user enters (trimmed), sealed for the file; the empty value clears the
  // cookie. Nothing when the value cannot be sealed: it is never kept in the clear.
  static std::optional<SessionCookie> entered(const std::string& value, const SecureStore& secure);
};

struct AppConfig {
  std::vector<Profile> profiles = {Profile{"Perfil 1", {}, 0, 0, 0}};
  std::int64_t active_profile = 0;
  bool rotate_profiles = false;
  std::vector<std::string> templates = {""};
  std::vector<std::string> template_names = {"Plantilla 1"};
  std::vector<std::string> template_groups = {""};
  std::int64_t tpl_active = 0;
  bool rotate_templates = false;
  std::string hotkey = "right_click";
  bool suppress_mouse_hotkey = true;
  std::string theme = "dark";
  bool bg_anim_enabled = true;
  double delay_after_paste_min = 300.0;
  double delay_after_paste_max = 600.0;
  double backspace_interval_min = 2.0;
  double backspace_interval_max = 8.0;
  double delay_before_enter = 100.0;
  bool type_mode = false;
  double type_speed_min = 18.0;
  double type_speed_max = 65.0;
  double link_card_wait_ms = 0.0;
  bool delete_link = true;
  bool remove_watermark = false;
  bool sound_enabled = true;
  std::string sound_mode = "beep";
  std::string sound_wav_path;
  std::int64_t sound_frequency = 800;
  std::int64_t sound_duration_ms = 120;
  double sound_volume = 1.0;
  std::int64_t total_count = 0;
  std::string rt_counter_mode = "total";
  bool rate_limit_enabled = false;
  std::int64_t rate_limit_max = 10;
  double rate_limit_window = 60.0;
  bool cooldown_enabled = false;
  std::int64_t cooldown_threshold = 20;
  double cooldown_minutes = 5.0;
  bool schedule_enabled = false;
  std::int64_t schedule_start = 8;
  std::int64_t schedule_end = 23;
  bool min_interval_enabled = false;
  double min_interval_seconds = 4.0;
  bool dm_mode = false;
  double dm_send_settle_ms = 350.0;
  bool verify_clipboard = true;
  bool daily_cap_enabled = false;
  std::int64_t daily_cap = 400;
  std::int64_t daily_count = 0;
  std::string daily_date;
  bool window_guard_enabled = false;
  std::vector<std::string> window_guard_keywords;
  std::vector<std::string> emoji_pool;
  std::vector<std::string> timeline_accounts;
  bool timeline_originals_only = true;
  SessionCookie timeline_auth_token;
  SessionCookie timeline_ct0;
  std::string accent_preset = "blue";
  std::vector<std::string> recent_accents;
  std::string language = "es";
  bool testimonial_prompt_dismissed = false;
  // The sends a day the statistics screen's streak counts toward.
  std::int64_t stats_daily_goal = 20;
  // In memory only: sends since start-up or the last session reset.
  std::int64_t session_count = 0;

  // Template names padded with "Plantilla <n>" and cut to the number of templates.
  std::vector<std::string> _names_fixed() const;
  // Template groups padded with "" (the general group) and cut likewise.
  std::vector<std::string> _groups_fixed() const;
  // Distinct aligned groups in order of first appearance.
  std::vector<std::string> groups_list() const;
  // The selected template (tpl_active modulo the number of templates), or "".
  std::string selected_template() const;
  // The template of the next send; with rotation, a uniform pick among the non-blank
  // templates of the selected template's group when there are two or more.
  std::string active_template(std::mt19937_64& rng) const;

  // The configuration record, keys in file order; each cookie as its stored text.
  ordered_json to_dict() const;
  // The file text of that record (to_file_text(to_dict()) byte for byte), written straight
  // from the fields: what a save writes.
  std::string file_text() const;
  // The loader; cookies are opened, or older plain ones sealed, with `secure`. Throws
  // ConfigError naming the value it refused.
  static AppConfig from_dict(const ordered_json& record, const SecureStore& secure);
  // The loader of a file's text: from_dict(parse_json(text)) in its values, refusals and
  // warnings, without the document of the large lists (config/record_text.h). Throws
  // nlohmann's parse_error on text that is not JSON, as parse_json does.
  static AppConfig from_text(std::string_view text, const SecureStore& secure);
};

// The migrated library of the older per-profile template layout.
struct MergedTemplates {
  std::vector<std::string> templates;
  std::vector<std::string> template_names;
  std::int64_t tpl_active = 0;
  bool rotate_templates = false;
};

MergedTemplates _merge_profile_templates(const ordered_json& profiles, std::int64_t active_profile);

// The mathematical modulo (never negative) used for every stored index.
std::int64_t wrap_index(std::int64_t index, std::size_t size);

}  // namespace tavlin
