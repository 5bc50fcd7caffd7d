// The real program, headless: TAVLIN_UI=none serves the bridge, runtime.json tells where,
// SIGTERM closes it down, runtime.json goes and the single-instance lock is free again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/json_text.h"
#include "support/bridge_client.h"
#include "support/temp_dir.h"

extern char** environ;

namespace tavlin::test {
namespace {

namespace fs = std::filesystem;

// Starts `program` with the current environment plus `extra`; answers its pid.
pid_t spawn_with(const std::string& program, const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    bool replaced = false;
    for (const auto& x : extra) {
      if (entry.substr(0, entry.find('=') + 1) == x.substr(0, x.find('=') + 1)) replaced = true;
    }
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string prog = program;
  char* argv[] = {prog.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, prog.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  return pid;
}

// Waits (bounded) for the child to end; answers its wait status or -1.
int wait_exit(pid_t pid, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

TEST(HeadlessProgram, ServesTheBridgeAndCleansUpOnSigterm) {
  TempDir appdata;
  const fs::path data = appdata / "Tavlin";
  const pid_t pid =
      spawn_with(TAVLIN_PROGRAM, {"APPDATA=" + appdata.path().string(), "TAVLIN_UI=none"});
  ASSERT_GT(pid, 0);
  const fs::path runtime = data / "runtime.json";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(runtime) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!fs::exists(runtime)) {
    kill(pid, SIGKILL);
    wait_exit(pid, 5);
    FAIL() << "runtime.json never appeared";
  }
  EXPECT_EQ(fs::status(runtime).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  const ordered_json rt = parse_json(read_file(runtime));
  const int port = rt["port"].get<int>();
  const std::string token = rt["token"].get<std::string>();
  EXPECT_EQ(rt["url"], "http://127.0.0.1:" + std::to_string(port) + "/#token=" + token);

  BridgeClient client(port, token);
  const ordered_json boot = client.ok("bootstrap");
  EXPECT_EQ(boot["version"], "1.8.13");
  EXPECT_EQ(boot["state"]["status"], "Tavlin listo");
  EXPECT_EQ(client.ok("rt_add")["total"], 1);
  const ordered_json state = client.ok("state");
  EXPECT_EQ(state["total"], 1);
  EXPECT_EQ(state["running"], false);
  const BridgeReply page = client.get("/");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.text.find("app.js?v=1.8.13"), std::string::npos);

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  const int status = wait_exit(pid, 20);
  ASSERT_NE(status, -1) << "the program did not end on SIGTERM";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(fs::exists(runtime));
  // The counted send is on disk, and the token never reached the log.
  EXPECT_EQ(parse_json(read_file(data / "config.json"))["total_count"], 1);
  EXPECT_EQ(read_file(data / "tavlin.log").find(token), std::string::npos);
  // The lock is free for the next start.
  const int fd = ::open((data / "tavlin.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
}

}  // namespace
}  // namespace tavlin::test
