#include "platform/linux/x11_keyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <unordered_set>
#include <vector>

namespace tavlin::x11 {
namespace {

// Clients translate a key press with the keymap they hold when they read it, and many
// fetch a changed keymap lazily, at the next press, from the server as it is then: a
// keycode given another keysym while a client has not yet read an earlier press of it can
// have that press read with the later map, and the character is lost or doubled. So a
// lent keycode keeps its keysyms while the text is typed, every spare keycode of the
// keymap is lent (two keysyms to each) before one is reused, the upcoming characters are
// lent many at a time, and a level that was pressed is given another keysym only once the
// focused program has answered a ping sent after its press (it reads its events in order).
// A program that answers no ping is given time instead.
constexpr double UNANSWERED_REUSE_AFTER_S = 0.5;
constexpr double PING_WAIT_S = 0.5;
// Chromium also reads a press that follows a new mapping too closely with the map it held
// before (GTK's text box does not), so each change of the keymap (one for a batch of
// characters) is given a short settle.
constexpr double REMAP_SETTLE_S = 0.008;
// A pause this long between strokes ends the text: the lent keycodes are emptied again.
constexpr double GIVE_BACK_AFTER_S = 2.0;
// How far ahead the text is read for characters to lend together.
constexpr std::size_t LOOK_AHEAD = 4096;

struct XFreeDeleter {
  void operator()(KeySym* p) const { XFree(p); }
};

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what);
}

// The focused window, or the nearest window above it, that answers _NET_WM_PING; None
// when nothing in front does.
Window ping_target(const Connection& c, Atom ping) {
  Display* d = c.display();
  ErrorTrap trap(d);  // the window may go meanwhile
  Window w = None;
  int revert = 0;
  XGetInputFocus(d, &w, &revert);
  for (int depth = 0; depth < 16 && w != None && w != PointerRoot && w != c.root(); ++depth) {
    Atom* protocols = nullptr;
    int n = 0;
    if (XGetWMProtocols(d, w, &protocols, &n) != 0) {
      const bool answers = std::find(protocols, protocols + n, ping) != protocols + n;
      XFree(protocols);
      if (answers) return trap.sync() == Success ? w : None;
    }
    Window root = None, parent = None, *kids = nullptr;
    unsigned count = 0;
    if (XQueryTree(d, w, &root, &parent, &kids, &count) == 0) return None;
    if (kids != nullptr) XFree(kids);
    w = parent;
  }
  return None;
}

struct XkbDeleter {
  void operator()(XkbDescPtr p) const { XkbFreeKeyboard(p, XkbAllComponentsMask, True); }
};

// Gives each keycode of `keys` its two keysyms (none: emptied) in ONE change of the
// keymap, so every client (the window manager among them) reloads it once for the batch,
// not once per keycode: XKB rewrites the range between the lowest and the highest keycode,
// the keys in between as the server has them. False when XKB is not at hand.
bool write_keys(Display* d, const std::vector<std::pair<KeyCode, std::array<KeySym, 2>>>& keys) {
  if (keys.empty()) return true;
  std::unique_ptr<XkbDescRec, XkbDeleter> xkb(
      XkbGetMap(d, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd));
  if (!xkb || xkb->map == nullptr) return false;
  int lo = 255, hi = 0;
  for (const auto& [code, syms] : keys) {
    if (code < xkb->min_key_code || code > xkb->max_key_code) return false;
    const bool empty = syms[0] == NoSymbol && syms[1] == NoSymbol;
    KeySym* at = XkbResizeKeySyms(xkb.get(), code, empty ? 0 : 2);
    if (!empty && at == nullptr) return false;
    XkbSymMapPtr map = &xkb->map->key_sym_map[code];
    map->kt_index[0] = XkbTwoLevelIndex;  // the second keysym with Shift, whatever its case
    map->group_info = static_cast<unsigned char>(XkbSetNumGroups(0, empty ? 0 : 1));
    map->width = empty ? 0 : 2;
    if (!empty) std::copy(syms.begin(), syms.end(), at);
    lo = std::min<int>(lo, code);
    hi = std::max<int>(hi, code);
  }
  XkbMapChangesRec changes{};
  changes.changed = XkbKeySymsMask;
  changes.first_key_sym = static_cast<KeyCode>(lo);
  changes.num_key_syms = static_cast<unsigned char>(hi - lo + 1);
  return XkbChangeMap(d, xkb.get(), &changes) != 0;
}

}  // namespace

