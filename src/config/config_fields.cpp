#include "config/config_fields.h"

#include <charconv>

namespace tavlin {

const std::vector<IntegerRule>& integer_rules() {
  // The settings cards' own limits; the counts only have to stay clear of overflow.
  static const std::vector<IntegerRule> rules = {
      {"sound_frequency", &AppConfig::sound_frequency, 100, 5'000},
      {"sound_duration_ms", &AppConfig::sound_duration_ms, 20, 2'000},
      {"total_count", &AppConfig::total_count, 0, MAX_COUNT},
      {"rate_limit_max", &AppConfig::rate_limit_max, 1, 1'000},
      {"cooldown_threshold", &AppConfig::cooldown_threshold, 1, 10'000},
      {"schedule_start", &AppConfig::schedule_start, 0, 23},
      {"schedule_end", &AppConfig::schedule_end, 0, 23},
      {"daily_cap", &AppConfig::daily_cap, 1, 100'000},
      {"daily_count", &AppConfig::daily_count, 0, MAX_COUNT},
      {"stats_daily_goal", &AppConfig::stats_daily_goal, 1, 10'000},
  };
  return rules;
}

const std::vector<NumberRule>& number_rules() {
  static const std::vector<NumberRule> rules = {
      {"delay_after_paste_min", &AppConfig::delay_after_paste_min, 0.0, 10'000.0},
      {"delay_after_paste_max", &AppConfig::delay_after_paste_max, 0.0, 10'000.0},
      {"backspace_interval_min", &AppConfig::backspace_interval_min, 0.0, 200.0},
      {"backspace_interval_max", &AppConfig::backspace_interval_max, 0.0, 200.0},
      {"delay_before_enter", &AppConfig::delay_before_enter, 0.0, 10'000.0},
      {"type_speed_min", &AppConfig::type_speed_min, 0.0, 1'000.0},
      {"type_speed_max", &AppConfig::type_speed_max, 0.0, 1'000.0},
      {"link_card_wait_ms", &AppConfig::link_card_wait_ms, 0.0, 10'000.0},
      {"sound_volume", &AppConfig::sound_volume, 0.0, 1.0},
      {"rate_limit_window", &AppConfig::rate_limit_window, 1.0, 86'400.0},
      {"cooldown_minutes", &AppConfig::cooldown_minutes, 0.5, 1'440.0},
      {"min_interval_seconds", &AppConfig::min_interval_seconds, 0.0, 3'600.0},
      {"dm_send_settle_ms", &AppConfig::dm_send_settle_ms, 0.0, 10'000.0},
  };
  return rules;
}

namespace {

template <class Rule>
const Rule* find_rule(const std::vector<Rule>& rules, std::string_view key) {
  for (const Rule& r : rules) {
    if (r.key == key) return &r;
  }
  return nullptr;
}

std::string number_text(double d) {
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

std::string refusal(std::string_view key, const std::string& min, const std::string& max,
                    const std::string& value) {
  return std::string(key) + ": debe estar entre " + min + " y " + max + " (no " + value + ")";
}

}  // namespace

const IntegerRule* find_integer_rule(std::string_view key) {
  return find_rule(integer_rules(), key);
}

const NumberRule* find_number_rule(std::string_view key) {
  return find_rule(number_rules(), key);
}

std::string range_refusal(const IntegerRule& rule, std::int64_t value) {
  return refusal(rule.key, std::to_string(rule.min), std::to_string(rule.max),
                 std::to_string(value));
}

std::string range_refusal(const NumberRule& rule, double value) {
  return refusal(rule.key, number_text(rule.min), number_text(rule.max), number_text(value));
}

std::size_t text_setting_bound(std::string_view key) {
  return key == "sound_wav_path" ? MAX_PATH_CHARS : MAX_SETTING_CHARS;
}

}  // namespace tavlin
