#include "platform/linux/x11_keyboard.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace tavlin::x11 {
namespace {

// Clients translate a key press with the keymap they hold when they read it, and many
// fetch a changed keymap lazily, at the next press, from the server as it is then: a
// keycode remapped again (or emptied) soon after its press can be read with the later
// map and the character is lost or doubled. Chromium also reads a press that follows a new
// mapping too closely with the map it held before (GTK's text box does not), so each
// mapping is given a short settle. A lent keycode keeps its keysym while the text is typed,
// every spare keycode of the keymap is lent before one is reused, and a reused one is
// remapped only well after its press.
constexpr double REMAP_SETTLE_BEFORE_S = 0.008;
constexpr double REUSE_AFTER_S = 0.5;
// A pause this long between strokes ends the text: the lent keycodes are emptied again.
constexpr double GIVE_BACK_AFTER_S = 2.0;

struct XFreeDeleter {
  void operator()(KeySym* p) const { XFree(p); }
};

// The whole keymap of the server, read afresh for each stroke: another program (or the
// user switching layouts) may have changed it since.
struct Keymap {
  int min_code = 0;
  int max_code = 0;
  int per_code = 0;
  std::unique_ptr<KeySym, XFreeDeleter> syms;

  KeySym at(int code, int level) const {
    return syms.get()[static_cast<std::size_t>((code - min_code) * per_code + level)];
  }

  static Keymap read(Display* d) {
    Keymap m;
    XDisplayKeycodes(d, &m.min_code, &m.max_code);
    m.syms.reset(XGetKeyboardMapping(d, static_cast<KeyCode>(m.min_code),
                                     m.max_code - m.min_code + 1, &m.per_code));
    if (!m.syms) m.per_code = 0;
    return m;
  }
};

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what);
}

}  // namespace

KeySym keysym_for(char32_t c) {
  if (c == U'\n' || c == U'\r') return XK_Return;
  if (c == U'\t') return XK_Tab;
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return NoSymbol;
  if (c < 0x100) return static_cast<KeySym>(c);  // Latin-1 keysyms are the code points
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return NoSymbol;
  return static_cast<KeySym>(c) + 0x01000000;
}

X11Keyboard::X11Keyboard(const std::string& display, std::shared_ptr<InjectionLedger> ledger,
                         std::shared_ptr<Clock> clock)
    : conn_(Connection::open(display)), ledger_(std::move(ledger)), clock_(std::move(clock)) {
  int event = 0, error = 0, major = 0, minor = 0;
  available_ = conn_ && XTestQueryExtension(conn_->display(), &event, &error, &major, &minor);
}

X11Keyboard::~X11Keyboard() {
  try {
    std::lock_guard lock(mutex_);
    give_back();
  } catch (const std::exception&) {
    // The display went first: nothing is left to empty.
  }
}

Display* X11Keyboard::display() const {
  if (!available_) fail("no hay teclado sintético (XTest) en la pantalla X");
  if (conn_->broken()) fail("se perdió la conexión con la pantalla X");
  return conn_->display();
}

void X11Keyboard::key(Key k) {
  std::lock_guard lock(mutex_);
  switch (k) {
    case Key::enter:
      stroke(XK_Return, 0);
      break;
    case Key::tab:
      stroke(XK_Tab, 0);
      break;
    case Key::ctrl:
    case Key::shift:
      stroke(k == Key::ctrl ? XK_Control_L : XK_Shift_L, 0);
      break;
  }
}

void X11Keyboard::chord(Key modifier, Key k) {
  std::lock_guard lock(mutex_);
  const KeyCode held = modifier_code(modifier);
  const KeySym ks = k == Key::enter  ? XK_Return
                    : k == Key::tab  ? XK_Tab
                    : k == Key::ctrl ? XK_Control_L
                                     : XK_Shift_L;
  stroke(ks, held);
}

void X11Keyboard::combo(Key modifier, char32_t c) {
  std::lock_guard lock(mutex_);
  const KeySym ks = keysym_for(c);
  if (ks == NoSymbol) fail("carácter sin tecla en una combinación");
  stroke(ks, modifier_code(modifier));
}

void X11Keyboard::type(char32_t c) {
  std::lock_guard lock(mutex_);
  const KeySym ks = keysym_for(c);
  if (ks == NoSymbol) return;  // a control character shows nothing in a text box
  stroke(ks, 0);
}

KeyCode X11Keyboard::modifier_code(Key k) {
  const KeySym ks = k == Key::ctrl    ? XK_Control_L
                    : k == Key::shift ? XK_Shift_L
                    : k == Key::enter ? XK_Return
                                      : XK_Tab;
  const KeyCode code = XKeysymToKeycode(display(), ks);
  if (code == 0) fail("la distribución del teclado no tiene la tecla modificadora");
  return code;
}

