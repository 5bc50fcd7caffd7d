// A whole engine on fakes (support/engine_on_fakes.h) with a recording sound player, and
// the statuses and runs it reports.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "stores/sqlite.h"
#include "support/engine_on_fakes.h"
#include "support/eventually.h"
#include "support/fake_sound_player.h"

namespace tavlin::test {

// Builds an engine on fakes and turns what it reports through callbacks into state a test can
// poll. make_engine attaches the status and executing callbacks before the test starts anything;
// record_status then fills the status lists under status_mutex, and runs counts the ends of sends.
// send_and_wait compares that count before and after a trigger.
class EngineTest : public ::testing::Test, public EngineOnFakes {
 protected:
  EngineTest() : EngineOnFakes(15, 0) {
    settings.site_url = "https://tavlin.example";
    player = std::make_shared<FakeSoundPlayer>();
    open_parts(std::make_shared<SecureStore>(), player, 1);
    // Quick pacing by default; tests that look at a pause set it.
    pm->update([](AppConfig& c) {
      c.profiles[0].name = "Principal";
      c.profiles[0].links = {"https://x.com/promo/status/123?s=20"};
      c.templates = {"Mirá esto\n{LINK}"};
      c.remove_watermark = true;
      c.sound_enabled = false;
    });
  }
  // The callbacks capture this and write to the members below, which are destroyed before the base
  // class, so the engine has to go first.
  ~EngineTest() override { engine.reset(); }

  MacroEngine& make_engine() {
    build_engine(99);
    engine->set_status_callback([this](const StatusLine& s) { record_status(s); });
    engine->set_executing_callback([this](bool on) {
      if (!on) ++runs;
    });
    return *engine;
  }
  void record_status(const StatusLine& s) {
    std::lock_guard lock(status_mutex);
    // Both lists grow under one lock, so the same index in each means the same report.
    statuses.push_back(s.text);
    lines.push_back(s);
  }
  StatusLine last_line() {
    std::lock_guard lock(status_mutex);
    return lines.empty() ? StatusLine{} : lines.back();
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
    // Read before the trigger, so a run that ends at once still counts as new.
    const int before = runs.load();
    engine->_trigger();
    ASSERT_TRUE(eventually([&] { return runs.load() > before && !engine->is_executing(); }));
  }
  // Reads three text columns per row, so the query has to select at least that many.
  std::vector<std::vector<std::string>> rows(const std::filesystem::path& db, const char* sql) {
    sqlite::Database d(db);
    auto st = d.prepare(sql);
    std::vector<std::vector<std::string>> out;
    while (st.step()) out.push_back({st.text(0), st.text(1), st.text(2)});
    return out;
  }

  std::shared_ptr<FakeSoundPlayer> player;
  std::atomic<int> runs{0};
  std::mutex status_mutex;
  std::vector<std::string> statuses;
  std::vector<StatusLine> lines;
};

}  // namespace tavlin::test
