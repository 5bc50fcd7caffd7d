// The bridge with its tool, update and support services: X, the maker's site and the
// backend on loopback servers, and recording stand-ins for the browser and file manager,
// the window's dialogs, the wheel setting, the update hand-over and the process end.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge_fixture.h"
#include "platform/desktop_services.h"
#include "platform/mouse_settings.h"
#include "platform/process_exit.h"
#include "platform/update_handover.h"
#include "platform/window_host.h"
#include "support/loopback_server.h"
#include "update/self_update.h"

namespace tavlin::test {

// Sets up the bridge behind a real HTTP server and client, with its outside effects turned into
// recorded data. A request from the client reaches the Api, which calls the doubles through their
// public base classes; the overridden methods store what they were given and return what the test
// chose. The test then reads that through getters that return copies taken under a mutex. Outgoing
// addresses point at three loopback servers. Flags, settings and services are read when rebuild()
// runs, so a test that changes which ones to use must call rebuild() before its next request.
class RecordingDesktopServices final : public DesktopServices {
 public:
  std::vector<std::string> urls() const {
    std::lock_guard lock(mutex_);
    return urls_;
  }
  std::vector<std::filesystem::path> folders() const {
    std::lock_guard lock(mutex_);
    return folders_;
  }
  std::vector<std::filesystem::path> pages() const {
    std::lock_guard lock(mutex_);
    return pages_;
  }
  // Returned by the three open methods, which record the call first, so a test with this set to
  // false still sees what was asked for. It is atomic because it can be changed while another
  // thread is inside a call.
  std::atomic<bool> answer{true};

 protected:
  bool open_url_impl(const std::string& url) override {
    std::lock_guard lock(mutex_);
    urls_.push_back(url);
    return answer.load();
  }
  bool open_folder_impl(const std::filesystem::path& folder) override {
    std::lock_guard lock(mutex_);
    folders_.push_back(folder);
    return answer.load();
  }
  bool open_page_file_impl(const std::filesystem::path& file) override {
    std::lock_guard lock(mutex_);
    pages_.push_back(file);
    return answer.load();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> urls_;
  std::vector<std::filesystem::path> folders_;
  std::vector<std::filesystem::path> pages_;
};

// A window whose dialogs answer what the test chose (nothing: the user cancelled) and
// which runs dispatched work at once on the calling thread.
class FakeWindow final : public WindowHost {
 public:
  struct Dialog {
    std::string kind;  // "save" or "open"
    std::string title;
    std::string default_name;
    FileFilter filter;
  };

  void answer_with(std::optional<Path> path) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(path);
  }
  std::vector<Dialog> dialogs() const {
    std::lock_guard lock(mutex_);
    return dialogs_;
  }
  bool closed() const { return closed_.load(); }

 protected:
  void run_impl() override {}
  void dispatch_impl(std::function<void()> fn) override { fn(); }
  void present_impl() override {}
  void close_impl() override {
    // The flag is set before the notification, so code run by notify_closing() already sees
    // closed() return true.
    closed_ = true;
    notify_closing();
  }
  void save_dialog_impl(const std::string& title, const std::string& default_name,
                        const FileFilter& filter, Answer answer) override {
    // record() has released the mutex before the callback runs, so the callback may read dialogs()
    // or open another dialog on this thread without a deadlock. The callback has finished when
    // this method returns.
    answer(record({"save", title, default_name, filter}));
  }
  void open_dialog_impl(const std::string& title, const FileFilter& filter,
                        Answer answer) override {
    answer(record({"open", title, "", filter}));
  }

 private:
  // Stores the request and reads the chosen answer under one lock. The answer is not used up: it
  // serves later dialogs too until answer_with() replaces it.
  std::optional<Path> record(Dialog d) {
    std::lock_guard lock(mutex_);
    dialogs_.push_back(std::move(d));
    return answer_;
  }
  mutable std::mutex mutex_;
  std::optional<Path> answer_;
  std::vector<Dialog> dialogs_;
  std::atomic<bool> closed_{false};
};

// A system wheel setting held in memory; its read can be made to fail.
class FakeMouseSettings final : public MouseSettings {
 public:
  bool is_supported() const override { return true; }
  std::atomic<std::uint32_t> system_lines{3};
  // Counts calls, not changes: writing 3 over 3 still adds one, so a test can tell a needless
  // write from no write.
  std::atomic<int> writes{0};
  std::atomic<bool> read_throws{false};

