// Writes everything the program keeps on disk, at once and without end, until it is
// killed: the crash-consistency test's child. One thread records sends into "stats.db"
// and "tavlin.db", one records outcomes, one saves the configuration, one stages the
// update archive from the test's loopback site. Each finished write is acknowledged on
// standard output with one short line, so the test knows what must survive the kill:
//   S (a send in stats.db), A (its action in tavlin.db), O (an outcome),
//   C <total> (a configuration saved with that total), Z (an archive staged).
// Usage: tavlin_crash_writer <data dir> <site url> <public key> <round>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/settings.h"
#include "config/profile_manager.h"
#include "config/secure_store.h"
#include "stores/growth_store.h"
#include "stores/stats_store.h"
#include "update/self_update.h"

namespace {

// One write(2) per line: a pipe keeps writes of up to PIPE_BUF bytes whole, so the
// threads' lines never interleave, and a line written is read even after the kill.
void ack(const std::string& line) {
  const std::string text = line + "\n";
  if (write(STDOUT_FILENO, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    std::_Exit(4);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  using namespace tavlin;
  namespace fs = std::filesystem;
  const fs::path dir = argv[1];
  // Post ids unique over all rounds, so every outcome adds a row.
  const std::int64_t id_base = std::stoll(argv[4]) * 1'000'000'000;
  auto clock = std::make_shared<SystemClock>();

  StatsStore stats(clock, dir / "stats.db");
  GrowthStore growth(clock, dir / "tavlin.db");
  ProfileManager config(dir / "config.json", std::make_shared<SecureStore>(), clock);
  config.update([](AppConfig& c) {
    c.profiles[0].links.clear();
    for (int i = 0; i < 2000; ++i)
      c.profiles[0].links.push_back("https://x.com/u/status/" + std::to_string(i));
  });
  Settings settings;
  settings.site_url = argv[2];
  settings.update_public_key = argv[3];
  SelfUpdater updater(settings, nullptr, dir, dir / "install");
  ack("ready");

  std::vector<std::jthread> writers;
  writers.emplace_back([&] {
    for (std::int64_t n = 0;; ++n) {
      stats.record("Perfil 1");
      ack("S");
      GrowthAction action;
      action.target_handle = "cuenta";
      action.tweet_id = std::to_string(id_base + n);
      action.target_url = "https://x.com/cuenta/status/" + action.tweet_id;
      action.text_sent = "¡Hola! Mensaje número " + std::to_string(n);
      growth.record_action(action);
      ack("A");
    }
  });
  writers.emplace_back([&] {
    for (std::int64_t n = 0;; ++n) {
      GrowthOutcome outcome;
      outcome.tweet_id = std::to_string(id_base + n);
      outcome.likes = n;
      outcome.replies = n / 2;
      outcome.views = n * 10;
      outcome.raw = ordered_json{{"likes", n}, {"texto", "lectura"}};
      growth.record_outcome(outcome);
      ack("O");
    }
  });
  writers.emplace_back([&] {
    for (;;) {
      const auto saved = config.update([](AppConfig& c) { c.total_count += 1; });
      config.save();
      ack("C " + std::to_string(saved->total_count));
    }
  });
  writers.emplace_back([&] {
    for (;;) {
      try {
        updater.download();
      } catch (const std::exception& e) {
        std::cerr << "download: " << e.what() << std::endl;
        std::_Exit(3);
      }
      ack("Z");
    }
  });
}