// The whole keymap of the server. Another program (or the user switching layouts) may
// change it at any time: the server then sends every client a notice, and the keyboard
// reads the map again at its next stroke once it has one. Reading it at every stroke
// instead would cost a round trip to the server per key and close no gap: a change made
// between the read and the press is missed either way.
struct Keymap {
  int min_code = 0;
  int max_code = 0;
  int per_code = 0;
  std::unique_ptr<KeySym, XFreeDeleter> syms;

  KeySym at(int code, int level) const {
    return syms.get()[static_cast<std::size_t>((code - min_code) * per_code + level)];
  }
  bool empty(int code) const {
    for (int level = 0; level < per_code; ++level) {
      if (at(code, level) != NoSymbol) return false;
    }
    return true;
  }
  // The keysym a layout key gives on `level` (0: plain, 1: with Shift); a single keysym
  // stands for both cases of a letter.
  KeySym on_level(int code, int level) const {
    if (level >= per_code) return NoSymbol;
    const KeySym at_level = at(code, level);
    if (level == 0 || at_level != NoSymbol) return at_level;
    KeySym lower = NoSymbol, upper = NoSymbol;
    XConvertCase(at(code, 0), &lower, &upper);
    return upper != lower ? upper : NoSymbol;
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
  // With XKB the server sends a keymap notice only to a connection that asked, and Xlib
  // asks once it has loaded a keymap of its own (here, for this lookup): from then on every
  // change of the layout reaches this connection, and the keymap is read again.
  if (available_) XKeysymToKeycode(conn_->display(), XK_Return);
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
  // Keeps the place in the upcoming text: line breaks and tabs went as keys, and other
  // input than the text announced ends it.
  while (next_ < ahead_.size() && ahead_[next_] != c) {
    const KeySym skipped = keysym_for(ahead_[next_]);
    if (skipped != NoSymbol && skipped != XK_Return && skipped != XK_Tab) break;
    ++next_;
  }
  if (next_ < ahead_.size() && ahead_[next_] == c) {
    ++next_;
  } else {
    ahead_.clear();
    next_ = 0;
  }
  if (ks == NoSymbol) return;  // a control character shows nothing in a text box
  stroke(ks, 0);
}

void X11Keyboard::upcoming(const std::u32string& text) {
  std::lock_guard lock(mutex_);
  ahead_ = text;
  next_ = 0;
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

void X11Keyboard::sync() {
  XSync(display(), False);
  if (conn_->broken()) fail("se perdió la conexión con la pantalla X");
  if (discard_events(*conn_)) keymap_stale_ = true;  // the notices of our remaps and others'
}

void X11Keyboard::flush() {
  // The presses go out without waiting for the server to answer: it handles one
  // connection's requests in order, so a later press, remap or ping of ours comes after
  // them all the same, and a program reads them as they come. Waiting at every stroke
  // would cost a round trip per key.
  XFlush(display());
  if (conn_->broken()) fail("se perdió la conexión con la pantalla X");
  if (discard_events(*conn_)) keymap_stale_ = true;  // the notices that have come
}

const Keymap& X11Keyboard::keymap() {
  // The notices that have reached us by now, without waiting for the server.
  if (discard_events(*conn_)) keymap_stale_ = true;
  if (!keymap_ || keymap_stale_) {
    keymap_ = std::make_unique<Keymap>(Keymap::read(display()));
    keymap_stale_ = keymap_->per_code == 0;
  }
  return *keymap_;
}

void X11Keyboard::wait_until_read() {
  Display* d = display();
  const Atom protocols = conn_->atom("WM_PROTOCOLS");
  const Atom ping = conn_->atom("_NET_WM_PING");
  if (const Window target = ping_target(*conn_, ping); target != None) {
    // The answer goes to the root window, where only this wait listens for it.
    XSelectInput(d, conn_->root(), SubstructureNotifyMask);
    XEvent out{};
    out.xclient.type = ClientMessage;
    out.xclient.window = target;
    out.xclient.message_type = protocols;
    out.xclient.format = 32;
    out.xclient.data.l[0] = static_cast<long>(ping);
    out.xclient.data.l[1] = ++ping_stamp_;
    out.xclient.data.l[2] = static_cast<long>(target);
    XSendEvent(d, target, False, NoEventMask, &out);
    XFlush(d);
    const double until = clock_->monotonic() + PING_WAIT_S;
    bool answered = false;
    while (!answered && !conn_->broken()) {
      while (!answered && XPending(d) > 0) {
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type == MappingNotify) {
          XRefreshKeyboardMapping(&ev.xmapping);
          if (ev.xmapping.request == MappingKeyboard) keymap_stale_ = true;
        }
        answered = ev.type == ClientMessage && ev.xclient.window == conn_->root() &&
                   ev.xclient.message_type == protocols &&
                   ev.xclient.data.l[0] == static_cast<long>(ping) &&
                   ev.xclient.data.l[1] == ping_stamp_;
      }
      const double left = until - clock_->monotonic();
      if (answered || left <= 0) break;
      pollfd fd{conn_->fd(), POLLIN, 0};
      poll(&fd, 1, std::max(1, static_cast<int>(left * 1000.0)));
    }
    XSelectInput(d, conn_->root(), NoEventMask);
    sync();
    if (answered) return;
  }
  const double since = clock_->monotonic() - last_lent_press_;
  if (since < UNANSWERED_REUSE_AFTER_S) clock_->sleep_for(UNANSWERED_REUSE_AFTER_S - since);
}

void X11Keyboard::give_back() {
  if (lent_.empty() || !available_ || conn_->broken()) return;
  // A press the program has not read yet would be read without its keysym.
  if (clock_->monotonic() - last_lent_press_ < GIVE_BACK_AFTER_S) wait_until_read();
  std::vector<std::pair<KeyCode, std::array<KeySym, 2>>> keys;
  for (const lent& l : lent_) keys.push_back({l.code, {NoSymbol, NoSymbol}});
  if (!write_keys(conn_->display(), keys)) {
    for (auto& [code, syms] : keys)
      XChangeKeyboardMapping(conn_->display(), code, 2, syms.data(), 1);
  }
  lent_.clear();
  keymap_stale_ = true;
  XSync(conn_->display(), False);
  discard_events(*conn_);
}

X11Keyboard::place X11Keyboard::lend(KeySym ks, const Keymap& map) {
  const auto ours = [&](int code) {
    return std::any_of(lent_.begin(), lent_.end(), [&](const lent& l) { return l.code == code; });
  };
  // Every spare keycode (one with no keysym at all) is lent.
  for (int code = map.max_code; code >= map.min_code; --code) {
    if (!ours(code) && map.empty(code)) lent_.push_back({static_cast<KeyCode>(code)});
  }
  if (lent_.empty()) fail("no queda ninguna tecla libre para escribir el carácter");

  // The keysyms to hold: this one, then the upcoming ones outside the layout, as many as
  // the lent keycodes have room for.
  std::unordered_set<KeySym> layout;
  for (int code = map.min_code; code <= map.max_code; ++code) {
    if (ours(code)) continue;
    for (int level = 0; level < 2; ++level) layout.insert(map.on_level(code, level));
  }
  std::vector<KeySym> wanted{ks};
  const std::size_t room = 2 * lent_.size();
  for (std::size_t i = next_; i < ahead_.size() && i < next_ + LOOK_AHEAD && wanted.size() < room;
       ++i) {
    const KeySym s = keysym_for(ahead_[i]);
    if (s == NoSymbol || s == XK_Return || s == XK_Tab || layout.count(s) != 0) continue;
    if (std::find(wanted.begin(), wanted.end(), s) == wanted.end()) wanted.push_back(s);
  }

  // What is wanted stays where it is; the other levels take the rest, those not pressed
  // since they were lent first (no program can still be reading them), plain levels first.
  struct level_of {
    std::size_t at;
    int level;
  };
  std::vector<level_of> free;
  std::vector<KeySym> missing = wanted;
  for (std::size_t i = 0; i < lent_.size(); ++i) {
    for (int level = 0; level < 2; ++level) {
      const auto held = std::find(missing.begin(), missing.end(), lent_[i].sym[level]);
      if (lent_[i].sym[level] != NoSymbol && held != missing.end()) {
        missing.erase(held);
      } else if (std::find(wanted.begin(), wanted.end(), lent_[i].sym[level]) == wanted.end()) {
        free.push_back({i, level});
      }
    }
  }
  std::stable_sort(free.begin(), free.end(), [&](const level_of& a, const level_of& b) {
    const bool pa = lent_[a.at].pressed[a.level], pb = lent_[b.at].pressed[b.level];
    return pa != pb ? pb : a.level < b.level;
  });
  const std::size_t taken = std::min(missing.size(), free.size());
  bool reused = false;
  for (std::size_t k = 0; k < taken; ++k) reused |= lent_[free[k].at].pressed[free[k].level];
  if (reused) wait_until_read();

  std::vector<bool> changed(lent_.size(), false);
  for (std::size_t k = 0; k < taken; ++k) {
    lent& l = lent_[free[k].at];
    l.sym[free[k].level] = missing[k];
    l.pressed[free[k].level] = false;
    changed[free[k].at] = true;
  }
  Display* d = display();
  {
    ErrorTrap trap(d);
    std::vector<std::pair<KeyCode, std::array<KeySym, 2>>> keys;
    for (std::size_t i = 0; i < lent_.size(); ++i) {
      // A level not lent yet repeats the plain one, so Shift held by the user changes nothing.
      if (changed[i]) {
        keys.push_back(
            {lent_[i].code,
             {lent_[i].sym[0], lent_[i].sym[1] != NoSymbol ? lent_[i].sym[1] : lent_[i].sym[0]}});
      }
    }
    if (!write_keys(d, keys)) {
      for (auto& [code, syms] : keys) XChangeKeyboardMapping(d, code, 2, syms.data(), 1);
    }
    if (trap.sync() != Success) {
      for (std::size_t i = lent_.size(); i-- > 0;) {
        if (changed[i]) lent_.erase(lent_.begin() + static_cast<std::ptrdiff_t>(i));
      }
      fail("la pantalla X rechazó asignar una tecla libre");
    }
  }
  discard_events(*conn_);
  keymap_stale_ = true;
  clock_->sleep_for(REMAP_SETTLE_S);
  for (const lent& l : lent_) {
    for (int level = 0; level < 2; ++level) {
      if (l.sym[level] == ks) return place{l.code, level == 1};
    }
  }
  fail("la pantalla X rechazó asignar una tecla libre");
}

void X11Keyboard::stroke(KeySym ks, KeyCode held) {
  static_cast<void>(display());  // fails at once without XTest or the connection
  if (!lent_.empty() && clock_->monotonic() - last_lent_press_ > GIVE_BACK_AFTER_S) give_back();
  const Keymap& map = keymap();
  if (map.per_code == 0) fail("no pude leer la distribución del teclado");

  // A lent keycode first, then where the layout has the keysym: the plain level first,
  // then the Shift level; else the keysym is lent a place.
  std::optional<place> found;
  bool lent_place = false;
  for (const lent& l : lent_) {
    for (int level = 0; level < 2 && !found; ++level) {
      if (l.sym[level] == ks) found = place{l.code, level == 1};
    }
  }
  lent_place = found.has_value();
  const auto ours = [&](int code) {
    return std::any_of(lent_.begin(), lent_.end(), [&](const lent& l) { return l.code == code; });
  };
  for (int level = 0; level < 2 && !found; ++level) {
    for (int code = map.min_code; code <= map.max_code; ++code) {
      if (map.on_level(code, level) == ks && !ours(code)) {
        found = place{static_cast<KeyCode>(code), level == 1};
        break;
      }
    }
  }
  if (!found) {
    found = lend(ks, map);
    lent_place = true;
  }

  const KeyCode shift = found->shift ? modifier_code(Key::shift) : 0;
  if (held != 0) press(held, true);
  if (shift != 0 && shift != held) press(shift, true);
  press(found->code, true);
  press(found->code, false);
  if (shift != 0 && shift != held) press(shift, false);
  if (held != 0) press(held, false);
  flush();
  if (!lent_place) return;
  last_lent_press_ = clock_->monotonic();
  for (lent& l : lent_) {
    if (l.code == found->code) l.pressed[found->shift ? 1 : 0] = true;
  }
}

}  // namespace tavlin::x11
