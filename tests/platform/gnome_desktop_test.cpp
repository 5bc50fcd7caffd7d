// Typing on GNOME through the RemoteDesktop portal: which characters a layout types (as
// mutter looks keysyms up), then the real path — a private headless mutter with the desktop
// portal and GNOME's portal backend, the consent dialog answered by pressing its button
// through mutter's own RemoteDesktop, and the text typed into a native Wayland GTK text box.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/fake_portal.h"
#include "platform/linux/glib_refs.h"
#include "platform/mutter_session.h"
#include "platform/typed_cases.h"
#include "platform/wayland/layout_keymap.h"
#include "platform/wayland/portal_keyboard.h"
#include "platform/wayland/virtual_keyboard.h"
#include "platform/wayland/wayland_desktop.h"
#include "platform/x_session.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

namespace tavlin::test {
namespace {

using namespace std::chrono_literals;

struct KeymapDeleter {
  void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
};

// The keymap xkbcommon makes from the layouts' names, as the desktop sets them.
std::unique_ptr<xkb_keymap, KeymapDeleter> keymap_of(const char* layouts, const char* variants) {
  std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> ctx(
      xkb_context_new(XKB_CONTEXT_NO_FLAGS), &xkb_context_unref);
  const xkb_rule_names names = {"evdev", "pc105", layouts, variants, ""};
  return std::unique_ptr<xkb_keymap, KeymapDeleter>(
      ctx ? xkb_keymap_new_from_names(ctx.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr);
}

TEST(GnomeLayout, ACharacterIsTypedOnlyWhereEveryLayoutHasItWithinShiftOrAltGr) {
  struct row {
    const char* layouts;
    char32_t c;
    bool typed;
  };
  for (const row& r : std::vector<row>{
           {"us", U'a', true},
           {"us", U'A', true},   // second level: mutter holds Shift
           {"us", U'~', true},   // shifted mark
           {"us", U'ñ', false},  // not on the layout: mutter drops it
           {"us", U'☺', false},
           {"us", U'€', true},  // the layout has a key of its own for it (evdev's Euro)
           {"es", U'ñ', true},
           {"es", U'€', true},  // third level: AltGr, which the Spanish layout has
           {"es", U'☺', false},
           {"us,ru", U'1', true},
           {"us,ru", U'a', false},  // the Russian layout has no Latin letters
           {"us,ru", U'ж', false},
       }) {
    SCOPED_TRACE(std::string(r.layouts) + " U+" + std::to_string(static_cast<unsigned>(r.c)));
    const auto keymap = keymap_of(r.layouts, "");
    ASSERT_TRUE(keymap);
    EXPECT_EQ(wl::every_layout_types(keymap.get(), wl::keysym_of(r.c)), r.typed);
  }
  // Each layout on its own: the Russian one has ж and lacks a.
  const auto both = keymap_of("us,ru", "");
  ASSERT_TRUE(both);
  EXPECT_TRUE(wl::layout_types(both.get(), 1, wl::keysym_of(U'ж')));
  EXPECT_FALSE(wl::layout_types(both.get(), 1, wl::keysym_of(U'a')));
  EXPECT_TRUE(wl::layout_types(both.get(), 0, wl::keysym_of(U'a')));
}

TEST(GnomeLayout, OnlyTokensShapedLikeTheirsAreKept) {
  EXPECT_TRUE(wl::valid_restore_token("9c6f2d3a-6a0b-4a43-9a1f-3f6f0a3e9b11"));
  EXPECT_TRUE(wl::valid_restore_token("abc_DEF-123"));
  for (const char* bad : {"", "a b", "../../x", "tok\n", "ünï"}) {
    EXPECT_FALSE(wl::valid_restore_token(bad)) << bad;
  }
  EXPECT_FALSE(wl::valid_restore_token(std::string(257, 'a')));
}

// mutter's own RemoteDesktop, driven by the test as a person at the keyboard: it presses
// the consent dialog's button.
class MutterKeys {
 public:
  explicit MutterKeys(const std::string& address) {
    bus_.reset(g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr));
    if (!bus_) return;
    glib::Variant created(call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
                               "CreateSession", nullptr));
    if (!created) return;
    const gchar* path = nullptr;
    g_variant_get(created.get(), "(&o)", &path);
    session_ = path;
    glib::Variant started(
        call(session_.c_str(), "org.gnome.Mutter.RemoteDesktop.Session", "Start", nullptr));
    if (!started) session_.clear();
  }
  bool ok() const { return !session_.empty(); }
  // Presses and releases `keysym`, with `held` down meanwhile when it is not 0.
  void press(std::uint32_t keysym, std::uint32_t held = 0) {
    if (held != 0) send(held, TRUE);
    send(keysym, TRUE);
    send(keysym, FALSE);
    if (held != 0) send(held, FALSE);
  }

