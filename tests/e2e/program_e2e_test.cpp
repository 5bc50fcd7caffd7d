// The real program, headless, with its real X11 backends on a private Xvfb with openbox and
// a private D-Bus session: it is configured through its bridge, a composer window shaped
// like X's reply box (Enter sends, Shift+Enter is a new line) is focused, the trigger is
// pressed with xdotool, and what the box sent, the counters, the history and both
// databases are checked. The desktop's default browser is a stand-in that writes down the
// arguments and the environment it was started with.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "base/json_text.h"
#include "chooser_keys.h"
#include "e2e/quick_send.h"
#include "stores/store_testing.h"
#include "support/bridge_client.h"
#include "support/temp_dir.h"
#include "x_session.h"

namespace tavlin::test {
namespace {

namespace fs = std::filesystem;

// How each test shows the page (TAVLIN_UI), and whether the program sees the display; the
// others run headless.
struct Showing {
  std::string ui;
  bool display = true;
};
const std::map<std::string, Showing> SHOWING_OF_TEST = {
    {"TheWindowShowsThePageAndASecondStartBringsItForward", {"window"}},
    {"BrowserModeHandsTheBrowserAPrivateFileThatForwardsToThePage", {"browser"}},
    {"BrowserModeASecondStartOpensThePageAgain", {"browser"}},
    {"BrowserModeBacksUpAndRestoresThroughTheDesktopsFileDialogs", {"browser"}},
    {"WithoutADisplayTheBrowserGetsTheFileAndBackupsGoThroughThePage", {"window", false}},
    {"ProgramsItStartsGetTheUsersEnvironmentNotTheWindowsSettings", {"browser"}},
    {"TheWindowOpensBesideAnAllocatorTheUserPreloads", {"window"}},
};

// The user's environment of a test, beside the test's own: each name unset or set.
using UserValues = std::vector<std::pair<std::string, std::optional<std::string>>>;
// Software drawing forced (as on a machine without a GPU), where the program sets the
// toolkit's variables for itself, and the page processes' ones it sets on every machine: one
// the user set, the others not.
const UserValues SOFTWARE_DRAWING = {{"LIBGL_ALWAYS_SOFTWARE", "1"},
                                     {"GDK_GL", std::nullopt},
                                     {"WEBKIT_DISABLE_DMABUF_RENDERER", "0"},
                                     {"WEBKIT_WEB_RENDER_DEVICE_FILE", std::nullopt},
                                     {"JSC_useJIT", std::nullopt},
                                     {"GLIBC_TUNABLES", std::nullopt}};
const std::map<std::string, UserValues> USER_VALUES_OF_TEST = {
    {"ProgramsItStartsGetTheUsersEnvironmentNotTheWindowsSettings", SOFTWARE_DRAWING},
    {"TheWindowOpensBesideAnAllocatorTheUserPreloads",
     {{"LD_PRELOAD", std::string(TAVLIN_PRELOADED_ALLOCATOR)}}},
};

// One start of the stand-in browser.
struct BrowserLaunch {
  std::vector<std::string> args;
  std::string environment;
};

class ProgramE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = XSession::missing()) GTEST_SKIP() << *why;
    if (run_command("command -v xdotool dbus-daemon openbox >/dev/null").exit_code != 0) {
      GTEST_SKIP() << "xdotool, dbus-daemon or openbox is not installed";
    }
    x = std::make_unique<XSession>(true);
    ASSERT_TRUE(x->error().empty()) << x->error();
    const auto bus = run_command("HOME=" + shell_quote(home.path().string()) +
                                 " dbus-daemon --session --print-address=1 --print-pid=1 --fork");
    ASSERT_EQ(bus.exit_code, 0);
    bus_pid = std::stoi(bus.output.substr(bus.output.find('\n') + 1));
    env.push_back(std::make_unique<EnvGuard>("DBUS_SESSION_BUS_ADDRESS",
                                             bus.output.substr(0, bus.output.find('\n'))));
    for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
             {"HOME", home.path().string()},
             {"XDG_DATA_HOME", (home / "data").string()},
             {"XDG_CONFIG_HOME", (home / "config").string()},
             {"XDG_CACHE_HOME", (home / "cache").string()},
             {"APPDATA", (home / "appdata").string()},
             {"TAVLIN_UI", "none"},
             {"TAVLIN_SITE_URL", "https://tavlin.example"}}) {
      env.push_back(std::make_unique<EnvGuard>(k, v));
    }
    install_browser();
    composer = std::make_unique<TextBoxWindow>(*x, "Inicio / X — Chromium", true);
    ASSERT_TRUE(composer->ok());
    start_program();
  }

  void TearDown() override {
    program.reset();
    composer.reset();
    if (bus_pid > 0) kill(bus_pid, SIGTERM);
  }

  fs::path data_dir() const { return home / "appdata" / "Tavlin"; }
  // The folder the program starts in, as from a terminal there; empty at the start.
  fs::path start_folder() const { return home / "inicio"; }

  // The desktop's handler of web addresses: a script that records each start in a file
  // of its own under "launches", its arguments one a line, then its environment.
  void install_browser() {
    const auto script = home / "bin" / "browser";
    fs::create_directories(home / "bin");
    fs::create_directories(home / "launches");
    fs::create_directories(home / "data" / "applications");
    fs::create_directories(home / "config");
    // Written under a ".tmp" name first, so a reader never sees half a record.
    write_file(script, "#!/bin/sh\nout=" + shell_quote((home / "launches").string()) +
                           "/launch.$$.$(date +%s%N)\n"
                           "printf '%s\\n' \"$@\" > \"$out.tmp\"\necho '--' >> \"$out.tmp\"\n"
                           "env >> \"$out.tmp\"\nmv \"$out.tmp\" \"$out\"\n");
    fs::permissions(script, fs::perms::owner_all);
    write_file(home / "data" / "applications" / "test-browser.desktop",
               "[Desktop Entry]\nType=Application\nName=Navegador\nNoDisplay=true\nExec=" +
                   script.string() +
                   " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
    write_file(home / "config" / "mimeapps.list",
               "[Default Applications]\nx-scheme-handler/http=test-browser.desktop\n"
               "x-scheme-handler/https=test-browser.desktop\n");
    // Nothing of the machine's own desktop is reached.
    env.push_back(std::make_unique<EnvGuard>("GIO_USE_VFS", "local"));
    env.push_back(std::make_unique<EnvGuard>("GSETTINGS_BACKEND", "memory"));
    env.push_back(std::make_unique<EnvGuard>("NO_AT_BRIDGE", "1"));
    // The file dialogs open in the folder the program started in, not on recent files.
    fs::create_directories(home / "config" / "gtk-3.0");
    write_file(home / "config" / "gtk-3.0" / "settings.ini",
               "[Settings]\ngtk-recent-files-enabled=false\n");
  }

  // The stand-in browser's starts, in no particular order; a start still writing is left out.
  std::vector<BrowserLaunch> launches() const {
    std::vector<BrowserLaunch> out;
    for (const auto& entry : fs::directory_iterator(home / "launches")) {
      if (entry.path().extension() == ".tmp") continue;
      BrowserLaunch launch;
      std::istringstream in(read_file(entry.path()));
      bool in_environment = false;
      for (std::string line; std::getline(in, line);) {
        if (!in_environment && line == "--") {
          in_environment = true;
        } else if (in_environment) {
          launch.environment += line + "\n";
        } else {
          launch.args.push_back(line);
        }
      }
      out.push_back(std::move(launch));
    }
    return out;
  }

  // What a browser start was given, as a local path (GIO hands a local file over as its
  // path or as its file: address).
  static fs::path launched_file(const BrowserLaunch& launch) {
    if (launch.args.size() != 1) return {};
    const std::string& arg = launch.args[0];
    return arg.rfind("file://", 0) == 0 ? fs::path(arg.substr(7)) : fs::path(arg);
  }

  void start_program() {
    const std::string test_name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    if (const auto user = USER_VALUES_OF_TEST.find(test_name); user != USER_VALUES_OF_TEST.end()) {
      for (const auto& [name, value] : user->second) {
        env.push_back(std::make_unique<EnvGuard>(name, value));
      }
    }
    const auto showing = SHOWING_OF_TEST.find(test_name);
    if (showing != SHOWING_OF_TEST.end()) {
      env.push_back(std::make_unique<EnvGuard>("TAVLIN_UI", showing->second.ui));
      if (!showing->second.display)
        env.push_back(std::make_unique<EnvGuard>("DISPLAY", std::nullopt));
    }
    fs::create_directories(start_folder());
    program = std::make_unique<Child>(
        std::vector<std::string>{TAVLIN_PROGRAM},
        SpawnOptions().output_to(home / "tavlin.out").appending().in_folder(start_folder()));
    client = BridgeClient::of_runtime(data_dir() / "runtime.json");
    ASSERT_TRUE(client) << read_file(home / "tavlin.out");
  }

  void configure(const ordered_json& partial) { configure_quick_send(*client, partial, 40, 60); }
  void use_template(const std::string& text) { use_template_for_link(*client, text); }
  void focus_composer() {
    ASSERT_EQ(x->run("xdotool windowactivate --sync " + composer->window_id() +
                     " mousemove --window " + composer->window_id() + " 300 200 click 1")
                  .exit_code,
              0);
  }
  // Presses the trigger and waits until the composer has sent `count` messages in all.
  std::vector<std::string> press_and_wait(const std::string& xdotool_args, std::size_t count) {
    EXPECT_EQ(x->run("xdotool " + xdotool_args).exit_code, 0);
    eventually([&] { return composer->sent().size() >= count; }, 20);
    return composer->sent();
  }
  std::string status() { return client->ok("state")["status"].get<std::string>(); }
  std::string page_url() const {
    return ordered_json::parse(read_file(data_dir() / "runtime.json"))["url"].get<std::string>();
  }
  // Calls `operation` from a thread of its own, as the page does while a dialog waits.
  std::future<BridgeReply> call_in_background(const std::string& operation) {
    return std::async(std::launch::async,
                      [port = client->port(), token = client->token(), operation] {
                        BridgeClient c(port, token);
                        return c.call(operation);
                      });
  }
  // The id of the visible window titled `title`, once it shows.
  std::string wait_for_window(const std::string& title) {
    std::string id;
    eventually(
        [&] {
          const auto r =
              x->run("xdotool search --onlyvisible --name " + shell_quote("^" + title + "$"));
          id = r.output.substr(0, r.output.find('\n'));
          return r.exit_code == 0 && !id.empty();
        },
        20);
    return id;
  }
  // The reply of a call waiting on a dialog; `retry` runs while it has not come.
  BridgeReply reply_of(std::future<BridgeReply>& reply, const std::function<void()>& retry) {
    for (int i = 0;
         i < 20 && reply.wait_for(std::chrono::milliseconds(500)) != std::future_status::ready;
         ++i) {
      retry();
    }
    return reply.get();
  }
  std::vector<std::string> column(const char* db, const char* sql) {
    return column_texts(data_dir() / db, sql);
  }

  TempDir home;
  std::unique_ptr<XSession> x;
  int bus_pid = 0;
  std::vector<std::unique_ptr<EnvGuard>> env;
  std::unique_ptr<TextBoxWindow> composer;
  std::unique_ptr<Child> program;
  std::unique_ptr<BridgeClient> client;
};

