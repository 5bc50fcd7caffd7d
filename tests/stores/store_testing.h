// What the store tests share: a time zone for a scope, local times in it, a virtual clock
// set to one, a statistics file in the zone a test is given, a second connection to the
// same file (another program), the check that each failing operation logs its message, and
// a way to reach a folder as an unprivileged user even when the tests run as root.
#pragma once

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "stores/sqlite.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"
#include "support/virtual_clock.h"

namespace tavlin::test {

// Epoch seconds of a local time in the current zone (the first one when it repeats).
inline std::int64_t local_ts(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) {
  return std::chrono::system_clock::to_time_t(local_time(y, mo, d, h, mi, s));
}

inline Clock::wall_time wall(std::int64_t ts) {
  return Clock::wall_time{std::chrono::seconds{ts}};
}

inline std::shared_ptr<VirtualClock> clock_at(std::int64_t ts) {
  return std::make_shared<VirtualClock>(wall(ts));
}

// A fresh folder for a statistics file, in the time zone the test is given, and a virtual
// clock at local noon of a day the tests fill with rows around it.
class StatsFileInZone : public ::testing::TestWithParam<const char*> {
 protected:
  TzGuard tz{GetParam()};
  TempDir dir;
  std::filesystem::path path = dir / "stats.db";
  std::int64_t now = local_ts(2026, 3, 31, 12);
  std::shared_ptr<VirtualClock> clock = clock_at(now);
};

// Another program's connection to the same file.
inline sqlite::Database other_connection(const std::filesystem::path& path) {
  return sqlite::Database(path);
}

inline std::int64_t count_rows(const std::filesystem::path& path, const char* sql) {
  auto db = other_connection(path);
  auto stmt = db.prepare(sql);
  return stmt.step() ? stmt.int64(0) : -1;
}

// The first column of every row `sql` reads from the file at `path`, as text.
inline std::vector<std::string> column_texts(const std::filesystem::path& path, const char* sql) {
  auto db = other_connection(path);
  auto stmt = db.prepare(sql);
  std::vector<std::string> out;
  while (stmt.step()) out.push_back(stmt.text(0));
  return out;
}

// Operations, each with the message its failure must log.
using FailingOps = std::vector<std::pair<std::string, std::function<void()>>>;

// Runs each operation and checks it logged one error record from `logger`: its own message,
// then the cause on the lines after it.
inline void expect_each_logs_its_failure(LogCapture& logs, const std::string& logger,
                                         const FailingOps& ops, const std::string& cause) {
  for (const auto& [message, op] : ops) {
    SCOPED_TRACE(message);
    logs.clear();
    op();
    const auto lines = logs.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[ERROR] " + logger + ": " + message + "\n"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find(cause), std::string::npos) << lines[0];
  }
}

// Runs `body` on a thread whose file access is checked as user "nobody": root passes
// every permission check, so a read-only folder would not be read-only to it. The file
// system identity is per thread on Linux, so the rest of the test keeps its own.
inline void as_unprivileged(const std::function<void()>& body) {
  std::thread worker([&] {
    const bool root = geteuid() == 0;
    if (root) setfsuid(65534);
    body();
    if (root) setfsuid(0);
  });
  worker.join();
}

}  // namespace tavlin::test
