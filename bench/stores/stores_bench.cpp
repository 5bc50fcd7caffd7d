// The statistics store's costs on a real file: one record (an insert and its commit on
// the send worker), and the reads a statistics view makes over a million rows, with the
// rows all inside the read window (the worst case) or spread over five years.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/million_rows.h"
#include "platform/clock.h"
#include "stores/stats_store.h"

namespace tavlin {
namespace {

using bench::million_sends;

void BM_StatsStore_record(benchmark::State& state) {
  test::TempDir dir;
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
  StatsStore store(std::make_shared<SystemClock>(), million_sends(state.range(0)));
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
// A goal every day of the dense shape reaches, and about every day of the sparse one: the
// streak runs back over the whole span.
void BM_StatsStore_streak(benchmark::State& state) {
  over_a_million(state, [](StatsStore& s) { return s.streak(std::int64_t{100}); });
}
// The export as the bridge reads it: the CSV lines onto one new text, no row kept.
void BM_StatsStore_export_rows(benchmark::State& state) {
  over_a_million(state, [](StatsStore& s) {
    std::string csv;
    std::size_t rows = 0;
    s.export_csv(365, csv, rows);
    return csv.size() + rows;
  });
}
// The rows handed one by one, for comparison: the cost the pack saves.
void BM_StatsStore_export_each(benchmark::State& state) {
  over_a_million(state, [](StatsStore& s) {
    std::size_t bytes = 0;
    s.export_each(365, [&](std::string_view when, std::string_view profile) {
      bytes += when.size() + profile.size();
    });
    return bytes;
  });
}

// Argument: the days the million rows are spread over.
BENCHMARK(BM_StatsStore_daily_counts)->Arg(30)->Arg(5 * 365)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatsStore_totals)->Arg(30)->Arg(5 * 365)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatsStore_per_profile)->Arg(30)->Arg(5 * 365)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatsStore_hour_histogram)->Arg(30)->Arg(5 * 365)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatsStore_streak)->Arg(30)->Arg(5 * 365)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatsStore_export_rows)->Arg(30)->Arg(5 * 365)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatsStore_export_each)->Arg(30)->Arg(5 * 365)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavlin
