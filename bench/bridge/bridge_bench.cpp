// The page's round trip over the loopback transport: `state` for one caller and for 64 at
// once, and `bootstrap`, on a whole bridge (real profile manager and stores in a temporary
// folder, the engine on inert desktop services). Reports the median and 99th percentile,
// and a run in which any call went unanswered as an error, with no figures.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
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

// The callers of the concurrent case, each on a connection of its own.
constexpr int CALLERS = 64;

// One bridge for the whole run, on a configuration of a busy user, served over loopback.
struct Bridge {
  explicit Bridge(HttpBridgeOptions options = {}) {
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
                                          _prepare_index(dir / "web", APP_VERSION), options);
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

// The bridge cuts the connection that has waited longest on its client once more than
// max_waiting_connections (32) are open, and past half of them closes each kept connection
// after its answer. A page opens a handful at most; 64 callers at once on a loaded machine
// pass 32 now and then, and the caller whose request was a moment late is cut. The
// concurrent case measures the round trips of many callers, not that guard, so its bridge
// admits all of them with room for the connections still closing.
Bridge& crowded_bridge() {
  static Bridge b(HttpBridgeOptions{.max_waiting_connections = 4 * CALLERS});
  return b;
}

double percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k];
}

// Why a call got no good answer, in words ("no answer: Read" is a connection cut before its
// answer came, not a count of reads).
std::string failure_of(const test::BridgeReply& r) {
  if (r.status == 0) return "no answer (" + r.failure + ")";
  return "answered " + std::to_string(r.status);
}

void round_trips(benchmark::State& state, Bridge& b, const char* operation) {
  test::BridgeClient client(b.server->port(), b.server->token());
  bool failed = false;
  if (const test::BridgeReply r = client.call(operation); !r.ok()) {
    state.SkipWithError(("the first call failed: " + failure_of(r)).c_str());
    failed = true;
  }
  std::vector<double> us;
  us.reserve(1 << 16);
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const test::BridgeReply r = client.call(operation);
    const auto t1 = std::chrono::steady_clock::now();
    if (!r.ok()) {
      state.SkipWithError(
          ("a call failed after " + std::to_string(us.size()) + " answered: " + failure_of(r))
              .c_str());
      failed = true;
      break;
    }
    benchmark::DoNotOptimize(r.text.data());
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  // A caller that failed gives no figures: the run is reported as the error alone.
  if (failed || us.empty()) return;
  // Per caller; with several callers the figures are averaged over them.
  state.counters["p50_us"] =
      benchmark::Counter(percentile(us, 0.50), benchmark::Counter::kAvgThreads);
  state.counters["p99_us"] =
      benchmark::Counter(percentile(us, 0.99), benchmark::Counter::kAvgThreads);
  state.counters["calls_per_s"] =
      benchmark::Counter(static_cast<double>(us.size()), benchmark::Counter::kIsRate);
}

void BM_State(benchmark::State& state) {
  round_trips(state, bridge(), "state");
}
BENCHMARK(BM_State)->UseRealTime();

// 64 callers at once, each on its own connection.
void BM_StateConcurrent(benchmark::State& state) {
  round_trips(state, crowded_bridge(), "state");
}
BENCHMARK(BM_StateConcurrent)->Threads(CALLERS)->UseRealTime();

void BM_Bootstrap(benchmark::State& state) {
  round_trips(state, bridge(), "bootstrap");
}
BENCHMARK(BM_Bootstrap)->UseRealTime();

}  // namespace
