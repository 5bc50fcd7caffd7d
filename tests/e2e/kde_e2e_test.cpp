// The real program on a private headless KDE Plasma session (KWin 5.27 and the desktop
// portal with KDE's backend): the start names the portal and KWin, the trigger key is bound
// through the portal and its activation is a press that reaches the engine's gate, where
// the window guard reads the active window's caption through KWin.
#include <gtest/gtest.h>

#include "e2e/desktop_program_fixture.h"
#include "platform/kde_session.h"
#include "support/eventually.h"

namespace tavlin::test {
namespace {

namespace fs = std::filesystem;

const std::string COMPOSER_TITLE = "Inicio / X — Chromium";

class KdeProgramE2E : public DesktopProgramE2E {
 protected:
  void SetUp() override {
    if (auto why = KdeSession::missing()) GTEST_SKIP() << *why;
    kde = std::make_unique<KdeSession>(true);
    ASSERT_TRUE(kde->error().empty()) << kde->error();
    use_program_environment();
    fs::create_directories(user_dir());
    {
      const EnvGuard backend("TAVLIN_TEST_BOX_BACKEND", "wayland");
      composer = std::make_unique<TextBoxWindow>(kde->dir().path(), 1, COMPOSER_TITLE, true);
    }
    ASSERT_TRUE(composer->ok());
    start_program({TAVLIN_PROGRAM});
  }
  void TearDown() override {
    stop_program();
    kde.reset();
  }

  std::unique_ptr<KdeSession> kde;
};

TEST_F(KdeProgramE2E, ThePortalsShortcutIsAPressAndTheGuardReadsKWinsCaption) {
  auto desktop = client->ok("bootstrap")["desktop"];
  // KWin 5.27 offers data-control but no virtual keyboard to other programs: its portal's
  // RemoteDesktop types, once the user allows it.
  desktop.erase("trigger_command");
  EXPECT_EQ(desktop, (ordered_json{{"input", "Wayland (KDE)"},
                                   {"shortcuts", "portal de atajos"},
                                   {"keyboard", "portal RemoteDesktop"},
                                   {"clipboard", "data-control"},
                                   {"title", "KWin"},
                                   {"keys",
                                    {{"input", "wayland"},
                                     {"shortcuts", "portal_global_shortcuts"},
                                     {"keyboard", "portal_remote_desktop"},
                                     {"clipboard", "data_control"},
                                     {"title", "kwin"}}},
                                   // Nothing bound until the engine runs.
                                   {"shortcut_binding", "pending"}}));
  client->ok("set_config", ordered_json::array({ordered_json{
                               {"hotkey", "f8"},
                               {"sound_enabled", false},
                               {"window_guard_enabled", true},
                               {"window_guard_keywords", ordered_json::array({"solo-esta"})}}}));
  client->ok("template_save", ordered_json::array({0, "no debe salir {LINK}", "E2E"}));
  client->ok(
      "profile_update",
      ordered_json::array(
          {0, "Principal", ordered_json::array({"https://x.com/a/status/1874097816571961839"})}));
  client->ok("engine_start");
  ASSERT_TRUE(eventually([&] { return status().find("✦ Tavlin activo") == 0; })) << status();
  ASSERT_TRUE(eventually([&] {
    return log().find("Atajo del portal atado: «f8»") != std::string::npos;
  })) << log();
  EXPECT_EQ(client->ok("state")["shortcut_binding"], "bound");
  // The key on the desktop, as KDE's global shortcuts service presses it.
  ASSERT_EQ(kde->gdbus("call -d org.kde.kglobalaccel -o /component/tavlin -m "
                       "org.kde.kglobalaccel.Component.invokeShortcut trigger")
                .exit_code,
            0);
  ASSERT_TRUE(eventually([&] {
    return status().find("⚠ Ventana activa «" + COMPOSER_TITLE + "»") == 0;
  })) << status()
      << "\n"
      << log();
  ASSERT_TRUE(eventually([&] { return client->ok("state")["idle"].get<bool>(); }));
  EXPECT_TRUE(composer->sent().empty());
  EXPECT_EQ(client->ok("state")["total"], 0);
  // The settings card's probe reads the same caption; with X's name among the words it passes.
  client->ok(
      "set_config",
      ordered_json::array({ordered_json{{"window_guard_keywords", ordered_json::array({"X"})}}}));
  const auto probe = client->ok("window_guard_probe", ordered_json::array({0}));
  EXPECT_EQ(probe["title"], COMPOSER_TITLE);
  EXPECT_EQ(probe["accepted"], true);
}

}  // namespace
}  // namespace tavlin::test
