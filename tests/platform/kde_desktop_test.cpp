// KDE Plasma on Wayland: the window title read through KWin's scripting interface and the
// trigger bound through the desktop portal's GlobalShortcuts, against a private headless
// KWin 5.27 and the portal with KDE's backend; the pieces of text they rest on first.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/kde_session.h"
#include "platform/wayland/bus_connection.h"
#include "platform/wayland/kwin_window_title.h"
#include "platform/wayland/portal_shortcut.h"
#include "platform/wayland/wayland_desktop.h"
#include "platform/x_session.h"
#include "support/eventually.h"

namespace tavlin::test {
namespace {

TEST(KdeText, TriggerKeysTakeThePortalsShortcutForm) {
  const std::vector<std::pair<std::string, std::string>> cases = {{"f1", "F1"},
                                                                  {"f8", "F8"},
                                                                  {"f12", "F12"},
                                                                  {"insert", "Insert"},
                                                                  {"pause", "Pause"},
                                                                  {"num_lock", "Num_Lock"},
                                                                  {"scroll_lock", "Scroll_Lock"},
                                                                  {"f0", ""},
                                                                  {"f08", ""},
                                                                  {"f99", ""},
                                                                  {"button_side1", ""},
                                                                  {"right_click", ""},
                                                                  {"", ""},
                                                                  {"F8", ""}};
  for (const auto& [key, trigger] : cases) EXPECT_EQ(wl::preferred_trigger(key), trigger) << key;
  EXPECT_EQ(wl::portal_object_path("request", ":1.42", "tavlin_ab"),
            "/org/freedesktop/portal/desktop/request/1_42/tavlin_ab");
}

TEST(KdeText, CaptionsAreCutAtACharactersStart) {
  const std::string n = "ñ";  // two bytes
  const std::vector<std::tuple<std::string, std::size_t, std::string>> cases = {
      {"Inicio / X", 64, "Inicio / X"},
      {"abc", 3, "abc"},
      {"abcd", 3, "abc"},
      {"a" + n, 2, "a"},
      {"a" + n, 3, "a" + n},
      {n + n, 3, n},
      {"", 0, ""}};
  for (const auto& [caption, limit, cut] : cases) {
    EXPECT_EQ(wl::bounded_caption(caption, limit), cut) << caption << " " << limit;
  }
  const std::string script = wl::caption_script(":1.7", "0123abcd");
  EXPECT_NE(script.find("callDBus(\":1.7\", \"/app/tavlin/KWinCaption\", "
                        "\"app.tavlin.KWinCaption\", \"Report\", \"0123abcd\""),
            std::string::npos)
      << script;
}

// One session for the suite: KWin and the portal take a few seconds to come up.
class KdeDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (KdeSession::missing()) return;
    session = std::make_unique<KdeSession>(true);
  }
  static void TearDownTestSuite() { session.reset(); }
  void SetUp() override {
    if (auto why = KdeSession::missing()) GTEST_SKIP() << *why;
    ASSERT_TRUE(session && session->error().empty()) << (session ? session->error() : "");
  }
  // A native Wayland text box; KWin puts a new window in front.
  std::unique_ptr<TextBoxWindow> open_box(const std::string& title) {
    const EnvGuard backend("TAVLIN_TEST_BOX_BACKEND", "wayland");
    auto box = std::make_unique<TextBoxWindow>(session->dir().path(), ++serial, title, false);
    EXPECT_EQ(box->window_id(), "wayland");
    return box;
  }
  static std::unique_ptr<KdeSession> session;
  static int serial;
};
std::unique_ptr<KdeSession> KdeDesktop::session;
int KdeDesktop::serial = 0;

TEST_F(KdeDesktop, KWinSaysTheActiveWindowsCaption) {
  auto title = wl::KWinWindowTitle::open(wl::BusConnection::open(1000), 1000);
  ASSERT_TRUE(title);
  EXPECT_EQ(title->foreground_title(), "");  // no window yet
  auto first = open_box("Inicio / X — Chromium");
  EXPECT_TRUE(eventually([&] { return title->foreground_title() == "Inicio / X — Chromium"; }))
      << title->foreground_title().value_or("(sin título)");
  auto second = open_box("Otra ventana «ñ»");
  EXPECT_TRUE(eventually([&] { return title->foreground_title() == "Otra ventana «ñ»"; }))
      << title->foreground_title().value_or("(sin título)");
  second.reset();  // closed: the first is active again
  EXPECT_TRUE(eventually([&] { return title->foreground_title() == "Inicio / X — Chromium"; }))
      << title->foreground_title().value_or("(sin título)");
  // No script of ours is left loaded, and our folder holds only the one file.
  const auto loaded = session->gdbus(
      "call -d org.kde.KWin -o /Scripting -m org.kde.kwin.Scripting.isScriptLoaded "
      "tavlin-caption-0000000000000000");
  EXPECT_NE(loaded.output.find("false"), std::string::npos) << loaded.output;
}