TEST_F(ProgramE2E, PastedMessageWithFooterIsSentWithoutItsLinkAfterTheCardWait) {
  configure({{"link_card_wait_ms", 400}, {"delete_link", true}, {"remove_watermark", false}});
  use_template("Mirá esto {LINK}");
  client->ok("engine_start");
  ASSERT_TRUE(eventually([&] { return status().find("✦ Tavlin activo") == 0; }));
  focus_composer();
  const auto sent = press_and_wait("key F8", 1);
  ASSERT_EQ(sent.size(), 1u) << status();
  // The send is counted, then recorded, then its final status is shown.
  ASSERT_TRUE(eventually([&] { return status().rfind("✦ #1", 0) == 0; })) << status();

  const auto composed = column("tavlin.db", "SELECT text_sent FROM actions");
  ASSERT_EQ(composed.size(), 1u);
  // Composed: body, footer, a line feed and the link last; sent: everything but the link.
  EXPECT_EQ(composed[0].rfind("Mirá esto \n\n", 0), 0u);
  EXPECT_EQ(composed[0].substr(composed[0].size() - LINK.size() - 1), "\n" + LINK);
  EXPECT_EQ(sent[0], composed[0].substr(0, composed[0].size() - LINK.size() - 1));
  EXPECT_NE(sent[0].find("tavlin.example"), std::string::npos);
  EXPECT_EQ(sent[0].find("https://"), std::string::npos);
  EXPECT_TRUE(composer->text().empty());

  const auto state = client->ok("state");
  EXPECT_EQ(state["session"], 1);
  EXPECT_EQ(state["active_profile_counter"], 1);
  EXPECT_EQ(state["status"], "✦ #1  ·  sesión 1  ·  total 1");
  const auto history = client->ok("history");
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]["profile"], "Principal");
  EXPECT_EQ(column("stats.db", "SELECT profile FROM executions"),
            std::vector<std::string>{"Principal"});
  EXPECT_EQ(column("tavlin.db", "SELECT tweet_id FROM actions"),
            std::vector<std::string>{"1874097816571961839"});
}

