// The page's round trip over the loopback transport: `state` for one caller and for 64 at
// once, and `bootstrap`, on a whole bridge (real profile manager and stores in a temporary
// folder, the engine on inert desktop services). Reports the median and 99th percentile.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/version.h"
#include "bench/support/bench_api.h"
#include "bridge/http_bridge.h"
#include "support/bridge_client.h"
#include "support/large_config.h"
#include "support/temp_dir.h"

namespace {

using namespace tavlin;
namespace fs = std::filesystem;

// One bridge for the whole run, on a configuration of a busy user, served over loopback.
struct Bridge {
  Bridge() {
    fs::create_directories(dir / "web");
    for (const char* f : {"index.html", "app.js", "style.css"}) {
      fs::copy_file(fs::path(TAVLIN_SOURCE_DIR) / "web" / f, dir / "web" / f);
    }
    parts = std::make_unique<bench::BenchApi>(
        dir / "config.json", dir / "stats.db", dir / "tavlin.db", [](AppConfig& c) {
          test::fill_large_config(c, {.profiles = 10, .links_per_profile = 20, .templates = 60});
          c.daily_cap_enabled = true;
        });
    server = std::make_unique<HttpBridge>(parts->api, dir / "web",
                                          _prepare_index(dir / "web", APP_VERSION));
  }
  // Members end in reverse order: the server, the stores, then the folder.
  test::TempDir temp;
  fs::path dir = temp.path();
  std::unique_ptr<bench::BenchApi> parts;
  std::unique_ptr<HttpBridge> server;
};

Bridge& bridge() {
  static Bridge b;
  return b;
}

double percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k];
}

void round_trips(benchmark::State& state, const char* operation) {
  Bridge& b = bridge();
  test::BridgeClient client(b.server->port(), b.server->token());
  if (const test::BridgeReply r = client.call(operation); !r.ok()) {
    state.SkipWithError(
        ("the first call failed: " + std::to_string(r.status) + " " + r.failure).c_str());
  }
  std::vector<double> us;
  us.reserve(1 << 16);
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const test::BridgeReply r = client.call(operation);
    const auto t1 = std::chrono::steady_clock::now();
    if (!r.ok()) {
      state.SkipWithError(
          ("the call failed: " + std::to_string(r.status) + " " + r.failure).c_str());
      break;
    }
    benchmark::DoNotOptimize(r.text.data());
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  // Per caller; with several callers the figures are averaged over them.
  state.counters["p50_us"] =
      benchmark::Counter(percentile(us, 0.50), benchmark::Counter::kAvgThreads);
  state.counters["p99_us"] =
      benchmark::Counter(percentile(us, 0.99), benchmark::Counter::kAvgThreads);
  state.counters["calls_per_s"] =
      benchmark::Counter(static_cast<double>(us.size()), benchmark::Counter::kIsRate);
}

void BM_State(benchmark::State& state) {
  round_trips(state, "state");
}
BENCHMARK(BM_State)->UseRealTime();

// 64 callers at once, each on its own connection.
void BM_StateConcurrent(benchmark::State& state) {
  round_trips(state, "state");
}
BENCHMARK(BM_StateConcurrent)->Threads(64)->UseRealTime();

void BM_Bootstrap(benchmark::State& state) {
  round_trips(state, "bootstrap");
}
BENCHMARK(BM_Bootstrap)->UseRealTime();

}  // namespace