 private:
  void send(std::uint32_t keysym, gboolean down) {
    glib::Variant r(call(session_.c_str(), "org.gnome.Mutter.RemoteDesktop.Session",
                         "NotifyKeyboardKeysym", g_variant_new("(ub)", keysym, down)));
  }
  GVariant* call(const char* path, const char* iface, const char* method, GVariant* params) {
    return g_dbus_connection_call_sync(bus_.get(), "org.gnome.Mutter.RemoteDesktop", path, iface,
                                       method, params, nullptr, G_DBUS_CALL_FLAGS_NONE, 3000,
                                       nullptr, nullptr);
  }
  glib::Object<GDBusConnection> bus_;
  std::string session_;
};

class GnomeDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = MutterSession::missing()) GTEST_SKIP() << *why;
    mutter = std::make_unique<MutterSession>();
    ASSERT_TRUE(mutter->error().empty()) << mutter->error();
    // The person's own keyboard, there before any dialog: a new one loses its first key,
    // so a lone Shift goes first.
    person = std::make_unique<MutterKeys>(mutter->bus_address());
    ASSERT_TRUE(person->ok());
    person->press(XKB_KEY_Shift_L);
  }
  // Answers GNOME's dialog as a person at the keyboard would: the focus starts on Cancel,
  // Tab moves it past the insensitive Share to the "Allow remote interaction" row, Space
  // turns the switch on, and Alt+S presses Share.
  bool answer_dialog(wl::PortalKeyboard& keyboard) {
    // The dialog is the session's first window: keys are pressed once mutter has given it
    // the focus (its log says so).
    if (!eventually([&] { return mutter->log().find("FOCUS: * Focus --> W") != std::string::npos; },
                    15)) {
      return false;
    }
    std::this_thread::sleep_for(300ms);
    person->press(XKB_KEY_Tab);
    std::this_thread::sleep_for(200ms);
    person->press(XKB_KEY_space);
    std::this_thread::sleep_for(200ms);
    person->press(XKB_KEY_s, XKB_KEY_Alt_L);
    return keyboard.wait_until_settled(10s);
  }
  std::unique_ptr<TextBoxWindow> open_box(const std::string& title) {
    const EnvGuard backend("TAVLIN_TEST_BOX_BACKEND", "wayland");
    auto box =
        std::make_unique<TextBoxWindow>(mutter->dir().path(), mutter->next_serial(), title, false);
    EXPECT_EQ(box->window_id(), "wayland");
    return box;
  }
  std::unique_ptr<MutterSession> mutter;
  std::unique_ptr<MutterKeys> person;
};

TEST_F(GnomeDesktop, ThePortalAsksOnceAndTypesTheLayoutsCharactersIntoATextBox) {
  const auto token = mutter->dir() / "portal-remote-desktop.token";
  const auto d = wl::wayland_desktop(token);
  ASSERT_TRUE(d.has_value());
  EXPECT_NE(d->facilities.summary().find("Teclado: portal RemoteDesktop"), std::string::npos)
      << d->facilities.summary();
  auto* keyboard = dynamic_cast<wl::PortalKeyboard*>(d->keyboard.get());
  ASSERT_NE(keyboard, nullptr);
  // Until the user answers, nothing is typed.
  EXPECT_FALSE(keyboard->available());
  EXPECT_THROW(keyboard->type(U'a'), std::runtime_error);
  ASSERT_TRUE(answer_dialog(*keyboard)) << mutter->log() << read_file(mutter->dir() / "bus.log");

  auto box = open_box("Caja GNOME");
  // mutter gives a new window the keyboard: typed from then on, the first key must land.
  ASSERT_TRUE(eventually([&] {
    const auto events = box->events();
    return std::find(events.begin(), events.end(), "focus in") != events.end();
  }));
  const std::vector<TypedCase> cases = {
      {"the first keys, ascii with shifted symbols", U"Hola, mundo! ~{}|<>?\"#$%^&*()_+ 0123",
       "Hola, mundo! ~{}|<>?\"#$%^&*()_+ 0123"},
      {"a layout character on an unusual key", U"5 €", "5 €"},
      {"line breaks as Shift+Enter", U"uno\ndos", "uno\ndos"},
  };
  ASSERT_NO_FATAL_FAILURE(type_cases(*keyboard, *box, cases, CheckTypable::yes));
  // Outside the session's layout (US here): pasted by the engine, refused if typed.
  for (char32_t c : {U'ñ', U'☺', U'ж', U'😀'}) {
    EXPECT_FALSE(keyboard->can_type(c)) << static_cast<unsigned>(c);
    EXPECT_THROW(keyboard->type(c), std::runtime_error);
  }
  keyboard->key(Key::enter);
  EXPECT_EQ(box->wait_for_text("uno\ndos\n"), "uno\ndos\n");
}