// With every configurable pause at 0, Enter follows Ctrl+V at once: it must wait until the
// composer has asked for the pasted text, or it reaches an empty box and nothing is sent.
TEST_F(ProgramE2E, WithEveryPauseAtZeroEnterFollowsThePastedText) {
  configure({{"delay_after_paste_min", 0},
             {"delay_after_paste_max", 0},
             {"delay_before_enter", 0},
             {"dm_mode", true},
             {"dm_send_settle_ms", 0},
             {"delete_link", false},
             {"remove_watermark", true}});
  use_template("sin pausas {LINK}");
  client->ok("engine_start");
  ASSERT_TRUE(eventually([&] { return status().find("✦ Tavlin activo") == 0; })) << status();
  focus_composer();
  for (std::size_t n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    const auto sent = press_and_wait("key F8", n);
    ASSERT_EQ(sent.size(), n) << status() << " | in the box: " << composer->text();
    EXPECT_EQ(sent.back(), "sin pausas " + LINK);
    ASSERT_TRUE(eventually([&] { return client->ok("state")["idle"].get<bool>(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // past the debounce
  }
}

TEST_F(ProgramE2E, TypingModeTypesEmojiBoldLettersAndLineBreaks) {
  configure({{"type_mode", true}, {"delete_link", false}, {"remove_watermark", true}});
  use_template("Hola 🚀 𝐁𝐨𝐥𝐝 ñ\nsegunda línea {LINK}");
  client->ok("engine_start");
  focus_composer();
  const auto sent = press_and_wait("key F8", 1);
  ASSERT_EQ(sent.size(), 1u) << status();
  EXPECT_EQ(sent[0], "Hola 🚀 𝐁𝐨𝐥𝐝 ñ\nsegunda línea " + LINK);
}

TEST_F(ProgramE2E, WithheldSideButtonNeverReachesTheWindow) {
  configure({{"hotkey", "button_side1"},
             {"suppress_mouse_hotkey", true},
             {"remove_watermark", true},
             {"delete_link", false}});
  use_template("lateral {LINK}");
  client->ok("engine_start");
  ASSERT_TRUE(eventually([&] { return status().find("✦ Tavlin activo") == 0; })) << status();
  focus_composer();
  const auto sent = press_and_wait("click 8", 1);
  ASSERT_EQ(sent.size(), 1u) << status();
  EXPECT_EQ(sent[0], "lateral " + LINK);
  for (const auto& e : composer->events()) EXPECT_EQ(e.find(" 8"), std::string::npos) << e;
}

TEST_F(ProgramE2E, WindowGuardRefusesAWindowWithoutAKeyword) {
  configure({{"window_guard_enabled", true},
             {"window_guard_keywords", ordered_json::array({"solo-esta"})}});
  use_template("no debe salir {LINK}");
  client->ok("engine_start");
  focus_composer();
  EXPECT_EQ(x->run("xdotool key F8").exit_code, 0);
  ASSERT_TRUE(eventually([&] {
    return status().find("⚠ Ventana activa «Inicio / X — Chromium»") == 0;
  })) << status();
  // Refused: once the engine is idle nothing follows the press. Keys typed now reach the
  // box after anything the program put into the X server before, so the box shows all.
  ASSERT_TRUE(eventually([&] { return client->ok("state")["idle"].get<bool>(); }));
  ASSERT_EQ(x->run("xdotool type fin").exit_code, 0);
  EXPECT_EQ(composer->wait_for_text("fin"), "fin");
  EXPECT_TRUE(composer->sent().empty());
  EXPECT_EQ(client->ok("state")["total"], 0);

  // The settings card's probe reads the same title from the real window in front.
  auto probe = client->ok("window_guard_probe", ordered_json::array({0.2}));
  EXPECT_EQ(probe["title"], "Inicio / X — Chromium");
  EXPECT_EQ(probe["accepted"], false);
  EXPECT_EQ(probe["default_keywords"], false);
  configure({{"window_guard_keywords", ordered_json::array()}});  // the default list applies
  probe = client->ok("window_guard_probe", ordered_json::array({0}));
  EXPECT_EQ(probe["accepted"], true);
  EXPECT_EQ(probe["default_keywords"], true);
}

TEST_F(ProgramE2E, ASecondStartAsksTheFirstToComeForwardAndLeaves) {
  const auto second = run_command(std::string(TAVLIN_PROGRAM) + " 2>&1");
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_NE(second.output.find("Ya hay una instancia de Tavlin abierta; saliendo."),
            std::string::npos);
  EXPECT_TRUE(eventually([&] {
    return read_file(data_dir() / "tavlin.log")
               .find("Otra instancia pidió traer la ventana al frente") != std::string::npos;
  }));
  EXPECT_EQ(client->ok("state")["status"], "Tavlin listo");  // the first one still serves
}

TEST_F(ProgramE2E, TriggerFromTheCommandLineSendsThroughTheRunningInstance) {
  configure({{"remove_watermark", true}, {"delete_link", false}});
  use_template("desde la orden {LINK}");
  const std::string trigger = std::string(TAVLIN_PROGRAM) + " --trigger 2>&1";
  // Stopped: the press is handed over and not used.
  auto r = run_command(trigger);
  EXPECT_EQ(r.exit_code, 2) << r.output;
  EXPECT_NE(r.output.find("Tavlin está abierto pero detenido"), std::string::npos) << r.output;
  client->ok("engine_start");
  ASSERT_TRUE(eventually([&] { return status().find("✦ Tavlin activo") == 0; })) << status();
  focus_composer();
  r = run_command(trigger);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  ASSERT_TRUE(eventually([&] { return composer->sent().size() == 1; }, 20)) << status();
  EXPECT_EQ(composer->sent()[0], "desde la orden " + LINK);
  // Counted, then recorded, then its final status is shown.
  ASSERT_TRUE(eventually([&] { return status().rfind("✦ #1", 0) == 0; })) << status();
  EXPECT_EQ(client->ok("state")["total"], 1);
  EXPECT_EQ(column("stats.db", "SELECT profile FROM executions"),
            std::vector<std::string>{"Principal"});
  // The window guard stands in its way as in a hooked press.
  configure({{"window_guard_enabled", true},
             {"window_guard_keywords", ordered_json::array({"solo-esta"})}});
  ASSERT_TRUE(eventually([&] { return client->ok("state")["idle"].get<bool>(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // past the debounce
  r = run_command(trigger);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  ASSERT_TRUE(eventually([&] {
    return status().find("⚠ Ventana activa «Inicio / X — Chromium»") == 0;
  })) << status();
  EXPECT_EQ(composer->sent().size(), 1u);
  EXPECT_NE(read_file(data_dir() / "tavlin.log").find("Pulsación recibida de «tavlin --trigger»"),
            std::string::npos);
}

TEST_F(ProgramE2E, TriggerWithoutARunningInstanceStartsNothing) {
  program.reset();  // the running one ends
  const auto r = run_command(std::string(TAVLIN_PROGRAM) + " --trigger 2>&1");
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_NE(r.output.find("No hay una instancia de Tavlin abierta"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(data_dir() / "runtime.json"));
}

TEST_F(ProgramE2E, TheWindowShowsThePageAndASecondStartBringsItForward) {
  // The window: its title, its size, and the page drawn in it.
  const std::string id = wait_for_window("Tavlin");
  ASSERT_FALSE(id.empty()) << read_file(home / "tavlin.out");
  const auto geometry = x->run("xdotool getwindowgeometry " + id).output;
  EXPECT_NE(geometry.find("Geometry: 1240x820"), std::string::npos) << geometry;
  ASSERT_TRUE(eventually([&] { return client->ok("state")["status"] == "Tavlin listo"; }));
  // The toolkits came from the window module beside the program, and the page, once it
  // drew its first screen, told the bridge so.
  const auto log = [&] { return read_file(data_dir() / "tavlin.log"); };
  EXPECT_NE(log().find("Módulo de la ventana cargado de " +
                       (fs::path(TAVLIN_PROGRAM).parent_path() / "tavlin-window-gtk.so").string()),
            std::string::npos)
      << log();
  EXPECT_TRUE(eventually([&] { return log().find("Página lista (") != std::string::npos; }, 20))
      << log();
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the last frame reaches the screen
  const auto shot = fs::path(TAVLIN_SCREENSHOT_DIR) / "window.png";
  fs::create_directories(shot.parent_path());
  EXPECT_EQ(x->run("import -window root " + shell_quote(shot.string())).exit_code, 0);

  // Another window in front; a second start brings Tavlin's forward and leaves.
  focus_composer();
  ASSERT_EQ(x->run("xdotool getactivewindow getwindowname").output, "Inicio / X — Chromium\n");
  const auto second = run_command(std::string(TAVLIN_PROGRAM) + " 2>&1");
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_NE(second.output.find("Ya hay una instancia de Tavlin abierta; saliendo."),
            std::string::npos);
  EXPECT_TRUE(eventually(
      [&] { return x->run("xdotool getactivewindow getwindowname").output == "Tavlin\n"; }));
  // Closing by signal runs the closing steps and removes runtime.json.
  program.reset();
  EXPECT_FALSE(fs::exists(data_dir() / "runtime.json"));
  EXPECT_NE(read_file(data_dir() / "tavlin.log").find("Cerrando Tavlin (señal 15)"),
            std::string::npos);
}

// Another malloc preloaded by the user stands in for the C library's in the toolkits the
// window module brings as well: memory one of them takes is given back to the same malloc.
TEST_F(ProgramE2E, TheWindowOpensBesideAnAllocatorTheUserPreloads) {
  if (std::string(TAVLIN_PRELOADED_ALLOCATOR).empty())
    GTEST_SKIP() << "libjemalloc2 is not installed";
  ASSERT_FALSE(wait_for_window("Tavlin").empty()) << read_file(home / "tavlin.out");
  const auto log = [&] { return read_file(data_dir() / "tavlin.log"); };
  EXPECT_TRUE(eventually([&] { return log().find("Página lista (") != std::string::npos; }, 20))
      << log() << read_file(home / "tavlin.out");
  EXPECT_EQ(client->ok("state")["status"], "Tavlin listo");
}

// Every process's arguments and environment that this user can read, for a text.
std::vector<std::string> processes_showing(const std::string& text) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    for (const char* what : {"cmdline", "environ"}) {
      const std::string content = read_file(entry.path() / what);  // empty when unreadable
      if (content.find(text) != std::string::npos) out.push_back(pid + "/" + what);
    }
  }
  return out;
}

TEST_F(ProgramE2E, BrowserModeHandsTheBrowserAPrivateFileThatForwardsToThePage) {
  if (run_command("command -v chromium >/dev/null").exit_code != 0) {
    GTEST_SKIP() << "chromium is not installed";
  }
  ASSERT_TRUE(eventually([&] { return launches().size() == 1; }, 20))
      << read_file(home / "tavlin.out");
  const std::string token = client->token();
  const BrowserLaunch first = launches()[0];
  for (const auto& arg : first.args) EXPECT_EQ(arg.find(token), std::string::npos) << arg;
  EXPECT_EQ(first.environment.find(token), std::string::npos);
  EXPECT_EQ(processes_showing(token), std::vector<std::string>{});

  // A file in the data folder that only the user can read...
  const fs::path file = launched_file(first);
  ASSERT_TRUE(fs::is_regular_file(file)) << first.args.size() << " arguments: " << file;
  EXPECT_EQ(fs::canonical(file).parent_path(), fs::canonical(data_dir()));
  struct stat st {};
  ASSERT_EQ(lstat(file.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_uid, getuid());
  // ...that forwards to the page's address with its token: a real browser given it ends on
  // the page, booted through the bridge (the status comes from a call that needs the token).
  const std::string html = read_file(file);
  EXPECT_NE(html.find("location.replace(\"" + page_url() + "\")"), std::string::npos) << html;
  const auto chromium_log = home / "chromium.log";
  const auto dom = run_command(
      // The session's keyring would wait for an unlock nobody gives.
      "timeout 60 chromium --headless --no-sandbox --disable-gpu --password-store=basic "
      "--user-data-dir=" +
      shell_quote((home / "chromium").string()) + " --virtual-time-budget=5000 --dump-dom " +
      shell_quote(file.string()) + " 2>" + shell_quote(chromium_log.string()));
  EXPECT_NE(dom.output.find("id=\"status-line\" aria-live=\"polite\">Tavlin listo<"),
            std::string::npos)
      << dom.exit_code << "\n"
      << dom.output.substr(0, 2000) << "\n"
      << read_file(chromium_log);

  // The file goes with the program.
  program.reset();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(data_dir() / "runtime.json"));
}

TEST_F(ProgramE2E, BrowserModeASecondStartOpensThePageAgain) {
  // The user closed the tab: starting the program again brings the page back, through the
  // same file.
  ASSERT_TRUE(eventually([&] { return launches().size() == 1; }, 20))
      << read_file(home / "tavlin.out");
  const fs::path file = launched_file(launches()[0]);
  const auto second = run_command(std::string(TAVLIN_PROGRAM) + " 2>&1");
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_NE(second.output.find("Ya hay una instancia de Tavlin abierta; saliendo."),
            std::string::npos);
  ASSERT_TRUE(eventually([&] { return launches().size() == 2; }));
  for (const auto& launch : launches()) {
    EXPECT_EQ(launched_file(launch), file);
    for (const auto& arg : launch.args) EXPECT_EQ(arg.find(client->token()), std::string::npos);
  }
  EXPECT_NE(read_file(file).find("location.replace(\"" + page_url() + "\")"), std::string::npos);
}

// The variables the program sets for its own window where the machine draws in software
// are not handed on: the browser it starts (for its page, for a link) gets the user's
// environment, unset where the user set nothing and the user's value where there was one.
TEST_F(ProgramE2E, ProgramsItStartsGetTheUsersEnvironmentNotTheWindowsSettings) {
  ASSERT_TRUE(eventually([&] { return launches().size() == 1; }, 20))
      << read_file(home / "tavlin.out");
  const std::string link = "https://example.com/enlace";
  client->ok("open_url", ordered_json::array({link}));
  ASSERT_TRUE(eventually([&] { return launches().size() == 2; }, 20));
  std::set<std::string> opened;
  for (const auto& launch : launches()) {
    ASSERT_EQ(launch.args.size(), 1u);
    opened.insert(launch.args[0] == link ? "link" : "page");
    for (const auto& [name, value] : SOFTWARE_DRAWING) {
      const std::string line = "\n" + name + "=";
      const auto at = ("\n" + launch.environment).find(line);
      if (!value) {
        EXPECT_EQ(at, std::string::npos) << launch.args[0] << ": " << name << " was handed on";
        continue;
      }
      ASSERT_NE(at, std::string::npos) << launch.args[0] << ": " << name << " is missing";
      const std::string rest = launch.environment.substr(at + line.size() - 1);
      EXPECT_EQ(rest.substr(0, rest.find('\n')), *value) << launch.args[0] << ": " << name;
    }
  }
  EXPECT_EQ(opened, (std::set<std::string>{"link", "page"}));
}

TEST_F(ProgramE2E, BrowserModeBacksUpAndRestoresThroughTheDesktopsFileDialogs) {
  configure({{"hotkey", "f9"}});
  // The dialogs show the folder the program started in, where the backup is to be alone.
  const std::string name = "respaldo.json";
  const auto backup = start_folder() / name;
  // The browser is in front, as when the user clicks the page's button.
  focus_composer();
  // Enter, pressed again while the dialog has not answered, only while its field still
  // shows the path: an Enter the chooser passed over while busy.
  const auto enter_again = [&](const std::string& dialog) {
    return [this, dialog, name] {
      if (selected_chooser_field(*x, dialog)() == "./" + name) x->run("xdotool key Return");
    };
  };

  // Export: the save dialog offers the backup's name; the name field takes another.
  auto exported = call_in_background("export_config");
  const std::string save = wait_for_window("Exportar configuración");
  ASSERT_FALSE(save.empty()) << exported.get().text << "\n" << read_file(home / "tavlin.out");
  const auto shot = fs::path(TAVLIN_SCREENSHOT_DIR) / "browser_mode_save_dialog.png";
  fs::create_directories(shot.parent_path());
  EXPECT_EQ(x->run("import -window root " + shell_quote(shot.string())).exit_code, 0);
  EXPECT_TRUE(enter_chooser_path(*x, save, "./" + name, selected_chooser_field(*x, save)));
  const auto saved = reply_of(exported, enter_again(save));
  ASSERT_TRUE(saved.ok()) << saved.failure;
  EXPECT_EQ(saved.body, ordered_json({{"ok", true}}));
  ASSERT_TRUE(fs::exists(backup));
  const auto written = ordered_json::parse(read_file(backup));
  EXPECT_TRUE(written.contains("profiles"));
  EXPECT_EQ(written["hotkey"], "f9");

  // Import: another value meanwhile, then the backup's comes back.
  configure({{"hotkey", "f10"}});
  ASSERT_EQ(client->ok("state")["hotkey"], "f10");
  auto imported = call_in_background("import_config");
  const std::string open = wait_for_window("Importar configuración");
  ASSERT_FALSE(open.empty()) << imported.get().text;
  EXPECT_TRUE(enter_chooser_path(*x, open, "./" + name, selected_chooser_field(*x, open)));
  const auto restored = reply_of(imported, enter_again(open));
  ASSERT_TRUE(restored.ok()) << restored.failure;
  EXPECT_EQ(restored.body["ok"], true) << restored.text;
  EXPECT_EQ(client->ok("state")["hotkey"], "f9");
}

TEST_F(ProgramE2E, WithoutADisplayTheBrowserGetsTheFileAndBackupsGoThroughThePage) {
  // The window cannot open without a display: the page goes to the browser, through the
  // file, and the backups go through the page, with no dialog: the export's text comes back
  // for a download, and the import asks the page for the file.
  ASSERT_TRUE(eventually([&] { return launches().size() == 1; }, 20))
      << read_file(home / "tavlin.out");
  const BrowserLaunch launch = launches()[0];
  for (const auto& arg : launch.args) EXPECT_EQ(arg.find(client->token()), std::string::npos);
  const fs::path file = launched_file(launch);
  ASSERT_TRUE(fs::is_regular_file(file)) << file;
  EXPECT_EQ(fs::canonical(file).parent_path(), fs::canonical(data_dir()));
  EXPECT_NE(read_file(file).find("location.replace(\"" + page_url() + "\")"), std::string::npos);
  const ordered_json exported = client->ok("export_config");
  EXPECT_EQ(exported["ok"], true);
  EXPECT_EQ(exported["name"], "tavlin-backup.json");
  EXPECT_TRUE(ordered_json::parse(exported["text"].get<std::string>()).contains("profiles"));
  EXPECT_EQ(client->ok("import_config"), (ordered_json{{"ok", false}, {"need_file", true}}));
}

}  // namespace
}  // namespace tavlin::test
