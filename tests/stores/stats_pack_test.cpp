// The statistics store's export pack against the rows themselves: after each kind of change
// (rows in order, out of order, in one second with a lower id, deleted, kept back, cleared,
// moved, re-marked, a time that is not an integer, profiles CSV must quote or repair, full
// chunks, a file from before the pack, a dropped trigger, another time zone) the CSV export
// equals the CSV written from the rows, for windows whose first midnight falls inside an
// hour too, and every hour not marked stale holds exactly its rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "base/utf8.h"
#include "stores/stats_store.h"
#include "stores/store_testing.h"

namespace tavlin {
namespace {

using test::local_ts;

// The export written from the rows by the test's own rules: local time by the C library,
// the empty profile as the dash, invalid UTF-8 repaired, CSV quoting; `count` is set to
// the number of rows.
std::string csv_from_rows(const std::filesystem::path& path, std::int64_t cutoff,
                          std::size_t& count) {
  auto db = test::other_connection(path);
  auto rows =
      db.prepare("SELECT ts, profile FROM executions WHERE dry = 0 AND ts >= ?1 ORDER BY ts, id");
  rows.bind(1, cutoff);
  count = 0;
  std::string out;
  while (rows.step()) {
    const std::time_t ts = rows.int64(0);
    std::tm tm{};
    localtime_r(&ts, &tm);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tm);
    std::string profile = utf8::repair(rows.text_view(1));
    if (profile.empty()) profile = NO_PROFILE_NAME;
    out += when;
    out += ',';
    if (profile.find_first_of(",\"\r\n") == std::string::npos) {
      out += profile;
    } else {
      out += '"';
      for (const char c : profile) out += c == '"' ? std::string("\"\"") : std::string(1, c);
      out += '"';
    }
    out += "\r\n";
    ++count;
  }
  return out;
}

// Hours that are not marked stale yet whose chunks do not hold their rows' count.
constexpr const char* PACK_MISMATCHES = R"sql(
SELECT COUNT(*) FROM (
  SELECT h FROM (SELECT ts / 3600 AS h, COUNT(*) AS c FROM executions
                 WHERE dry = 0 AND typeof(ts) = 'integer' AND ts >= 0 GROUP BY h) AS r
    LEFT JOIN (SELECT k >> 20 AS h, SUM(n) AS c FROM executions_pack GROUP BY h) AS p USING (h)
    WHERE p.c IS NOT r.c
  UNION
  SELECT k >> 20 FROM executions_pack WHERE (k >> 20) NOT IN
    (SELECT ts / 3600 FROM executions WHERE dry = 0 AND typeof(ts) = 'integer')
) WHERE h NOT IN (SELECT hour FROM executions_pack_stale)
)sql";

class StatsPackTest : public test::StatsFileInZone {
 protected:
  std::unique_ptr<StatsStore> store;

  // Inserts through another connection, in one transaction.
  void insert_rows(const std::vector<std::tuple<std::int64_t, std::string, int>>& rows) {
    auto db = test::other_connection(path);
    sqlite::Transaction tx(db);
    auto insert =
        db.prepare("INSERT INTO executions (ts, profile, hour, dry) VALUES (?1, ?2, 0, ?3)");
    for (const auto& [ts, profile, dry] : rows) {
      insert.reset();
      insert.bind_all(ts, std::string_view(profile), dry).run();
    }
    tx.commit();
  }

