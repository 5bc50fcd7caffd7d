// The statistics store's costs on a real file: one record (an insert and its commit on
// the send worker), and the reads a statistics view makes over a million rows, with the
// rows all inside the read window (the worst case) or spread over five years.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "stores/epoch.h"
#include "stores/sqlite.h"
#include "stores/stats_store.h"

namespace tavlin {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t MILLION = 1'000'000;
constexpr std::int64_t DAY = 86'400;

// A private folder under TMPDIR, removed at the end.
class BenchDir {
 public:
  BenchDir() {
    std::string tmpl = (fs::temp_directory_path() / "tavlin-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~BenchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  BenchDir(const BenchDir&) = delete;
  BenchDir& operator=(const BenchDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A "stats.db" holding a million sends over the last `span_days` days, 1 in 50 a
// rehearsal, among twelve profiles. Built once per span for the whole run.
fs::path million_rows(std::int64_t span_days) {
  static BenchDir dir;
  static std::map<std::int64_t, fs::path> built;
  if (auto it = built.find(span_days); it != built.end()) return it->second;
  const fs::path path = dir.path() / ("stats-" + std::to_string(span_days) + ".db");
  auto clock = std::make_shared<SystemClock>();
  { StatsStore create(clock, path); }  // the store's own schema
  sqlite::Database db(path);
  const std::int64_t now = epoch_seconds(clock->now());
  std::mt19937_64 rng(42);
  std::uniform_int_distribution<std::int64_t> age(0, span_days * DAY - 1);
  std::uniform_int_distribution<int> profile(0, 11);
  // The engine appends each send as it happens, so rows are in time order.
  std::vector<std::int64_t> stamps(MILLION);
  for (auto& ts : stamps) ts = now - age(rng);
  std::sort(stamps.begin(), stamps.end());
  sqlite::Transaction tx(db);
  auto insert =
      db.prepare("INSERT INTO executions (ts, profile, hour, dry) VALUES (?1, ?2, ?3, ?4)");
  for (std::int64_t i = 0; i < MILLION; ++i) {
    const std::int64_t ts = stamps[static_cast<std::size_t>(i)];
    const int hour = local_tm(Clock::wall_time{std::chrono::seconds{ts}}).tm_hour;
    insert.bind_all(ts, "perfil " + std::to_string(profile(rng)), hour, i % 50 == 0 ? 1 : 0).run();
    insert.reset();
  }
  tx.commit();
  return built[span_days] = path;
}

void BM_StatsStore_record(benchmark::State& state) {
  BenchDir dir;
  StatsStore store(std::make_shared<SystemClock>(), dir.path() / "stats.db");
  std::vector<double> micros;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    store.record("perfil 1");
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}
BENCHMARK(BM_StatsStore_record)->Iterations(2000)->Unit(benchmark::kMicrosecond);

template <class Read>
void over_a_million(benchmark::State& state, Read read) {
  StatsStore store(std::make_shared<SystemClock>(), million_rows(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(read(store));
}

void BM_StatsStore_daily_counts(benchmark::State& state) {
  over_a_million(state, [](StatsStore& s) { return s.daily_counts(30); });
}
void BM_StatsStore_totals(benchmark::State& state) {
  over_a_million(state, [](StatsStore& s) { return s.totals(); });
}
void BM_StatsStore_per_profile(benchmark::State& state) {
  over_a_million(state, [](StatsStore& s) { return s.per_profile(30); });
}
void BM_StatsStore_hour_histogram(benchmark::State& state) {
  over_a_million(state, [](StatsStore& s) { return s.hour_histogram(30); });
}

// Argument: the days the million rows are spread over.
BENCHMARK(BM_StatsStore_daily_counts)->Arg(30)->Arg(5 * 365)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatsStore_totals)->Arg(30)->Arg(5 * 365)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatsStore_per_profile)->Arg(30)->Arg(5 * 365)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatsStore_hour_histogram)->Arg(30)->Arg(5 * 365)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavlin
