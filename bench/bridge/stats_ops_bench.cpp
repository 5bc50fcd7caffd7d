// The statistics screen's bridge operations end to end in process (the arguments read,
// the store read, the answer record built), over a statistics store holding a million
// sends all inside the last 30 days (the worst case) or spread over five years, and the
// promoted posts over a growth store holding a million actions.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "bench/support/bench_api.h"
#include "bench/support/million_rows.h"

namespace {

using namespace tavlin;
namespace fs = std::filesystem;

// A whole bridge on the large files, each in its own folder for its configuration.
std::unique_ptr<bench::BenchApi> bridge_on(const fs::path& stats_db, const fs::path& growth_db,
                                           const std::string& name) {
  const fs::path dir = bench::shared_dir().path() / name;
  fs::create_directories(dir);
  return std::make_unique<bench::BenchApi>(dir / "config.json", stats_db, growth_db);
}

// One bridge per spread of the sends, all on the one growth file.
Api& api_over(std::int64_t span_days) {
  static std::map<std::int64_t, std::unique_ptr<bench::BenchApi>> bridges;
  auto& b = bridges[span_days];
  if (!b) {
    b = bridge_on(bench::million_sends(span_days), bench::million_actions(),
                  "bridge-" + std::to_string(span_days));
  }
  return *b->api;
}

void calls(benchmark::State& state, std::int64_t span_days, const char* operation,
           const ordered_json& args) {
  Api& api = api_over(span_days);
  if (const ordered_json r = api.call(operation, args); !r.value("ok", false)) {
    state.SkipWithError((std::string(operation) + " answered " + r.dump()).c_str());
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(api.call(operation, args));
}

// Argument: the days the million sends are spread over.
void BM_Api_stats_daily(benchmark::State& state) {
  calls(state, state.range(0), "stats_daily", ordered_json::array({30}));
}
void BM_Api_stats_hours(benchmark::State& state) {
  calls(state, state.range(0), "stats_hours", ordered_json::array({30}));
}
void BM_Api_stats_profiles(benchmark::State& state) {
  calls(state, state.range(0), "stats_profiles", ordered_json::array({30}));
}
void BM_Api_stats_totals(benchmark::State& state) {
  calls(state, state.range(0), "stats_totals", ordered_json::array());
}
void BM_Api_stats_streak(benchmark::State& state) {
  calls(state, state.range(0), "stats_streak", ordered_json::array({100}));
}
void BM_Api_stats_export(benchmark::State& state) {
  calls(state, state.range(0), "stats_export", ordered_json::array({365}));
}
// Argument: the most posts asked for (the page's default, and the most answered).
void BM_Api_growth_posts(benchmark::State& state) {
  calls(state, 30, "growth_posts", ordered_json::array({30, state.range(0)}));
}

BENCHMARK(BM_Api_stats_daily)->Arg(30)->Arg(5 * 365)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Api_stats_hours)->Arg(30)->Arg(5 * 365)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Api_stats_profiles)->Arg(30)->Arg(5 * 365)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Api_stats_totals)->Arg(30)->Arg(5 * 365)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Api_stats_streak)->Arg(30)->Arg(5 * 365)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Api_stats_export)->Arg(30)->Arg(5 * 365)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Api_growth_posts)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
