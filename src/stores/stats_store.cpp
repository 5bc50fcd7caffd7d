#include "stores/stats_store.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>
#include <stdexcept>

#include "base/logging.h"
#include "base/paths.h"
#include "base/utf8.h"
#include "platform/locale.h"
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
CREATE INDEX IF NOT EXISTS idx_exec_export ON executions(dry, ts, id, profile);
)sql";

// Local broken-down time of epoch seconds; a year the C library cannot represent is refused.
std::tm local_tm_at(std::int64_t ts) {
  static_assert(sizeof(std::time_t) >= sizeof(std::int64_t));
  const std::optional<std::tm> out = local_time(static_cast<std::time_t>(ts));
  if (!out) throw std::out_of_range("marca de tiempo fuera de rango");
  return *out;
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

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - (a % b < 0 ? 1 : 0);
}

std::int64_t ceil_div(std::int64_t a, std::int64_t b) {
  return -floor_div(-a, b);
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = floor_div(y, 400);
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  std::int64_t year, month, day, hour, minute, second;
  bool operator==(const Civil&) const = default;
};

Civil civil_from_seconds(std::int64_t s) {
  const std::int64_t z = floor_div(s, 86'400) + 719468;
  const std::int64_t in_day = s - floor_div(s, 86'400) * 86'400;
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  return {yoe + era * 400 + (month <= 2 ? 1 : 0),
          month,
          doy - (153 * mp + 2) / 5 + 1,
          in_day / 3600,
          in_day / 60 % 60,
          in_day % 60};
}

// Local "YYYY-MM-DD HH:MM:SS" of many time stamps. Within one hour of epoch time a zone's
// offset is one constant in practice, so each hour asks the C library twice (its first
// and last second) and the seconds between are shifted by the offset those show; an hour
// where the two disagree with one offset (a clock change, a leap second) asks for each.
class LocalTimes {
 public:
  // The text of `ts`, valid until the next call.
  std::string_view text(std::int64_t ts) {
    // Years 1 to 9999 only, where the text is always four digits wide.
    constexpr std::int64_t FIRST = -62'135'596'800 + 2 * DAY_SECONDS;
    constexpr std::int64_t LAST = 253'402'300'799 - 2 * DAY_SECONDS;
    if (ts < FIRST || ts > LAST) return other_ = date_time_text(local_tm_at(ts));
    const std::int64_t hour = floor_div(ts, 3600);
    if (hour != hour_) {
      learn(hour);
      last_ = std::numeric_limits<std::int64_t>::min();
    }
    if (!steady_) return other_ = date_time_text(local_tm_at(ts));
    if (ts == last_) return {out_, sizeof out_};
    last_ = ts;
    const Civil c = civil_from_seconds(ts + offset_);
    char* out = out_;
    put(out, c.year, 4);
    out[4] = '-';
    put(out + 5, c.month, 2);
    out[7] = '-';
    put(out + 8, c.day, 2);
    out[10] = ' ';
    put(out + 11, c.hour, 2);
    out[13] = ':';
    put(out + 14, c.minute, 2);
    out[16] = ':';
    put(out + 17, c.second, 2);
    return {out_, sizeof out_};
  }

 private:
  static constexpr std::int64_t DAY_SECONDS = 86'400;

  static Civil civil_of(const std::tm& tm) {
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  }

  void learn(std::int64_t hour) {
    hour_ = hour;
    steady_ = false;
    const std::int64_t first = hour * 3600;
    const Civil a = civil_of(local_tm_at(first));
    const std::int64_t offset = days_from_civil(a.year, a.month, a.day) * DAY_SECONDS +
                                a.hour * 3600 + a.minute * 60 + a.second - first;
    if (civil_from_seconds(first + offset) == a &&
        civil_from_seconds(first + 3599 + offset) == civil_of(local_tm_at(first + 3599))) {
      offset_ = offset;
      steady_ = true;
    }
  }

  static void put(char* at, std::int64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
      at[i] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
  }

  std::int64_t hour_ = std::numeric_limits<std::int64_t>::min();
  bool steady_ = false;  // one offset holds over the whole hour
  std::int64_t offset_ = 0;
  std::int64_t last_ = std::numeric_limits<std::int64_t>::min();  // the time out_ shows
  char out_[19] = {};
  std::string other_;  // a text out of the quick path
};

std::int64_t bounded_days(std::int64_t days) {
  return std::clamp<std::int64_t>(days, 1, STATS_MAX_DAYS);
}

// Counted rows (dry = 0) summed per quarter hour of epoch time ("slot"), profile and
// stored hour, kept by triggers on every insert, delete and update whoever makes it, so a
// count over days reads a few thousand sums instead of every row. Rows whose time is not
// an integer are only counted in executions_tally_odd: while there are any, the reads go
// to the rows themselves. Local day boundaries fall on quarter hours in every zone in
// use; a boundary that does not is read from the rows for the part of its quarter hour.
constexpr std::int64_t SLOT_SECONDS = 900;
// Goals up to this many sends a day are checked on the rows themselves.
constexpr std::int64_t STREAK_ROWS_READ = 256;
constexpr const char* TALLY_SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS executions_tally (
  slot INTEGER NOT NULL,
  profile NOT NULL,
  hour_null INTEGER NOT NULL,
  hour NOT NULL,
  n INTEGER NOT NULL,
  PRIMARY KEY (slot, profile, hour_null, hour)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS executions_tally_odd (
  k INTEGER PRIMARY KEY CHECK (k = 0),
  n INTEGER NOT NULL
);
)sql";

// Fills the tally from the rows and adds its triggers; run when a trigger is missing (a
// new file, a file from before the tally, or a table dropped and made again).
constexpr const char* TALLY_FILL = R"sql(
DROP TRIGGER IF EXISTS executions_tally_insert;
DROP TRIGGER IF EXISTS executions_tally_delete;
DROP TRIGGER IF EXISTS executions_tally_update;
DELETE FROM executions_tally;
DELETE FROM executions_tally_odd;
INSERT INTO executions_tally (slot, profile, hour_null, hour, n)
  SELECT ts / 900 - (ts % 900 < 0), COALESCE(profile, ''), hour IS NULL, COALESCE(hour, 0),
         COUNT(*)
  FROM executions WHERE dry = 0 AND typeof(ts) = 'integer'
  GROUP BY 1, 2, 3, 4;
INSERT INTO executions_tally_odd (k, n)
  SELECT 0, COUNT(*) FROM executions WHERE dry = 0 AND typeof(ts) != 'integer';
CREATE TRIGGER executions_tally_insert AFTER INSERT ON executions WHEN NEW.dry = 0 BEGIN
  INSERT INTO executions_tally (slot, profile, hour_null, hour, n)
    SELECT NEW.ts / 900 - (NEW.ts % 900 < 0), COALESCE(NEW.profile, ''), NEW.hour IS NULL,
           COALESCE(NEW.hour, 0), 0
    WHERE typeof(NEW.ts) = 'integer' AND NOT EXISTS (
      SELECT 1 FROM executions_tally WHERE slot = NEW.ts / 900 - (NEW.ts % 900 < 0)
        AND profile = COALESCE(NEW.profile, '') AND hour_null = (NEW.hour IS NULL)
        AND hour = COALESCE(NEW.hour, 0));
  UPDATE executions_tally SET n = n + 1
    WHERE typeof(NEW.ts) = 'integer' AND slot = NEW.ts / 900 - (NEW.ts % 900 < 0)
      AND profile = COALESCE(NEW.profile, '') AND hour_null = (NEW.hour IS NULL)
      AND hour = COALESCE(NEW.hour, 0);
  UPDATE executions_tally_odd SET n = n + 1 WHERE k = 0 AND typeof(NEW.ts) != 'integer';
END;
CREATE TRIGGER executions_tally_delete AFTER DELETE ON executions WHEN OLD.dry = 0 BEGIN
  UPDATE executions_tally SET n = n - 1
    WHERE typeof(OLD.ts) = 'integer' AND slot = OLD.ts / 900 - (OLD.ts % 900 < 0)
      AND profile = COALESCE(OLD.profile, '') AND hour_null = (OLD.hour IS NULL)
      AND hour = COALESCE(OLD.hour, 0);
  DELETE FROM executions_tally
    WHERE typeof(OLD.ts) = 'integer' AND slot = OLD.ts / 900 - (OLD.ts % 900 < 0)
      AND profile = COALESCE(OLD.profile, '') AND hour_null = (OLD.hour IS NULL)
      AND hour = COALESCE(OLD.hour, 0) AND n <= 0;
  UPDATE executions_tally_odd SET n = n - 1 WHERE k = 0 AND typeof(OLD.ts) != 'integer';
END;
CREATE TRIGGER executions_tally_update AFTER UPDATE ON executions BEGIN
  UPDATE executions_tally SET n = n - 1
    WHERE OLD.dry = 0 AND typeof(OLD.ts) = 'integer'
      AND slot = OLD.ts / 900 - (OLD.ts % 900 < 0)
      AND profile = COALESCE(OLD.profile, '') AND hour_null = (OLD.hour IS NULL)
      AND hour = COALESCE(OLD.hour, 0);
  DELETE FROM executions_tally
    WHERE OLD.dry = 0 AND typeof(OLD.ts) = 'integer'
      AND slot = OLD.ts / 900 - (OLD.ts % 900 < 0)
      AND profile = COALESCE(OLD.profile, '') AND hour_null = (OLD.hour IS NULL)
      AND hour = COALESCE(OLD.hour, 0) AND n <= 0;
  UPDATE executions_tally_odd SET n = n - 1
    WHERE k = 0 AND OLD.dry = 0 AND typeof(OLD.ts) != 'integer';
  INSERT INTO executions_tally (slot, profile, hour_null, hour, n)
    SELECT NEW.ts / 900 - (NEW.ts % 900 < 0), COALESCE(NEW.profile, ''), NEW.hour IS NULL,
           COALESCE(NEW.hour, 0), 0
    WHERE NEW.dry = 0 AND typeof(NEW.ts) = 'integer' AND NOT EXISTS (
      SELECT 1 FROM executions_tally WHERE slot = NEW.ts / 900 - (NEW.ts % 900 < 0)
        AND profile = COALESCE(NEW.profile, '') AND hour_null = (NEW.hour IS NULL)
        AND hour = COALESCE(NEW.hour, 0));
  UPDATE executions_tally SET n = n + 1
    WHERE NEW.dry = 0 AND typeof(NEW.ts) = 'integer'
      AND slot = NEW.ts / 900 - (NEW.ts % 900 < 0)
      AND profile = COALESCE(NEW.profile, '') AND hour_null = (NEW.hour IS NULL)
      AND hour = COALESCE(NEW.hour, 0);
  UPDATE executions_tally_odd SET n = n + 1
    WHERE k = 0 AND NEW.dry = 0 AND typeof(NEW.ts) != 'integer';
END;
)sql";

constexpr const char* TALLY_PARTS =
    "SELECT COUNT(*) FROM sqlite_master WHERE (type = 'trigger' AND tbl_name = 'executions' AND "
    "name IN ('executions_tally_insert', 'executions_tally_delete', 'executions_tally_update'))"
    " OR (type = 'table' AND name IN ('executions_tally', 'executions_tally_odd'))";

bool tally_complete(sqlite::Database& db) {
  auto parts = db.prepare(TALLY_PARTS);
  return parts.step() && parts.int64(0) == 5;
}

// Whether the counts may come from the tally: all of it is in place and every counted
// row is in it.
bool tally_usable(sqlite::Database& db) {
  if (!tally_complete(db)) return false;
  auto odd = db.prepare("SELECT n FROM executions_tally_odd WHERE k = 0");
  return odd.step() && odd.int64(0) == 0;
}

// Creates the tally when missing, in one write transaction with the triggers so no row
// slips between the fill and the first trigger. A failure leaves the reads on the rows.
void set_up_tally(sqlite::Database& db) {
  try {
    db.exec(TALLY_SCHEMA);
    if (tally_complete(db)) return;
    db.exec("BEGIN IMMEDIATE");
    try {
      if (!tally_complete(db)) db.exec(TALLY_FILL);
      db.exec("COMMIT");
    } catch (...) {
      db.exec("ROLLBACK");
      throw;
    }
  } catch (const std::exception& e) {
    logging::log_error(log(), spdlog::level::warn, "StatsStore: resumen de envíos no disponible",
                       e);
  }
}

// Counts the counted rows of a time range: the whole quarter hours inside it from the
// tally, when usable, and the rest from the rows.
class RangeCount {
 public:
  explicit RangeCount(sqlite::Database& db) : rows_(db), tally_(tally_usable(db)) {
    if (tally_) {
      sum_.emplace(db.prepare(
          "SELECT COALESCE(SUM(n), 0) FROM executions_tally WHERE slot >= ?1 AND slot < ?2"));
    }
  }

  bool tally() const { return tally_; }

  std::int64_t operator()(std::int64_t lower, std::optional<std::int64_t> upper = std::nullopt) {
    if (!tally_) return rows_(lower, upper);
    const std::int64_t first = ceil_div(lower, SLOT_SECONDS);
    const std::int64_t end =
        upper ? floor_div(*upper, SLOT_SECONDS) : std::numeric_limits<std::int64_t>::max();
    if (first >= end) return rows_(lower, upper);
    sum_->reset();
    sum_->bind_all(first, end);
    const std::int64_t whole = sum_->step() ? sum_->int64(0) : 0;
    std::int64_t parts = rows_(lower, first * SLOT_SECONDS);
    if (upper) parts += rows_(end * SLOT_SECONDS, *upper);
    return whole + parts;
  }

  // The counted rows of the local calendar day `back` days before the date of `now`.
  std::int64_t day(std::int64_t now, std::int64_t back) {
    return (*this)(local_day_start(now, back), local_day_start(now, back - 1));
  }

 private:
  CountBetween rows_;
  bool tally_;
  std::optional<sqlite::Statement> sum_;
};

// A grouped count of the counted rows since `cutoff`. `on_rows` reads the rows (?1: the
// cutoff); `on_tally` gives the same groups from the tally's whole quarter hours (from slot
// ?2 on) and the rows before the first of them (?1 up to ?3). The tally's when usable.
sqlite::Statement grouped_since(sqlite::Database& db, std::int64_t cutoff, const char* on_rows,
                                const char* on_tally) {
  if (!tally_usable(db)) {
    auto stmt = db.prepare(on_rows);
    stmt.bind(1, cutoff);
    return stmt;
  }
  auto stmt = db.prepare(on_tally);
  const std::int64_t first = ceil_div(cutoff, SLOT_SECONDS);
  stmt.bind_all(cutoff, first, first * SLOT_SECONDS);
  return stmt;
}

std::optional<sqlite::Database> open_database(const std::filesystem::path& path,
                                              std::chrono::milliseconds busy_timeout) {
  try {
    auto db = sqlite::open_store_database(path, SCHEMA, busy_timeout);
    set_up_tally(db);
    return db;
  } catch (const std::exception& e) {
    log()->error("StatsStore no disponible ({}) — stats deshabilitadas", e.what());
    return std::nullopt;
  }
}

std::string_view shown_profile(std::string_view name) {
  return name.empty() ? NO_PROFILE_NAME : name;
}

}  // namespace

