// Large store files for the benchmarks: a "stats.db" holding a million sends and a
// "tavlin.db" holding a million actions with their readings. Each is built once per run
// and shape (the build is the slow part) in a private folder removed at exit.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "stores/epoch.h"
#include "stores/growth_store.h"
#include "stores/sqlite.h"
#include "stores/stats_store.h"
#include "support/temp_dir.h"

namespace tavlin::bench {

namespace fs = std::filesystem;

inline constexpr std::int64_t MILLION = 1'000'000;
inline constexpr std::int64_t DAY = 86'400;

// A private folder under TMPDIR for the whole run, removed at the end.
inline test::TempDir& shared_dir() {
  static test::TempDir dir;
  return dir;
}

// A million time stamps over the last `span_days` days, in time order (the engine
// appends each send or action as it happens).
inline std::vector<std::int64_t> sorted_stamps(std::int64_t now, std::int64_t span_days,
                                               std::mt19937_64& rng) {
  std::uniform_int_distribution<std::int64_t> age(0, span_days * DAY - 1);
  std::vector<std::int64_t> stamps(MILLION);
  for (auto& ts : stamps) ts = now - age(rng);
  std::sort(stamps.begin(), stamps.end());
  return stamps;
}

// A "stats.db" holding a million sends over the last `span_days` days, 1 in 50 a
// rehearsal, among twelve profiles.
inline fs::path million_sends(std::int64_t span_days) {
  static std::map<std::int64_t, fs::path> built;
  if (auto it = built.find(span_days); it != built.end()) return it->second;
  const fs::path path = shared_dir().path() / ("stats-" + std::to_string(span_days) + ".db");
  auto clock = std::make_shared<SystemClock>();
  { StatsStore create(clock, path); }  // the store's own schema
  sqlite::Database db(path);
  std::mt19937_64 rng(42);
  const auto stamps = sorted_stamps(epoch_seconds(clock->now()), span_days, rng);
  std::uniform_int_distribution<int> profile(0, 11);
  sqlite::Transaction tx(db);
  auto insert =
      db.prepare("INSERT INTO executions (ts, profile, hour, dry) VALUES (?1, ?2, ?3, ?4)");
  for (std::size_t i = 0; i < stamps.size(); ++i) {
    const std::int64_t ts = stamps[i];
    const int hour = local_tm(Clock::wall_time{std::chrono::seconds{ts}}).tm_hour;
    insert.bind_all(ts, "perfil " + std::to_string(profile(rng)), hour, i % 50 == 0 ? 1 : 0).run();
    insert.reset();
  }
  tx.commit();
  return built[span_days] = path;
}

// A "tavlin.db" holding a million actions over the last 30 days on 200 000 posts (five
// sends each, one in twenty without a post id), and four readings of each post taken one,
// six, twenty-four and forty-eight hours after its first send.
inline fs::path million_actions() {
  static const fs::path path = [] {
    const fs::path p = shared_dir().path() / "tavlin.db";
    auto clock = std::make_shared<SystemClock>();
    { GrowthStore create(clock, p); }
    sqlite::Database db(p);
    std::mt19937_64 rng(7);
    const auto stamps = sorted_stamps(epoch_seconds(clock->now()), 30, rng);
    constexpr std::int64_t POSTS = 200'000;
    std::uniform_int_distribution<std::int64_t> post(0, POSTS - 1);
    std::map<std::int64_t, std::int64_t> first_send;
    sqlite::Transaction tx(db);
    auto action = db.prepare(
        "INSERT INTO actions (ts, action_type, target_handle, tweet_id, target_url, text_sent, "
        "source) VALUES (?1, 'dm_rtxrt', ?2, ?3, ?4, ?5, 'hotkey')");
    for (std::size_t i = 0; i < stamps.size(); ++i) {
      const std::int64_t n = post(rng);
      const std::string id = i % 20 == 0 ? "" : std::to_string(1'800'000'000'000'000'000 + n);
      if (!id.empty()) first_send.emplace(n, stamps[i]);
      action
          .bind_all(stamps[i], "cuenta" + std::to_string(n % 5000), id,
                    "https://x.com/cuenta/status/" + id, "Hola, un mensaje de ejemplo enviado")
          .run();
      action.reset();
    }
    auto reading = db.prepare(
        "INSERT OR REPLACE INTO outcomes (tweet_id, checked_at, likes, replies, views, raw_json) "
        "VALUES (?1, ?2, ?3, ?4, ?5, NULL)");
    for (const auto& [n, ts] : first_send) {
      std::int64_t k = 0;
      for (const std::int64_t after : {3'600, 6 * 3'600, 24 * 3'600, 48 * 3'600}) {
        ++k;
        reading.bind_all(std::to_string(1'800'000'000'000'000'000 + n), ts + after + 60, 3 * k, k,
                         100 * k);
        reading.run();
        reading.reset();
      }
    }
    tx.commit();
    return p;
  }();
  return path;
}

}  // namespace tavlin::bench
