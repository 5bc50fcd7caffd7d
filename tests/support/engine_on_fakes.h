// The engine as the engine's and the bridge's tests build it: a real profile manager and
// real store files in a temporary folder under a fixed time zone, the fake desktop with its
// text box and a virtual clock. Each fixture gives its own secure store, sound player and
// seed, and builds the engine when its settings are as it wants them.
#pragma once

#include <cstdint>
#include <memory>

#include "config/profile_manager.h"
#include "config/secure_store.h"
#include "engine/macro_engine.h"
#include "platform/sound_player.h"
#include "sound/sound_manager.h"
#include "stores/growth_store.h"
#include "stores/stats_store.h"
#include "support/fake_desktop.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"
#include "support/virtual_clock.h"

namespace tavlin::test {

class EngineOnFakes {
 protected:
  // The clock starts on 2026-12-20 at `hour`:`minute`, local time.
  EngineOnFakes(int hour, int minute)
      : clock(std::make_shared<VirtualClock>(local_time(2026, 12, 20, hour, minute))) {}

  // Opens the profile manager on config.json, the sound manager playing through `player`
  // and the stores on stats.db and tavlin.db, all in the folder.
  void open_parts(std::shared_ptr<const SecureStore> secure, std::shared_ptr<SoundPlayer> player,
                  std::uint64_t seed) {
    pm = std::make_shared<ProfileManager>(dir / "config.json", std::move(secure), clock, seed);
    sound = std::make_shared<SoundManager>([p = pm] { return p->config(); }, std::move(player));
    stats = std::make_shared<StatsStore>(clock, dir / "stats.db");
    growth = std::make_shared<GrowthStore>(clock, dir / "tavlin.db");
  }

  // The engine on those parts, the fake desktop and the settings.
  void build_engine(std::uint64_t seed) {
    engine = std::make_shared<MacroEngine>(EngineParts{.profiles = pm,
                                                       .desktop = fake.desktop(),
                                                       .settings = settings,
                                                       .clock = clock,
                                                       .sound = sound,
                                                       .stats = stats,
                                                       .growth = growth,
                                                       .seed = seed});
  }

  // Drops the engine, then what it used.
  void close_parts() {
    engine.reset();
    sound.reset();
    stats.reset();
    growth.reset();
    pm.reset();
  }

  TzGuard tz{"America/Argentina/Buenos_Aires"};
  TempDir dir;
  Settings settings;
  std::shared_ptr<VirtualClock> clock;
  FakeDesktop fake;
  std::shared_ptr<ProfileManager> pm;
  std::shared_ptr<SoundManager> sound;
  std::shared_ptr<StatsStore> stats;
  std::shared_ptr<GrowthStore> growth;
  std::shared_ptr<MacroEngine> engine;
};

}  // namespace tavlin::test
