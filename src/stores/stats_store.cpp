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

  // The offset from UTC that holds over the whole hour `hour` of epoch time (seconds since
  // 1970 / 3600), or nothing when it changes within the hour or the hour is out of range.
  std::optional<std::int64_t> hour_offset(std::int64_t hour) {
    if (hour != hour_) {
      learn(hour);
      last_ = std::numeric_limits<std::int64_t>::min();
    }
    if (!steady_) return std::nullopt;
    return offset_;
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

std::string_view shown_profile(std::string_view name) {
  return name.empty() ? NO_PROFILE_NAME : name;
}

// The export pack: the CSV lines of the counted rows, written ahead by triggers so an
// export copies text instead of stepping and formatting a million rows. A chunk holds up
// to PACK_ROWS lines (or about PACK_BYTES), all of one hour of epoch time, in export
// order (time, then id), written with one offset from UTC; its key is the hour times
// PACK_PARTS plus its place in the hour. A row that cannot be appended at the end of its
// hour's last chunk (out of order), and every delete or change, marks the hour stale: its
// chunks go and the export reads that hour from the rows until the next open writes it
// again (as it does the hours an export found written in another time zone). Rows the pack cannot
// hold (a time that is not an integer from 1970 to 2099, a profile stored as a blob) are only
// counted in executions_pack_odd: while there are any, the export reads the rows. The times are
// written by SQLite's own local time, so the export takes a chunk only when the offset it was
// written with is this process's offset over that whole hour, and a chunk whose profiles are not
// all printable ASCII only when its text is valid UTF-8; otherwise the hour is read from the rows.
constexpr std::int64_t PACK_HOUR = 3600;
constexpr std::int64_t PACK_PARTS = 1 << 20;
constexpr std::int64_t PACK_END_TS = 4'102'444'800;  // 2100-01-01 UTC
constexpr std::int64_t PACK_ROWS = 64;
constexpr std::int64_t PACK_BYTES = 3072;  // a chunk stays within one page of the file

constexpr const char* PACK_SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS executions_pack (
  k INTEGER PRIMARY KEY,
  off INTEGER NOT NULL,
  plain INTEGER NOT NULL,
  n INTEGER NOT NULL,
  bytes INTEGER NOT NULL,
  last_ts INTEGER NOT NULL,
  last_id INTEGER NOT NULL,
  csv TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS executions_pack_bytes ON executions_pack(k, bytes);
CREATE TABLE IF NOT EXISTS executions_pack_stale (hour INTEGER PRIMARY KEY);
CREATE TABLE IF NOT EXISTS executions_pack_odd (
  k INTEGER PRIMARY KEY CHECK (k = 0),
  n INTEGER NOT NULL
);
)sql";

// The SQL of one row's parts, for the row named `r` (NEW, OLD or a table alias).
struct PackSql {
  std::string packable, hour, lo, hi, line, off, plain;

  explicit PackSql(std::string_view r)
      : packable(fmt::format("(typeof({0}.ts) = 'integer' AND {0}.ts >= 0 AND {0}.ts < {1} AND "
                             "typeof({0}.profile) IN ('text', 'null'))",
                             r, PACK_END_TS)),
        hour(fmt::format("({}.ts / {})", r, PACK_HOUR)),
        lo(fmt::format("({}.ts / {} * {})", r, PACK_HOUR, PACK_PARTS)),
        hi(fmt::format("({}.ts / {} * {} + {})", r, PACK_HOUR, PACK_PARTS, PACK_PARTS)),
        // The line as the rows give it: the empty profile shown as the dash, a field
        // with a separator, a quote or a line break quoted with its quotes doubled.
        line(fmt::format("(datetime({0}.ts, 'unixepoch', 'localtime') || ',' || CASE "
                         "WHEN COALESCE({0}.profile, '') = '' THEN '{1}' "
                         "WHEN instr({0}.profile, ',') OR instr({0}.profile, '\"') "
                         "OR instr({0}.profile, char(13)) OR instr({0}.profile, char(10)) "
                         "THEN '\"' || replace({0}.profile, '\"', '\"\"') || '\"' "
                         "ELSE {0}.profile END || char(13, 10))",
                         r, NO_PROFILE_NAME)),
        off(fmt::format(
            "(CAST(strftime('%s', {0}.ts, 'unixepoch', 'localtime') AS INTEGER) - {0}.ts)", r)),
        // Printable ASCII with no NUL (which would end GLOB's reading early).
        plain(fmt::format("(COALESCE({0}.profile, '') NOT GLOB '*[^ -~]*' AND "
                          "length(CAST(COALESCE({0}.profile, '') AS BLOB)) = "
                          "length(COALESCE({0}.profile, '')))",
                          r)) {}

  // The statements that mark the row's hour stale and drop its chunks, when `when` holds.
  std::string stale(std::string_view when) const {
    return fmt::format(
        "INSERT OR IGNORE INTO executions_pack_stale (hour) SELECT {0} WHERE {1} AND {2};\n"
        "DELETE FROM executions_pack WHERE {1} AND {2} AND k >= {3} AND k < {4};\n",
        hour, when, packable, lo, hi);
  }
};

std::string pack_triggers() {
  const PackSql n("NEW");
  const PackSql o("OLD");
  // The hour's last chunk: the one a row in order is appended to.
  const std::string last =
      fmt::format("(SELECT MAX(k) FROM executions_pack WHERE k >= {} AND k < {})", n.lo, n.hi);
  std::string sql = fmt::format(
      R"sql(
CREATE TRIGGER executions_pack_insert AFTER INSERT ON executions WHEN NEW.dry = 0 BEGIN
  UPDATE executions_pack_odd SET n = n + 1 WHERE k = 0 AND NOT {packable};
  INSERT OR IGNORE INTO executions_pack_stale (hour)
    SELECT {hour} WHERE {packable} AND ({when} IS NULL OR EXISTS (
      SELECT 1 FROM executions_pack WHERE k = {last}
        AND (last_ts > NEW.ts OR (last_ts = NEW.ts AND last_id > NEW.id) OR k = {hi} - 1)));
  DELETE FROM executions_pack WHERE {packable} AND k >= {lo} AND k < {hi}
    AND EXISTS (SELECT 1 FROM executions_pack_stale WHERE hour = {hour});
  UPDATE executions_pack SET csv = csv || {line}, n = n + 1,
      bytes = bytes + length(CAST({line} AS BLOB)), last_ts = NEW.ts, last_id = NEW.id,
      plain = plain AND {plain}
    WHERE {packable} AND k = {last} AND n < {rows} AND bytes < {bytes} AND off = {off};
  INSERT INTO executions_pack (k, off, plain, n, bytes, last_ts, last_id, csv)
    SELECT COALESCE({last} + 1, {lo}), {off}, {plain}, 1, length(CAST({line} AS BLOB)),
           NEW.ts, NEW.id, {line}
    WHERE {packable} AND NOT EXISTS (SELECT 1 FROM executions_pack_stale WHERE hour = {hour})
      AND NOT EXISTS (SELECT 1 FROM executions_pack WHERE k = {last} AND last_id = NEW.id);
END;
)sql",
      fmt::arg("packable", n.packable), fmt::arg("hour", n.hour), fmt::arg("lo", n.lo),
      fmt::arg("hi", n.hi), fmt::arg("line", n.line), fmt::arg("off", n.off),
      fmt::arg("plain", n.plain), fmt::arg("last", last), fmt::arg("rows", PACK_ROWS),
      fmt::arg("when", "datetime(NEW.ts, 'unixepoch', 'localtime')"),
      fmt::arg("bytes", PACK_BYTES));
  sql +=
      "CREATE TRIGGER executions_pack_delete AFTER DELETE ON executions WHEN OLD.dry = 0 BEGIN\n";
  sql +=
      fmt::format("UPDATE executions_pack_odd SET n = n - 1 WHERE k = 0 AND NOT {};\n", o.packable);
  sql += o.stale("1");
  sql += "END;\n";
  // Any change to a column the export reads leaves both hours the row was and is in to
  // the rows.
  sql +=
      "CREATE TRIGGER executions_pack_update AFTER UPDATE OF id, ts, profile, dry ON "
      "executions BEGIN\n";
  sql += fmt::format(
      "UPDATE executions_pack_odd SET n = n - 1 WHERE k = 0 AND OLD.dry = 0 AND NOT {};\n"
      "UPDATE executions_pack_odd SET n = n + 1 WHERE k = 0 AND NEW.dry = 0 AND NOT {};\n",
      o.packable, n.packable);
  sql += o.stale("OLD.dry = 0");
  sql += n.stale("NEW.dry = 0");
  sql += "END;\n";
  return sql;
}

