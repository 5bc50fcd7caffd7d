// The statistics store on real "stats.db" files: local calendar days across clock
// changes (python's zoneinfo as the oracle for local midnights), the series and totals,
// streaks, rehearsal rows, and every failure (a damaged, locked or unreachable file, a
// closed store) logged and answered with the default, with writers on several threads.
#include "stores/stats_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "stores/store_testing.h"
#include "support/log_capture.h"
#include "support/process.h"

namespace tavlin {
namespace {

namespace fs = std::filesystem;
using test::local_ts;

// Every test runs at a fixed local time in one zone. The order of the members matters: tz is set
// before the clock's initializer calls local_ts, which would otherwise work out noon in the
// machine's own zone, and dir exists before path is derived from it. No store is opened here, so a
// test can first move the clock or damage the file.
class StatsStoreTest : public ::testing::Test {
 protected:
  test::TzGuard tz{"Europe/Madrid"};
  test::TempDir dir;
  fs::path path = dir / "stats.db";
  // Tuesday 31 March 2026, 12:00 in Madrid: summer time began on Sunday the 29th.
  std::shared_ptr<test::VirtualClock> clock = test::clock_at(local_ts(2026, 3, 31, 12));
  test::LogCapture logs;

  // The busy timeout is how long a write waits for another connection's lock; the locking test
  // passes a short one so as not to wait for the full default.
  std::unique_ptr<StatsStore> open(std::chrono::milliseconds busy = sqlite::STORE_BUSY_TIMEOUT) {
    return std::make_unique<StatsStore>(clock, path, busy);
  }
  void record_n(StatsStore& s, int n, std::int64_t ts, const char* profile = "main") {
    for (int i = 0; i < n; ++i) s.record(profile, static_cast<double>(ts));
  }
  // Keeps just the counts, oldest day first, so the last element is today.
  std::vector<std::int64_t> daily_n(StatsStore& s, std::int64_t days) {
    std::vector<std::int64_t> out;
    for (const auto& d : s.daily_counts(days)) out.push_back(d.n);
    return out;
  }
};

TEST_F(StatsStoreTest, CreatesTheSchemaInWalModeAndKeepsRowsAcrossReopening) {
  {
    // The inner scope closes the store, so what follows reads what is in the file and not the
    // state of a live object.
    auto store = open();
    ASSERT_TRUE(store->is_open());
    store->record("main");
  }
  auto db = test::other_connection(path);
  auto mode = db.prepare("PRAGMA journal_mode");
  ASSERT_TRUE(mode.step());
  // SQLite records WAL mode in the file itself, which is why a separate connection can see it
  // after the store has closed.
  EXPECT_EQ(mode.text(0), "wal");
  auto cols = db.prepare(
      "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('executions')");
  std::ostringstream shape;
  while (cols.step()) {
    shape << cols.text(0) << ' ' << cols.text(1) << ' ' << cols.int64(2) << ' ' << cols.text(3)
          << ' ' << cols.int64(4) << ';';
  }
  // Each column is printed as name, type, not-null flag, default and primary-key flag. A column
  // without a default prints an empty text, hence the two spaces in "id INTEGER 0  1".
  EXPECT_EQ(shape.str(),
            "id INTEGER 0  1;ts INTEGER 1  0;profile TEXT 0  0;hour INTEGER 0  0;"
            "dry INTEGER 0 0 0;");
  // The time index, the one that lets every count read the index alone, and the one the
  // export reads alone.
  auto indexes = db.prepare(
      "SELECT name || ' ' || sql FROM sqlite_master WHERE type = 'index' AND tbl_name = "
      "'executions' ORDER BY rowid");
  std::string listing;
  while (indexes.step()) listing += indexes.text(0) + "\n";
  EXPECT_EQ(listing,
            "idx_exec_ts CREATE INDEX idx_exec_ts ON executions(ts)\n"
            "idx_exec_dry_ts CREATE INDEX idx_exec_dry_ts ON executions(dry, ts)\n"
            "idx_exec_export CREATE INDEX idx_exec_export ON executions(dry, ts, id, profile)\n");

  auto again = open();
  again->record("main");
  EXPECT_EQ(again->totals().all_time, 2);
  auto row = db.prepare("SELECT ts, profile, hour, dry FROM executions ORDER BY id LIMIT 1");
  ASSERT_TRUE(row.step());
  EXPECT_EQ(row.int64(0), local_ts(2026, 3, 31, 12));
  EXPECT_EQ(row.text(1), "main");
  // The hour column holds the local hour: 12 in Madrid, where the same instant is 10 in UTC.
  EXPECT_EQ(row.int64(2), 12);
  EXPECT_EQ(row.int64(3), 0);
  EXPECT_TRUE(logs.lines().empty());
}

// Local midnights for every day back over two years, in zones whose clock changes fall
// at 02:00, skip midnight itself, or repeat the hour before it; python's zoneinfo reads
// the same time-zone database and answers the first instant of each date.
TEST(LocalDayStart, MatchesZoneinfoForEveryDayAcrossClockChanges) {
  struct Case {
    const char* zone;
    std::int64_t now;  // UTC epoch seconds
  };
  const Case cases[] = {
      {"Europe/Madrid", 1792929600},        // 2026-10-25 (a 25-hour day), 13:00 local
      {"America/Santiago", 1788710400},     // 2026-09-06: midnight does not exist
      {"America/Sao_Paulo", 1541336400},    // 2018-11-04: midnight does not exist
      {"America/Sao_Paulo", 1550415600},    // 2019-02-17, after 23:00-24:00 ran twice
      {"Australia/Lord_Howe", 1775260800},  // half-hour changes
      {"UTC", 1775000000},
  };
  // More than two years, so a zone that changes its clocks twice a year goes through at least four
  // changes.
  constexpr int days = 800;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    // Python builds each midnight from the date's year, month and day, not by subtracting 86400
    // seconds, which would drift by the size of the shift at each clock change. It prints one line
    // per day, today first, the order in which the loop below counts k.
    const std::string script =
        "import sys\n"
        "from datetime import datetime, timedelta\n"
        "from zoneinfo import ZoneInfo\n"
        "tz = ZoneInfo(sys.argv[1])\n"
        "today = datetime.fromtimestamp(int(sys.argv[2]), tz).date()\n"
        "for k in range(int(sys.argv[3])):\n"
        "    d = today - timedelta(days=k)\n"
        "    print(int(datetime(d.year, d.month, d.day, tzinfo=tz).timestamp()))\n";
    const auto oracle = test::run_command("python3 -c " + test::shell_quote(script) + " " + c.zone +
                                          " " + std::to_string(c.now) + " " + std::to_string(days));
    ASSERT_EQ(oracle.exit_code, 0);
    // Changes the zone of this process for local_day_start; the Python process got its zone as an
    // argument instead.
    test::TzGuard zone(c.zone);
    std::istringstream expected(oracle.output);
    int mismatches = 0;
    for (int k = 0; k < days; ++k) {
      std::int64_t want = 0;
      // Stops the test if the oracle printed fewer lines than days, since want would then be no
      // real answer.
      ASSERT_TRUE(expected >> want);
      const std::int64_t got = local_day_start(c.now, k);
      // The counter rises only when the values differ. The first three differences are reported in
      // detail and the rest are just counted, so a wrong rule does not print hundreds of failures
      // per zone.
      if (got != want && ++mismatches <= 3) {
        ADD_FAILURE() << "days back " << k << ": " << got << " instead of " << want;
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST_F(StatsStoreTest, DailySeriesHasEveryDayOldestFirstAcrossTheClockChange) {
  auto store = open();
  record_n(*store, 2, local_ts(2026, 3, 31, 9));        // today
  record_n(*store, 3, local_ts(2026, 3, 28, 0, 0, 1));  // three days ago, winter time
  // The late minute is deliberate. Counting back six days of 86400 seconds from today's midnight
  // gives 23:00 on the 24th, because the 29th has only 23 hours, and this row would slip into the
  // 7-day series.
  record_n(*store, 1, local_ts(2026, 3, 24, 23, 59));   // seven days ago: outside 7 days
  const auto series = store->daily_counts(7);
  ASSERT_EQ(series.size(), 7u);
  EXPECT_EQ(series.front().date, "2026-03-25");
  EXPECT_EQ(series[4].date, "2026-03-29");  // the 23-hour day
  EXPECT_EQ(series.back().date, "2026-03-31");
  // The window is today and the six days before it, so index 0 is the 25th and index 3 the 28th
  // with its three rows. Days without sends are present as zeros.
  EXPECT_EQ(daily_n(*store, 7), (std::vector<std::int64_t>{0, 0, 0, 3, 0, 0, 2}));
  EXPECT_EQ(daily_n(*store, 8), (std::vector<std::int64_t>{1, 0, 0, 0, 3, 0, 0, 2}));

  // Zero and negative lengths are answered as a window of one day, today.
  for (const std::int64_t days : {0, -5}) {
    EXPECT_EQ(store->daily_counts(days), (std::vector<DailyCount>{{"2026-03-31", 2}}));
  }
}

TEST_F(StatsStoreTest, ASendJustBeforeMidnightBelongsToThatDay) {
  const std::int64_t late = local_ts(2026, 3, 31, 23, 59, 58);
  // One second after the send and still 31 March, at 23:59:59; late + 2 below is therefore exactly
  // midnight.
  clock->set_wall(test::wall(late + 1));
  auto store = open();
  store->record("main", static_cast<double>(late));
  EXPECT_EQ(store->daily_counts(1), (std::vector<DailyCount>{{"2026-03-31", 1}}));
  EXPECT_EQ(store->hour_histogram(1)[23], 1);
  EXPECT_EQ(store->totals().today, 1);

  clock->set_wall(test::wall(late + 2));  // 00:00:00 on 1 April
  // Nothing was written in between: today is worked out from the clock at each call, so moving the
  // clock is enough to empty it.
  EXPECT_EQ(store->totals().today, 0);
  EXPECT_EQ(daily_n(*store, 2), (std::vector<std::int64_t>{1, 0}));
}

// The row counts are powers of two, so each sum can come from one set of groups only and a wrong
// total shows which group went astray.
TEST_F(StatsStoreTest, TotalsSplitTheWeeksByLocalDaysAndCountFutureRows) {
  auto store = open();
  record_n(*store, 1, local_ts(2026, 3, 25, 0, 0, 0));     // six days back: this week
  record_n(*store, 2, local_ts(2026, 3, 24, 23, 59, 59));  // seven days back: last week
  record_n(*store, 4, local_ts(2026, 3, 18, 0, 0, 0));     // thirteen days back: last week
  record_n(*store, 8, local_ts(2026, 3, 17, 23, 59, 59));  // fourteen: only all time
  record_n(*store, 16, local_ts(2026, 3, 31, 0, 0, 0));    // today
  record_n(*store, 32, local_ts(2027, 1, 1));              // a row stamped in the future
  // In order: today 16 + 32 = 48, this week 48 + 1 = 49, last week 2 + 4 = 6, all time 49 + 6 + 8
  // = 63. The future row counts as today because these totals have no upper limit.
  EXPECT_EQ(store->totals(), (StatsTotals{48, 49, 6, 63}));
  // The 32 rows from 2027 that raise today's total to 48 are not in this bar.
  EXPECT_EQ(store->hour_histogram(1)[0], 16);
}

TEST_F(StatsStoreTest, HourHistogramCountsStoredHoursAndIgnoresOddOnes) {
  auto store = open();
  record_n(*store, 2, local_ts(2026, 3, 30, 7, 30));
  // The clocks jump from 02:00 to 03:00 on this day, so hour 2 does not exist and the row belongs
  // to bar 3.
  record_n(*store, 1, local_ts(2026, 3, 29, 3, 0));  // first hour of summer time
  {
    auto db = test::other_connection(path);
    // The dry column is left out and takes its default 0, so these rows are not rehearsals. Their
    // hours are missing or outside 0 to 23 and have no bar in the array of 24.
    db.exec(
        "INSERT INTO executions (ts, profile, hour) VALUES (1775000000, 'x', NULL),"
        " (1775000000, 'x', 24), (1775000000, 'x', -1)");
  }
  const auto hours = store->hour_histogram(30);
  std::array<std::int64_t, 24> want{};
  want[7] = 2;
  want[3] = 1;
  EXPECT_EQ(hours, want);
}

// The days hold, from today back, 2, 3, 5, 1, 0 and 9 sends. The empty 27th ends every streak, so
// the 9 sends before it are never reached and 4 is the longest possible answer.
TEST_F(StatsStoreTest, StreakCountsDaysThatReachTheGoal) {
  auto store = open();
  record_n(*store, 2, local_ts(2026, 3, 31, 8));
  record_n(*store, 3, local_ts(2026, 3, 30, 8));
  record_n(*store, 5, local_ts(2026, 3, 29, 8));
  record_n(*store, 1, local_ts(2026, 3, 28, 8));
  record_n(*store, 9, local_ts(2026, 3, 26, 8));  // after a day without sends

  struct Case {
    ordered_json goal;
    int want;
  };
  // Goals arrive as JSON of any type. Those below 1 or unreadable act as 1 and give 4 days. 2.9 is
  // cut to 2, so today's two sends reach it and the answer is 3; the text "2.5" is not an integer
  // and falls back to 1. With 6, neither today nor yesterday is enough, hence 0.
  const Case cases[] = {
      {3, 2},  // today is short: counted from yesterday
      {1, 4},   {0, 4},     {-7, 4},  {"abc", 4}, {nullptr, 4},
      {"3", 2}, {" 2 ", 3}, {2.9, 3}, {"2.5", 4}, {6, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(store->streak(c.goal), c.want) << c.goal.dump();
  }
  // The third send makes today reach the goal, so it joins the 30th and the 29th.
  record_n(*store, 1, local_ts(2026, 3, 31, 9));
  EXPECT_EQ(store->streak(3), 3);
}

TEST_F(StatsStoreTest, DryRowsAndProfileNames) {
  auto store = open();
  record_n(*store, 3, local_ts(2026, 3, 30, 10), "Ana");
  // An empty name and a missing one are reported as the same profile, the dash, so these two rows
  // add up to 2 below.
  store->record("", static_cast<double>(local_ts(2026, 3, 30, 11)));
  store->record(std::nullopt, static_cast<double>(local_ts(2026, 3, 30, 11, 30, 5)));
  store->record("Ñandú ✨", static_cast<double>(local_ts(2026, 3, 29, 4, 5, 6)));
  // A rehearsal is stored but left out of every figure below; only the direct count at the end
  // finds it.
  store->record("Ana", static_cast<double>(local_ts(2026, 3, 31, 9)), /*dry=*/true);
  store->record("Ana", static_cast<double>(local_ts(2025, 6, 1)));  // outside 30 days

  EXPECT_EQ(store->per_profile(30),
            (std::vector<ProfileCount>{{"Ana", 3}, {"—", 2}, {"Ñandú ✨", 1}}));
  EXPECT_EQ(store->export_rows(30), (std::vector<ExportRow>{
                                        {"2026-03-29 04:05:06", "Ñandú ✨"},
                                        {"2026-03-30 10:00:00", "Ana"},
                                        {"2026-03-30 10:00:00", "Ana"},
                                        {"2026-03-30 10:00:00", "Ana"},
                                        {"2026-03-30 11:00:00", "—"},
                                        {"2026-03-30 11:30:05", "—"},
                                    }));
  // Without an argument the window is long enough to reach the row of June 2025: the six rows
  // above and that one.
  EXPECT_EQ(store->export_rows().size(), 7u);
  EXPECT_EQ(daily_n(*store, 1), std::vector<std::int64_t>{0});
  EXPECT_EQ(store->totals(), (StatsTotals{0, 6, 0, 7}));
  EXPECT_EQ(store->hour_histogram(1), (std::array<std::int64_t, 24>{}));
  // Today has only the rehearsal, so the streak is counted from yesterday: the 30th and the 29th.
  EXPECT_EQ(store->streak(1), 2);
  EXPECT_EQ(test::count_rows(path, "SELECT COUNT(*) FROM executions WHERE dry = 1"), 1);
}

// Another program may write rows the engine never writes; each total agrees on them.
TEST_F(StatsStoreTest, OnlyRowsMarkedZeroCountWhoeverWroteThem) {
  auto store = open();
  {
    auto db = test::other_connection(path);
    auto insert =
        db.prepare("INSERT INTO executions (ts, profile, hour, dry) VALUES (?1, 'x', 9, ?2)");
    const std::int64_t today = local_ts(2026, 3, 31, 9);
    // The second parameter is generic so that each value is bound with its own type. A statement
    // that has run must be reset before it is bound again.
    const auto add = [&](std::int64_t ts, auto dry) {
      insert.reset();
      insert.bind_all(ts, dry).run();
    };
    add(today, 0);
    // An INTEGER column turns a real with a whole value into an integer, so this is stored as 0
    // and counts; 0.5 below cannot be converted and stays a real.
    add(today, 0.0);
    add(today, "0");  // stored as the integer 0
    // An explicit NULL does not take the column's default, and NULL is not equal to 0, so the row
    // is left out.
    add(today, std::nullopt);
    add(today, 1);
    add(today, 2);
    add(today, -1);
    add(today, 0.5);
    add(today, "x");
    add(-5, 0);  // before 1970
  }
  // The three rows are 0, 0.0 and "0". The row before 1970 is marked 0 too, yet it is missing even
  // from the all-time total, which would otherwise be 4.
  EXPECT_EQ(store->totals(), (StatsTotals{3, 3, 0, 3}));
  EXPECT_EQ(daily_n(*store, 1), std::vector<std::int64_t>{3});
  EXPECT_EQ(store->hour_histogram(1)[9], 3);
}

TEST_F(StatsStoreTest, ABadTimeIsLoggedAndNotStored) {
  auto store = open();
  // Not a number, outside the stored range, and a year past what local time can show.
  for (const double ts : {std::numeric_limits<double>::quiet_NaN(), 1e300, -1e300, 1e17}) {
    store->record("main", ts);
  }
  EXPECT_EQ(logs.count("tavlin.store: StatsStore.record falló"), 4u);
  store->record("main", 1775000000.9);  // cut to whole seconds
  // The query selects the time itself, so the value compared is the stored ts and not a number of
  // rows.
  EXPECT_EQ(test::count_rows(path, "SELECT ts FROM executions"), 1775000000);
}

TEST_F(StatsStoreTest, AClosedStoreAnswersDefaultsSilently) {
  auto store = open();
  store->record("main");
  store->close();
  // Closing twice must be harmless.
  store->close();
  EXPECT_FALSE(store->is_open());
  store->record("main");
  EXPECT_TRUE(store->daily_counts(7).empty());
  EXPECT_EQ(store->hour_histogram(7), (std::array<std::int64_t, 24>{}));
  EXPECT_TRUE(store->per_profile(7).empty());
  EXPECT_EQ(store->totals(), StatsTotals{});
  EXPECT_EQ(store->streak(1), 0);
  EXPECT_TRUE(store->export_rows(7).empty());
  // Unlike a failed operation, a call on a closed store leaves no log line; the last check shows
  // that the second record was dropped and not kept for later.
  EXPECT_TRUE(logs.lines().empty());
  EXPECT_EQ(test::count_rows(path, "SELECT COUNT(*) FROM executions"), 1);
}

// Calls each operation and expects its empty answer. It does not look at the log, so the caller
// can check that these calls added nothing to the line written on opening.
void expect_defaults(StatsStore& store) {
  store.record("main");
  EXPECT_TRUE(store.daily_counts().empty());
  EXPECT_EQ(store.hour_histogram(), (std::array<std::int64_t, 24>{}));
  EXPECT_TRUE(store.per_profile().empty());
  EXPECT_EQ(store.totals(), StatsTotals{});
  EXPECT_EQ(store.streak(1), 0);
  EXPECT_TRUE(store.export_rows().empty());
}

TEST_F(StatsStoreTest, AnUnopenableFileLeavesTheStoreWithoutADatabase) {
  struct Case {
    const char* name;
    std::function<fs::path()> prepare;
    const char* reason;
    // Set where the failure depends on permission bits, which do not hold back a test run as root.
    bool unprivileged = false;
  };
  const Case cases[] = {
      {"damaged file",
       [&] {
         test::write_file(path, std::string(8192, 'x'));
         return path;
       },
       "file is not a database"},
      {"folder in place of the file",
       [&] {
         fs::create_directories(dir / "db-folder");
         return dir / "db-folder";
       },
       "unable to open database file"},
      {"read-only folder",
       [&] {
         // The parent folder is opened to other users for reading and passing through, so the
         // unprivileged attempt can reach "ro" and fails there, where creating a file is
         // forbidden, and not earlier on the way.
         fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
         fs::create_directories(dir / "ro");
         fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec |
                                         fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
         return dir / "ro" / "stats.db";
       },
       "unable to open database file", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    logs.clear();
    // Runs outside the attempt, with the test's own rights, because the unprivileged side could
    // not create or change these folders.
    const fs::path target = c.prepare();
    const auto attempt = [&] {
      StatsStore store(clock, target);
      EXPECT_FALSE(store.is_open());
      expect_defaults(store);
    };
    c.unprivileged ? test::as_unprivileged(attempt) : attempt();
    const auto lines = logs.lines();
    // One line in all: the opening reports the reason, and the seven calls that follow stay
    // silent.
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_NE(lines[0].find(std::string("[ERROR] tavlin.store: StatsStore no disponible (") +
                            c.reason + ") — stats deshabilitadas"),
              std::string::npos)
        << lines[0];
  }
}

TEST_F(StatsStoreTest, ALockedDatabaseFailsTheWriteAndStillServesReads) {
  // A short wait, since the write below is meant to run out of it.
  auto store = open(std::chrono::milliseconds(20));
  store->record("main");
  auto other = test::other_connection(path);
  // Takes the write lock at once, without having to write anything.
  other.exec("BEGIN IMMEDIATE");
  store->record("main");
  EXPECT_TRUE(logs.contains("[ERROR] tavlin.store: StatsStore.record falló"));
  EXPECT_TRUE(logs.contains("database is locked"));
  EXPECT_EQ(store->totals().all_time, 1);  // the write-ahead log lets readers through
  other.exec("COMMIT");
  store->record("main");
  // Two and not three: the send refused during the lock is lost and is not retried once the lock
  // is free.
  EXPECT_EQ(store->totals().all_time, 2);
}

TEST_F(StatsStoreTest, EveryOperationLogsItsOwnFailure) {
  auto store = open();
  // The table goes away after the store has opened, so the store still counts as open and each
  // operation reaches SQLite and fails there. Reopening would create the table again.
  test::other_connection(path).exec("DROP TABLE executions");
  const test::FailingOps ops = {
      {"StatsStore.record falló", [&] { store->record("main"); }},
      {"StatsStore.daily_counts falló", [&] { EXPECT_TRUE(store->daily_counts().empty()); }},
      {"StatsStore.hour_histogram falló",
       [&] { EXPECT_EQ(store->hour_histogram(), (std::array<std::int64_t, 24>{})); }},
      {"StatsStore.per_profile falló", [&] { EXPECT_TRUE(store->per_profile().empty()); }},
      {"StatsStore.totals falló", [&] { EXPECT_EQ(store->totals(), StatsTotals{}); }},
      {"StatsStore.streak falló", [&] { EXPECT_EQ(store->streak(1), 0); }},
      {"StatsStore.export_rows falló", [&] { EXPECT_TRUE(store->export_rows().empty()); }},
  };
  test::expect_each_logs_its_failure(logs, "tavlin.store", ops, "no such table: executions");
  store->close();
}

TEST_F(StatsStoreTest, WritersOnSeveralThreadsLoseNothing) {
  auto store = open();
  constexpr int threads = 8;
  constexpr int each = 150;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) {
      const auto t = store->totals();
      // Reads run while rows are being added, so any value up to the final 1200 is right and only
      // a larger one is wrong.
      EXPECT_LE(t.today, threads * each);
      store->daily_counts(2);
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < threads; ++w) {
    // w is captured by value because the loop changes it while the thread may still be starting;
    // each writer thus keeps its own profile name.
    writers.emplace_back([&, w] {
      for (int i = 0; i < each; ++i) store->record("p" + std::to_string(w));
    });
  }
  for (auto& t : writers) t.join();
  // Set after the writers are joined, so the reader overlaps with all of their work.
  done = true;
  reader.join();
  EXPECT_EQ(store->totals().today, threads * each);
  EXPECT_EQ(store->per_profile(1).size(), static_cast<std::size_t>(threads));

  // A close racing the writers drops their rows and never breaks them.
  std::vector<std::thread> late;
  for (int w = 0; w < 4; ++w) {
    late.emplace_back([&] {
      for (int i = 0; i < 50; ++i) store->record("late");
    });
  }
  // Nobody knows how many of the 200 late rows got in before this, so their number is not checked,
  // only that the threads finish and the store ends up closed.
  store->close();
  for (auto& t : late) t.join();
  EXPECT_FALSE(store->is_open());
  EXPECT_TRUE(store->per_profile().empty());
  // A record caught in the middle by the close may log its own failure; no other line is accepted.
  for (const auto& line : logs.lines()) {
    EXPECT_NE(line.find("StatsStore.record falló"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace tavlin
