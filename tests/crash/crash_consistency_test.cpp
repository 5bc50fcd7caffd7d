// Killing the program at any moment while it writes everything it keeps (sends and
// actions, outcomes, the configuration, a staged update) never leaves a file unusable or
// older than a write that had finished: the child acknowledges each finished write, is
// killed with SIGKILL at a random moment, and what it left is opened as the next start
// would open it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <thread>

#include "config/profile_manager.h"
#include "config/secure_store.h"
#include "stores/growth_store.h"
#include "stores/sqlite.h"
#include "stores/stats_store.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/process.h"
#include "support/signed_archive.h"
#include "support/temp_dir.h"
#include "update/self_update.h"

namespace tavlin {
namespace {
namespace fs = std::filesystem;

// What one child acknowledged before it was killed.
struct Acks {
  bool ready = false;
  std::int64_t sends = 0, actions = 0, outcomes = 0, staged = 0;
  std::int64_t saved_total = -1;  // the last configuration saved, -1 for none

  void take(const std::string& line) {
    if (line == "ready") ready = true;
    if (line == "S") ++sends;
    if (line == "A") ++actions;
    if (line == "O") ++outcomes;
    if (line == "Z") ++staged;
    if (line.rfind("C ", 0) == 0) saved_total = std::stoll(line.substr(2));
  }
};

// The child with its standard output on a pipe, read line by line.
class Writer {
 public:
  explicit Writer(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    read_fd_ = fds[0];
    pid_ = test::spawn(args, test::SpawnOptions().output_to_fd(fds[1]));
    close(fds[1]);
    if (pid_ <= 0) throw std::runtime_error("posix_spawn");
  }
  ~Writer() {
    if (pid_ > 0) kill_and_wait();
    close(read_fd_);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Reads lines until `done` holds for what was acknowledged (true), or until the child
  // ends or `timeout` passes.
  bool wait_until(const std::function<bool(const Acks&)>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done(acks)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{read_fd_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      if (!read_some()) return false;
    }
    return true;
  }

  // SIGKILL, then every line the child wrote; the wait status.
  int kill_and_wait() {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    while (read_some()) {
    }
    return status;
  }

  Acks acks;

 private:
  bool read_some() {
    char buf[4096];
    const ssize_t n = read(read_fd_, buf, sizeof buf);
    if (n <= 0) return false;
    pending_.append(buf, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
      acks.take(pending_.substr(0, end));
      pending_.erase(0, end + 1);
    }
    return true;
  }

  pid_t pid_ = -1;
  int read_fd_ = -1;
  std::string pending_;
};

// PRAGMA integrity_check's first answer and the rows of each table, read as the next
// start reads them: a new connection that recovers what the write-ahead log holds.
struct DbState {
  std::string integrity;
  std::vector<std::int64_t> rows;
};

DbState inspect(const fs::path& path, const std::vector<std::string>& tables) {
  sqlite::Database db(path);
  DbState s;
  auto check = db.prepare("PRAGMA integrity_check");
  s.integrity = check.step() ? check.text(0) : "";
  for (const auto& t : tables) {
    auto count = db.prepare("SELECT COUNT(*) FROM " + t);
    s.rows.push_back(count.step() ? count.int64(0) : -1);
  }
  return s;
}

std::string random_bytes(std::size_t n, std::mt19937& rng) {
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(rng() & 0xFF);
  return out;
}

TEST(CrashConsistency, KillDuringEveryWriteLeavesEachFileWholeAndNoOlderThanAFinishedWrite) {
  test::TempDir dir;
  std::mt19937 rng(20261220);
  // Incompressible and stored, so that downloading, checking and staging take a while.
  const std::string archive = test::build_zip({
      {"Tavlin.exe", random_bytes(2 << 20, rng), false, ZIP_CM_STORE},
      {"web/index.html", "<html>nueva</html>"},
  });
  const test::KeyPair keys;
  test::LoopbackServer site;
  site.reply("GET", "/Tavlin.zip", test::Reply(200, archive, "application/zip"));
  site.reply("GET", "/Tavlin.zip.sig", test::Reply(200, keys.signature(archive), "text/plain"));

  const fs::path stats_db = dir / "stats.db";
  const fs::path growth_db = dir / "tavlin.db";
  const fs::path config = dir / "config.json";
  const fs::path staged = dir / "update" / STAGED_ZIP_NAME;
  auto clock = std::make_shared<SystemClock>();

  // A start (opening both databases and the configuration) takes tens of milliseconds;
  // a configuration save with its backup and syncs about as long.
  std::uniform_int_distribution<int> start_us(0, 80000), write_us(0, 120000);
  const auto budget_end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::int64_t sends = 0, actions = 0, outcomes = 0, config_total = -1;
  bool ever_staged = false;
  int kills = 0, during_start = 0, from_backup = 0, with_partial = 0, with_staged = 0;
  for (int round = 0; round < 150 && std::chrono::steady_clock::now() < budget_end; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Writer child({TAVLIN_CRASH_WRITER, dir.path().string(), site.url(), keys.public_b64(),
                  std::to_string(round)});
    // One kill in five lands while the child opens its files; the others once it writes.
    // One round in five first waits for a staged archive, so that later downloads replace
    // one even on a build too slow to finish a download within the random wait, and one
    // for a saved configuration, so that some kills always fall on a child that has saved
    // however slow its saves are.
    if (round % 5 == 4) {
      std::this_thread::sleep_for(std::chrono::microseconds(start_us(rng)));
    } else {
      const int kind = round % 5;
      ASSERT_TRUE(child.wait_until(
          [kind](const Acks& a) {
            if (kind == 0) return a.staged > 0;
            if (kind == 2) return a.saved_total >= 0;
            return a.ready;
          },
          std::chrono::seconds(30)))
          << "the child never got that far";
      std::this_thread::sleep_for(std::chrono::microseconds(write_us(rng)));
    }
    const int status = child.kill_and_wait();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the child ended on its own: " << status;
    ++kills;
    const Acks& a = child.acks;
    if (!a.ready) ++during_start;

    {
      StatsStore store(clock, stats_db);
      EXPECT_TRUE(store.is_open());
    }
    {
      GrowthStore store(clock, growth_db);
      EXPECT_TRUE(store.is_open());
    }
    const DbState s = inspect(stats_db, {"executions"});
    EXPECT_EQ(s.integrity, "ok") << "stats.db";
    EXPECT_GE(s.rows[0], sends + a.sends) << "stats.db lost a recorded send";
    sends = s.rows[0];
    const DbState g = inspect(growth_db, {"actions", "outcomes"});
    EXPECT_EQ(g.integrity, "ok") << "tavlin.db";
    EXPECT_GE(g.rows[0], actions + a.actions) << "tavlin.db lost a recorded action";
    EXPECT_GE(g.rows[1], outcomes + a.outcomes) << "tavlin.db lost a recorded outcome";
    actions = g.rows[0];
    outcomes = g.rows[1];

    {
      test::LogCapture log;
      ProfileManager m(config, std::make_shared<SecureStore>(), clock);
      const auto c = m.config();
      if (c->profiles[0].links.empty()) {
        // Only a child killed before its first save may leave no configuration.
        EXPECT_EQ(config_total, -1) << "a saved configuration was lost";
        EXPECT_EQ(a.saved_total, -1) << "a saved configuration was lost";
      } else {
        EXPECT_EQ(log.count("Error cargando"), 0u);
        if (log.contains("restaurado desde backup")) ++from_backup;
        EXPECT_GE(c->total_count, std::max(config_total, a.saved_total))
            << "the configuration is older than a finished save";
        EXPECT_EQ(c->profiles[0].links.size(), 2000u);
        config_total = c->total_count;
      }
    }

    ever_staged = ever_staged || a.staged > 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir / "update", ec)) {
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(name == STAGED_ZIP_NAME || name == PARTIAL_ZIP_NAME) << name;
    }
    if (fs::exists(dir / "update" / PARTIAL_ZIP_NAME)) ++with_partial;
    if (fs::exists(staged)) {
      ++with_staged;
      const std::string bytes = test::read_file(staged);
      EXPECT_EQ(bytes.size(), archive.size()) << "a staged archive is cut short";
      EXPECT_TRUE(bytes == archive) << "the staged archive differs from the one published";
      const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
      EXPECT_NO_THROW(_validate_archive(std::span<const unsigned char>(data, bytes.size())));
    } else {
      EXPECT_FALSE(ever_staged) << "a staged archive vanished";
    }
    if (::testing::Test::HasFailure()) break;
  }

  EXPECT_GE(kills, 20);
  EXPECT_GT(sends, 0);
  EXPECT_GT(outcomes, 0);
  EXPECT_GT(config_total, 0);
  EXPECT_TRUE(ever_staged);
  for (const auto& [key, value] : {std::pair{"kills", kills},
                                   {"killed_while_starting", during_start},
                                   {"restored_from_backup", from_backup},
                                   {"partial_archive_left", with_partial},
                                   {"staged_archive_present", with_staged}}) {
    RecordProperty(key, value);
    std::cout << key << ": " << value << "\n";
  }
  std::cout << "rows: " << sends << " sends, " << actions << " actions, " << outcomes
            << " outcomes; configuration total " << config_total << "\n";
}

}  // namespace
}  // namespace tavlin
