#include "stores/stats_store.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>
#include <stdexcept>

#include "app/logging.h"
#include "app/paths.h"
#include "app/utf8.h"
#include "stores/epoch.h"

namespace tavlin {

namespace {

logging::Logger log() {
  return logging::get("store");
}

constexpr const char* SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS executions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  ts INTEGER NOT NULL,
  profile TEXT,
  hour INTEGER,
  dry INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_exec_ts ON executions(ts);
CREATE INDEX IF NOT EXISTS idx_exec_dry_ts ON executions(dry, ts);
)sql";

// Local broken-down time of epoch seconds; a year the C library cannot represent is refused.
std::tm local_tm_at(std::int64_t ts) {
  static_assert(sizeof(std::time_t) >= sizeof(std::int64_t));
  const auto t = static_cast<std::time_t>(ts);
  std::tm out{};
  if (localtime_r(&t, &out) == nullptr) throw std::out_of_range("marca de tiempo fuera de rango");
  return out;
}

// Counts the counted rows of a time range from the index on (dry, ts) alone; the
// statements are compiled once and reused, so a series of days costs one range per day.
class CountBetween {
 public:
  explicit CountBetween(sqlite::Database& db)
      : from_(db.prepare("SELECT COUNT(*) FROM executions WHERE dry = 0 AND ts >= ?1")),
        between_(
            db.prepare("SELECT COUNT(*) FROM executions WHERE dry = 0 AND ts >= ?1 AND ts < ?2")) {}

  // Rows from `lower` (inclusive), up to `upper` (exclusive) when given.
  std::int64_t operator()(std::int64_t lower, std::optional<std::int64_t> upper = std::nullopt) {
    sqlite::Statement& stmt = upper ? between_ : from_;
    stmt.reset();
    stmt.bind(1, lower);
    if (upper) stmt.bind(2, *upper);
    return stmt.step() ? stmt.int64(0) : 0;
  }

  // The counted rows of the local calendar day `back` days before the date of `now`.
  std::int64_t day(std::int64_t now, std::int64_t back) {
    return (*this)(local_day_start(now, back), local_day_start(now, back - 1));
  }

