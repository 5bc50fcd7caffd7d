// The gate's decision time and the time from a trigger to the send worker's start, on the
// fake desktop. Percentiles come from every iteration's own measurement.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "config/profile_manager.h"
#include "config/secure_store.h"
#include "engine/macro_engine.h"
#include "support/fake_desktop.h"
#include "support/virtual_clock.h"

namespace {

using namespace tavlin;
using steady = std::chrono::steady_clock;

struct Rig {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "tavlin-engine-bench";
  std::shared_ptr<test::VirtualClock> clock = std::make_shared<test::VirtualClock>();
  std::shared_ptr<ProfileManager> pm;
  test::FakeDesktop fake;
  std::unique_ptr<MacroEngine> engine;
  std::atomic<int> runs{0};
  std::atomic<std::int64_t> started_ns{0};

  explicit Rig(bool refuse_at_the_end) {
    std::filesystem::create_directories(dir);
    std::filesystem::remove(dir / "config.json");
    clock->set_frozen(true);
    pm = std::make_shared<ProfileManager>(dir / "config.json", std::make_shared<SecureStore>(),
                                          clock);
    pm->update([&](AppConfig& c) {
      c.profiles[0].links = {"https://x.com/a/status/1"};
      c.templates = {"hola {LINK}"};
      c.remove_watermark = true;
      // Every check runs and passes; the last one decides.
      c.schedule_enabled = true;
      c.schedule_start = 0;
      c.schedule_end = 0;
      c.daily_cap_enabled = true;
      c.daily_cap = 1'000'000'000;
      c.window_guard_enabled = true;
      c.min_interval_enabled = true;
      c.min_interval_seconds = 0.01;
      c.rate_limit_enabled = refuse_at_the_end;
      c.rate_limit_max = 0;
    });
    engine = std::make_unique<MacroEngine>(
        EngineParts{.profiles = pm, .desktop = fake.desktop(), .clock = clock, .seed = 1});
    engine->set_executing_callback([this](bool on) {
      if (on) {
        started_ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(steady::now().time_since_epoch())
                .count();
      } else {
        ++runs;
      }
    });
  }
  ~Rig() {
    engine.reset();
    std::filesystem::remove_all(dir);
  }
};

void report(benchmark::State& state, std::vector<double>& us) {
  std::sort(us.begin(), us.end());
  auto at = [&](double q) {
    return us[static_cast<std::size_t>(q * static_cast<double>(us.size() - 1))];
  };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
  state.counters["max_us"] = us.back();
}

// A trigger through every check up to a refusal at the rate limiter: what the hook thread
// spends per press.
void BM_GateDecision(benchmark::State& state) {
  Rig rig(true);
  std::vector<double> us;
  us.reserve(200000);
  for (auto _ : state) {
    rig.clock->advance(0.2);
    const auto t0 = steady::now();
    rig.engine->_trigger();
    us.push_back(std::chrono::duration<double, std::micro>(steady::now() - t0).count());
  }
  report(state, us);
}
BENCHMARK(BM_GateDecision)->Iterations(20000)->Unit(benchmark::kMicrosecond);

// From the press to the first thing the send worker does (its executing notice).
void BM_TriggerToWorkerStart(benchmark::State& state) {
  Rig rig(false);
  std::vector<double> us;
  for (auto _ : state) {
    rig.clock->advance(0.2);
    const int before = rig.runs.load();
    const auto t0 = steady::now();
    rig.engine->_trigger();
    while (rig.runs.load() == before) std::this_thread::yield();
    const auto t0_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(t0.time_since_epoch()).count();
    us.push_back(static_cast<double>(rig.started_ns.load() - t0_ns) / 1000.0);
  }
  report(state, us);
}
BENCHMARK(BM_TriggerToWorkerStart)->Iterations(3000)->Unit(benchmark::kMicrosecond);

}  // namespace