// The remembered consent, against a portal of the interface's second version (the installed
// one is of the first, which remembers nothing).
class RememberedConsent : public ::testing::Test {
 protected:
  void SetUp() override {
    if (run_command("command -v dbus-daemon >/dev/null 2>&1").exit_code != 0) {
      GTEST_SKIP() << "dbus-daemon no está instalado";
    }
    portal = std::make_unique<FakePortal>();
    ASSERT_TRUE(portal->ok());
    bus = std::make_unique<EnvGuard>("DBUS_SESSION_BUS_ADDRESS", portal->address());
    // No compositor: the layout is unknown, so nothing counts as typable.
    display = std::make_unique<EnvGuard>("WAYLAND_DISPLAY", (dir / "no-compositor").string());
  }
  std::shared_ptr<wl::PortalKeyboard> start(std::chrono::milliseconds consent = 10s) {
    return wl::PortalKeyboard::open({.token_file = token, .consent_timeout = consent});
  }
  TempDir dir;
  const std::filesystem::path token = dir / "portal-remote-desktop.token";
  std::unique_ptr<FakePortal> portal;
  std::unique_ptr<EnvGuard> bus, display;
};

TEST_F(RememberedConsent, TheTokenIsKeptPrivatelyOfferedAtTheNextStartAndDroppedWhenRefused) {
  using Selection = std::pair<std::string, std::uint32_t>;
  {
    auto first = start();
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->wait_until_settled(10s));
    EXPECT_EQ(read_file(token), "tok-1");
    EXPECT_EQ(std::filesystem::status(token).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The warm-up key went first; without a layout nothing is typed (the engine pastes).
    EXPECT_EQ(portal->keysyms(), std::vector<std::uint32_t>({XKB_KEY_Shift_L}));
    EXPECT_FALSE(first->can_type(U'a'));
  }
  portal->hand_out("tok-2");
  {
    auto second = start();
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->wait_until_settled(10s));
    EXPECT_EQ(read_file(token), "tok-2");  // each start's token replaces the last
    // The user revokes the session on the desktop: nothing is typed any more.
    portal->close_session();
    EXPECT_TRUE(eventually([&] { return !second->available(); }));
    EXPECT_THROW(second->key(Key::enter), std::runtime_error);
  }
  EXPECT_EQ(portal->dialogs(), 1);  // the second start asked nobody

  // A token the portal no longer knows: it asks again, and a refusal leaves none to offer.
  write_file(token, "stale-token");
  portal->dialog_answer = 1;
  {
    auto refused = start();
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->wait_until_settled(10s));
    EXPECT_FALSE(refused->available());
    EXPECT_THROW(refused->key(Key::enter), std::runtime_error);
  }
  EXPECT_EQ(portal->dialogs(), 2);
  EXPECT_FALSE(std::filesystem::exists(token));

  // What the portal hands back is kept only when shaped like a token.
  portal->dialog_answer = 0;
  portal->hand_out("../not a token");
  {
    auto odd = start();
    ASSERT_TRUE(odd);
    EXPECT_TRUE(odd->wait_until_settled(10s));
  }
  EXPECT_FALSE(std::filesystem::exists(token));
  EXPECT_EQ(portal->selections(),
            std::vector<Selection>({{"", 2}, {"tok-1", 2}, {"stale-token", 2}, {"", 2}}));
}

TEST_F(RememberedConsent, ADialogNobodyAnswersHoldsUpNeitherTheStartNorTheEnd) {
  portal->dialog_answer = -1;
  {
    // Were the start or the end to wait for the answer, the test would run into ctest's
    // time limit.
    auto waiting = start(std::chrono::hours(1));
    ASSERT_TRUE(waiting);
    EXPECT_FALSE(waiting->available());
    EXPECT_FALSE(waiting->wait_until_settled(300ms));
  }
  // With a short bound the wait ends, unanswered, and the keyboard stays unavailable.
  auto bounded = start(300ms);
  ASSERT_TRUE(bounded);
  EXPECT_FALSE(bounded->wait_until_settled(10s));
  EXPECT_FALSE(bounded->available());
  EXPECT_EQ(portal->dialogs(), 2);
}

}  // namespace
}  // namespace tavlin::test
