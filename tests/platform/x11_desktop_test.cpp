// The X11 desktop against a real X server: each test starts its own Xvfb (with openbox
// where the active window matters), drives real clients (a GTK text box, xdotool, xclip)
// and checks what they received; the keyboard also types into a WebKitGTK page and a
// Chromium page.
#include <gtest/gtest.h>

// clang-format off
// Before Xlib, whose macros (Success, None) clash with the HTTP library's names.
#include "support/loopback_server.h"
// clang-format on

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/utf8.h"
#include "platform/linux/linux_desktop.h"
#include "platform/linux/x11_clipboard.h"
#include "platform/linux/x11_input.h"
#include "platform/linux/x11_keyboard.h"
#include "platform/linux/x11_window_title.h"
#include "platform/x_session.h"
#include "support/seen.h"
#include "support/temp_dir.h"

// After gtest, whose templates use names that Xlib defines as macros.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>

namespace tavlin {
namespace {

using test::eventually;
using test::Seen;
using test::TextBoxWindow;
using test::XSession;

#define REQUIRE_XVFB()                                        \
  do {                                                        \
    if (auto why = XSession::missing()) GTEST_SKIP() << *why; \
  } while (0)

#define REQUIRE_SESSION(x) ASSERT_EQ((x).error(), "") << "no pude preparar la pantalla X"

// Types `text` the way the send sequence does: line breaks as Shift+Enter.
void type_text(Keyboard& kb, const std::u32string& text) {
  for (char32_t c : text) {
    if (c == U'\n') {
      kb.chord(Key::shift, Key::enter);
    } else {
      kb.type(c);
    }
  }
}

TEST(LinuxDesktop, FollowsTheDisplay) {
  {
    test::EnvGuard no_display("DISPLAY", std::nullopt);
    test::EnvGuard wayland("WAYLAND_DISPLAY", "wayland-0");
    const Desktop d = linux_desktop();
    EXPECT_FALSE(d.input->available());
    EXPECT_EQ(d.input->name(), "Entrada global (X11)");
    EXPECT_FALSE(d.keyboard->available());
    EXPECT_FALSE(d.clipboard->available());
    EXPECT_EQ(d.window_title->foreground_title(), std::nullopt);
    EXPECT_EQ(d.facilities.summary(),
              "Entrada global: no disponible · Teclado: no disponible · Portapapeles: no "
              "disponible · Título: no disponible");
    EXPECT_EQ(d.facilities.keyboard, Backend{});
    EXPECT_EQ(d.facilities.title.key, "none");
  }
  {
    test::EnvGuard unreachable("DISPLAY", ":4093");
    EXPECT_FALSE(linux_desktop().input->available());
  }
  REQUIRE_XVFB();
  XSession x;
  REQUIRE_SESSION(x);
  const Desktop d = linux_desktop();
  EXPECT_TRUE(d.input->available());
  EXPECT_TRUE(d.keyboard->available());
  EXPECT_TRUE(d.clipboard->available());
  EXPECT_TRUE(d.window_title != nullptr);
  EXPECT_EQ(d.facilities.summary(),
            "Entrada global: X11 (XInput2) · Teclado: XTest · Portapapeles: X11 (CLIPBOARD) · "
            "Título: X11 (_NET_ACTIVE_WINDOW)");
  EXPECT_EQ(
      (std::vector{d.facilities.input.key, d.facilities.keyboard.key, d.facilities.clipboard.key,
                   d.facilities.title.key}),
      (std::vector<std::string>{"x11_xinput2", "xtest", "x11_clipboard", "x11_active_window"}));
}

// ---- the synthetic keyboard in a real text box ----------------------------------

// An X server with a window manager, where the keyboard types into whatever is in front.
class X11Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_XVFB();
    session = std::make_unique<XSession>(true);
    REQUIRE_SESSION(x());
  }

  XSession& x() { return *session; }

  // A GTK text box, in front; the test stops when it cannot show it.
  void show_text_box() {
    text_box = std::make_unique<TextBoxWindow>(x(), "Caja de texto");
    ASSERT_TRUE(text_box->ok());
    ASSERT_EQ(x().run("xdotool windowactivate --sync " + text_box->window_id()).exit_code, 0);
  }

  std::unique_ptr<XSession> session;
  std::unique_ptr<TextBoxWindow> text_box;
};