void X11Keyboard::press(KeyCode code, bool down) {
  if (down) ledger_->note_press(code);
  if (!XTestFakeKeyEvent(display(), code, down ? True : False, CurrentTime)) {
    fail("XTest rechazó una pulsación de tecla");
  }
}

void X11Keyboard::flush() {
  XSync(display(), False);
  if (conn_->broken()) fail("se perdió la conexión con la pantalla X");
  discard_events(*conn_);  // the notices of our own remaps
}

void X11Keyboard::give_back() {
  if (lent_.empty() || !available_ || conn_->broken()) return;
  KeySym empty[2] = {NoSymbol, NoSymbol};
  for (const lent& l : lent_) XChangeKeyboardMapping(conn_->display(), l.code, 2, empty, 1);
  lent_.clear();
  XSync(conn_->display(), False);
  discard_events(*conn_);
}

KeyCode X11Keyboard::lend(KeySym ks, int min_code, int max_code,
                          const std::function<bool(int)>& empty) {
  std::optional<KeyCode> code;
  for (int c = max_code; c >= min_code && !code; --c) {
    const bool ours =
        std::any_of(lent_.begin(), lent_.end(), [&](const lent& l) { return l.code == c; });
    if (!ours && empty(c)) code = static_cast<KeyCode>(c);
  }
  if (code) lent_.push_back({*code, 0});
  if (lent_.empty()) fail("no queda ninguna tecla libre para escribir el carácter");
  std::size_t at = lent_.size() - 1;
  if (!code) {
    at = static_cast<std::size_t>(
        std::min_element(lent_.begin(), lent_.end(),
                         [](const lent& a, const lent& b) { return a.pressed_at < b.pressed_at; }) -
        lent_.begin());
    const double since = clock_->monotonic() - lent_[at].pressed_at;
    if (since < REUSE_AFTER_S) clock_->sleep_for(REUSE_AFTER_S - since);
  }
  Display* d = display();
  KeySym mapped[2] = {ks, ks};
  {
    ErrorTrap trap(d);
    XChangeKeyboardMapping(d, lent_[at].code, 2, mapped, 1);
    if (trap.sync() != Success) {
      lent_.erase(lent_.begin() + static_cast<std::ptrdiff_t>(at));
      fail("la pantalla X rechazó asignar una tecla libre");
    }
  }
  discard_events(*conn_);
  clock_->sleep_for(REMAP_SETTLE_BEFORE_S);
  return lent_[at].code;
}

void X11Keyboard::stroke(KeySym ks, KeyCode held) {
  Display* d = display();
  if (!lent_.empty() && clock_->monotonic() - last_lent_press_ > GIVE_BACK_AFTER_S) give_back();
  const Keymap map = Keymap::read(d);
  if (map.per_code == 0) fail("no pude leer la distribución del teclado");

  // Where the layout has the keysym: the plain level first, then the Shift level.
  std::optional<place> found;
  const int levels = std::min(map.per_code, 2);
  for (int level = 0; level < levels && !found; ++level) {
    for (int code = map.min_code; code <= map.max_code; ++code) {
      KeySym at = map.at(code, level);
      if (level == 1 && at == NoSymbol) {
        // A single keysym stands for both cases of a letter.
        KeySym lower = NoSymbol, upper = NoSymbol;
        XConvertCase(map.at(code, 0), &lower, &upper);
        if (upper != lower) at = upper;
      }
      if (at == ks) {
        found = place{static_cast<KeyCode>(code), level == 1};
        break;
      }
    }
  }

  if (found) {
    const KeyCode shift = found->shift ? modifier_code(Key::shift) : 0;
    if (held != 0) press(held, true);
    if (shift != 0 && shift != held) press(shift, true);
    press(found->code, true);
    press(found->code, false);
    if (shift != 0 && shift != held) press(shift, false);
    if (held != 0) press(held, false);
    flush();
    return;
  }

  // Not in the layout: a spare keycode (one with no keysym at all) is lent the keysym. It
  // keeps it while the text is typed, so the same character again finds it above.
  const KeyCode spare = lend(ks, map.min_code, map.max_code, [&](int code) {
    for (int level = 0; level < map.per_code; ++level) {
      if (map.at(code, level) != NoSymbol) return false;
    }
    return true;
  });
  if (held != 0) press(held, true);
  press(spare, true);
  press(spare, false);
  if (held != 0) press(held, false);
  flush();
  const double now = clock_->monotonic();
  last_lent_press_ = now;
  for (lent& l : lent_) {
    if (l.code == spare) l.pressed_at = now;
  }
}

}  // namespace tavlin::x11