constexpr const char* PACK_PARTS_SQL =
    "SELECT COUNT(*) FROM sqlite_master WHERE (type = 'trigger' AND tbl_name = 'executions' AND "
    "name IN ('executions_pack_insert', 'executions_pack_delete', 'executions_pack_update'))"
    " OR (type = 'table' AND name IN ('executions_pack', 'executions_pack_stale', "
    "'executions_pack_odd'))";

bool pack_complete(sqlite::Database& db) {
  auto parts = db.prepare(PACK_PARTS_SQL);
  return parts.step() && parts.int64(0) == 6;
}

// Whether the export may take the pack: all of it is in place and holds every row.
bool pack_usable(sqlite::Database& db) {
  if (!pack_complete(db)) return false;
  auto odd = db.prepare("SELECT n FROM executions_pack_odd WHERE k = 0");
  return odd.step() && odd.int64(0) == 0;
}

// Writes the chunks of the rows in [lower, upper) by the triggers' rules, within the
// caller's write transaction; an hour SQLite cannot write a time of is marked stale.
void write_pack(sqlite::Database& db, std::int64_t lower, std::int64_t upper) {
  const PackSql e("e");
  // The bounds kept to the pack's range in the values bound alone: a second bound on the
  // time in the SQL could become the index range instead of the hour's.
  auto rows =
      db.prepare(fmt::format("SELECT e.id, e.ts, {}, {}, {} FROM executions AS e WHERE e.dry = 0 "
                             "AND e.ts >= ?1 AND e.ts < ?2 AND typeof(e.ts) = 'integer' "
                             "AND typeof(e.profile) IN ('text', 'null') ORDER BY e.ts, e.id",
                             e.line, e.off, e.plain));
  rows.bind_all(std::clamp<std::int64_t>(lower, 0, PACK_END_TS),
                std::clamp<std::int64_t>(upper, 0, PACK_END_TS));
  auto insert = db.prepare(
      "INSERT INTO executions_pack (k, off, plain, n, bytes, last_ts, last_id, csv) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  auto mark_stale = db.prepare("INSERT OR IGNORE INTO executions_pack_stale (hour) VALUES (?1)");
  struct Chunk {
    std::int64_t off = 0, n = 0, last_ts = 0, last_id = 0;
    bool plain = true;
    std::string csv;
  };
  std::vector<Chunk> hour_chunks;  // the hour's chunks, written when it ends
  std::int64_t hour = -1;
  bool stale = false;
  const auto end_hour = [&] {
    if (hour < 0) return;
    if (stale || static_cast<std::int64_t>(hour_chunks.size()) >= PACK_PARTS) {
      mark_stale.reset();
      mark_stale.bind(1, hour).run();
    } else {
      for (std::size_t part = 0; part < hour_chunks.size(); ++part) {
        const Chunk& c = hour_chunks[part];
        insert.reset();
        insert
            .bind_all(hour * PACK_PARTS + static_cast<std::int64_t>(part), c.off, c.plain ? 1 : 0,
                      c.n, static_cast<std::int64_t>(c.csv.size()), c.last_ts, c.last_id,
                      std::string_view(c.csv))
            .run();
      }
    }
    hour_chunks.clear();
    stale = false;
  };
  while (rows.step()) {
    const std::int64_t ts = rows.int64(1);
    if (ts / PACK_HOUR != hour) {
      end_hour();
      hour = ts / PACK_HOUR;
    }
    if (stale) continue;
    if (rows.is_null(2) || rows.is_null(3)) {
      stale = true;
      continue;
    }
    const std::int64_t off = rows.int64(3);
    if (hour_chunks.empty() || hour_chunks.back().n >= PACK_ROWS ||
        static_cast<std::int64_t>(hour_chunks.back().csv.size()) >= PACK_BYTES ||
        hour_chunks.back().off != off) {
      hour_chunks.emplace_back().off = off;
    }
    Chunk& c = hour_chunks.back();
    c.csv += rows.text_view(2);
    ++c.n;
    c.last_ts = ts;
    c.last_id = rows.int64(0);
    c.plain = c.plain && rows.int64(4) != 0;
  }
  end_hour();
}

// Writes the whole pack and its triggers when a part is missing (a new file, a file from
// before the pack, a part dropped), or writes again the hours marked stale. In one write
// transaction, so no row slips between the writing and the triggers. A failure leaves
// the export on the rows.
void set_up_pack(sqlite::Database& db) {
  try {
    db.exec(PACK_SCHEMA);
    auto stale_count = [&] {
      auto q = db.prepare("SELECT COUNT(*) FROM executions_pack_stale");
      return q.step() ? q.int64(0) : 0;
    };
    if (pack_complete(db) && stale_count() == 0) return;
    db.exec("BEGIN IMMEDIATE");
    try {
      if (!pack_complete(db)) {
        db.exec(
            "DROP TRIGGER IF EXISTS executions_pack_insert;"
            "DROP TRIGGER IF EXISTS executions_pack_delete;"
            "DROP TRIGGER IF EXISTS executions_pack_update;"
            "DELETE FROM executions_pack; DELETE FROM executions_pack_stale;"
            "DELETE FROM executions_pack_odd;");
        const PackSql e("e");
        db.exec(fmt::format("INSERT INTO executions_pack_odd (k, n) SELECT 0, COUNT(*) FROM "
                            "executions AS e WHERE e.dry = 0 AND NOT {}",
                            e.packable)
                    .c_str());
        write_pack(db, 0, PACK_END_TS);
        db.exec(pack_triggers().c_str());
      } else {
        std::vector<std::int64_t> hours;
        auto q = db.prepare("SELECT hour FROM executions_pack_stale ORDER BY hour");
        while (q.step()) hours.push_back(q.int64(0));
        auto drop = db.prepare("DELETE FROM executions_pack WHERE k >= ?1 AND k < ?2");
        auto unmark = db.prepare("DELETE FROM executions_pack_stale WHERE hour = ?1");
        for (const std::int64_t h : hours) {
          drop.reset();
          drop.bind_all(h * PACK_PARTS, (h + 1) * PACK_PARTS).run();
          unmark.reset();
          unmark.bind(1, h).run();
          write_pack(db, h * PACK_HOUR, (h + 1) * PACK_HOUR);
        }
      }
      db.exec("COMMIT");
    } catch (...) {
      db.exec("ROLLBACK");
      throw;
    }
  } catch (const std::exception& e) {
    logging::log_error(log(), spdlog::level::warn,
                       "StatsStore: exportación preparada no disponible", e);
  }
}

// Marks stale the hours whose chunks were written in another time zone (the user moved,
// or the zone's rules changed), so the next opening writes them again in this one. Only a
// saving: a failure (the file busy) leaves them to be read from the rows meanwhile.
void mark_for_rewriting(sqlite::Database& db, const std::vector<std::int64_t>& hours) {
  if (hours.empty()) return;
  try {
    sqlite::Transaction tx(db);
    auto mark = db.prepare("INSERT OR IGNORE INTO executions_pack_stale (hour) VALUES (?1)");
    for (const std::int64_t h : hours) {
      mark.reset();
      mark.bind(1, h).run();
    }
    tx.commit();
  } catch (const std::exception& e) {
    logging::log_error(log(), spdlog::level::debug,
                       "StatsStore: horas de otra zona horaria sin marcar", e);
  }
}

// One CSV field onto `out`, quoted when it holds a separator, a quote or a line break.
void append_csv_field(std::string& out, std::string_view s) {
  if (s.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += s;
    return;
  }
  out += '"';
  for (const char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// The export's CSV lines onto one text, from the rows or from the pack.
class CsvLines {
 public:
  explicit CsvLines(std::string& out) : out_(out) {}

  void row(std::string_view when, std::string_view profile) {
    // Rows of one profile follow each other: its field is made once per run of them.
    if (!field_made_ || profile != profile_seen_) {
      profile_seen_ = profile;
      field_.clear();
      if (utf8::is_valid(profile)) {
        append_csv_field(field_, shown_profile(profile));
      } else {
        append_csv_field(field_, utf8::repair(profile));
      }
      field_made_ = true;
    }
    out_ += when;  // digits, "-", ":" and a space: never quoted
    out_ += ',';
    out_ += field_;
    out_ += "\r\n";
    ++rows_;
  }

  void lines(std::string_view text, std::int64_t n) {
    out_ += text;
    rows_ += static_cast<std::size_t>(n);
  }

  std::pair<std::size_t, std::size_t> mark() const { return {out_.size(), rows_}; }
  void rewind(std::pair<std::size_t, std::size_t> at) {
    out_.resize(at.first);
    rows_ = at.second;
  }
  std::size_t rows() const { return rows_; }

 private:
  std::string& out_;
  std::size_t rows_ = 0;
  bool field_made_ = false;
  std::string profile_seen_, field_;
};

// The counted rows of [lower, upper) (no upper: to the end) onto `lines`, time order
// and send order within a second, from the export index alone.
class RowLines {
 public:
  explicit RowLines(sqlite::Database& db)
      : from_(db.prepare("SELECT ts, profile FROM executions "
                         "WHERE dry = 0 AND ts >= ?1 ORDER BY ts ASC, id ASC")),
        between_(db.prepare("SELECT ts, profile FROM executions "
                            "WHERE dry = 0 AND ts >= ?1 AND ts < ?2 ORDER BY ts ASC, id ASC")) {}

  void operator()(std::int64_t lower, std::optional<std::int64_t> upper, LocalTimes& local,
                  const StatsStore::ExportSink& row) {
    sqlite::Statement& stmt = upper ? between_ : from_;
    stmt.reset();
    stmt.bind(1, lower);
    if (upper) stmt.bind(2, *upper);
    while (stmt.step()) row(local.text(stmt.int64(0)), stmt.text_view(1));
  }

 private:
  sqlite::Statement from_;
  sqlite::Statement between_;
};

std::optional<sqlite::Database> open_database(const std::filesystem::path& path,
                                              std::chrono::milliseconds busy_timeout) {
  try {
    auto db = sqlite::open_store_database(path, SCHEMA, busy_timeout);
    set_up_tally(db);
    set_up_pack(db);
    // The export reads the pack's pages straight from the file's mapping, not copied.
    db.exec("PRAGMA mmap_size = 268435456");
    return db;
  } catch (const std::exception& e) {
    log()->error("StatsStore no disponible ({}) — stats deshabilitadas", e.what());
    return std::nullopt;
  }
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
      // The export index holds every column read, so no row of the table itself is visited.
      LocalTimes local;
      RowLines from_rows(db);
      from_rows(_cutoff(days), std::nullopt, local,
                [&](std::string_view when, std::string_view profile) {
                  row(when, shown_profile(profile));
                });
      return true;
    });
  } catch (const std::exception& e) {
    logging::log_error(log(), spdlog::level::err, "StatsStore.export_rows falló", e);
    return false;
  }
}