 private:
  sqlite::Statement from_;
  sqlite::Statement between_;
};

// All counted rows from time 0. Counting a million index entries one by one takes tens of
// milliseconds, so this takes the table's row count (read from page headers) less the rows
// that do not count, which are few.
std::int64_t count_all(sqlite::Database& db) {
  auto stmt = db.prepare(
      "SELECT (SELECT COUNT(*) FROM executions) - (SELECT COUNT(*) FROM executions "
      "WHERE dry IS NULL OR dry < 0 OR dry > 0 OR (dry = 0 AND ts < 0))");
  return stmt.step() ? stmt.int64(0) : 0;
}

std::string date_text(const std::tm& tm) {
  return fmt::format("{:04d}-{:02d}-{:02d}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

std::string date_time_text(const std::tm& tm) {
  return fmt::format("{} {:02d}:{:02d}:{:02d}", date_text(tm), tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::int64_t bounded_days(std::int64_t days) {
  return std::clamp<std::int64_t>(days, 1, STATS_MAX_DAYS);
}

std::optional<sqlite::Database> open_database(const std::filesystem::path& path,
                                              std::chrono::milliseconds busy_timeout) {
  try {
    return sqlite::open_store_database(path, SCHEMA, busy_timeout);
  } catch (const std::exception& e) {
    log()->error("StatsStore no disponible ({}) — stats deshabilitadas", e.what());
    return std::nullopt;
  }
}

std::string shown_profile(std::string name) {
  return name.empty() ? std::string(NO_PROFILE_NAME) : name;
}

}  // namespace

std::int64_t local_day_start(std::int64_t now, std::int64_t days_back) {
  if (days_back > STATS_MAX_DAYS || days_back < -STATS_MAX_DAYS) {
    throw std::out_of_range("demasiados días");
  }
  // mktime() normalises the day of the month as calendar arithmetic on the date alone,
  // so days of 23 or 25 hours do not shift the result; the zone's rule for the date
  // decides the offset.
  std::tm want = local_tm_at(now);
  want.tm_mday -= static_cast<int>(days_back);
  want.tm_hour = want.tm_min = want.tm_sec = 0;
  want.tm_isdst = -1;
  // A date whose midnight the clock skips resolves to the first instant after the gap,
  // which is where that day begins.
  errno = 0;
  const std::time_t start = std::mktime(&want);
  if (start == static_cast<std::time_t>(-1) && errno != 0) {
    throw std::out_of_range("fecha fuera de rango");
  }
  return start;
}

std::filesystem::path StatsStore::default_path() {
  return get_appdata_dir() / "stats.db";
}

StatsStore::StatsStore(std::shared_ptr<Clock> clock, std::filesystem::path path,
                       std::chrono::milliseconds busy_timeout)
    : clock_(std::move(clock)), conn_(open_database(path, busy_timeout)) {}

std::int64_t StatsStore::_day_start_ts(std::int64_t days_back) const {
  return local_day_start(epoch_seconds(clock_->now()), days_back);
}

std::int64_t StatsStore::_cutoff(std::int64_t days) const {
  return _day_start_ts(bounded_days(days) - 1);
}

void StatsStore::record(std::optional<std::string_view> profile, std::optional<double> ts,
                        bool dry) {
  if (!conn_.is_open()) return;
  try {
    conn_.use([&](sqlite::Database& db) {
      const std::int64_t at = stamp_or_now(ts, *clock_);
      const int hour = local_tm_at(at).tm_hour;
      db.prepare("INSERT INTO executions (ts, profile, hour, dry) VALUES (?1, ?2, ?3, ?4)")
          .bind_all(at, utf8::repair(profile.value_or("")), hour, dry ? 1 : 0)
          .run();
    });
  } catch (const std::exception& e) {
    logging::log_error(log(), spdlog::level::err, "StatsStore.record falló", e);
  }
}

std::vector<DailyCount> StatsStore::daily_counts(std::int64_t days) {
  try {
    days = bounded_days(days);
    const std::int64_t now = epoch_seconds(clock_->now());
    std::vector<std::int64_t> counts;  // oldest day first
    const bool open = conn_.use_or(false, [&](sqlite::Database& db) {
      CountBetween count(db);
      for (std::int64_t back = days - 1; back >= 0; --back) counts.push_back(count.day(now, back));
      return true;
    });
    if (!open) return {};
    std::vector<DailyCount> out;
    out.reserve(counts.size());
    for (std::int64_t back = days - 1; back >= 0; --back) {
      out.push_back({date_text(local_tm_at(local_day_start(now, back))),
                     counts[static_cast<std::size_t>(days - 1 - back)]});
    }
    return out;
  } catch (const std::exception& e) {
    logging::log_error(log(), spdlog::level::err, "StatsStore.daily_counts falló", e);
    return {};
  }
}

std::array<std::int64_t, 24> StatsStore::hour_histogram(std::int64_t days) {
  std::array<std::int64_t, 24> zeros{};
  try {
    return conn_.use_or(zeros, [&](sqlite::Database& db) {
      auto stmt = db.prepare(
          "SELECT hour, COUNT(*) FROM executions WHERE dry = 0 AND ts >= ?1 GROUP BY hour");
      stmt.bind(1, _cutoff(days));
      std::array<std::int64_t, 24> hours{};
      while (stmt.step()) {
        if (stmt.is_null(0)) continue;
        const std::int64_t h = stmt.int64(0);
        if (h >= 0 && h < 24) hours[static_cast<std::size_t>(h)] = stmt.int64(1);
      }
      return hours;
    });
  } catch (const std::exception& e) {
    logging::log_error(log(), spdlog::level::err, "StatsStore.hour_histogram falló", e);
    return zeros;
  }
}

std::vector<ProfileCount> StatsStore::per_profile(std::int64_t days) {
  try {
    return conn_.use_or(std::vector<ProfileCount>{}, [&](sqlite::Database& db) {
      // A missing name and the empty name are the same "no profile" group.
      auto stmt = db.prepare(
          "SELECT COALESCE(profile, '') AS p, COUNT(*) AS n FROM executions "
          "WHERE dry = 0 AND ts >= ?1 GROUP BY p ORDER BY n DESC");
      stmt.bind(1, _cutoff(days));
      std::vector<ProfileCount> out;
      while (stmt.step()) out.push_back({shown_profile(stmt.text(0)), stmt.int64(1)});
      return out;
    });
  } catch (const std::exception& e) {
    logging::log_error(log(), spdlog::level::err, "StatsStore.per_profile falló", e);
    return {};
  }
}

StatsTotals StatsStore::totals() {
  try {
    return conn_.use_or(StatsTotals{}, [&](sqlite::Database& db) {
      const std::int64_t now = epoch_seconds(clock_->now());
      const std::int64_t t0 = local_day_start(now, 0);
      const std::int64_t w0 = local_day_start(now, 6);
      const std::int64_t p0 = local_day_start(now, 13);
      CountBetween count(db);
      return StatsTotals{count(t0), count(w0), count(p0, w0), count_all(db)};
    });
  } catch (const std::exception& e) {
    logging::log_error(log(), spdlog::level::err, "StatsStore.totals falló", e);
    return {};
  }
}

int StatsStore::streak(std::int64_t goal) {
  try {
    const std::int64_t threshold = goal <= 0 ? 1 : goal;
    const std::int64_t now = epoch_seconds(clock_->now());
    return conn_.use_or(0, [&](sqlite::Database& db) {
      CountBetween count(db);
      // Before the day's first sends the streak still stands on yesterday.
      std::int64_t back = count.day(now, 0) >= threshold ? 0 : 1;
      int days = 0;
      while (back <= STATS_MAX_DAYS && count.day(now, back) >= threshold) {
        ++days;
        ++back;
      }
      return days;
    });
  } catch (const std::exception& e) {
    logging::log_error(log(), spdlog::level::err, "StatsStore.streak falló", e);
    return 0;
  }
}

int StatsStore::streak(const ordered_json& goal) {
  std::int64_t threshold = 0;
  if (goal.is_number_integer()) {
    threshold = goal.is_number_unsigned()
                    ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                          goal.get<std::uint64_t>(),
                          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())))
                    : goal.get<std::int64_t>();
  } else if (goal.is_number_float()) {
    const double g = goal.get<double>();
    if (std::isfinite(g) && std::fabs(g) < 9e18) threshold = static_cast<std::int64_t>(g);
  } else if (goal.is_boolean()) {
    threshold = goal.get<bool>() ? 1 : 0;
  } else if (goal.is_string()) {
    // An integer written as text, white space around it allowed.
    const std::string text = utf8::trim(goal.get_ref<const std::string&>());
    const char* first = text.data();
    if (!text.empty() && text[0] == '+') ++first;
    std::int64_t parsed = 0;
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), parsed);
    if (ec == std::errc() && end == text.data() + text.size()) threshold = parsed;
  }
  return streak(threshold);
}

std::vector<ExportRow> StatsStore::export_rows(std::int64_t days) {
  try {
    return conn_.use_or(std::vector<ExportRow>{}, [&](sqlite::Database& db) {
      auto stmt = db.prepare(
          "SELECT ts, profile FROM executions WHERE dry = 0 AND ts >= ?1 ORDER BY ts ASC");
      stmt.bind(1, _cutoff(days));
      std::vector<ExportRow> out;
      while (stmt.step()) {
        out.emplace_back(date_time_text(local_tm_at(stmt.int64(0))), shown_profile(stmt.text(1)));
      }
      return out;
    });
  } catch (const std::exception& e) {
    logging::log_error(log(), spdlog::level::err, "StatsStore.export_rows falló", e);
    return {};
  }
}

void StatsStore::close() {
  conn_.close();
}

}  // namespace tavlin
