// The Wayland backends: our own keymap and sway's tree read as text, then against a real
// headless sway with a native Wayland GTK text box — typing through the virtual keyboard,
// the clipboard through data-control (read back by wl-paste and pasted into the box), and
// the focused window's title through sway's IPC.
#include "platform/wayland/wayland_desktop.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/chromium_page.h"
#include "platform/sway_session.h"
#include "platform/typed_cases.h"
#include "platform/wayland/data_control_clipboard.h"
#include "platform/wayland/foreign_toplevel_title.h"
#include "platform/wayland/sway_window_title.h"
#include "platform/wayland/virtual_keyboard.h"
#include "platform/x_session.h"
#include "support/eventually.h"

namespace tavlin::test {
namespace {

using wl::focused_name_in_tree;
using wl::keymap_text;
using wl::keysym_of;

TEST(WaylandKeymap, EveryCharacterGetsAKeysymAndTheKeymapCompiles) {
  struct row {
    char32_t c;
    std::uint32_t keysym;
  };
  for (const row& r : std::vector<row>{{U'a', 0x61},
                                       {U'~', 0x7e},
                                       {U'ñ', 0xf1},
                                       {U'€', 0x20ac},
                                       {U'😀', 0x0101f600},
                                       {U'𝐁', 0x0101d401},
                                       {U'\n', 0xff0d},
                                       {U'\t', 0xff09},
                                       {U'\x07', 0}}) {
    EXPECT_EQ(keysym_of(r.c), r.keysym) << static_cast<std::uint32_t>(r.c);
  }
  const std::vector<std::uint32_t> keys = {0xff0d, 0xff09, 0xffe3, 0xffe1, 0x61, 0x20, 0x0101f600};
  const std::string text = keymap_text(keys);
  std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> ctx(
      xkb_context_new(XKB_CONTEXT_NO_FLAGS), &xkb_context_unref);
  ASSERT_TRUE(ctx);
  std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
      xkb_keymap_new_from_string(ctx.get(), text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                 XKB_KEYMAP_COMPILE_NO_FLAGS),
      &xkb_keymap_unref);
  ASSERT_TRUE(keymap) << text;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const xkb_keysym_t* syms = nullptr;
    ASSERT_EQ(xkb_keymap_key_get_syms_by_level(
                  keymap.get(), static_cast<xkb_keycode_t>(wl::slot_code(i) + 8), 0, 0, &syms),
              1)
        << i;
    EXPECT_EQ(syms[0], keys[i]) << i;
  }
  // The Control and Shift keys carry their modifiers.
  std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state(xkb_state_new(keymap.get()),
                                                               &xkb_state_unref);
  xkb_state_update_key(state.get(), wl::slot_code(2) + 8, XKB_KEY_DOWN);
  EXPECT_EQ(xkb_state_mod_name_is_active(state.get(), XKB_MOD_NAME_CTRL, XKB_STATE_MODS_DEPRESSED),
            1);
  xkb_state_update_key(state.get(), wl::slot_code(3) + 8, XKB_KEY_DOWN);
  EXPECT_EQ(xkb_state_mod_name_is_active(state.get(), XKB_MOD_NAME_SHIFT, XKB_STATE_MODS_DEPRESSED),
            1);
}

TEST(SwayTree, TheFocusedWindowsNameIsTheTitle) {
  const std::string window =
      R"({"type":"root","focused":false,"nodes":[{"type":"output","nodes":[{"type":"workspace",)"
      R"("focused":false,"nodes":[{"type":"con","focused":false,"name":"otra"}],)"
      R"("floating_nodes":[{"type":"floating_con","focused":true,"name":"Inicio / X"}]}]}]})";
  EXPECT_EQ(focused_name_in_tree(window), "Inicio / X");
  const std::string workspace =
      R"({"type":"root","nodes":[{"type":"workspace","focused":true,"name":"1","nodes":[]}]})";
  EXPECT_EQ(focused_name_in_tree(workspace), "");  // no window in front
  EXPECT_EQ(focused_name_in_tree(R"({"type":"root","nodes":[{"type":"con","focused":true,)"
                                 R"("name":null}]})"),
            "");
  EXPECT_EQ(focused_name_in_tree("no es json"), std::nullopt);
  EXPECT_EQ(focused_name_in_tree("[1,2]"), std::nullopt);
}

class WaylandDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = SwaySession::missing()) GTEST_SKIP() << *why;
    sway = std::make_unique<SwaySession>();
    ASSERT_TRUE(sway->error().empty()) << sway->error();
  }
  // A native Wayland text box in front, shaped like X's reply box when `composer`.
  // `program`: the WebKitGTK page's box instead of the GTK text box.
  std::unique_ptr<TextBoxWindow> open_box(const std::string& title, bool composer,
                                          const std::string& program = "") {
    const EnvGuard backend("TAVLIN_TEST_BOX_BACKEND", "wayland");
    auto box = std::make_unique<TextBoxWindow>(sway->dir().path(), sway->next_serial(), title,
                                               composer, program);
    EXPECT_EQ(box->window_id(), "wayland");
    // Focused by its title (swaymsg's tree escapes "/" and more): the box is in front.
    std::string pattern;
    for (char c : title) {
      if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) pattern += '\\';
      pattern += c;
    }
    const std::string focus = "[title=\"^" + pattern + "$\"] focus";
    EXPECT_TRUE(eventually([&] { return sway->msg(shell_quote(focus)).exit_code == 0; }));
    return box;
  }
  std::unique_ptr<SwaySession> sway;
};

TEST_F(WaylandDesktop, EachFacilityIsChosenFromWhatTheCompositorOffers) {
  const auto d = wl::wayland_desktop();
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->facilities.summary(),
            "Entrada global: Wayland (sway) · Teclado: teclado virtual · Portapapeles: "
            "data-control · Título: sway");
  // The same backends by the keys the page names them with.
  EXPECT_EQ(d->facilities.input.key, "wayland");
  EXPECT_EQ(d->facilities.keyboard.key, "virtual_keyboard");
  EXPECT_EQ(d->facilities.clipboard.key, "data_control");
  EXPECT_EQ(d->facilities.title.key, "sway");
  EXPECT_TRUE(d->input->available());
  EXPECT_TRUE(d->keyboard->available());
  EXPECT_TRUE(d->clipboard->available());
  // The keys the desktop's shortcut stands for; the mouse buttons are refused with the reason.
  EXPECT_TRUE(d->input->hook_keys([](const std::string&) {}).hook != nullptr);
  const auto clicks = d->input->hook_clicks([](MouseButton, bool) {});
  EXPECT_EQ(clicks.hook, nullptr);
  EXPECT_NE(clicks.error.find("tavlin --trigger"), std::string::npos);
  EXPECT_EQ(d->input->withhold_side_button(1, [] {}).hook, nullptr);
}

TEST_F(WaylandDesktop, WithoutACompositorThereIsNoWaylandDesktop) {
  const EnvGuard gone("WAYLAND_DISPLAY", (sway->dir() / "no-such-socket").string());
  EXPECT_FALSE(wl::wayland_desktop().has_value());
}

TEST_F(WaylandDesktop, TypedTextLandsInANativeWaylandTextBox) {
  auto keyboard = wl::VirtualKeyboard::open();
  ASSERT_TRUE(keyboard);
  auto box = open_box("Caja Wayland", false);
  const std::vector<TypedCase> cases = {
      {"ascii with shifted symbols", U"Hola, mundo! ~{}|<>?\"#$%^&*()_+ 0123456789",
       "Hola, mundo! ~{}|<>?\"#$%^&*()_+ 0123456789"},
      {"outside the layout", U"áñÑ¿¡ € — ✓ Ω ж", "áñÑ¿¡ € — ✓ Ω ж"},
      {"emoji and mathematical bold", U"🚀✨ 𝐓𝐚𝐯", "🚀✨ 𝐓𝐚𝐯"},
      {"line breaks as Shift+Enter", U"uno\ndos", "uno\ndos"},
  };
  ASSERT_NO_FATAL_FAILURE(type_cases(*keyboard, *box, cases, CheckTypable::no));
}

