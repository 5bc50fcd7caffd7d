// Values at and beyond the ends of the numeric settings' ranges, shared by the loader's
// tests and the settings editor's: the same rows must hold on both paths.
#pragma once

#include <string>
#include <vector>

namespace tavlin::test {

// One setting, one value for it and the verdict expected. A bound takes a pair of rows, the last
// value accepted and one just past it: daily_cap holds at 1 and 100000 and fails at 0 and 100001.
struct RangeRow {
  const char* key;
  // Kept as text so that whole numbers, fractions and extremes share one column: 0.49 falls just
  // under the cooldown_minutes minimum of 0.5, and 1e308 still fits a double but no integer type.
  const char* value;  // JSON
  // Both ends of a range belong to it, so a value equal to a bound is true.
  bool in_range;
};

// Some keys are probed at one end only: delay_after_paste_min has 0 and -1 but no upper rows,
// delay_after_paste_max has 10000 and 10000.5 but no lower ones. A changed limit needs both rows
// of its pair moved.
inline const std::vector<RangeRow>& setting_range_rows() {
  // Built on the first call and kept until the program ends, so the reference handed out stays
  // valid; as the function is inline, all the sources that include it share this one table.
  static const std::vector<RangeRow> rows = {
      {"daily_cap", "1", true},
      {"daily_cap", "100000", true},
      {"daily_cap", "0", false},
      {"daily_cap", "100001", false},
      {"daily_cap", "-9223372036854775808", false},
      {"cooldown_minutes", "0.5", true},
      {"cooldown_minutes", "1440", true},
      {"cooldown_minutes", "0.49", false},
      {"cooldown_minutes", "1e308", false},
      {"sound_volume", "0", true},
      {"sound_volume", "1", true},
      {"sound_volume", "1.01", false},
      {"sound_volume", "-0.1", false},
      {"sound_volume", "1e308", false},
      {"sound_frequency", "100", true},
      {"sound_frequency", "5000", true},
      {"sound_frequency", "99", false},
      {"sound_frequency", "5001", false},
      {"sound_duration_ms", "20", true},
      {"sound_duration_ms", "2000", true},
      {"sound_duration_ms", "19", false},
      {"sound_duration_ms", "2001", false},
      {"rate_limit_max", "1", true},
      {"rate_limit_max", "1000", true},
      {"rate_limit_max", "0", false},
      {"rate_limit_max", "1001", false},
      {"rate_limit_window", "1", true},
      {"rate_limit_window", "86400", true},
      {"rate_limit_window", "0.5", false},
      {"rate_limit_window", "86401", false},
      {"cooldown_threshold", "1", true},
      {"cooldown_threshold", "10000", true},
      {"cooldown_threshold", "0", false},
      {"cooldown_threshold", "10001", false},
      {"schedule_start", "0", true},
      {"schedule_start", "23", true},
      {"schedule_start", "-1", false},
      {"schedule_start", "24", false},
      {"schedule_end", "0", true},
      {"schedule_end", "23", true},
      {"schedule_end", "24", false},
      {"stats_daily_goal", "1", true},
      {"stats_daily_goal", "10000", true},
      {"stats_daily_goal", "0", false},
      {"stats_daily_goal", "10001", false},
      {"delay_after_paste_min", "0", true},
      {"delay_after_paste_min", "-1", false},
      {"delay_after_paste_max", "10000", true},
      {"delay_after_paste_max", "10000.5", false},
      {"delay_before_enter", "10000", true},
      {"delay_before_enter", "-0.5", false},
      {"link_card_wait_ms", "10000", true},
      {"link_card_wait_ms", "10001", false},
      {"dm_send_settle_ms", "0", true},
      {"dm_send_settle_ms", "10001", false},
      {"type_speed_min", "0", true},
      {"type_speed_min", "-1", false},
      {"type_speed_max", "1000", true},
      {"type_speed_max", "1001", false},
      {"backspace_interval_min", "0", true},
      {"backspace_interval_min", "-0.5", false},
      {"backspace_interval_max", "200", true},
      {"backspace_interval_max", "200.5", false},
      {"min_interval_seconds", "3600", true},
      {"min_interval_seconds", "3601", false},
  };
  return rows;
}

}  // namespace tavlin::test