TEST_F(X11Keyboard, TypedTextLandsInARealTextBox) {
  ASSERT_NO_FATAL_FAILURE(show_text_box());
  Desktop d = linux_desktop();

  struct Case {
    const char* what;
    std::u32string text;
  };
  const Case cases[] = {
      {"ascii with shifted symbols", U"Hola, mundo! ~{}|<>?\"#$%^&*()_+ 0123456789"},
      {"accents and Latin-1", U"áéíóú ñÑ üÜ ç ¿¡ «» ·"},
      {"outside Latin-1, not in the layout", U"€ — ✓ Ω ж"},
      {"emoji", U"🚀✨🔥 ⚡"},
      {"mathematical bold", U"𝐓𝐚𝐯𝐥𝐢𝐧 𝟕 𝐗"},
      {"line breaks as Shift+Enter", U"uno\ndos\n\ntres"},
      {"a character typed twice after a remap", U"🚀🚀a🚀"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.keyboard->combo(Key::ctrl, U'a');  // the next character replaces everything
    type_text(*d.keyboard, c.text);
    const std::string expected = utf8::encode(c.text);
    EXPECT_EQ(text_box->wait_for_text(expected), expected);
  }
  // Whether any keycode of the server's keymap carries 🚀, read on a connection of our own.
  const auto lent = [&] {
    Display* dpy = XOpenDisplay(x().display().c_str());
    if (dpy == nullptr) {
      ADD_FAILURE() << "no connection to " << x().display();
      return false;
    }
    int lo = 0, hi = 0, per = 0;
    XDisplayKeycodes(dpy, &lo, &hi);
    KeySym* syms = XGetKeyboardMapping(dpy, static_cast<KeyCode>(lo), hi - lo + 1, &per);
    const auto n = static_cast<std::size_t>(hi - lo + 1) * static_cast<std::size_t>(per);
    const bool found = syms != nullptr && std::find(syms, syms + n, 0x0101F680) != syms + n;
    if (syms != nullptr) XFree(syms);
    XCloseDisplay(dpy);
    return found;
  };
  // No stroke since the last 🚀: its keycode still carries it, so the check below can see.
  EXPECT_TRUE(lent()) << "a lent keycode keeps its keysym while the text is typed";

  // Ctrl+V pastes our own clipboard into the box, over the selection of Ctrl+A.
  ASSERT_TRUE(d.clipboard->write("pegado ✓ 🚀\nsegunda línea"));
  d.keyboard->combo(Key::ctrl, U'a');
  d.keyboard->combo(Key::ctrl, U'v');
  EXPECT_EQ(text_box->wait_for_text("pegado ✓ 🚀\nsegunda línea"), "pegado ✓ 🚀\nsegunda línea");

  // Tab is a character in a text view.
  d.keyboard->combo(Key::ctrl, U'a');
  d.keyboard->key(Key::tab);
  EXPECT_EQ(text_box->wait_for_text("\t"), "\t");

  // The keycodes lent to characters outside the layout are emptied when the keyboard goes.
  d.keyboard.reset();
  EXPECT_FALSE(lent()) << "the lent keycodes were not given back";
}

// The keyboard keeps the keymap it read between strokes; another program changing the
// layout in between (the user switching to AZERTY, where Q and A trade places) is seen at
// the next stroke, which presses the keys of the new layout.
TEST_F(X11Keyboard, ALayoutChangedBetweenStrokesIsTypedWithTheNewKeys) {
  ASSERT_NO_FATAL_FAILURE(show_text_box());
  Desktop d = linux_desktop();
  type_text(*d.keyboard, U"qa");
  ASSERT_EQ(text_box->wait_for_text("qa"), "qa");
  ASSERT_EQ(x().run("setxkbmap fr").exit_code, 0);
  type_text(*d.keyboard, U"qa");
  EXPECT_EQ(text_box->wait_for_text("qaqa"), "qaqa");
  ASSERT_EQ(x().run("setxkbmap us").exit_code, 0);
  type_text(*d.keyboard, U"zq");
  EXPECT_EQ(text_box->wait_for_text("qaqazq"), "qaqazq");
}

// A page in Chromium with one focused text area, its value posted to the server a moment
// after the last change (so the last request holds the final text).
const char* const CHROMIUM_PAGE =
    "<!doctype html><meta charset=utf-8><title>Caja Chromium</title><body>"
    "<textarea id=box style='width:90vw;height:80vh'></textarea><script>"
    "const box = document.getElementById('box'); let timer = 0;"
    "const send = () => fetch('/value', {method: 'POST', body: box.value});"
    "box.addEventListener('input', () => { clearTimeout(timer); timer = setTimeout(send, 150); });"
    "box.focus(); send();"
    "</script></body>";

// A program that takes typed text, in front, and the text it holds.
struct Client {
  std::function<std::optional<std::string>()> text;
  std::vector<std::shared_ptr<void>> parts;  // what keeps it running
};

// Characters outside the layout in greater number than the spare keycodes of the keymap
// hold on both their levels, so keycodes are lent again and again while a text is typed,
// with no pause between strokes: GTK, WebKitGTK and Chromium each read every one of them
// exactly, whether the keyboard was told the text ahead or not.
TEST_F(X11Keyboard, MoreCharactersOutsideTheLayoutThanSpareKeycodesTypeExactlyInEveryClient) {
  XSession& x = *session;
  const std::u32string alphabet = U"αβγδεζηθικλμνξοπρστυφχψωЖЗИЙКЛМНОПРСТУФХЦЧШ€✓→←↑↓🚀✨🔥ΩñáéíóúÑ";
  ASSERT_GT(alphabet.size(), 50u);
  std::u32string text;
  for (int round = 0; round < 3; ++round) {
    std::u32string part = alphabet;
    if (round == 1) std::reverse(part.begin(), part.end());
    for (std::size_t i = 0; i < part.size(); ++i) {
      text += part[i];
      if (round == 2 && i % 7 == 0) text += U" a1\n"[i % 4];
    }
    text += U'\n';
  }
  const std::string expected = utf8::encode(text);
  const std::string chromium_dir = (x.dir() / "chromium").string();

  const auto focus_by_name = [&](const std::string& title) {
    std::string id;
    const bool shown = eventually(
        [&] {
          const auto r =
              x.run("xdotool search --onlyvisible --name " + test::shell_quote("^" + title + "$"));
          id = r.output.substr(0, r.output.find('\n'));
          return r.exit_code == 0 && !id.empty();
        },
        20);
    return shown && x.run("xdotool windowactivate --sync " + id).exit_code == 0;
  };
  const std::vector<std::pair<const char*, std::function<std::optional<Client>()>>> clients = {
      {"GTK text view",
       [&]() -> std::optional<Client> {
         auto box = std::make_shared<TextBoxWindow>(x, "Caja GTK");
         if (!box->ok() ||
             x.run("xdotool windowactivate --sync " + box->window_id()).exit_code != 0) {
           return std::nullopt;
         }
         return Client{[box] { return std::optional<std::string>(box->text()); }, {box}};
       }},
      {"WebKitGTK page",
       [&]() -> std::optional<Client> {
         auto box = std::make_shared<TextBoxWindow>(x.dir().path(), x.next_serial(),
                                                    "Caja WebKitGTK", false, TAVLIN_WEB_BOX);
         if (!box->ok() || !focus_by_name("Caja WebKitGTK")) return std::nullopt;
         return Client{[box] { return std::optional<std::string>(box->text()); }, {box}};
       }},
      {"Chromium page",
       [&]() -> std::optional<Client> {
         auto server = std::make_shared<test::LoopbackServer>();
         server->reply("GET", "/", test::Reply(200, CHROMIUM_PAGE, "text/html; charset=utf-8"));
         server->reply("POST", "/value", test::Reply(204));
         auto browser = std::make_shared<test::Child>(
             std::vector<std::string>{
                 "chromium", "--ozone-platform=x11", "--no-sandbox", "--no-first-run",
                 "--disable-gpu", "--password-store=basic", "--disable-extensions",
                 "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
                 "--user-data-dir=" + chromium_dir, "--app=" + server->url() + "/"},
             test::SpawnOptions().output_to(x.dir() / "chromium.log"));
         const auto value = [server]() -> std::optional<std::string> {
           std::optional<std::string> last;
           for (const auto& r : server->requests()) {
             if (r.path == "/value") last = r.body;
           }
           return last;
         };
         if (!eventually([&] { return value().has_value(); }, 30) ||
             !focus_by_name("Caja Chromium")) {
           return std::nullopt;
         }
         return Client{value, {browser, server}};
       }},
  };
  const bool chromium = test::run_command("command -v chromium >/dev/null").exit_code == 0;
  const std::string last_client = chromium ? "Chromium page" : "WebKitGTK page";
  for (const auto& [name, open] : clients) {
    SCOPED_TRACE(name);
    const bool last = name == last_client;
    if (!chromium && name == clients.back().first) continue;  // the others still count
    const auto client = open();
    ASSERT_TRUE(client) << "the client did not come up";
    // Unannounced, each character outside the layout changes the keymap on its own, which
    // keeps the window manager busy reloading it for seconds: only in the last client.
    for (const bool announced : {true, false}) {
      if (!announced && !last) continue;
      SCOPED_TRACE(announced ? "the text announced ahead" : "one character at a time");
      // A fresh keyboard each time: every spare keycode starts empty.
      x11::X11Keyboard kb(x.display(),
                          std::make_shared<x11::InjectionLedger>(std::make_shared<SystemClock>()),
                          std::make_shared<SystemClock>());
      ASSERT_TRUE(kb.available());
      kb.combo(Key::ctrl, U'a');  // the next character replaces everything
      if (announced) kb.upcoming(text);
      type_text(kb, text);
      EXPECT_TRUE(eventually([&] { return client->text() == expected; }, 10))
          << client->text().value_or("(nada)");
    }
  }
}

// ---- the clipboard ----------------------------------------------------------------

// Another program (xclip) takes the clipboard with `text`, which our clipboard then reads.
void other_program_takes_clipboard(XSession& x, Clipboard& clip, const std::string& text) {
  test::write_file(x.dir() / "other.txt", text);
  ASSERT_EQ(
      x.run("xclip -i -selection clipboard " + (x.dir() / "other.txt").string() + " >/dev/null")
          .exit_code,
      0);
  EXPECT_TRUE(eventually([&] { return clip.read() == text; }));
}

// An X server without a window manager, and our clipboard on it.
class X11Clipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_XVFB();
    session = std::make_unique<XSession>();
    REQUIRE_SESSION(*session);
    ours = std::make_unique<x11::X11Clipboard>(session->display(), std::make_shared<SystemClock>());
    ASSERT_TRUE(ours->available());
  }

  std::unique_ptr<XSession> session;
  std::unique_ptr<x11::X11Clipboard> ours;
};

