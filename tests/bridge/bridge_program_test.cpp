// The real program, headless: TAVLIN_UI=none serves the bridge, runtime.json tells where,
// SIGTERM closes it down, runtime.json goes and the single-instance lock is free again. The
// data folder and the user's files in it are the user's alone; without a data folder the
// program still serves its page.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/json_text.h"
#include "support/bridge_client.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tavlin::test {
namespace {

namespace fs = std::filesystem;

TEST(HeadlessProgram, ServesTheBridgeAndCleansUpOnSigterm) {
  TempDir appdata;
  const fs::path data = appdata / "Tavlin";
  const pid_t pid =
      spawn({TAVLIN_PROGRAM},
            SpawnOptions().with_env({"APPDATA=" + appdata.path().string(), "TAVLIN_UI=none"}));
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

fs::perms mode_of(const fs::path& p) {
  return fs::symlink_status(p).permissions() & fs::perms::all;
}

constexpr auto OWNER_FOLDER = fs::perms::owner_all;
constexpr auto OWNER_FILE = fs::perms::owner_read | fs::perms::owner_write;

// The user's files in the data folder while the program runs (the databases' side files
// among them), each with its mode.
std::vector<std::pair<std::string, fs::perms>> user_files(const fs::path& data) {
  std::vector<std::pair<std::string, fs::perms>> out;
  for (const auto& e : fs::directory_iterator(data)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("config.json", 0) == 0 || name.rfind("tavlin.log", 0) == 0 ||
        name.rfind("stats.db", 0) == 0 || name.rfind("tavlin.db", 0) == 0) {
      out.emplace_back(name, mode_of(e.path()));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(HeadlessProgram, KeepsTheDataFolderToItsUserAndNarrowsWhatWasLeftOpen) {
  TempDir appdata;
  const fs::path data = appdata / "Tavlin";
  const fs::path runtime = data / "runtime.json";
  const auto run = [&](const std::function<void()>& while_running) {
    const pid_t pid =
        spawn({TAVLIN_PROGRAM},
              SpawnOptions().with_env({"APPDATA=" + appdata.path().string(), "TAVLIN_UI=none"}));
    ASSERT_GT(pid, 0);
    if (!wait_for_file(runtime)) {
      kill(pid, SIGKILL);
      wait_exit(pid, 5);
      FAIL() << "runtime.json never appeared";
    }
    const ordered_json rt = parse_json(read_file(runtime));
    BridgeClient client(rt["port"].get<int>(), rt["token"].get<std::string>());
    client.ok("rt_add");  // a counted send: the configuration and both stores are written
    while_running();
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    const int status = wait_exit(pid, 20);
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0);
  };

  // A first start makes every file for the user alone, the databases' side files too.
  run([&] {
    EXPECT_EQ(mode_of(data), OWNER_FOLDER);
    const auto files = user_files(data);
    std::vector<std::string> names;
    for (const auto& [name, mode] : files) {
      names.push_back(name);
      EXPECT_EQ(mode, OWNER_FILE) << name;
    }
    for (const char* name :
         {"config.json", "tavlin.log", "stats.db", "tavlin.db", "stats.db-wal", "tavlin.db-wal"}) {
      EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    }
  });
  EXPECT_EQ(read_file(data / "tavlin.log").find("Permisos reducidos"), std::string::npos);

  // What an earlier version or a copy left open is narrowed at the next start, in one line.
  write_file(data / "config.json.bak", read_file(data / "config.json"));
  const std::vector<std::pair<std::string, fs::perms>> wide = {
      {"config.json", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                          fs::perms::others_read},
      {"config.json.bak", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write |
                              fs::perms::others_write},
      {"tavlin.log", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read},
      {"stats.db", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read},
      {"tavlin.db", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::others_read},
  };
  for (const auto& [name, mode] : wide) fs::permissions(data / name, mode);
  fs::permissions(data, OWNER_FOLDER | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  run([&] {
    EXPECT_EQ(mode_of(data), OWNER_FOLDER);
    for (const auto& [name, mode] : user_files(data)) EXPECT_EQ(mode, OWNER_FILE) << name;
  });
  std::vector<std::string> lines;
  std::istringstream log(read_file(data / "tavlin.log"));
  for (std::string line; std::getline(log, line);) {
    if (line.find("Permisos reducidos") != std::string::npos) lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("[INFO]"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(data.string() + " 0755 → 0700"), std::string::npos) << lines[0];
  for (const auto& [name, mode] : wide) {
    EXPECT_NE(lines[0].find(", " + name + " 0"), std::string::npos) << name << ": " << lines[0];
  }
}

TEST(HeadlessProgram, GoesOnWithoutADataFolderAndNamesTheFolder) {
  TempDir dir;
  write_file(dir / "not-a-folder", "");
  const fs::path data = dir / "not-a-folder" / "Tavlin";
  const fs::path err = dir / "stderr.txt";
  const pid_t pid =
      spawn({TAVLIN_PROGRAM},
            SpawnOptions()
                .with_env({"APPDATA=" + (dir / "not-a-folder").string(), "TAVLIN_UI=none"})
                .errors_to(err));
  ASSERT_GT(pid, 0);
  const std::string served_at = "Página en http://127.0.0.1:";
  const bool served = wait_for_file(err, served_at);
  const std::string text = read_file(err);
  if (!served) {
    kill(pid, SIGKILL);
    wait_exit(pid, 5);
    FAIL() << "the program did not serve its page:\n" << text;
  }
  EXPECT_NE(text.find("[ERROR] tavlin.main_web: No se pudo crear la carpeta de datos " +
                      data.string() + ": Not a directory"),
            std::string::npos)
      << text;
  // The page is served all the same.
  const int port = std::stoi(text.substr(text.find(served_at) + served_at.size()));
  BridgeClient client(port, "");
  const BridgeReply page = client.get("/");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.text.find("app.js?v="), std::string::npos);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  const int status = wait_exit(pid, 20);
  EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace tavlin::test