TEST_F(WaylandDesktop, TheClipboardIsSetReadBackAndPastedIntoTheBox) {
  auto clipboard = wl::DataControlClipboard::open();
  auto keyboard = wl::VirtualKeyboard::open();
  ASSERT_TRUE(clipboard && keyboard);
  const std::string text = "Pegado 🚀 ñ 𝐁\nsegunda línea";
  ASSERT_TRUE(clipboard->write(text));
  EXPECT_EQ(clipboard->read(), text);
  // Another client of the compositor reads the same.
  const auto pasted = run_command("wl-paste --no-newline");
  EXPECT_EQ(pasted.exit_code, 0);
  EXPECT_EQ(pasted.output, text);
  auto box = open_box("Caja para pegar", true);
  keyboard->combo(Key::ctrl, U'v');
  EXPECT_EQ(box->wait_for_text(text), text);
  keyboard->key(Key::enter);  // the composer sends it
  ASSERT_TRUE(eventually([&] { return box->sent().size() == 1; }));
  EXPECT_EQ(box->sent()[0], text);
  // A paster that stops reading a long text does not hold up the clipboard.
  ASSERT_TRUE(clipboard->write(std::string(4u << 20, 'x')));
  Child stuck({"sh", "-c", "wl-paste | sleep 4"}, SpawnOptions());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(clipboard->write("después"));
  EXPECT_EQ(clipboard->read(), "después");
  // Another program's copy is read back too.
  ASSERT_EQ(run_command("printf 'de otro' | wl-copy").exit_code, 0);
  EXPECT_TRUE(
      eventually([&] { return clipboard->read() == std::optional<std::string>("de otro"); }));
}

// A fresh keyboard for each stroke with Control given as modifier state alone (as wtype's
// -M ctrl does) reached this page as a Ctrl+V keydown that pasted nothing; the one kept
// keyboard, which presses a real Control key, pastes data-control's text into WebKitGTK.
TEST_F(WaylandDesktop, AWebKitGtkPagePastesTheClipboardAndTakesTypedText) {
  auto clipboard = wl::DataControlClipboard::open();
  auto keyboard = wl::VirtualKeyboard::open();
  ASSERT_TRUE(clipboard && keyboard);
  auto page = open_box("Página WebKitGTK", false, TAVLIN_WEB_BOX);
  const std::string text = "Pegado en la página 🚀 ñ 𝐁\nsegunda línea";
  for (const std::string& copied : {text, std::string("otra vez ✓")}) {
    ASSERT_TRUE(clipboard->write(copied));
    keyboard->combo(Key::ctrl, U'a');
    keyboard->combo(Key::ctrl, U'v');
    EXPECT_EQ(page->wait_for_text(copied), copied);
  }
  keyboard->combo(Key::ctrl, U'a');
  for (char32_t c : std::u32string(U"tecleado ñ €")) keyboard->type(c);
  EXPECT_EQ(page->wait_for_text("tecleado ñ €"), "tecleado ñ €");
}

// A page with one text area that posts its value after every change.
const char* const REPLY_PAGE =
    "<!doctype html><meta charset=utf-8><title>Caja Chromium</title><body>"
    "<textarea id=box style='width:90vw;height:80vh'></textarea><script>"
    "const box = document.getElementById('box');"
    "const send = () => fetch('/value', {method: 'POST', body: box.value});"
    "box.addEventListener('input', send); box.focus(); send();"
    "</script></body>";