TEST_F(X11Clipboard, RoundTripAndOtherPrograms) {
  XSession& x = *session;
  x11::X11Clipboard& clip = *ours;

  const std::string text = "Hola ✦ mundo 🚀\nsegunda línea 𝐓";
  ASSERT_TRUE(clip.write(text));
  EXPECT_EQ(clip.read(), text);  // through the server, though we own it
  // Our own read is no paste; another program's request for the text is, and the wait
  // for it ends once it has been answered.
  const std::uint64_t taken = clip.taken();
  EXPECT_EQ(x.run("xclip -o -selection clipboard").output, text);
  EXPECT_EQ(clip.taken(), taken + 1);
  clip.wait_taken_after(taken, 5);  // already answered: returns at once
  // A paste asked for while we wait for it is answered during the wait, which ends then.
  std::string pasted;
  std::thread paster([&] { pasted = x.run("xclip -o -selection clipboard").output; });
  clip.wait_taken_after(taken + 1, 5);
  EXPECT_EQ(clip.taken(), taken + 2);
  paster.join();
  EXPECT_EQ(pasted, text);
  EXPECT_EQ(x.run("xclip -o -selection clipboard -t text/plain\\;charset=utf-8").output, text);
  // The old Latin-1 form: what Latin-1 has, and "?" for the rest.
  EXPECT_EQ(x.run("xclip -o -selection clipboard -t STRING").output,
            "Hola ? mundo ?\nsegunda l\xEDnea ?");
  const std::string targets = x.run("xclip -o -selection clipboard -t TARGETS").output;
  for (const char* t : {"TARGETS", "UTF8_STRING", "text/plain;charset=utf-8", "STRING"}) {
    EXPECT_NE(targets.find(t), std::string::npos) << t;
  }

  // Another program takes the clipboard; we read its text, then take it back.
  other_program_takes_clipboard(x, clip, "de otro programa ñ");
  ASSERT_TRUE(clip.write("otra vez nuestro"));
  EXPECT_EQ(x.run("xclip -o -selection clipboard").output, "otra vez nuestro");

  // Beyond one request's size the text is refused, never cut.
  const std::string huge(20 * 1024 * 1024, 'x');
  ASSERT_TRUE(clip.write(huge));
  EXPECT_EQ(clip.read(), std::nullopt);
  const auto refused = x.run("xclip -o -selection clipboard");
  EXPECT_NE(refused.output.size(), huge.size());
  ASSERT_TRUE(clip.write("pequeño"));
  EXPECT_EQ(clip.read(), "pequeño");
}