 protected:
  std::optional<std::uint32_t> read_lines() const override {
    if (read_throws) throw std::runtime_error("el sistema no responde");
    return system_lines.load();
  }
  void write_lines(std::uint32_t lines) override {
    ++writes;
    system_lines = lines;
  }
};

// Notes the exit code and returns, so the test process lives on and the code after exit_now()
// keeps running, which a real exit would prevent. Repeated calls add further codes in order.
class RecordingProcessExit final : public ProcessExit {
 public:
  void exit_now(int code) override {
    std::lock_guard lock(mutex_);
    codes_.push_back(code);
    // Taken at the moment of the exit call, because the window may close later. Each call
    // overwrites it, so it describes the latest exit, and it is false when no window is watched.
    window_closed_first_ = window_ && window_->closed();
  }
  void watch(std::shared_ptr<FakeWindow> window) { window_ = std::move(window); }
  std::vector<int> codes() const {
    std::lock_guard lock(mutex_);
    return codes_;
  }
  bool window_closed_first() const {
    std::lock_guard lock(mutex_);
    return window_closed_first_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<int> codes_;
  std::shared_ptr<FakeWindow> window_;
  bool window_closed_first_ = false;
};

// A hand-over that can take an update, and only records the installation folder it was
// started for.
class RecordingHandover final : public UpdateHandover {
 public:
  bool available() const override { return true; }
  void start(const std::filesystem::path& /*staging*/, const std::filesystem::path& /*extracted*/,
             const std::filesystem::path& install_dir) override {
    std::lock_guard lock(mutex_);
    starts_.push_back(install_dir);
  }
  std::vector<std::filesystem::path> starts() const {
    std::lock_guard lock(mutex_);
    return starts_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> starts_;
};

// The constructor points the settings at the loopback servers and SetUp() builds the bridge from
// them. The doubles are members held by shared pointer, so they outlast a rebuild and their
// records keep growing across it.
class ToolsBridgeTest : public BridgeTest {
 protected:
  ToolsBridgeTest() {
    // The three X addresses share one server, so a test tells those requests apart by path or
    // headers, not by host.
    settings.x_syndication_cdn_url = x.url();
    settings.x_syndication_url = x.url();
    settings.x_web_url = x.url();
    settings.x_web_bearer = "AAAAbearer";
    settings.site_url = site.url();
    // One slash more than the server's own address, so code that appends a path to this setting
    // has to cope with a slash at its end.
    settings.backend_url = backend.url() + "/";
    settings.backend_key = BACKEND_KEY;
    std::filesystem::create_directories(install_dir());
  }

  void SetUp() override {
    // The base prepares its part first; rebuild() then drops the client, server and api it finds
    // and puts this fixture's own in their place.
    BridgeTest::SetUp();
    rebuild();
  }

  // The bridge again with the services as the test has set them, on the same manager,
  // engine and stores.
  void rebuild() {
    // Taken down from the outside in: the client talks to the server and the server uses the api.
    client.reset();
    server.reset();
    api.reset();
    // The api gets its own copy of the settings, or null when with_settings is false, so a later
    // edit of the member does not reach it. Without a chosen updater a new one is made here on
    // each call.
    ApiParts parts{pm,
                   engine,
                   sound,
                   secure,
                   stats,
                   growth,
                   clock,
                   with_settings ? std::make_shared<const Settings>(settings) : nullptr,
                   fake.desktop().clipboard,
                   desktop,
                   mouse,
                   updater ? updater
                           : std::make_shared<SelfUpdater>(settings, handover, data_dir() / "app",
                                                           install_dir()),
                   exit,
                   resource_dir()};
    api = std::make_shared<Api>(with_inert_services(std::move(parts), data_dir()), APP_VERSION,
                                nullptr, 7);
    // Attached before the server exists, so even the first request finds the window.
    if (with_window) api->set_window(window);
    server = std::make_unique<HttpBridge>(api, web_dir(), _prepare_index(web_dir(), APP_VERSION));
    // Port and token belong to the server just made, so the client has to be built last.
    client = std::make_unique<BridgeClient>(server->port(), server->token());
  }

  std::filesystem::path install_dir() const { return dir / "install"; }
  std::filesystem::path resource_dir() const { return dir / "resources"; }

  static constexpr const char* BACKEND_KEY = "test.backend-key.not-a-secret";

  // The seen-version file's data folder.
  EnvGuard appdata{"APPDATA", (dir / "roaming").string()};
  LoopbackServer x;
  LoopbackServer site;
  LoopbackServer backend;
  bool with_settings = true;
  bool with_window = true;
  std::shared_ptr<RecordingDesktopServices> desktop = std::make_shared<RecordingDesktopServices>();
  std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
  // Keeps the concrete type for the test and must be declared before the next member, which is
  // initialised from it.
  std::shared_ptr<FakeMouseSettings> fake_mouse = std::make_shared<FakeMouseSettings>();
  std::shared_ptr<MouseSettings> mouse = fake_mouse;  // null: the bridge's inert one
  std::shared_ptr<RecordingHandover> handover = std::make_shared<RecordingHandover>();
  std::shared_ptr<SelfUpdater> updater;  // null: one over the fixture's folders
  std::shared_ptr<RecordingProcessExit> exit = std::make_shared<RecordingProcessExit>();
};

}  // namespace tavlin::test