// Native Wayland Chromium, as the user's browser: the kept keyboard's Ctrl+V pastes the
// data-control clipboard into its page, and text of the Basic Multilingual Plane is typed.
TEST_F(WaylandDesktop, ANativeWaylandChromiumPastesTheClipboardAndTakesTypedText) {
  if (auto why = ChromiumPage::missing()) GTEST_SKIP() << *why;
  // The keyboard first, with its keymap: Chromium fails on a seat whose only keyboard has none.
  auto keyboard = wl::VirtualKeyboard::open();
  auto clipboard = wl::DataControlClipboard::open();
  ASSERT_TRUE(keyboard && clipboard);
  ChromiumPage page(sway->dir() / "chromium", REPLY_PAGE);
  const auto value = [&] { return page.last("/value"); };
  ASSERT_TRUE(eventually([&] { return value().has_value(); }, 30)) << page.log();
  ASSERT_TRUE(eventually(
      [&] { return sway->msg(shell_quote("[title=\"^Caja Chromium$\"] focus")).exit_code == 0; }));
  const std::string text = "Pegado en Chromium 🚀 ñ 𝐁\nsegunda línea";
  ASSERT_TRUE(clipboard->write(text));
  // Tried again while the page's first focus settles: a paste into no box is lost.
  EXPECT_TRUE(eventually(
      [&] {
        keyboard->combo(Key::ctrl, U'a');
        keyboard->combo(Key::ctrl, U'v');
        return eventually([&] { return value() == text; }, 1);
      },
      15))
      << value().value_or("(nada)");
  keyboard->combo(Key::ctrl, U'a');
  // Every printable ASCII character (more than the keys that bear characters, so some are
  // lent) and some of other scripts: none may land on a key Chromium reads as a function.
  std::u32string typed;
  for (char32_t c = 0x20; c < 0x7f; ++c) typed += c;
  typed += U" ñ € ✓ á Ω ж";
  for (char32_t c : typed) {
    keyboard->type(c);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // about the engine's pace
  }
  std::string expected;
  for (char c = 0x20; c < 0x7f; ++c) expected += c;
  expected += " ñ € ✓ á Ω ж";
  EXPECT_TRUE(eventually([&] { return value() == expected; })) << value().value_or("(nada)");
  // What Chromium cannot take typed (a character past the Basic Multilingual Plane arrives
  // as one 16-bit unit of it), the keyboard says it cannot type: the engine pastes that.
  for (char32_t c : std::u32string(U"😀𝐁🚀")) EXPECT_FALSE(keyboard->can_type(c));
  for (char32_t c : typed) EXPECT_TRUE(keyboard->can_type(c));
}

TEST_F(WaylandDesktop, TheFocusedWindowsTitleIsReadForTheGuard) {
  wl::SwayWindowTitle title(sway->ipc_socket());
  EXPECT_EQ(title.foreground_title(), "");  // an empty workspace: no window in front
  auto box = open_box("Inicio / X — Chromium", false);
  EXPECT_TRUE(eventually([&] { return title.foreground_title() == "Inicio / X — Chromium"; }))
      << title.foreground_title().value_or("(sin título)");
  wl::SwayWindowTitle gone((sway->dir() / "no-such-socket").string());
  EXPECT_EQ(gone.foreground_title(), std::nullopt);
}

// Where no sway IPC is at hand, wlroots' window list says which window is activated.
TEST_F(WaylandDesktop, TheWindowListGivesTheActivatedWindowsTitle) {
  wl::ForeignToplevelTitle title;
  EXPECT_EQ(title.foreground_title(), "");  // no window yet
  auto first = open_box("Inicio / X — Chromium", false);
  EXPECT_TRUE(eventually([&] { return title.foreground_title() == "Inicio / X — Chromium"; }))
      << title.foreground_title().value_or("(sin título)");
  auto second = open_box("Otra ventana", false);  // focused when it opens
  EXPECT_TRUE(eventually([&] { return title.foreground_title() == "Otra ventana"; }))
      << title.foreground_title().value_or("(sin título)");
  second.reset();  // closed: the first is activated again
  EXPECT_TRUE(eventually([&] { return title.foreground_title() == "Inicio / X — Chromium"; }))
      << title.foreground_title().value_or("(sin título)");
  // Chosen for the title when the session names no sway IPC.
  const EnvGuard no_ipc("SWAYSOCK", std::nullopt);
  const auto d = wl::wayland_desktop();
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->facilities.title, (Backend{"wlr_foreign_toplevel", "wlr-foreign-toplevel"}));
  EXPECT_EQ(d->window_title->foreground_title(), "Inicio / X — Chromium");
  const EnvGuard gone("WAYLAND_DISPLAY", (sway->dir() / "no-such-socket").string());
  EXPECT_EQ(title.foreground_title(), std::nullopt);
}

}  // namespace
}  // namespace tavlin::test