// A write takes the selection at the latest time of the server's it has been told, without
// waiting for the server: after every way another program can have taken the selection,
// at once before or long before, the write still wins, and what a program pasting gets and
// our check reads is our text; a program taking the clipboard between our write and the
// check before the paste is still what the check reads.
TEST_F(X11Clipboard, AWriteWinsOverOwnersItWasNotToldOf) {
  XSession& x = *session;
  x11::X11Clipboard& clip = *ours;
  auto other = x11::Connection::open(x.display());
  ASSERT_TRUE(other);
  Display* d = other->display();
  const Atom clipboard = other->atom("CLIPBOARD");
  const Window first = XCreateSimpleWindow(d, other->root(), 0, 0, 1, 1, 0, 0, 0);
  const Window second = XCreateSimpleWindow(d, other->root(), 0, 0, 1, 1, 0, 0, 0);
  // Owners that never answer: only xclip's reading of the clipboard, which asks the owner
  // the server names, tells whose text it holds.
  const auto take = [&](Window w) {
    XSetSelectionOwner(d, clipboard, w, CurrentTime);
    XSync(d, False);
    return XGetSelectionOwner(d, clipboard) == w;
  };
  struct Case {
    const char* name;
    std::vector<Window> takers;  // in turn, before our write
    bool pause;                  // a later time of the server's after each
  } cases[] = {
      {"taken from us", {first}, true},
      {"ours still", {}, true},
      {"taken from us, then from that program by another", {first, second}, true},
      {"the same the other way round", {second, first}, true},
      {"taken from us right before the write", {first}, false},
      {"taken from another program right before the write", {second}, false},
      {"taken twice right before the write", {first, second}, false},
  };
  ASSERT_TRUE(clip.write("primero"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Window w : c.takers) {
      ASSERT_TRUE(take(w));
      if (c.pause) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string text = std::string("nuestro: ") + c.name;
    ASSERT_TRUE(clip.write(text));
    // The check first: it confirms the write with the server where the server has not
    // told us yet (the write does not wait for it).
    EXPECT_EQ(clip.read(), text);
    const Window owner = XGetSelectionOwner(d, clipboard);
    EXPECT_TRUE(owner != None && owner != first && owner != second);
    EXPECT_EQ(x.run("xclip -o -selection clipboard").output, text);
  }

  // Taken between the write and the check: the check reads the other program's text.
  ASSERT_TRUE(clip.write("antes de pegar"));
  other_program_takes_clipboard(x, clip, "tomado por otro");
  ASSERT_TRUE(clip.write("de nuevo nuestro"));
  EXPECT_EQ(x.run("xclip -o -selection clipboard").output, "de nuevo nuestro");
}

// ---- the foreground title ----------------------------------------------------------

TEST(X11WindowTitle, ActiveWindowThenFocusWhenTheWindowManagerLeft) {
  REQUIRE_XVFB();
  XSession x(true);
  REQUIRE_SESSION(x);
  x11::X11WindowTitle title(x.display());
  TextBoxWindow first(x, "Primera ventana — x.com");
  TextBoxWindow second(x, "Segunda ñandú 🚀");
  ASSERT_TRUE(first.ok() && second.ok());

  ASSERT_EQ(x.run("xdotool windowactivate --sync " + first.window_id()).exit_code, 0);
  EXPECT_TRUE(eventually([&] { return title.foreground_title() == "Primera ventana — x.com"; }))
      << title.foreground_title().value_or("(sin valor)");
  ASSERT_EQ(x.run("xdotool windowactivate --sync " + second.window_id()).exit_code, 0);
  EXPECT_TRUE(eventually([&] { return title.foreground_title() == "Segunda ñandú 🚀"; }))
      << title.foreground_title().value_or("(sin valor)");

  // Closed: its title is never reported again.
  second.close();
  EXPECT_TRUE(eventually([&] { return title.foreground_title() != "Segunda ñandú 🚀"; }));

  // The window manager leaves the first window as its last active one; a window focused
  // afterwards must win over that stale record.
  ASSERT_EQ(x.run("xdotool windowactivate --sync " + first.window_id()).exit_code, 0);
  x.stop_window_manager();
  TextBoxWindow third(x, "Tercera sin gestor");
  ASSERT_TRUE(third.ok());
  ASSERT_EQ(x.run("xdotool windowfocus --sync " + third.window_id()).exit_code, 0);
  EXPECT_TRUE(eventually([&] { return title.foreground_title() == "Tercera sin gestor"; }))
      << title.foreground_title().value_or("(sin valor)");
}

TEST(X11WindowTitle, NothingInFrontIsAnEmptyTitleAndALostServerNoTitle) {
  REQUIRE_XVFB();
  XSession x;  // no window manager: nobody keeps a window active
  REQUIRE_SESSION(x);
  x11::X11WindowTitle title(x.display());
  // A new server: the focus follows the pointer, which is over no window.
  EXPECT_EQ(title.foreground_title(), std::optional<std::string>(""));

  auto other = x11::Connection::open(x.display());
  ASSERT_TRUE(other);
  const auto focus = [&](Window w) {
    XSetInputFocus(other->display(), w, RevertToNone, CurrentTime);
    XSync(other->display(), False);
  };
  TextBoxWindow box(x, "Inicio / X — Chromium");
  ASSERT_TRUE(box.ok());
  ASSERT_EQ(x.run("xdotool windowfocus --sync " + box.window_id()).exit_code, 0);
  EXPECT_TRUE(eventually([&] { return title.foreground_title() == "Inicio / X — Chromium"; }))
      << title.foreground_title().value_or("(sin valor)");
  for (const Window w : {static_cast<Window>(None), other->root()}) {
    SCOPED_TRACE(w == None ? "focus on none" : "focus on the root window");
    focus(w);
    EXPECT_EQ(title.foreground_title(), std::optional<std::string>(""));
  }

  // Only a title that cannot be read at all is no value.
  x.stop_server();
  EXPECT_EQ(title.foreground_title(), std::nullopt);
  EXPECT_EQ(title.foreground_title(), std::nullopt);
}

// A window manager of the test's own making (its check window and the active window set
// by hand): what it names is trusted while its check window lives and names itself and the
// root window names it; its end, its replacement and a false check window are each seen
// at the next reading, and so is a new name or the end of the active window, though
// neither the check window nor the title is read again while nothing changed (and nothing
// at all when the title is taken as told by the server's events).
TEST(X11WindowTitle, TheWindowManagersEndAndReplacementAreSeenAtOnce) {
  REQUIRE_XVFB();
  XSession x;
  REQUIRE_SESSION(x);
  x11::X11WindowTitle title(x.display());
  auto wm = x11::Connection::open(x.display());
  ASSERT_TRUE(wm);
  Display* d = wm->display();
  const Atom check = wm->atom("_NET_SUPPORTING_WM_CHECK");
  const Atom active = wm->atom("_NET_ACTIVE_WINDOW");
  const auto set_window = [&](Window on, Atom property, Window value) {
    const long v = static_cast<long>(value);
    XChangeProperty(d, on, property, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&v), 1);
  };
  const auto named = [&](const char* name) {
    const Window w = XCreateSimpleWindow(d, wm->root(), 0, 0, 10, 10, 0, 0, 0);
    XStoreName(d, w, name);
    return w;
  };
  // A window manager: its check window names itself, the root window names it.
  const auto start_wm = [&](bool names_itself) {
    const Window c = XCreateSimpleWindow(d, wm->root(), 0, 0, 1, 1, 0, 0, 0);
    set_window(c, check, names_itself ? c : wm->root());
    set_window(wm->root(), check, c);
    return c;
  };
  const Window a = named("Ventana A");
  const Window b = named("Ventana B");
  const Window focused = named("Con el foco");
  XMapWindow(d, focused);
  XSync(d, False);
  ASSERT_TRUE(eventually([&] {
    XSetInputFocus(d, focused, RevertToNone, CurrentTime);
    XSync(d, False);
    return title.foreground_title() == "Con el foco";
  }));

  Window wm_window = start_wm(true);
  set_window(wm->root(), active, a);
  XSync(d, False);
  EXPECT_EQ(title.foreground_title(), "Ventana A");
  set_window(wm->root(), active, b);
  XSync(d, False);
  EXPECT_EQ(title.foreground_title(), "Ventana B");

  struct Step {
    const char* name;
    std::function<void()> change;
    std::string expected;
  } steps[] = {
      {"the window manager ends", [&] { XDestroyWindow(d, wm_window); }, "Con el foco"},
      {"another one starts", [&] { wm_window = start_wm(true); }, "Ventana B"},
      {"it is replaced by one whose check window names another",
       [&] { wm_window = start_wm(false); }, "Con el foco"},
      {"a real one replaces that", [&] { wm_window = start_wm(true); }, "Ventana B"},
      {"the root window names no window manager", [&] { XDeleteProperty(d, wm->root(), check); },
       "Con el foco"},
      {"it names the live one again", [&] { set_window(wm->root(), check, wm_window); },
       "Ventana B"},
      {"the active window is renamed", [&] { XStoreName(d, b, "B renombrada"); }, "B renombrada"},
      {"it is given a UTF-8 name",
       [&] {
         const std::string name = "B ñandú 🚀";
         XChangeProperty(d, b, wm->atom("_NET_WM_NAME"), wm->atom("UTF8_STRING"), 8,
                         PropModeReplace, reinterpret_cast<const unsigned char*>(name.data()),
                         static_cast<int>(name.size()));
       },
       "B ñandú 🚀"},
      {"that name is taken away", [&] { XDeleteProperty(d, b, wm->atom("_NET_WM_NAME")); },
       "B renombrada"},
      {"another window is active", [&] { set_window(wm->root(), active, a); }, "Ventana A"},
      {"the first one again", [&] { set_window(wm->root(), active, b); }, "B renombrada"},
      {"the active window is destroyed", [&] { XDestroyWindow(d, b); }, "Con el foco"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.change();
    XSync(d, False);
    // Without asking the server: its events reach us as it makes the change.
    EXPECT_TRUE(eventually([&] { return title.foreground_title_as_told() == s.expected; }))
        << title.foreground_title_as_told().value_or("(sin valor)");
    EXPECT_EQ(title.foreground_title(), s.expected);
  }
}

// ---- the global trigger ------------------------------------------------------------

TEST(X11Input, KeyHookNamesTriggerKeysAndSkipsOurOwnTyping) {
  REQUIRE_XVFB();
  XSession x;
  REQUIRE_SESSION(x);
  const Desktop d = linux_desktop();
  Seen<std::string> names;
  HookResult hook = d.input->hook_keys([&](const std::string& n) { names.add(n); });
  ASSERT_TRUE(hook.hook) << hook.error;

  const std::pair<const char*, const char*> keys[] = {
      {"F1", "f1"},
      {"F8", "f8"},
      {"F12", "f12"},
      {"Insert", "insert"},
      {"Pause", "pause"},
      {"Num_Lock", "num_lock"},
      {"Scroll_Lock", "scroll_lock"},
  };
  for (const auto& [xname, id] : keys) {
    SCOPED_TRACE(xname);
    ASSERT_EQ(x.run(std::string("xdotool key ") + xname).exit_code, 0);
    EXPECT_TRUE(names.wait_for(id));
  }
  // Keys without a trigger name are reported with empty text.
  ASSERT_EQ(x.run("xdotool key a").exit_code, 0);
  EXPECT_TRUE(names.wait_for(""));

  // Another program gives F8's key another keysym (Scroll_Lock, taken from its own key):
  // the hook names that key by its new keysym, not by the name it knew.
  {
    Display* dpy = XOpenDisplay(x.display().c_str());
    ASSERT_NE(dpy, nullptr);
    const KeyCode f8 = XKeysymToKeycode(dpy, XK_F8);
    const KeyCode scroll_lock = XKeysymToKeycode(dpy, XK_Scroll_Lock);
    ASSERT_NE(f8, 0);
    ASSERT_NE(scroll_lock, 0);
    KeySym now_scroll_lock = XK_Scroll_Lock, nothing = NoSymbol;
    XChangeKeyboardMapping(dpy, scroll_lock, 1, &nothing, 1);
    XChangeKeyboardMapping(dpy, f8, 1, &now_scroll_lock, 1);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    const std::size_t seen = names.size();
    ASSERT_EQ(x.run("xdotool key Scroll_Lock").exit_code, 0);
    ASSERT_TRUE(eventually([&] { return names.size() > seen; }));
    EXPECT_EQ(names.items().back(), "scroll_lock");
    ASSERT_EQ(x.run("setxkbmap us").exit_code, 0);  // the layout as it was
  }

  // Our own keyboard injects through the same XTEST device as xdotool, yet the hook
  // must not see it; F8 pressed afterwards marks where our keys would have shown.
  const std::size_t before = names.size();
  d.keyboard->type(U'a');
  d.keyboard->type(U'🚀');
  d.keyboard->key(Key::enter);
  d.keyboard->chord(Key::shift, Key::enter);
  d.keyboard->combo(Key::ctrl, U'v');
  ASSERT_EQ(x.run("xdotool key F8").exit_code, 0);
  ASSERT_TRUE(eventually([&] { return names.size() > before; }));
  const auto after = names.items();
  EXPECT_EQ(std::vector<std::string>(after.begin() + static_cast<long>(before), after.end()),
            std::vector<std::string>{"f8"});

  // A removed hook reports nothing more; a second hook shows the press happened.
  Seen<std::string> later;
  HookResult second = d.input->hook_keys([&](const std::string& n) { later.add(n); });
  ASSERT_TRUE(second.hook);
  hook.hook.reset();
  const std::size_t frozen = names.size();
  ASSERT_EQ(x.run("xdotool key F5").exit_code, 0);
  EXPECT_TRUE(later.wait_for("f5"));
  EXPECT_EQ(names.size(), frozen);
}

TEST(X11Input, AHeldKeyRepeatsAtTheServersPaceAndATapPressesOnce) {
  REQUIRE_XVFB();
  XSession x;
  REQUIRE_SESSION(x);
  auto settings = x11::Connection::open(x.display());
  ASSERT_TRUE(settings);
  Display* d = settings->display();
  const auto set_autorepeat = [&](bool on) {
    XKeyboardControl control{};
    control.auto_repeat_mode = on ? AutoRepeatModeOn : AutoRepeatModeOff;
    XChangeKeyboardControl(d, KBAutoRepeatMode, &control);
    XSync(d, False);
  };
  ASSERT_TRUE(XkbSetAutoRepeatRate(d, XkbUseCoreKbd, 150, 30));
  set_autorepeat(true);

  const Desktop desk = linux_desktop();
  Seen<std::string> names;
  HookResult hook = desk.input->hook_keys([&](const std::string& n) { names.add(n); });
  ASSERT_TRUE(hook.hook) << hook.error;
  // The F8 presses the hook reported for `keys`, counted once F5 pressed after them shows
  // that everything before it has arrived.
  const auto f8_presses = [&](const std::string& keys) {
    const auto marks = [&] {
      const auto all = names.items();
      return std::count(all.begin(), all.end(), "f5");
    };
    const auto before = names.items();
    const auto marks_before = marks();
    EXPECT_EQ(x.run("xdotool " + keys + " key F5").exit_code, 0);
    EXPECT_TRUE(eventually([&] { return marks() > marks_before; }, 10));
    const auto all = names.items();
    return std::count(all.begin() + static_cast<long>(before.size()), all.end(), "f8");
  };

  EXPECT_EQ(f8_presses("key F8"), 1);  // a tap: released long before the delay
  const auto held = f8_presses("keydown F8 sleep 1.2 keyup F8");
  EXPECT_GT(held, 1) << "a held key must repeat its press";
  // Released: the repetitions end.
  const std::size_t after_release = names.size();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(names.size(), after_release);

  // Our own typing while the user holds the key leaves it repeating.
  ASSERT_EQ(x.run("xdotool keydown F8").exit_code, 0);
  ASSERT_TRUE(names.wait_for("f8"));
  const std::size_t typed_at = names.size();
  desk.keyboard->type(U'a');
  EXPECT_TRUE(eventually([&] { return names.size() > typed_at + 3; }, 10));
  ASSERT_EQ(x.run("xdotool keyup F8").exit_code, 0);

  // With autorepeat off in the server, a held key presses once.
  set_autorepeat(false);
  EXPECT_EQ(f8_presses("keydown F8 sleep 1.2 keyup F8"), 1);
}

TEST(KeyRepeat, RepeatsTheLastRepeatingKeyUntilItsRelease) {
  using namespace std::chrono_literals;
  const auto t0 = std::chrono::steady_clock::time_point{} + 100s;
  x11::KeyRepeat r;
  EXPECT_EQ(r.wait_ms(t0), -1);
  r.press(70, true, t0, 500ms, 40ms);
  EXPECT_EQ(r.wait_ms(t0), 500);
  EXPECT_EQ(r.due(t0 + 499ms), std::nullopt);
  EXPECT_EQ(r.due(t0 + 500ms), 70u);
  EXPECT_EQ(r.due(t0 + 500ms), std::nullopt);
  EXPECT_EQ(r.wait_ms(t0 + 510ms), 30);
  EXPECT_EQ(r.due(t0 + 540ms), 70u);
  r.press(50, false, t0 + 550ms, 500ms, 40ms);  // a modifier: the key goes on repeating
  r.release(50);
  EXPECT_EQ(r.due(t0 + 580ms), 70u);
  // After a stall, one repetition and the pace again, not a burst.
  EXPECT_EQ(r.due(t0 + 2s), 70u);
  EXPECT_EQ(r.due(t0 + 2s + 39ms), std::nullopt);
  EXPECT_EQ(r.due(t0 + 2s + 40ms), 70u);
  r.press(38, true, t0 + 3s, 500ms, 40ms);  // another key takes over, as in the server
  r.release(70);
  EXPECT_EQ(r.due(t0 + 3s + 500ms), 38u);
  r.release(38);
  EXPECT_EQ(r.due(t0 + 5s), std::nullopt);
  EXPECT_EQ(r.wait_ms(t0 + 5s), -1);
}

TEST(X11Input, ClickHookSeesEveryButtonPressAndRelease) {
  REQUIRE_XVFB();
  XSession x;
  REQUIRE_SESSION(x);
  x11::X11Input input(x.display(),
                      std::make_shared<x11::InjectionLedger>(std::make_shared<SystemClock>()));
  ASSERT_TRUE(input.available());
  Seen<std::pair<MouseButton, bool>> clicks;
  HookResult hook = input.hook_clicks([&](MouseButton b, bool p) { clicks.add({b, p}); });
  ASSERT_TRUE(hook.hook) << hook.error;

  const std::pair<int, MouseButton> buttons[] = {{3, MouseButton::right},
                                                 {8, MouseButton::side1},
                                                 {9, MouseButton::side2},
                                                 {1, MouseButton::left},
                                                 {2, MouseButton::middle}};
  for (const auto& [number, button] : buttons) {
    SCOPED_TRACE(number);
    ASSERT_EQ(x.run("xdotool click " + std::to_string(number)).exit_code, 0);
    EXPECT_TRUE(clicks.wait_for({button, true}));
    EXPECT_TRUE(clicks.wait_for({button, false}));
  }
}

TEST(X11Input, SideButtonIsWithheldAndASecondGrabIsRefused) {
  REQUIRE_XVFB();
  XSession x;
  REQUIRE_SESSION(x);
  TextBoxWindow box(x, "Debajo del puntero");
  ASSERT_TRUE(box.ok());
  ASSERT_EQ(x.run("xdotool mousemove --window " + box.window_id() + " 200 150").exit_code, 0);
  auto count_of = [&](const std::string& e) {
    const auto all = box.events();
    return std::count(all.begin(), all.end(), e);
  };
  // Without the grab the window gets the side button: the check below can fail.
  ASSERT_EQ(x.run("xdotool click 8").exit_code, 0);
  ASSERT_TRUE(eventually([&] { return count_of("release 8") == 1; }));

  auto ledger = std::make_shared<x11::InjectionLedger>(std::make_shared<SystemClock>());
  x11::X11Input input(x.display(), ledger);
  std::atomic<int> presses{0};
  HookResult grab = input.withhold_side_button(1, [&] { ++presses; });
  ASSERT_TRUE(grab.hook) << grab.error;

  ASSERT_EQ(x.run("xdotool click 8").exit_code, 0);
  EXPECT_TRUE(eventually([&] { return presses == 1; }));
  // Button 9 and the left button still reach the window, after the withheld button 8.
  ASSERT_EQ(x.run("xdotool click 9 click 1").exit_code, 0);
  ASSERT_TRUE(eventually([&] { return count_of("release 1") == 1; }));
  EXPECT_EQ(count_of("press 9"), 1);
  EXPECT_EQ(count_of("press 8"), 1) << "the withheld press reached the window";
  EXPECT_EQ(count_of("release 8"), 1) << "the withheld release reached the window";
  EXPECT_EQ(presses, 1);

  // Another client (each hook has its own connection) cannot take the same button.
  x11::X11Input other(x.display(), ledger);
  HookResult refused = other.withhold_side_button(1, [] {});
  EXPECT_FALSE(refused.hook);
  EXPECT_EQ(refused.error, "otro programa ya tiene tomado el botón lateral 1");
  HookResult side2 = other.withhold_side_button(2, [] {});
  EXPECT_TRUE(side2.hook) << side2.error;

  // Released with its hook: the button reaches the window again, and can be grabbed.
  grab.hook.reset();
  ASSERT_EQ(x.run("xdotool click 8").exit_code, 0);
  EXPECT_TRUE(eventually([&] { return count_of("release 8") == 2; }));
  EXPECT_TRUE(other.withhold_side_button(1, [] {}).hook);
}

}  // namespace
}  // namespace tavlin