std::int64_t local_day_start(std::int64_t now, std::int64_t days_back) {
  if (days_back > STATS_MAX_DAYS || days_back < -STATS_MAX_DAYS) {
    throw std::out_of_range("demasiados días");
  }
  // The conversion (mktime) normalises the day of the month as calendar arithmetic on the date
  // alone, so days of 23 or 25 hours do not shift the result; the zone's rule for the date decides
  // the offset.
  std::tm want = local_tm_at(now);
  want.tm_mday -= static_cast<int>(days_back);
  want.tm_hour = want.tm_min = want.tm_sec = 0;
  want.tm_isdst = -1;
  // A date whose midnight the clock skips resolves to the first instant after the gap,
  // which is where that day begins.
  const std::optional<std::time_t> start = from_local_time(want);
  if (!start) throw std::out_of_range("fecha fuera de rango");
  return *start;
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
      RangeCount count(db);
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
      auto stmt = grouped_since(
          db, _cutoff(days),
          "SELECT hour, COUNT(*) FROM executions WHERE dry = 0 AND ts >= ?1 GROUP BY hour",
          "SELECT h, SUM(n) FROM (SELECT CASE WHEN hour_null THEN NULL ELSE hour END AS h, n "
          "FROM executions_tally WHERE slot >= ?2 UNION ALL SELECT hour, 1 FROM executions "
          "WHERE dry = 0 AND ts >= ?1 AND ts < ?3) GROUP BY h");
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
      auto stmt = grouped_since(
          db, _cutoff(days),
          "SELECT COALESCE(profile, '') AS p, COUNT(*) AS n FROM executions "
          "WHERE dry = 0 AND ts >= ?1 GROUP BY p ORDER BY n DESC",
          "SELECT p, SUM(n) AS n FROM (SELECT profile AS p, n FROM executions_tally "
          "WHERE slot >= ?2 UNION ALL SELECT COALESCE(profile, ''), 1 FROM executions "
          "WHERE dry = 0 AND ts >= ?1 AND ts < ?3) GROUP BY p ORDER BY n DESC");
      std::vector<ProfileCount> out;
      while (stmt.step()) {
        out.push_back({std::string(shown_profile(stmt.text_view(0))), stmt.int64(1)});
      }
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
      RangeCount count(db);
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
      // A small goal is reached after a day's first `threshold` rows, so no more of the
      // day is read; a larger one is summed from the tally.
      auto capped = db.prepare(
          "SELECT COUNT(*) FROM (SELECT 1 FROM executions WHERE dry = 0 AND ts >= ?1 "
          "AND ts < ?2 LIMIT ?3)");
      RangeCount count(db);
      const bool by_rows = !count.tally() || threshold <= STREAK_ROWS_READ;
      // The walk goes back one day at a time: each day ends where the later one began.
      std::int64_t later_back = 0;
      std::int64_t later_start = 0;
      const auto reaches = [&](std::int64_t back) {
        const std::int64_t end =
            back - 1 == later_back && back > 0 ? later_start : local_day_start(now, back - 1);
        const std::int64_t start = local_day_start(now, back);
        later_back = back;
        later_start = start;
        if (!by_rows) return count(start, end) >= threshold;
        capped.reset();
        capped.bind_all(start, end, threshold);
        return capped.step() && capped.int64(0) >= threshold;
      };
      // Before the day's first sends the streak still stands on yesterday.
      std::int64_t back = reaches(0) ? 0 : 1;
      int days = 0;
      while (back <= STATS_MAX_DAYS && reaches(back)) {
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
  std::vector<ExportRow> out;
  if (!export_each(days, [&](std::string_view when, std::string_view profile) {
        out.emplace_back(when, profile);
      })) {
    return {};
  }
  return out;
}

bool StatsStore::export_each(std::int64_t days, const ExportSink& row) {
  try {
    return conn_.use_or(true, [&](sqlite::Database& db) {
      // Time order, and send order within a second as the rows always came; the export
      // index holds every column read, so no row of the table itself is visited.
      auto stmt = db.prepare(
          "SELECT ts, profile FROM executions "
          "WHERE dry = 0 AND ts >= ?1 ORDER BY ts ASC, id ASC");
      stmt.bind(1, _cutoff(days));
      LocalTimes local;
      while (stmt.step()) row(local.text(stmt.int64(0)), shown_profile(stmt.text_view(1)));
      return true;
    });
  } catch (const std::exception& e) {
    logging::log_error(log(), spdlog::level::err, "StatsStore.export_rows falló", e);
    return false;
  }
}

void StatsStore::close() {
  conn_.close();
}

}  // namespace tavlin
