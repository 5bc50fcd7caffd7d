// The statistics store's per-quarter-hour tally against the rows themselves: after other
// programs insert, move, re-mark and delete rows, with a row whose time is not an integer,
// after a trigger was dropped while rows changed, and in a zone whose midnights fall
// between quarter hours, every series and total equals the same read made on the rows.
#include <gtest/gtest.h>

#include <random>

#include "stores/stats_store.h"
#include "stores/store_testing.h"

namespace tavlin {
namespace {

using test::local_ts;

std::int64_t rows_between(sqlite::Database& db, std::int64_t lo, std::int64_t hi) {
  auto q = db.prepare("SELECT COUNT(*) FROM executions WHERE dry = 0 AND ts >= ?1 AND ts < ?2");
  q.bind_all(lo, hi);
  return q.step() ? q.int64(0) : 0;
}

// Every read of the store, next to the same read made on the rows.
void expect_reads_match_rows(StatsStore& store, const std::filesystem::path& path,
                             std::int64_t now) {
  auto db = test::other_connection(path);
  const auto day = [&](std::int64_t back) {
    return rows_between(db, local_day_start(now, back), local_day_start(now, back - 1));
  };
  std::vector<DailyCount> daily;
  for (std::int64_t back = 39; back >= 0; --back) {
    daily.push_back({"", day(back)});
  }
  const auto got_daily = store.daily_counts(40);
  ASSERT_EQ(got_daily.size(), daily.size());
  for (std::size_t i = 0; i < daily.size(); ++i) EXPECT_EQ(got_daily[i].n, daily[i].n) << i;

  const std::int64_t cutoff = local_day_start(now, 29);
  auto hours =
      db.prepare("SELECT hour, COUNT(*) FROM executions WHERE dry = 0 AND ts >= ?1 GROUP BY hour");
  hours.bind(1, cutoff);
  std::array<std::int64_t, 24> want_hours{};
  while (hours.step()) {
    if (hours.is_null(0)) continue;
    const std::int64_t h = hours.int64(0);
    if (h >= 0 && h < 24) want_hours[static_cast<std::size_t>(h)] = hours.int64(1);
  }
  EXPECT_EQ(store.hour_histogram(30), want_hours);

  auto profiles = db.prepare(
      "SELECT COALESCE(profile, '') AS p, COUNT(*) AS n FROM executions "
      "WHERE dry = 0 AND ts >= ?1 GROUP BY p ORDER BY n DESC");
  profiles.bind(1, cutoff);
  std::vector<ProfileCount> want_profiles;
  while (profiles.step()) {
    const std::string p = profiles.text(0);
    want_profiles.push_back({p.empty() ? std::string(NO_PROFILE_NAME) : p, profiles.int64(1)});
  }
  EXPECT_EQ(store.per_profile(30), want_profiles);

  const StatsTotals t = store.totals();
  EXPECT_EQ(t.today, rows_between(db, local_day_start(now, 0), INT64_MAX));
  EXPECT_EQ(t.week, rows_between(db, local_day_start(now, 6), INT64_MAX));
  EXPECT_EQ(t.prev_week, rows_between(db, local_day_start(now, 13), local_day_start(now, 6)));

  // Goals read on the rows and goals summed from the tally.
  for (const std::int64_t goal : {1, 40, 300, 420}) {
    std::int64_t back = day(0) >= goal ? 0 : 1;
    int want = 0;
    while (day(back) >= goal) {
      ++want;
      ++back;
    }
    EXPECT_EQ(store.streak(goal), want) << "goal " << goal;
  }
}

class StatsTallyTest : public test::StatsFileInZone {
 protected:
  // About 400 rows a day over 45 days, with every kind of profile, hour and mark, and
  // rows on each side of every local midnight.
  void write_rows() {
    auto db = test::other_connection(path);
    // A file from before the tally.
    db.exec(
        "CREATE TABLE executions (id INTEGER PRIMARY KEY AUTOINCREMENT, ts INTEGER NOT NULL, "
        "profile TEXT, hour INTEGER, dry INTEGER DEFAULT 0)");
    sqlite::Transaction tx(db);
    auto insert =
        db.prepare("INSERT INTO executions (ts, profile, hour, dry) VALUES (?1, ?2, ?3, ?4)");
    std::mt19937_64 rng(3);
    std::uniform_int_distribution<std::int64_t> age(0, 45 * 86'400);
    std::uniform_int_distribution<int> pick(0, 99);
    const auto add = [&](std::int64_t ts) {
      insert.reset();
      const int k = pick(rng);
      insert.bind(1, ts);
      if (k < 5) {
        insert.bind(2, std::nullopt);
      } else {
        insert.bind(2, k < 10 ? "" : k < 60 ? "Ana" : "Ñandú");
      }
      if (k % 23 == 0) {
        insert.bind(3, std::nullopt);
      } else {
        insert.bind(3, local_tm(test::wall(ts)).tm_hour);
      }
      if (k % 31 == 0) {
        insert.bind(4, std::nullopt);
      } else {
        insert.bind(4, k % 9 == 0 ? 1 : 0);
      }
      insert.run();
    };
    for (int i = 0; i < 18'000; ++i) add(now + 3'600 - age(rng));
    for (std::int64_t back = -1; back < 45; ++back) {
      const std::int64_t midnight = local_day_start(now, back);
      for (const std::int64_t d : {-1, 0, 1}) add(midnight + d);
    }
    tx.commit();
  }
};

TEST_P(StatsTallyTest, EveryReadEqualsTheSameReadOnTheRows) {
  write_rows();  // before the store first opens: the tally is filled from the rows
  auto store = std::make_unique<StatsStore>(clock, path);
  expect_reads_match_rows(*store, path, now);

  store->record("Ana", static_cast<double>(now - 60));
  {
    auto db = test::other_connection(path);
    db.exec("UPDATE executions SET ts = ts - 3 * 86400 - 450 WHERE id % 7 = 0");
    db.exec("UPDATE executions SET dry = 1 - dry WHERE id % 11 = 0");
    db.exec("UPDATE executions SET profile = NULL WHERE id % 13 = 0");
    db.exec("UPDATE executions SET hour = NULL WHERE id % 17 = 0");
    db.exec("UPDATE executions SET hour = 25 WHERE id % 29 = 0");
    db.exec("DELETE FROM executions WHERE id % 19 = 0");
  }
  expect_reads_match_rows(*store, path, now);
  EXPECT_EQ(test::count_rows(path, "SELECT COUNT(*) FROM executions_tally WHERE n <= 0"), 0);

  // A time that is not an integer has no quarter hour: the reads go to the rows.
  test::other_connection(path).exec(
      "INSERT INTO executions (ts, profile, hour, dry) VALUES (1774900000.5, 'Ana', 3, 0)");
  expect_reads_match_rows(*store, path, now);
  test::other_connection(path).exec("DELETE FROM executions WHERE typeof(ts) = 'real'");
  EXPECT_EQ(test::count_rows(path, "SELECT n FROM executions_tally_odd"), 0);

  // Without its triggers the tally no longer follows the rows; the next opening fills it anew.
  {
    auto db = test::other_connection(path);
    db.exec("DROP TRIGGER executions_tally_delete");
    db.exec("DELETE FROM executions WHERE id % 5 = 0");
  }
  expect_reads_match_rows(*store, path, now);
  store = std::make_unique<StatsStore>(clock, path);
  EXPECT_EQ(test::count_rows(path,
                             "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name = "
                             "'executions_tally_delete'"),
            1);
  expect_reads_match_rows(*store, path, now);
}

// A zone whose midnights fall on the quarter hours, and one 5 h 20 min east of UTC whose
// midnights fall between them.
INSTANTIATE_TEST_SUITE_P(Zones, StatsTallyTest, ::testing::Values("Europe/Madrid", "<+0520>-5:20"));

}  // namespace
}  // namespace tavlin