TEST_F(KdeDesktop, ThePortalBindsTheTriggerAndHandsOverItsActivations) {
  auto bus = wl::BusConnection::open(1000);
  ASSERT_TRUE(bus);
  EXPECT_GE(wl::global_shortcuts_version(*bus, 3000, false), 1u);
  std::atomic<int> presses{0};
  auto bound = wl::PortalShortcut::bind(
      bus, "f8", [&] { ++presses; }, 3000);
  ASSERT_TRUE(bound.shortcut) << bound.error << read_file(session->dir() / "portal-kde.log");
  // KDE's backend keeps the shortcut in the global shortcuts service inside KWin, as a
  // component named after our session: pressing it there is what the key would do.
  const auto names = session->gdbus(
      "call -d org.kde.kglobalaccel -o /component/tavlin -m "
      "org.kde.kglobalaccel.Component.shortcutNames");
  EXPECT_NE(names.output.find("'trigger'"), std::string::npos) << names.output;
  const auto infos = session->gdbus(
      "call -d org.kde.kglobalaccel -o /component/tavlin -m "
      "org.kde.kglobalaccel.Component.allShortcutInfos");
  EXPECT_NE(infos.output.find("[16777271]"), std::string::npos) << infos.output;  // Qt's F8
  const std::string invoke =
      "call -d org.kde.kglobalaccel -o /component/tavlin -m "
      "org.kde.kglobalaccel.Component.invokeShortcut trigger";
  ASSERT_EQ(session->gdbus(invoke).exit_code, 0);
  EXPECT_TRUE(eventually([&] { return presses.load() == 1; })) << presses.load();
  ASSERT_EQ(session->gdbus(invoke).exit_code, 0);
  EXPECT_TRUE(eventually([&] { return presses.load() == 2; })) << presses.load();
  bound.shortcut.reset();  // the session closed
  session->gdbus(invoke);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a press would be in by now
  EXPECT_EQ(presses.load(), 2);
}

TEST_F(KdeDesktop, EachFacilityIsChosenForKde) {
  const auto d = wl::wayland_desktop();
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->facilities.title, "KWin");
  EXPECT_EQ(d->facilities.input, "Wayland (KDE) · portal de atajos");
  auto box = open_box("Inicio / X");
  EXPECT_TRUE(eventually([&] { return d->window_title->foreground_title() == "Inicio / X"; }));
  // The engine's trigger key hook is the portal's shortcut: its activation is that key.
  std::vector<std::string> keys;
  std::mutex keys_mutex;
  auto hook = d->input->hook_trigger_key("f8", [&](const std::string& k) {
    std::lock_guard lock(keys_mutex);
    keys.push_back(k);
  });
  ASSERT_TRUE(hook.hook) << hook.error;
  ASSERT_EQ(session
                ->gdbus("call -d org.kde.kglobalaccel -o /component/tavlin -m "
                        "org.kde.kglobalaccel.Component.invokeShortcut trigger")
                .exit_code,
            0);
  EXPECT_TRUE(eventually([&] {
    std::lock_guard lock(keys_mutex);
    return keys == std::vector<std::string>{"f8"};
  }));
}

// A KDE session whose desktop offers no GlobalShortcuts keeps `tavlin --trigger`; once KWin
// has left the bus the title cannot be read, and nobody waits long to learn it.
TEST(KdeWithoutPortal, TheTriggerStaysTheCommandAndAGoneKWinIsNoTitle) {
  if (auto why = KdeSession::missing()) GTEST_SKIP() << *why;
  auto session = std::make_unique<KdeSession>(false);
  ASSERT_TRUE(session->error().empty()) << session->error();
  const auto d = wl::wayland_desktop();
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->facilities.input, "Wayland (KDE)");
  EXPECT_EQ(d->facilities.title, "KWin");
  const auto hook = d->input->hook_trigger_key("f8", [](const std::string&) {});
  EXPECT_TRUE(hook.hook) << hook.error;  // the presses come as `tavlin --trigger`
  EXPECT_EQ(d->window_title->foreground_title(), "");
  session->end_kwin();
  EXPECT_TRUE(eventually([&] { return !d->window_title->foreground_title().has_value(); }));
}

}  // namespace
}  // namespace tavlin::test
