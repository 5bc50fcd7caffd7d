// The Windows window host against a stand-in for Edge: the browser found in the App Paths,
// started in app mode on the start file (never the token), in a job that takes its children
// along; present() restores its window, close() asks it to close and ends what will not, and
// the host going ends the browser.
#include "platform/windows/app_browser_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "platform/windows/wide_text.h"
#include "support/temp_dir.h"
#include "test_window.h"

namespace tavlin::win32 {
namespace {

namespace fs = std::filesystem;
using test::eventually;

// The stand-in's path as Windows names it (the build tree is on Wine's Z: drive).
fs::path standin() {
  std::string p = TAVLIN_APP_BROWSER_STANDIN;
  if (!p.empty() && p.front() == '/') p = "Z:" + p;
  return fs::path(to_wide(p)).make_preferred();
}

std::vector<std::string> lines_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool process_has_ended(DWORD pid) {
  const HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (h == nullptr) return true;
  const bool ended = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
  CloseHandle(h);
  return ended;
}

HWND standin_window(const std::vector<DWORD>& pids) {
  struct Search {
    const std::vector<DWORD>& pids;
    HWND found = nullptr;
  } search{pids};
  EnumWindows(
      [](HWND hwnd, LPARAM data) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(data);
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        wchar_t cls[64] = {};
        GetClassNameW(hwnd, cls, 64);
        if (std::wstring(cls) == L"TavlinTestBrowser" &&
            std::find(s.pids.begin(), s.pids.end(), pid) != s.pids.end()) {
          s.found = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The stand-in's environment for one test: where it writes its arguments, and whether it
// ignores a close.
struct StandinEnvironment {
  test::TempDir dir;
  test::EnvGuard args{"TAVLIN_TEST_BROWSER_ARGS", from_wide((dir / "args.txt").wstring())};
  test::EnvGuard stubborn;
  explicit StandinEnvironment(bool ignores_close)
      : stubborn("TAVLIN_TEST_BROWSER_STUBBORN",
                 ignores_close ? std::optional<std::string>("1") : std::nullopt) {}
  fs::path args_file() const { return dir / "args.txt"; }
};

// The host made and run on a thread of its own, which is its GUI thread; it goes when its
// loop has returned.
class RunningHost {
 public:
  RunningHost(const fs::path& start_file, const fs::path& profile) {
    std::promise<void> made;
    thread_ = std::thread([&] {
      std::unique_ptr<AppBrowserHost> host = AppBrowserHost::start(standin(), start_file, profile);
      host_ = host.get();
      if (host_ != nullptr) host_->set_closing_handler([this] { ++closing; });
      made.set_value();
      if (host) host->run();
      returned = true;
    });
    made.get_future().wait();
  }
  ~RunningHost() {
    if (host_ != nullptr && !returned) host_->close();
    thread_.join();
  }
  RunningHost(const RunningHost&) = delete;
  RunningHost& operator=(const RunningHost&) = delete;

  AppBrowserHost* operator->() const { return host_; }
  explicit operator bool() const { return host_ != nullptr; }

  std::atomic<int> closing{0};
  std::atomic<bool> returned{false};

 private:
  AppBrowserHost* host_ = nullptr;  // owned by the thread
  std::thread thread_;
};

TEST(AppBrowser, FileAddressesAreUtf8PercentEncoded) {
  const std::vector<std::pair<std::wstring, std::string>> cases = {
      {L"C:\\Users\\ana\\AppData\\Roaming\\Tavlin\\open-page.html",
       "file:///C:/Users/ana/AppData/Roaming/Tavlin/open-page.html"},
      {L"C:\\Users\\Añil Ü\\Tavlin\\open-page.html",
       "file:///C:/Users/A%C3%B1il%20%C3%9C/Tavlin/open-page.html"},
      {L"D:\\a#b%c&d\\x.html", "file:///D:/a%23b%25c%26d/x.html"},
  };
  for (const auto& [path, url] : cases) EXPECT_EQ(file_url(fs::path(path)), url);
}

TEST(AppBrowser, TheBrowserGetsTheStartFileItsProfileAndTheWindowSize) {
  EXPECT_EQ(app_browser_arguments(L"C:\\d\\Tavlin\\open-page.html", L"C:\\d\\Tavlin\\webview"),
            (std::vector<std::string>{"--app=file:///C:/d/Tavlin/open-page.html",
                                      "--user-data-dir=C:\\d\\Tavlin\\webview", "--no-first-run",
                                      "--no-default-browser-check", "--window-size=1240,820"}));
}

TEST(AppBrowser, TheBrowserIsFoundInTheUsersAppPaths) {
  const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";
  const std::wstring value = standin().wstring();
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, nullptr, REG_SZ, value.c_str(),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  const auto found = find_app_browser();
  RegDeleteKeyW(HKEY_CURRENT_USER, key);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(fs::path(*found).make_preferred(), standin());
}

TEST(AppBrowser, RunsTheBrowserInAppModeRaisesItAndClosesItWithItsChildren) {
  StandinEnvironment env(false);
  const fs::path start_file = env.dir / "Tavlin" / "open-page.html";
  const fs::path profile = env.dir / "Tavlin" / "webview";
  fs::create_directories(start_file.parent_path());
  test::write_file(start_file, "<!doctype html>");
  RunningHost host(start_file, profile);
  ASSERT_TRUE(host);
  EXPECT_TRUE(fs::is_directory(profile));

  ASSERT_TRUE(eventually([&] { return fs::exists(env.args_file()); }));
  EXPECT_EQ(lines_of(env.args_file()), app_browser_arguments(start_file, profile));
  // The browser and the child it started are both in the job.
  ASSERT_TRUE(eventually([&] { return host->process_ids().size() == 2; }));
  const std::vector<DWORD> pids = host->process_ids();
  HWND window = nullptr;
  ASSERT_TRUE(eventually([&] { return (window = standin_window(pids)) != nullptr; }));

  // A second start's raise request restores the window.
  ShowWindow(window, SW_MINIMIZE);
  ASSERT_TRUE(eventually([&] { return IsIconic(window) != 0; }));
  host->present();
  EXPECT_TRUE(eventually([&] { return IsIconic(window) == 0; }));

  host->close();
  ASSERT_TRUE(eventually([&] { return host.returned.load(); }));
  EXPECT_EQ(host.closing.load(), 1);
  for (const DWORD pid : pids) EXPECT_TRUE(eventually([&] { return process_has_ended(pid); }));
}

TEST(AppBrowser, ABrowserThatIgnoresTheCloseIsEndedAfterItsGrace) {
  StandinEnvironment env(true);
  test::write_file(env.dir / "open-page.html", "<!doctype html>");
  RunningHost host(env.dir / "open-page.html", env.dir / "webview");
  ASSERT_TRUE(host);
  ASSERT_TRUE(eventually([&] { return standin_window(host->process_ids()) != nullptr; }));
  const std::vector<DWORD> pids = host->process_ids();
  host->close();
  // The grace ends it however the browser behaves.
  ASSERT_TRUE(eventually([&] { return host.returned.load(); }));
  EXPECT_EQ(host.closing.load(), 1);
  for (const DWORD pid : pids) EXPECT_TRUE(eventually([&] { return process_has_ended(pid); }));
}

TEST(AppBrowser, TheBrowserEndsWithTheHost) {
  StandinEnvironment env(true);
  test::write_file(env.dir / "open-page.html", "<!doctype html>");
  auto host = AppBrowserHost::start(standin(), env.dir / "open-page.html", env.dir / "webview");
  ASSERT_TRUE(host);
  ASSERT_TRUE(eventually([&] { return host->process_ids().size() == 2; }));
  const std::vector<DWORD> pids = host->process_ids();
  host.reset();  // the job's last handle: kill on close
  for (const DWORD pid : pids) EXPECT_TRUE(eventually([&] { return process_has_ended(pid); }));
}

TEST(AppBrowser, ABrowserThatCannotStartGivesNoHost) {
  test::TempDir dir;
  EXPECT_EQ(AppBrowserHost::start(dir / "missing.exe", dir / "open-page.html", dir / "webview"),
            nullptr);
}

}  // namespace
}  // namespace tavlin::win32