bool StatsStore::export_csv(std::int64_t days, std::string& out, std::size_t& rows) {
  const std::size_t before = out.size();
  rows = 0;
  try {
    return conn_.use_or(true, [&](sqlite::Database& db) {
      const std::int64_t cutoff = _cutoff(days);
      CsvLines lines(out);
      LocalTimes local;
      RowLines from_rows(db);
      const auto row = [&](std::string_view when, std::string_view profile) {
        lines.row(when, profile);
      };
      if (!pack_usable(db)) {
        from_rows(cutoff, std::nullopt, local, row);
        rows = lines.rows();
        return true;
      }
      // The part of an hour before the first whole one, then hour by hour: the stale
      // hours and the hours whose chunks this process would not write alike from the
      // rows, the others from their chunks in key order.
      const std::int64_t first = std::max<std::int64_t>(ceil_div(cutoff, PACK_HOUR), 0);
      from_rows(cutoff, first * PACK_HOUR, local, row);
      // The text is made once at its full length: growing it would copy it and touch
      // twice its memory.
      auto bytes = db.prepare("SELECT COALESCE(SUM(bytes), 0) FROM executions_pack WHERE k >= ?1");
      bytes.bind(1, first * PACK_PARTS);
      if (bytes.step()) out.reserve(out.size() + static_cast<std::size_t>(bytes.int64(0)));
      auto chunks =
          db.prepare("SELECT k, off, plain, n, csv FROM executions_pack WHERE k >= ?1 ORDER BY k");
      chunks.bind(1, first * PACK_PARTS);
      auto stale =
          db.prepare("SELECT hour FROM executions_pack_stale WHERE hour >= ?1 ORDER BY hour");
      stale.bind(1, first);
      bool chunk = chunks.step();
      bool marked = stale.step();
      std::vector<std::int64_t> other_zone;  // hours written with another offset
      const auto hour_rows = [&](std::int64_t h) {
        from_rows(h * PACK_HOUR, (h + 1) * PACK_HOUR, local, row);
      };
      while (chunk || marked) {
        const std::int64_t chunk_hour = chunk ? chunks.int64(0) / PACK_PARTS : 0;
        const std::int64_t stale_hour = marked ? stale.int64(0) : 0;
        const std::int64_t h = !chunk    ? stale_hour
                               : !marked ? chunk_hour
                                         : std::min(chunk_hour, stale_hour);
        const bool from_table = marked && stale_hour == h;
        if (from_table) marked = stale.step();
        const auto at = lines.mark();
        const std::optional<std::int64_t> offset = local.hour_offset(h);
        bool whole = !from_table && offset.has_value();
        for (; chunk && chunks.int64(0) / PACK_PARTS == h; chunk = chunks.step()) {
          if (!whole) continue;
          const std::string_view text = chunks.text_view(4);
          if (chunks.int64(1) != *offset) {
            whole = false;
            other_zone.push_back(h);
            continue;
          }
          whole = chunks.int64(2) != 0 || utf8::is_valid(text);
          if (whole) lines.lines(text, chunks.int64(3));
        }
        if (!whole) {
          lines.rewind(at);
          hour_rows(h);
        }
      }
      rows = lines.rows();
      chunks.reset();
      stale.reset();
      mark_for_rewriting(db, other_zone);
      return true;
    });
  } catch (const std::exception& e) {
    out.resize(before);
    rows = 0;
    logging::log_error(log(), spdlog::level::err, "StatsStore.export_csv falló", e);
    return false;
  }
}

void StatsStore::close() {
  conn_.close();
}

}  // namespace tavlin
