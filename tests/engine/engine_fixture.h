// A whole engine on fakes: real profile manager and store files in a temporary folder, the
// fake desktop with its text box, a recording sound player and a virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "config/profile_manager.h"
#include "config/secure_store.h"
#include "engine/macro_engine.h"
#include "sound/sound_manager.h"
#include "stores/growth_store.h"
#include "stores/sqlite.h"
#include "stores/stats_store.h"
#include "support/eventually.h"
#include "support/fake_desktop.h"
#include "support/fake_sound_player.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"
#include "support/virtual_clock.h"

namespace tavlin::test {

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() {
    settings.site_url = "https://tavlin.example";
    pm = std::make_shared<ProfileManager>(dir / "config.json", std::make_shared<SecureStore>(),
                                          clock, 1);
    player = std::make_shared<FakeSoundPlayer>();
    sound = std::make_shared<SoundManager>([this] { return pm->config(); }, player);
    stats = std::make_shared<StatsStore>(clock, dir / "stats.db");
    growth = std::make_shared<GrowthStore>(clock, dir / "tavlin.db");
    // Quick pacing by default; tests that look at a pause set it.
    pm->update([](AppConfig& c) {
      c.profiles[0].name = "Principal";
      c.profiles[0].links = {"https://x.com/promo/status/123?s=20"};
      c.templates = {"Mirá esto\n{LINK}"};
      c.remove_watermark = true;
      c.sound_enabled = false;
    });
  }
  ~EngineTest() override { engine.reset(); }

  MacroEngine& make_engine() {
    engine = std::make_unique<MacroEngine>(EngineParts{.profiles = pm,
                                                       .desktop = fake.desktop(),
                                                       .settings = settings,
                                                       .clock = clock,
                                                       .sound = sound,
                                                       .stats = stats,
                                                       .growth = growth,
                                                       .seed = 99});
    engine->set_status_callback([this](const std::string& s) { record_status(s); });
    engine->set_executing_callback([this](bool on) {
      if (!on) ++runs;
    });
    return *engine;
  }
  void record_status(const std::string& s) {
    std::lock_guard lock(status_mutex);
    statuses.push_back(s);
  }
  std::string last_status() {
    std::lock_guard lock(status_mutex);
    return statuses.empty() ? "" : statuses.back();
  }
  bool saw_status(const std::string& s) {
    std::lock_guard lock(status_mutex);
    return std::find(statuses.begin(), statuses.end(), s) != statuses.end();
  }
  // Triggers one send through the gate and waits until its run has ended.
  void send_and_wait() {
    const int before = runs.load();
    engine->_trigger();
    ASSERT_TRUE(eventually([&] { return runs.load() > before && !engine->is_executing(); }));
  }
  std::vector<std::vector<std::string>> rows(const std::filesystem::path& db, const char* sql) {
    sqlite::Database d(db);
    auto st = d.prepare(sql);
    std::vector<std::vector<std::string>> out;
    while (st.step()) out.push_back({st.text(0), st.text(1), st.text(2)});
    return out;
  }

  TzGuard tz{"America/Argentina/Buenos_Aires"};
  TempDir dir;
  Settings settings;
  std::shared_ptr<VirtualClock> clock =
      std::make_shared<VirtualClock>(local_time(2026, 12, 20, 15, 0));
  std::shared_ptr<ProfileManager> pm;
  std::shared_ptr<FakeSoundPlayer> player;
  std::shared_ptr<SoundManager> sound;
  std::shared_ptr<StatsStore> stats;
  std::shared_ptr<GrowthStore> growth;
  FakeDesktop fake;
  std::unique_ptr<MacroEngine> engine;
  std::atomic<int> runs{0};
  std::mutex status_mutex;
  std::vector<std::string> statuses;
};

}  // namespace tavlin::test
