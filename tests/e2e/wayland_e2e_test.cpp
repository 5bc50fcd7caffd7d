// The real program on a private headless sway, run as the compositor's user as on a desktop:
// sway's own binding runs `tavlin --trigger` on F8 (pressed through another client's virtual
// keyboard), the program pastes or types into a native Wayland composer shaped like X's
// reply box (a GTK window, and a page of native Wayland Chromium) and sends it with Enter;
// what the box sent, the counters, the records and the window guard's reading of sway's
// focused title are checked.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "e2e/desktop_program_fixture.h"
#include "e2e/quick_send.h"
#include "platform/chromium_page.h"
#include "platform/sway_session.h"
#include "stores/store_testing.h"

namespace tavlin::test {
namespace {

namespace fs = std::filesystem;

const std::string COMPOSER_TITLE = "Inicio / X — Chromium";

class WaylandProgramE2E : public DesktopProgramE2E {
 protected:
  void SetUp() override {
    if (auto why = SwaySession::missing()) GTEST_SKIP() << *why;
    if (run_command("command -v wtype >/dev/null").exit_code != 0) {
      GTEST_SKIP() << "wtype is not installed";
    }
    // The user's folder belongs to the compositor's user, who runs the program too: the
    // single-instance channel answers only its own user.
    const uid_t user = getuid() == 0 ? 65534 : getuid();
    fs::permissions(home.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    fs::create_directories(user_dir());
    ASSERT_EQ(chown(user_dir().c_str(), user, user), 0);
    const std::string env_of_program = "APPDATA=" + shell_quote((user_dir() / "appdata").string()) +
                                       " HOME=" + shell_quote(user_dir().string()) +
                                       " TAVLIN_UI=none";
    const auto trigger = home / "trigger.sh";
    write_file(trigger, "#!/bin/sh\n" + env_of_program + " " + shell_quote(TAVLIN_PROGRAM) +
                            " --trigger >>" + shell_quote((user_dir() / "trigger.out").string()) +
                            " 2>&1\necho $? >>" +
                            shell_quote((user_dir() / "trigger.status").string()) + "\n");
    fs::permissions(trigger, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    sway = std::make_unique<SwaySession>("bindsym F8 exec " + trigger.string());
    ASSERT_TRUE(sway->error().empty()) << sway->error();
    use_program_environment();
    // No session bus: the sealing key is kept in the data folder.
    env.push_back(std::make_unique<EnvGuard>("DBUS_SESSION_BUS_ADDRESS", std::nullopt));
    composer = open_composer();
    ASSERT_TRUE(composer->ok());
    std::vector<std::string> argv = {TAVLIN_PROGRAM};
    if (user != getuid()) {
      argv.insert(argv.begin(), {"setpriv", "--reuid=" + std::to_string(user),
                                 "--regid=" + std::to_string(user), "--clear-groups"});
    }
    start_program(argv);
  }

  void TearDown() override {
    stop_program();
    sway.reset();
  }

  std::unique_ptr<TextBoxWindow> open_composer() {
    const EnvGuard backend("TAVLIN_TEST_BOX_BACKEND", "wayland");
    return std::make_unique<TextBoxWindow>(sway->dir().path(), sway->next_serial(), COMPOSER_TITLE,
                                           true);
  }
  // The composer in front, as when the user clicks into X's reply box.
  void focus_composer() {
    ASSERT_TRUE(eventually([&] {
      return sway->msg(shell_quote("[title=\"^Inicio / X — Chromium$\"] focus")).exit_code == 0;
    }));
  }
  void configure(const ordered_json& partial) { configure_quick_send(*client, partial, 60, 80); }
  void use_template(const std::string& text) { use_template_for_link(*client, text); }
  // F8 on a virtual keyboard of another client: sway's binding runs `tavlin --trigger`.
  void press_f8() {
    const std::size_t before = trigger_statuses().size();
    ASSERT_EQ(run_command("wtype -k F8").exit_code, 0);
    ASSERT_TRUE(eventually([&] { return trigger_statuses().size() == before + 1; }))
        << read_file(user_dir() / "trigger.out") << read_file(sway->dir() / "sway.log");
  }
  // The exit statuses of the binding's `tavlin --trigger` runs, oldest first.
  std::vector<std::string> trigger_statuses() const {
    std::vector<std::string> out;
    std::istringstream in(read_file(user_dir() / "trigger.status"));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  std::vector<std::string> column(const char* db, const char* sql) {
    return column_texts(data_dir() / db, sql);
  }

  std::unique_ptr<SwaySession> sway;
};

TEST_F(WaylandProgramE2E, TheStartNamesWhatServesEachFacilityOnSway) {
  auto desktop = client->ok("bootstrap")["desktop"];
  // The command the page tells to bind: this program, by its full path off PATH.
  EXPECT_EQ(desktop["trigger_command"], std::string(TAVLIN_PROGRAM) + " --trigger");
  desktop.erase("trigger_command");
  EXPECT_EQ(desktop, (ordered_json{{"input", "Wayland (sway)"},
                                   {"shortcuts", "no disponible"},
                                   {"keyboard", "teclado virtual"},
                                   {"clipboard", "data-control"},
                                   {"title", "sway"},
                                   {"keys",
                                    {{"input", "wayland"},
                                     {"shortcuts", "none"},
                                     {"keyboard", "virtual_keyboard"},
                                     {"clipboard", "data_control"},
                                     {"title", "sway"}}}}));
  EXPECT_NE(log().find("Entrada global: Wayland (sway) · Teclado: teclado virtual · Portapapeles: "
                       "data-control · Título: sway"),
            std::string::npos);
}

TEST_F(WaylandProgramE2E, TheDesktopsShortcutPastesAndSendsThroughTheRunningInstance) {
  configure({{"remove_watermark", true}, {"delete_link", false}});
  use_template("Desde sway 🚀 ñ 𝐁 {LINK}");
  client->ok("engine_start");
  ASSERT_TRUE(eventually([&] { return status().find("✦ Tavlin activo") == 0; })) << status();
  focus_composer();
  press_f8();
  EXPECT_EQ(trigger_statuses().back(), "0") << read_file(user_dir() / "trigger.out");
  ASSERT_TRUE(eventually([&] { return composer->sent().size() == 1; }, 20)) << status() << "\n"
                                                                            << composer->text();
  EXPECT_EQ(composer->sent()[0], "Desde sway 🚀 ñ 𝐁 " + LINK);
  EXPECT_TRUE(composer->text().empty());
  // Counted, then recorded, then its final status is shown.
  ASSERT_TRUE(eventually([&] { return status().rfind("✦ #1", 0) == 0; })) << status();
  const auto state = client->ok("state");
  EXPECT_EQ(state["total"], 1);
  EXPECT_EQ(state["active_profile_counter"], 1);
  EXPECT_EQ(column("stats.db", "SELECT profile FROM executions"),
            std::vector<std::string>{"Principal"});
  EXPECT_EQ(column("tavlin.db", "SELECT tweet_id FROM actions"),
            std::vector<std::string>{"1874097816571961839"});
  EXPECT_NE(log().find("Pulsación recibida de «tavlin --trigger»"), std::string::npos);
}

// The emoji and the bold letters go as pastes amid the typing, into this box as into any.
TEST_F(WaylandProgramE2E, TypingModeSendsEmojiBoldLettersAndLineBreaksIntoTheWaylandBox) {
  configure({{"type_mode", true}, {"delete_link", false}, {"remove_watermark", true}});
  use_template("Hola 🚀 𝐁𝐨𝐥𝐝 ñ\nsegunda línea {LINK}");
  client->ok("engine_start");
  ASSERT_TRUE(eventually([&] { return status().find("✦ Tavlin activo") == 0; })) << status();
  focus_composer();
  press_f8();
  ASSERT_TRUE(eventually([&] { return composer->sent().size() == 1; }, 30)) << status() << "\n"
                                                                            << composer->text();
  EXPECT_EQ(composer->sent()[0], "Hola 🚀 𝐁𝐨𝐥𝐝 ñ\nsegunda línea " + LINK);
}

// X's reply box in native Wayland Chromium: Enter sends what the box holds (posted to
// /sent) and empties it, Shift+Enter breaks the line; the page says when it has the focus.
const char* const CHROMIUM_REPLY_BOX =
    "<!doctype html><meta charset=utf-8><title>Responder / X — Chromium</title><body>"
    "<textarea id=box style='width:90vw;height:80vh'></textarea><script>"
    "const box = document.getElementById('box');"
    "const post = (path, body) => fetch(path, {method: 'POST', body});"
    "box.addEventListener('keydown', (e) => {"
    "  if (e.key !== 'Enter' || e.shiftKey || e.isComposing) return;"
    "  e.preventDefault();"
    "  if (box.value) post('/sent', box.value);"
    "  box.value = '';"
    "});"
    "const focused = () => { if (document.hasFocus()) post('/focus', ''); };"
    "window.addEventListener('focus', focused); box.focus(); focused();"
    "</script></body>";

// Typing into native Wayland Chromium, which turns a typed emoji or mathematical bold letter
// into a wrong character: the program pastes each run of them amid the typed text, and the
// reply box sends the message exactly.
TEST_F(WaylandProgramE2E, TypingIntoNativeWaylandChromiumSendsEmojiAndBoldLettersExactly) {
  if (auto why = ChromiumPage::missing()) GTEST_SKIP() << *why;
  configure({{"type_mode", true}, {"delete_link", false}, {"remove_watermark", true}});
  use_template("Hola 🚀😀 𝐁𝐨𝐥𝐝 ñ\nsegunda línea ✓ {LINK}");
  client->ok("engine_start");
  ASSERT_TRUE(eventually([&] { return status().find("✦ Tavlin activo") == 0; })) << status();
  ChromiumPage page(home / "chromium", CHROMIUM_REPLY_BOX);
  ASSERT_TRUE(eventually(
      [&] {
        return sway->msg(shell_quote("[title=\"^Responder / X — Chromium$\"] focus")).exit_code ==
               0;
      },
      30))
      << page.log();
  ASSERT_TRUE(eventually([&] { return !page.posted("/focus").empty(); }, 30)) << page.log();
  press_f8();
  ASSERT_TRUE(eventually([&] { return !page.posted("/sent").empty(); }, 30)) << status();
  EXPECT_EQ(page.posted("/sent"),
            std::vector<std::string>{"Hola 🚀😀 𝐁𝐨𝐥𝐝 ñ\nsegunda línea ✓ " + LINK});
  ASSERT_TRUE(eventually([&] { return status().rfind("✦ #1", 0) == 0; })) << status();
  EXPECT_EQ(client->ok("state")["total"], 1);
}

TEST_F(WaylandProgramE2E, TheWindowGuardReadsSwaysFocusedTitle) {
  configure({{"window_guard_enabled", true},
             {"window_guard_keywords", ordered_json::array({"solo-esta"})}});
  use_template("no debe salir {LINK}");
  client->ok("engine_start");
  focus_composer();
  press_f8();
  ASSERT_TRUE(eventually([&] {
    return status().find("⚠ Ventana activa «Inicio / X — Chromium»") == 0;
  })) << status();
  ASSERT_TRUE(eventually([&] { return client->ok("state")["idle"].get<bool>(); }));
  EXPECT_TRUE(composer->sent().empty());
  EXPECT_EQ(client->ok("state")["total"], 0);
  // The settings card's probe reads the same title; with X's name among the words it passes.
  auto probe = client->ok("window_guard_probe", ordered_json::array({0}));
  EXPECT_EQ(probe["title"], COMPOSER_TITLE);
  EXPECT_EQ(probe["accepted"], false);
  configure({{"window_guard_keywords", ordered_json::array({"X"})}});
  probe = client->ok("window_guard_probe", ordered_json::array({0}));
  EXPECT_EQ(probe["accepted"], true);
}

}  // namespace
}  // namespace tavlin::test
