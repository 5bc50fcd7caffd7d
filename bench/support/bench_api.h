// A whole bridge for the benchmarks, built as the program builds it: the real profile
// manager, a sound manager with a silent player, both stores on the given files and the
// engine and the bridge on inert desktop services. The bridge benchmarks serve it over HTTP or call
// it in process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/version.h"
#include "bridge/api.h"
#include "config/profile_manager.h"
#include "config/secure_store.h"
#include "engine/macro_engine.h"
#include "platform/desktop.h"
#include "sound/sound_manager.h"
#include "stores/growth_store.h"
#include "stores/stats_store.h"
#include "tests/support/fake_sound_player.h"
#include "tests/support/inert_services.h"

namespace tavlin::bench {

struct BenchApi {
  // `fill` shapes the configuration before anything reads it.
  BenchApi(const std::filesystem::path& config, const std::filesystem::path& stats_db,
           const std::filesystem::path& growth_db,
           const std::function<void(AppConfig&)>& fill = {}) {
    auto clock = std::make_shared<SystemClock>();
    auto secure = std::make_shared<SecureStore>();
    pm = std::make_shared<ProfileManager>(config, secure, clock, 1);
    if (fill) pm->update(fill);
    sound = std::make_shared<SoundManager>([p = pm] { return p->config(); }, test::silent_player());
    stats = std::make_shared<StatsStore>(clock, stats_db);
    growth = std::make_shared<GrowthStore>(clock, growth_db);
    engine = std::make_shared<MacroEngine>(EngineParts{.profiles = pm,
                                                       .desktop = null_desktop(),
                                                       .clock = clock,
                                                       .sound = sound,
                                                       .stats = stats,
                                                       .growth = growth,
                                                       .seed = 1});
    api = std::make_shared<Api>(
        test::with_inert_services(ApiParts{pm, engine, sound, secure, stats, growth, clock},
                                  config.parent_path()),
        APP_VERSION);
  }
  ~BenchApi() {
    api.reset();
    engine.reset();
  }
  BenchApi(const BenchApi&) = delete;
  BenchApi& operator=(const BenchApi&) = delete;

  std::shared_ptr<ProfileManager> pm;
  std::shared_ptr<SoundManager> sound;
  std::shared_ptr<StatsStore> stats;
  std::shared_ptr<GrowthStore> growth;
  std::shared_ptr<MacroEngine> engine;
  std::shared_ptr<Api> api;
};

}  // namespace tavlin::bench
