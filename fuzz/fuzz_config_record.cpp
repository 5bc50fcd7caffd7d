// The configuration loader on arbitrary JSON records: the fuzz bytes drive a generator
// whose object keys are mostly configuration and profile keys, so every conversion and
// check of the loader meets values of every type.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config_checks.h"

namespace {

constexpr std::array<std::string_view, 78> KEYS = {
    "profiles", "active_profile", "rotate_profiles", "templates", "template_names",
    "template_groups", "tpl_active", "rotate_templates", "hotkey", "suppress_mouse_hotkey", "theme",
    "bg_anim_enabled", "delay_after_paste_min", "delay_after_paste_max", "backspace_interval_min",
    "backspace_interval_max", "delay_before_enter", "type_mode", "type_speed_min", "type_speed_max",
    "link_card_wait_ms", "delete_link", "remove_watermark", "sound_enabled", "sound_mode",
    "sound_wav_path", "sound_frequency", "sound_duration_ms", "sound_volume", "total_count",
    "rt_counter_mode", "rate_limit_enabled", "rate_limit_max", "rate_limit_window",
    "cooldown_enabled", "cooldown_threshold", "cooldown_minutes", "schedule_enabled",
    "schedule_start", "schedule_end", "min_interval_enabled", "min_interval_seconds", "dm_mode",
    "dm_send_settle_ms", "verify_clipboard", "daily_cap_enabled", "daily_cap", "daily_count",
    "daily_date", "window_guard_enabled", "window_guard_keywords", "emoji_pool",
    "timeline_accounts", "timeline_originals_only", "timeline_auth_token", "timeline_ct0",
    "accent_preset", "recent_accents", "language", "testimonial_prompt_dismissed", "session_count",
    // profile keys, old and new layout
    "name", "links", "link", "link_index", "counter", "template", "templates", "template_names",
    "tpl_active", "rotate_templates",
    // values that checked fields look for, used as keys they still reach the texts
    "session", "total", "es", "#A1B2C3", "@", " ", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  tavlin::fuzz::JsonGenerator gen(in, KEYS);
  tavlin::ordered_json record = tavlin::ordered_json::object();
  while (in.remaining_bytes() > 0 && record.size() < 64) {
    const std::string key = gen.key();
    // "profiles" mostly a list of profile records, as files hold it.
    if (key == "profiles" && in.ConsumeBool()) {
      tavlin::ordered_json list = tavlin::ordered_json::array();
      const int n = in.ConsumeIntegralInRange(0, 12);
      for (int k = 0; k < n && in.remaining_bytes() > 0; ++k) {
        tavlin::ordered_json p = tavlin::ordered_json::object();
        const int m = in.ConsumeIntegralInRange(0, 6);
        for (int j = 0; j < m && in.remaining_bytes() > 0; ++j) p[gen.key()] = gen.value(2);
        list.push_back(std::move(p));
      }
      record[key] = std::move(list);
    } else {
      record[key] = gen.value(1);
    }
  }
  tavlin::fuzz::check_config_record(record);
  return 0;
}