  // `per_day` rows a day over `days` days in time order, with rows on each side of every
  // local midnight and every kind of profile.
  void rows_in_order(std::int64_t days, int per_day, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<std::int64_t> age(0, days * 86'400);
    std::uniform_int_distribution<int> pick(0, 99);
    std::vector<std::int64_t> stamps;
    for (int i = 0; i < days * per_day; ++i) stamps.push_back(now - age(rng));
    for (std::int64_t back = 0; back < days; ++back) {
      for (const std::int64_t d : {-1, 0, 1}) stamps.push_back(local_day_start(now, back) + d);
    }
    std::sort(stamps.begin(), stamps.end());
    std::vector<std::tuple<std::int64_t, std::string, int>> rows;
    for (const std::int64_t ts : stamps) {
      const int k = pick(rng);
      rows.emplace_back(ts,
                        k < 5    ? ""
                        : k < 50 ? "Ana"
                        : k < 70 ? "Ñandú ✨"
                                 : "perfil 7",
                        k % 9 == 0 ? 1 : 0);
    }
    insert_rows(rows);
  }

  void expect_export_matches_rows(const std::string& step, bool pack_in_use = true) {
    ASSERT_TRUE(store);
    for (const std::int64_t days : {1, 3, 12, 400}) {
      std::string csv = "head\r\n";
      std::size_t rows = 99;
      ASSERT_TRUE(store->export_csv(days, csv, rows)) << step;
      std::size_t want_rows = 0;
      const std::string want = csv_from_rows(path, local_day_start(now, days - 1), want_rows);
      EXPECT_EQ(csv, "head\r\n" + want) << step << ", " << days << " days";
      EXPECT_EQ(rows, want_rows) << step;
    }
    if (pack_in_use) {
      EXPECT_EQ(test::count_rows(path, PACK_MISMATCHES), 0) << step;
    }
  }
};

TEST_P(StatsPackTest, ExportThroughThePackEqualsTheRowsAfterEveryChange) {
  // A file from before the pack: the first opening writes it from the rows.
  test::other_connection(path).exec(
      "CREATE TABLE executions (id INTEGER PRIMARY KEY AUTOINCREMENT, ts INTEGER NOT NULL, "
      "profile TEXT, hour INTEGER, dry INTEGER DEFAULT 0)");
  rows_in_order(12, 300, 1);
  store = std::make_unique<StatsStore>(clock, path);
  EXPECT_GT(test::count_rows(path, "SELECT COUNT(*) FROM executions_pack"), 100);
  EXPECT_EQ(test::count_rows(path, "SELECT COUNT(*) FROM executions_pack_stale"), 0);

  // SQL another program runs; "NOW" stands for the clock's time.
  const auto other = [&](std::string sql) {
    for (std::size_t at; (at = sql.find("NOW")) != std::string::npos;) {
      sql.replace(at, 3, std::to_string(now));
    }
    return [this, sql] { test::other_connection(path).exec(sql.c_str()); };
  };
  const auto reopen = [this] { store = std::make_unique<StatsStore>(clock, path); };
  struct Step {
    const char* name;
    std::function<void()> change;
    bool pack_in_use = true;  // false while a trigger is missing: the export reads the rows
  };
  const Step steps[] = {
      {"migrated file", [] {}},
      {"sends in order",
       [&] {
         for (int i = 0; i < 5; ++i) store->record("Ana", static_cast<double>(now - 40 + i));
         store->record(std::nullopt, static_cast<double>(now - 30));
         store->record("x,\"y\"\r\nz", static_cast<double>(now - 20));
       }},
      {"out of order in an hour", [&] { store->record("Bea", static_cast<double>(now - 1800)); }},
      {"a lower id in the same second",
       other("INSERT INTO executions (id, ts, profile, hour, dry) SELECT MIN(id) - 1, "
             "MAX(ts), 'Cris', 0, 0 FROM executions")},
      {"full chunks and long names",
       [&] {
         std::vector<std::tuple<std::int64_t, std::string, int>> rows;
         for (std::size_t i = 0; i < 200; ++i)
           rows.emplace_back(now + 60, std::string(i % 90, 'n'), 0);
         insert_rows(rows);
       }},
      // Each alone in an hour of its own, so no other row decides how its chunk is read, and
      // one after the full chunks, so the hour is read again from its rows after some of it
      // was taken from the pack.
      {"invalid UTF-8, NUL and controls",
       other("INSERT INTO executions (ts, profile, hour, dry) VALUES "
             "(NOW + 2 * 3600, CAST(x'41ff2c42' AS TEXT), 0, 0),"
             "(NOW + 3 * 3600, CAST(x'41004280' AS TEXT), 0, 0),"
             "(NOW + 4 * 3600, 'tab' || char(9), 0, 0),"
             "(NOW + 61, CAST(x'ff' AS TEXT), 0, 0)")},
      {"reopened", reopen},
      {"deleted", other("DELETE FROM executions WHERE id % 7 = 0")},
      {"kept back", other("DELETE FROM executions WHERE ts < NOW - 5 * 86400")},
      {"moved and re-marked",
       other("UPDATE executions SET ts = ts - 2 * 86400 - 450 WHERE id % 5 = 0;"
             "UPDATE executions SET dry = 1 - dry WHERE id % 11 = 0;"
             "UPDATE executions SET profile = NULL WHERE id % 13 = 0")},
      {"reopened after changes", reopen},
      {"a time that is not an integer",
       other("INSERT INTO executions (ts, profile, hour, dry) VALUES "
             "(NOW - 7200.5, 'real', 0, 0)")},
      {"that row gone", other("DELETE FROM executions WHERE typeof(ts) = 'real'")},
      {"a dropped trigger",
       other("DROP TRIGGER executions_pack_delete; DELETE FROM executions WHERE id % 3 = 0"),
       false},
      {"reopened without it", reopen},
      {"cleared", other("DELETE FROM executions")},
      {"sends after clearing", [&] { rows_in_order(3, 200, 2); }},
  };
  for (const auto& step : steps) {
    step.change();
    expect_export_matches_rows(step.name, step.pack_in_use);
  }
  EXPECT_EQ(test::count_rows(path,
                             "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name = "
                             "'executions_pack_delete'"),
            1);

  // Chunks written in this zone, read in another: the hours whose offset differs come
  // from the rows, and the next opening writes them again in the new zone.
  test::TzGuard away("America/New_York");
  expect_export_matches_rows("another zone");
  EXPECT_GT(test::count_rows(path, "SELECT COUNT(*) FROM executions_pack_stale"), 0);
  reopen();
  EXPECT_EQ(test::count_rows(path, "SELECT COUNT(*) FROM executions_pack_stale"), 0);
  expect_export_matches_rows("another zone, reopened");
  EXPECT_EQ(test::count_rows(path, "SELECT COUNT(*) FROM executions_pack_stale"), 0);
}

// A zone whose midnights fall on whole hours (with the change to summer time on March 29)
// and one whose midnights fall inside them.
INSTANTIATE_TEST_SUITE_P(Zones, StatsPackTest, ::testing::Values("Europe/Madrid", "<+0520>-5:20"));

}  // namespace
}  // namespace tavlin
