// The real program, headless: TAVLIN_UI=none serves the bridge, runtime.json tells where,
// the system's request to end (SIGTERM; on Windows a close message, what taskkill sends)
// closes it down, runtime.json goes and the single-instance lock is free again. The data
// folder and the user's files in it are the user's alone; without a data folder the
// program still serves its page. On Windows (under Wine) the same tests run against
// Tavlin.exe.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>

#include "platform/windows/app_browser_host.h"
#include "support/http_handler_swap.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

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

// Whether another start could take the single-instance lock now.
bool instance_lock_is_free(const fs::path& data) {
#ifdef _WIN32
  (void)data;
  const HANDLE m = OpenMutexW(SYNCHRONIZE, FALSE, L"Tavlin_SingleInstance_Mutex_v1");
  if (m == nullptr) return GetLastError() == ERROR_FILE_NOT_FOUND;
  CloseHandle(m);
  return false;
#else
  const int fd = ::open((data / "tavlin.lock").c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
#endif
}

// The system's text for a path whose parent is a file.
#ifdef _WIN32
constexpr const char* NOT_A_FOLDER = "No such file or directory";
#else
constexpr const char* NOT_A_FOLDER = "Not a directory";
#endif

// A path as UTF-8 text, whatever the system's code page.
std::string utf8_of(const fs::path& p) {
  const auto u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

// How a test starts the program headless: its data folder under `appdata`, the bridge only.
SpawnOptions headless(const fs::path& appdata) {
  return SpawnOptions().with_env({"APPDATA=" + utf8_of(appdata), "TAVLIN_UI=none"});
}

TEST(HeadlessProgram, ServesTheBridgeAndCleansUpWhenAskedToEnd) {
  TempDir home;
  // A user whose name is not ASCII: every path the program makes stays the same text.
  const fs::path appdata = home.path() / fs::path(u8"usuario_ñandú");
  fs::create_directories(appdata);
  const fs::path data = appdata / "Tavlin";
  const pid_t pid = spawn({TAVLIN_PROGRAM}, headless(appdata));
  ASSERT_GT(pid, 0);
  const fs::path runtime = data / "runtime.json";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(runtime) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!fs::exists(runtime)) {
    end_now(pid);
    FAIL() << "runtime.json never appeared";
  }
#ifndef _WIN32  // on Windows the data folder under %APPDATA% carries the user's ACL
  EXPECT_EQ(fs::status(runtime).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
#endif
  // While it runs the lock is held: a second start leaves at once, successfully.
  EXPECT_FALSE(instance_lock_is_free(data));
  const pid_t second = spawn({TAVLIN_PROGRAM}, headless(appdata));
  ASSERT_GT(second, 0);
  EXPECT_TRUE(exited_with(wait_exit(second, 20), 0));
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

  ASSERT_TRUE(request_end(pid));
  const int status = wait_exit(pid, 20);
  ASSERT_NE(status, -1) << "the program did not end when asked to";
  EXPECT_TRUE(exited_with(status, 0)) << status;
  EXPECT_FALSE(fs::exists(runtime));
  // The counted send is on disk, and the token never reached the log.
  EXPECT_EQ(parse_json(read_file(data / "config.json"))["total_count"], 1);
  const std::string log = read_file(data / "tavlin.log");
  EXPECT_EQ(log.find(token), std::string::npos);
  EXPECT_NE(log.find("; datos en " + utf8_of(data)), std::string::npos) << log;
  // The lock is free for the next start.
  EXPECT_TRUE(instance_lock_is_free(data));
}

#ifndef _WIN32  // POSIX modes; on Windows the folder under %APPDATA% carries the user's ACL

// The started program's bridge once it has written `runtime`; a program that never does is
// ended, and nothing comes back.
std::unique_ptr<BridgeClient> bridge_of(pid_t pid, const fs::path& runtime) {
  auto client = BridgeClient::of_runtime(runtime);
  if (!client) end_now(pid);
  return client;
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
    const pid_t pid = spawn({TAVLIN_PROGRAM}, headless(appdata.path()));
    ASSERT_GT(pid, 0);
    const auto client = bridge_of(pid, runtime);
    ASSERT_TRUE(client) << "runtime.json never appeared";
    client->ok("rt_add");  // a counted send: the configuration and both stores are written
    while_running();
    ASSERT_TRUE(request_end(pid));
    EXPECT_TRUE(exited_with(wait_exit(pid, 20), 0));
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

// The shared objects a running process has mapped, by file name, from /proc/<pid>/maps.
std::vector<std::string> mapped_objects(pid_t pid) {
  std::vector<std::string> out;
  std::istringstream maps(read_file("/proc/" + std::to_string(pid) + "/maps"));
  for (std::string line; std::getline(maps, line);) {
    const auto slash = line.find('/');
    if (slash == std::string::npos) continue;
    std::string name = fs::path(line.substr(slash)).filename().string();
    if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
  }
  return out;
}

TEST(HeadlessProgram, ServesWithoutLoadingTheWindowToolkits) {
  TempDir appdata;
  const fs::path runtime = appdata / "Tavlin" / "runtime.json";
  const pid_t pid = spawn({TAVLIN_PROGRAM}, headless(appdata.path()));
  ASSERT_GT(pid, 0);
  const auto client = bridge_of(pid, runtime);
  ASSERT_TRUE(client) << "runtime.json never appeared";
  client->ok("bootstrap");  // every screen's record made: nothing of the window is needed
  const std::vector<std::string> objects = mapped_objects(pid);
  std::string all;
  for (const auto& name : objects) all += name + " ";
  // The reading itself works: the program and the C library are there.
  EXPECT_NE(std::find(objects.begin(), objects.end(), fs::path(TAVLIN_PROGRAM).filename()),
            objects.end())
      << all;
  EXPECT_TRUE(std::any_of(objects.begin(), objects.end(), [](const std::string& n) {
    return n.starts_with("libc.so");
  })) << all;
  for (const char* toolkit :
       {"libgtk-", "libgdk-", "libwebkit2gtk-", "libjavascriptcoregtk-", "tavlin-window-gtk"}) {
    EXPECT_FALSE(std::any_of(objects.begin(), objects.end(),
                             [&](const std::string& n) { return n.starts_with(toolkit); }))
        << toolkit << " is mapped: " << all;
  }
  ASSERT_TRUE(request_end(pid));
  EXPECT_TRUE(exited_with(wait_exit(pid, 20), 0));
}

#endif

TEST(HeadlessProgram, GoesOnWithoutADataFolderAndNamesTheFolder) {
  TempDir dir;
  write_file(dir / "not-a-folder", "");
  const fs::path data = dir / "not-a-folder" / "Tavlin";
  const fs::path err = dir / "stderr.txt";
  const pid_t pid = spawn({TAVLIN_PROGRAM}, headless(dir / "not-a-folder").errors_to(err));
  ASSERT_GT(pid, 0);
  const std::string served_at = "Página en http://127.0.0.1:";
  const bool served = wait_for_file(err, served_at);
  const std::string text = read_file(err);
  if (!served) {
    end_now(pid);
    FAIL() << "the program did not serve its page:\n" << text;
  }
  EXPECT_NE(text.find("[ERROR] tavlin.main_web: No se pudo crear la carpeta de datos " +
                      data.string() + ": " + NOT_A_FOLDER),
            std::string::npos)
      << text;
  // The page is served all the same.
  const int port = std::stoi(text.substr(text.find(served_at) + served_at.size()));
  BridgeClient client(port, "");
  const BridgeReply page = client.get("/");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.text.find("app.js?v="), std::string::npos);
  ASSERT_TRUE(request_end(pid));
  const int status = wait_exit(pid, 20);
  EXPECT_TRUE(exited_with(status, 0)) << status;
}

#ifdef _WIN32
// The program the shell starts for http addresses, for the length of a test: the stand-in
// browser, which writes what it was given into the file TAVLIN_TEST_BROWSER_ARGS names.
class StandinDefaultBrowser : public HttpHandlerSwap {
 public:
  StandinDefaultBrowser() : HttpHandlerSwap(command()) {}
  ~StandinDefaultBrowser() {
    // The stand-in ends with its window, and it is waited for: under Wine a process left
    // behind holds the test runner's output open, and the runner waits on it to its time-out.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (close_windows() > 0 && std::chrono::steady_clock::now() < until) Sleep(50);
  }

 private:
  static std::wstring command() {
    std::string exe = TAVLIN_APP_BROWSER_STANDIN;
    if (!exe.empty() && exe.front() == '/') exe = "Z:" + exe;
    return L"\"" + fs::path(exe).make_preferred().wstring() + L"\" \"%1\"";
  }

  // Asks every stand-in window to close; answers how many there were.
  static int close_windows() {
    int found = 0;
    EnumWindows(
        [](HWND hwnd, LPARAM data) -> BOOL {
          wchar_t cls[64] = {};
          GetClassNameW(hwnd, cls, 64);
          if (std::wstring(cls) == L"TavlinTestBrowser") {
            PostMessageW(hwnd, WM_CLOSE, 0, 0);
            ++*reinterpret_cast<int*>(data);
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
  }
};

// Without Edge or Chrome (Wine has neither) the window is the default browser: it gets the
// private start file, never the token, and the bridge serves the page as ever.
TEST(WindowProgram, WithoutAnAppModeBrowserThePageOpensInTheDefaultBrowser) {
  if (win32::find_app_browser()) GTEST_SKIP() << "Edge or Chrome is installed here";
  TempDir appdata;
  const fs::path data = appdata / "Tavlin";
  const fs::path args = appdata / "browser-args.txt";
  StandinDefaultBrowser browser;
  ASSERT_TRUE(browser.in_place());  // never the machine's real browser
  const pid_t pid =
      spawn({TAVLIN_PROGRAM},
            SpawnOptions().with_env({"APPDATA=" + utf8_of(appdata.path()), "TAVLIN_UI=window",
                                     "TAVLIN_TEST_BROWSER_ARGS=" + utf8_of(args)}));
  ASSERT_GT(pid, 0);
  if (!wait_for_file(args)) {
    end_now(pid);
    FAIL() << "the default browser was never started";
  }
  const ordered_json rt = parse_json(read_file(data / "runtime.json"));
  const std::string token = rt["token"].get<std::string>();
  const std::string given = read_file(args);
  EXPECT_EQ(given, utf8_of(data / "open-page.html") + "\n");
  EXPECT_EQ(given.find(token), std::string::npos);
  EXPECT_NE(read_file(data / "open-page.html").find("#token=" + token), std::string::npos);
  BridgeClient client(rt["port"].get<int>(), token);
  EXPECT_EQ(client.ok("bootstrap")["version"], "1.8.13");

  ASSERT_TRUE(request_end(pid));
  EXPECT_TRUE(exited_with(wait_exit(pid, 20), 0));
  EXPECT_FALSE(fs::exists(data / "open-page.html"));
  const std::string log = read_file(data / "tavlin.log");
  EXPECT_NE(log.find("No encontré Edge ni Chrome para la ventana de Tavlin"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Sin ventana para la página: la abro en el navegador"), std::string::npos)
      << log;
}
#endif

}  // namespace
}  // namespace tavlin::test
