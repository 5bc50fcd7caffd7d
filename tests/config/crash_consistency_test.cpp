// Killing the program at any moment of a save never leaves both "config.json" and
// "config.json.bak" unusable, and what loads is never older than a finished save.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <random>
#include <thread>

#include "config/profile_manager.h"
#include "config/secure_store.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

extern char** environ;

namespace tavlin {
namespace {

TEST(ConfigCrashConsistency, KillDuringSavesAlwaysLeavesALoadableConfiguration) {
  test::TempDir dir;
  const auto path = dir / "config.json";
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> delay_us(0, 40000);
  std::int64_t last_total = -1;
  int from_backup = 0;
  for (int round = 0; round < 120; ++round) {
    pid_t pid = 0;
    std::string exe = TAVLIN_SAVE_LOOP, arg = path.string();
    char* argv[] = {exe.data(), arg.data(), nullptr};
    // The child says "ready" once its configuration is built and "saved" after its first
    // save; the kill falls after one or the other, in turns, so some rounds always kill a
    // child that has saved, however slow it is (sanitizers, a loaded machine).
    const std::string wait_for = round % 2 == 0 ? "ready" : "saved";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string said;
    char buf[64];
    pollfd p{out[0], POLLIN, 0};
    while (said.find(wait_for) == std::string::npos && poll(&p, 1, 30000) > 0) {
      const ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      said.append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
    ASSERT_NE(said.find(wait_for), std::string::npos) << "round " << round;
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);

    test::LogCapture log;
    ProfileManager m(path, std::make_shared<SecureStore>(), std::make_shared<SystemClock>());
    const bool defaults = m.config()->profiles[0].links.empty();
    if (defaults) {
      // Only a child killed before its first save may leave nothing behind.
      EXPECT_EQ(last_total, -1) << "round " << round << " lost a saved configuration";
      continue;
    }
    EXPECT_EQ(log.count("Error cargando"), 0u) << "round " << round;
    if (log.contains("restaurado desde backup")) ++from_backup;
    EXPECT_GE(m.config()->total_count, last_total) << "round " << round;
    last_total = m.config()->total_count;
    EXPECT_EQ(m.config()->profiles[0].links.size(), 2000u);
  }
  EXPECT_GT(last_total, 0);
  RecordProperty("restored_from_backup", from_backup);
  std::cout << "restored from backup in " << from_backup << " rounds\n";
}

}  // namespace
}  // namespace tavlin
