// The real program, headless, with its real X11 backends on a private Xvfb with openbox and
// a private D-Bus session: it is configured through its bridge, a composer window shaped
// like X's reply box (Enter sends, Shift+Enter is a new line) is focused, the trigger is
// pressed with xdotool, and what the box sent, the counters, the history and both
// databases are checked.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "base/json_text.h"
#include "stores/sqlite.h"
#include "support/bridge_client.h"
#include "support/temp_dir.h"
#include "x_session.h"

namespace tavlin::test {
namespace {

namespace fs = std::filesystem;

const std::string LINK = "https://x.com/promo/status/1874097816571961839";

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

  void start_program() {
    // The window test shows the page in the program's own window; the others run headless.
    if (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) ==
        "TheWindowShowsThePageAndASecondStartBringsItForward") {
      env.push_back(std::make_unique<EnvGuard>("TAVLIN_UI", "window"));
    }
    program = std::make_unique<Child>(std::vector<std::string>{TAVLIN_PROGRAM},
                                      SpawnOptions().output_to(home / "tavlin.out").appending());
    const auto runtime = data_dir() / "runtime.json";
    ASSERT_TRUE(eventually([&] { return fs::exists(runtime) && fs::file_size(runtime) > 0; }, 20))
        << read_file(home / "tavlin.out");
    const auto info = ordered_json::parse(read_file(runtime));
    client =
        std::make_unique<BridgeClient>(info["port"].get<int>(), info["token"].get<std::string>());
  }

  // Settings for a quick, deterministic send into the composer.
  void configure(ordered_json partial) {
    ordered_json base = {{"hotkey", "f8"},
                         {"delay_after_paste_min", 40},
                         {"delay_after_paste_max", 60},
                         {"backspace_interval_min", 5},
                         {"backspace_interval_max", 10},
                         {"delay_before_enter", 60},
                         {"type_speed_min", 4},
                         {"type_speed_max", 8},
                         {"sound_enabled", false}};
    for (const auto& [k, v] : partial.items()) base[k] = v;
    client->ok("set_config", ordered_json::array({base}));
  }
  void use_template(const std::string& text) {
    client->ok("template_save", ordered_json::array({0, text, "E2E"}));
    client->ok("profile_update",
               ordered_json::array({0, "Principal", ordered_json::array({LINK})}));
  }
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
  std::vector<std::string> column(const char* db, const char* sql) {
    sqlite::Database d(data_dir() / db);
    auto st = d.prepare(sql);
    std::vector<std::string> out;
    while (st.step()) out.push_back(st.text(0));
    return out;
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
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(composer->sent().empty());
  EXPECT_TRUE(composer->text().empty());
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

TEST_F(ProgramE2E, TheWindowShowsThePageAndASecondStartBringsItForward) {
  // The window: its title, its size, and the page drawn in it.
  std::string id;
  ASSERT_TRUE(eventually(
      [&] {
        const auto r = x->run("xdotool search --onlyvisible --name '^Tavlin$'");
        id = r.output.substr(0, r.output.find('\n'));
        return r.exit_code == 0 && !id.empty();
      },
      20))
      << read_file(home / "tavlin.out");
  const auto geometry = x->run("xdotool getwindowgeometry " + id).output;
  EXPECT_NE(geometry.find("Geometry: 1240x820"), std::string::npos) << geometry;
  ASSERT_TRUE(eventually([&] { return client->ok("state")["status"] == "Tavlin listo"; }));
  std::this_thread::sleep_for(std::chrono::seconds(6));  // the page boots and draws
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

}  // namespace
}  // namespace tavlin::test
