// StatsStore keeps one row per send in "stats.db" so statistics survive restarts, and
// answers ready-made series: per day, per hour, per profile, weekly totals, streaks and an
// export list. The engine records every completed send; the bridge closes the store.
// No operation ever throws: a failure is logged and answered with the safe default.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_text.h"
#include "platform/clock.h"
#include "stores/sqlite.h"

namespace tavlin {

// The name shown for a send without a profile.
inline constexpr std::string_view NO_PROFILE_NAME = "—";

// Day counts asked for are bounded to this many days (a century), so an absurd request
// can neither exhaust memory nor leave the calendar's range.
inline constexpr std::int64_t STATS_MAX_DAYS = 36'600;

// The epoch time of the first instant of the local calendar date `days_back` days before
// the local date of `now` (0: that date itself), by the time zone's rules for that date:
// 00:00, or the first moment that exists when a clock change skips midnight.
std::int64_t local_day_start(std::int64_t now, std::int64_t days_back);

struct DailyCount {
  std::string date;  // "YYYY-MM-DD", local
  std::int64_t n = 0;
  bool operator==(const DailyCount&) const = default;
};

struct ProfileCount {
  std::string profile;  // NO_PROFILE_NAME for sends without one
  std::int64_t n = 0;
  bool operator==(const ProfileCount&) const = default;
};

struct StatsTotals {
  std::int64_t today = 0;
  std::int64_t week = 0;       // the last seven calendar days, today included
  std::int64_t prev_week = 0;  // the seven calendar days before those
  std::int64_t all_time = 0;
  bool operator==(const StatsTotals&) const = default;
};

// One exported send: local "YYYY-MM-DD HH:MM:SS" and the profile name.
using ExportRow = std::pair<std::string, std::string>;

class StatsStore {
 public:
  // "stats.db" in the data folder.
  static std::filesystem::path default_path();

  // Opens (or creates) the database. A file that cannot be opened is logged once and the
  // store runs without it: records are dropped and reads answer their defaults.
  explicit StatsStore(std::shared_ptr<Clock> clock, std::filesystem::path path = default_path(),
                      std::chrono::milliseconds busy_timeout = sqlite::STORE_BUSY_TIMEOUT);
  StatsStore(const StatsStore&) = delete;
  StatsStore& operator=(const StatsStore&) = delete;

  // Records one send at `ts` (seconds, default now); `dry` marks a rehearsal no statistic
  // counts. A missing profile is stored as the empty text.
  void record(std::optional<std::string_view> profile, std::optional<double> ts = std::nullopt,
              bool dry = false);

  // One record per calendar day from `days` - 1 days ago to today, oldest first.
  std::vector<DailyCount> daily_counts(std::int64_t days = 30);
  // Sends per local hour of the day (index = hour) over the last `days` days.
  std::array<std::int64_t, 24> hour_histogram(std::int64_t days = 30);
  // Sends per profile over the last `days` days, most first.
  std::vector<ProfileCount> per_profile(std::int64_t days = 30);
  StatsTotals totals();
  // Consecutive days, back from today (or from yesterday while today is short of the
  // goal), with at least `goal` sends; a goal of 0 or less counts days with any send.
  int streak(std::int64_t goal);
  // The same for a goal as the front end sends it: a number, or text holding an integer;
  // anything else counts as goal 0.
  int streak(const ordered_json& goal);
  // The sends of the last `days` days, oldest first.
  std::vector<ExportRow> export_rows(std::int64_t days = 365);
  // The same rows handed one by one to `row` (local "YYYY-MM-DD HH:MM:SS", profile name),
  // read straight from the file's index with no row kept: the views last only the call.
  // False when the read failed (the rows handed until then are not all of them).
  using ExportSink = std::function<void(std::string_view when, std::string_view profile)>;
  bool export_each(std::int64_t days, const ExportSink& row);
  // The same rows as CSV lines appended to `out`: "when,profile" and CR LF, the profile
  // quoted where CSV needs it and invalid UTF-8 in it repaired; `rows` is set to their
  // number. The lines come mostly ready-made from the file's export pack. False when the
  // read failed, with `out` as it was before the call and `rows` 0.
  bool export_csv(std::int64_t days, std::string& out, std::size_t& rows);

  // Closes the database; later operations answer their defaults. Safe to repeat.
  void close();
  bool is_open() const { return conn_.is_open(); }

 private:
  std::int64_t _day_start_ts(std::int64_t days_back) const;
  // The local midnight that begins a range of `days` calendar days ending today.
  std::int64_t _cutoff(std::int64_t days) const;

  std::shared_ptr<Clock> clock_;
  sqlite::SharedConnection conn_;
};

}  // namespace tavlin
