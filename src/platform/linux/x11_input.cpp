#include "platform/linux/x11_input.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "platform/linux/x11_connection.h"

namespace tavlin::x11 {
namespace {

// An injected press is matched within this time or never: the hook reads it milliseconds
// after the keyboard sent it.
constexpr double LEDGER_LIFETIME_S = 2.0;
constexpr std::size_t LEDGER_MAX_ENTRIES = 512;
// The quickest repetition the hook makes, whatever rate the server reports.
constexpr std::chrono::milliseconds MIN_REPEAT_INTERVAL{5};

void set_mask(unsigned char* mask, int event) {
  mask[event >> 3] = static_cast<unsigned char>(mask[event >> 3] | (1u << (event & 7)));
}

// The XInput2 major opcode when the server offers version 2.2 (raw events on the root
// window that XTest and grabs do not hide).
std::optional<int> xi2_opcode(Display* d) {
  int opcode = 0, event = 0, error = 0;
  if (!XQueryExtension(d, "XInputExtension", &opcode, &event, &error)) return std::nullopt;
  int major = 2, minor = 2;
  if (XIQueryVersion(d, &major, &minor) != Success) return std::nullopt;
  if (major < 2 || (major == 2 && minor < 2)) return std::nullopt;
  return opcode;
}

// The slave devices through which XTest injects (one keyboard and one pointer per master).
std::set<int> xtest_devices(Display* d) {
  std::set<int> ids;
  int n = 0;
  XIDeviceInfo* info = XIQueryDevice(d, XIAllDevices, &n);
  for (int i = 0; i < n; ++i) {
    if ((info[i].use == XISlaveKeyboard || info[i].use == XISlavePointer) &&
        info[i].name != nullptr && std::strstr(info[i].name, "XTEST") != nullptr) {
      ids.insert(info[i].deviceid);
    }
  }
  if (info != nullptr) XIFreeDeviceInfo(info);
  return ids;
}

KeySym first_keysym(Display* d, unsigned keycode) {
  int per_code = 0;
  KeySym* syms = XGetKeyboardMapping(d, static_cast<KeyCode>(keycode), 1, &per_code);
  if (syms == nullptr) return NoSymbol;
  const KeySym ks = per_code > 0 ? syms[0] : NoSymbol;
  XFree(syms);
  return ks;
}

// A thread that reads one connection and hands each event to `handle`, until the hook is
// destroyed (the wake-up ends its wait at once) or the server goes away. `tick`, when set,
// runs after every wait and answers how long the next wait may last (ms, -1: no limit).
class HookThread final : public InputHook {
 public:
  using Handler = std::function<void(Connection&, XEvent&)>;
  using Tick = std::function<int(Connection&)>;

  HookThread(std::unique_ptr<Connection> c, Handler handle, Tick tick = nullptr)
      : conn_(std::move(c)),
        handle_(std::move(handle)),
        tick_(std::move(tick)),
        thread_([this] { run(); }) {}

  ~HookThread() override {
    stop_ = true;
    wake_.wake();
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();  // removed from its own callback: it ends after this event
    } else if (thread_.joinable()) {
      thread_.join();
    }
  }

 private:
  void run() {
    Display* d = conn_->display();
    int timeout_ms = -1;
    while (!stop_ && !conn_->broken()) {
      if (wait_for_event(*conn_, wake_, timeout_ms)) {
        while (!stop_ && XPending(d) > 0) {
          XEvent ev;
          XNextEvent(d, &ev);
          guarded([&] { handle_(*conn_, ev); });
        }
      } else {
        wake_.drain();
      }
      if (tick_ && !stop_) guarded([&] { timeout_ms = tick_(*conn_); });
    }
  }

  template <typename Body>
  static void guarded(Body body) {
    try {
      body();
    } catch (const std::exception& e) {  // a callback's fault must not end the hook
      logging::get("x11")->warn("Error en el gancho de entrada: {}", e.what());
    }
  }

  std::unique_ptr<Connection> conn_;
  Handler handle_;
  Tick tick_;
  WakeFd wake_;
  std::atomic<bool> stop_{false};
  std::thread thread_;  // last: it starts once everything above exists
};

struct RawSelection {
  std::unique_ptr<Connection> conn;
  int opcode = 0;
  std::string error;
};

// A connection listening to the given raw events of every device on the root window, and
// to device changes (the XTEST devices may come and go).
RawSelection select_raw(const std::string& display, std::initializer_list<int> events) {
  RawSelection s;
  s.conn = Connection::open(display);
  if (!s.conn) {
    s.error = "no pude conectar con la pantalla X";
    return s;
  }
  Display* d = s.conn->display();
  const auto opcode = xi2_opcode(d);
  if (!opcode) {
    s.conn.reset();
    s.error = "la pantalla X no ofrece XInput2";
    return s;
  }
  s.opcode = *opcode;
  unsigned char raw_bits[XIMaskLen(XI_LASTEVENT)] = {};
  unsigned char hierarchy_bits[XIMaskLen(XI_LASTEVENT)] = {};
  for (int e : events) set_mask(raw_bits, e);
  set_mask(hierarchy_bits, XI_HierarchyChanged);
  XIEventMask masks[2] = {{XIAllMasterDevices, sizeof raw_bits, raw_bits},
                          {XIAllDevices, sizeof hierarchy_bits, hierarchy_bits}};
  ErrorTrap trap(d);
  XISelectEvents(d, s.conn->root(), masks, 2);
  if (trap.sync() != Success) {
    s.conn.reset();
    s.error = "la pantalla X rechazó escuchar el teclado y el ratón";
  }
  return s;
}

// Whether `keycode` repeats while held, with the server's delay and interval: the autorepeat
// switch, the key's own bit and the XKB rate, read at each press so a change made with the
// desktop's keyboard settings applies at once.
struct RepeatSettings {
  bool repeats = false;
  std::chrono::milliseconds delay{0};
  std::chrono::milliseconds interval{0};
};

RepeatSettings repeat_settings(Display* d, unsigned keycode) {
  RepeatSettings r;
  XKeyboardState state{};
  XGetKeyboardControl(d, &state);
  if (state.global_auto_repeat != AutoRepeatModeOn || keycode > 255) return r;
  const auto bits = static_cast<unsigned char>(state.auto_repeats[keycode / 8]);
  if ((bits & (1u << (keycode % 8))) == 0) return r;
  unsigned delay = 0, interval = 0;
  if (!XkbGetAutoRepeatRate(d, XkbUseCoreKbd, &delay, &interval)) return r;
  r.repeats = true;
  r.delay = std::chrono::milliseconds(delay);
  r.interval = std::chrono::milliseconds(interval);
  return r;
}

// Whether the server still holds `keycode` down (a release the hook missed ends a repeat).
bool key_down(Display* d, unsigned keycode) {
  char keys[32] = {};
  XQueryKeymap(d, keys);
  return keycode < 256 && (static_cast<unsigned char>(keys[keycode / 8]) & (1u << (keycode % 8)));
}

// Runs `body` with the raw event in `ev` when it is an XInput2 event; keeps the set of
// XTEST devices current.
template <typename Body>
void with_raw_event(Connection& c, XEvent& ev, int opcode, std::set<int>& xtest, Body body) {
  if (ev.type != GenericEvent || ev.xcookie.extension != opcode) return;
  Display* d = c.display();
  if (!XGetEventData(d, &ev.xcookie)) return;
  if (ev.xcookie.evtype == XI_HierarchyChanged) {
    xtest = xtest_devices(d);
  } else {
    body(ev.xcookie.evtype, *static_cast<const XIRawEvent*>(ev.xcookie.data));
  }
  XFreeEventData(d, &ev.xcookie);
}

}  // namespace

void KeyRepeat::press(unsigned keycode, bool repeats, time_point now, duration delay,
                      duration interval) {
  if (!repeats) return;
  held_ = keycode;
  next_ = now + delay;
  interval_ = std::max<duration>(interval, MIN_REPEAT_INTERVAL);
}

void KeyRepeat::release(unsigned keycode) {
  if (held_ == keycode) held_.reset();
}

std::optional<unsigned> KeyRepeat::due(time_point now) {
  if (!held_ || now < next_) return std::nullopt;
  next_ += interval_;
  if (next_ <= now) next_ = now + interval_;  // after a stall: one repetition, not a burst
  return held_;
}

int KeyRepeat::wait_ms(time_point now) const {
  if (!held_) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(next_ - now).count();
  return static_cast<int>(std::clamp<std::int64_t>(left, 1, 60'000));
}

InjectionLedger::InjectionLedger(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}

void InjectionLedger::note_press(unsigned keycode) {
  const double now = clock_->monotonic();
  std::lock_guard lock(mutex_);
  while (!entries_.empty() &&
         (entries_.size() >= LEDGER_MAX_ENTRIES || now - entries_.front().at > LEDGER_LIFETIME_S)) {
    entries_.pop_front();
  }
  entries_.push_back({next_++, keycode, now});
}

bool InjectionLedger::claim(unsigned keycode, std::uint64_t& cursor) {
  const double now = clock_->monotonic();
  std::lock_guard lock(mutex_);
  for (const entry& e : entries_) {
    if (e.seq <= cursor || now - e.at > LEDGER_LIFETIME_S) continue;
    if (e.keycode == keycode) {
      cursor = e.seq;
      return true;
    }
  }
  return false;
}

std::string key_name(unsigned long keysym) {
  if (keysym >= XK_F1 && keysym <= XK_F12) return "f" + std::to_string(keysym - XK_F1 + 1);
  switch (keysym) {
    case XK_Insert:
      return "insert";
    case XK_Pause:
      return "pause";
    case XK_Num_Lock:
      return "num_lock";
    case XK_Scroll_Lock:
      return "scroll_lock";
    default:
      return "";
  }
}

MouseButton mouse_button(unsigned button) {
  switch (button) {
    case 1:
      return MouseButton::left;
    case 2:
      return MouseButton::middle;
    case 3:
      return MouseButton::right;
    case 8:
      return MouseButton::side1;
    case 9:
      return MouseButton::side2;
    default:
      return MouseButton::other;
  }
}

X11Input::X11Input(std::string display, std::shared_ptr<InjectionLedger> ledger)
    : display_(std::move(display)), ledger_(std::move(ledger)) {
  if (auto c = Connection::open(display_)) available_ = xi2_opcode(c->display()).has_value();
}

// The server repeats a held key only in the events it sends to programs; raw events, which
// reach the root window whatever has the focus or a grab, carry the first press alone. So the
// hook repeats the user's held key itself, at the pace the server would: after the
// autorepeat delay, every interval, until the raw release (or the key is found up). Our own
// injected presses neither repeat nor stop the user's key from repeating.
HookResult X11Input::hook_keys(std::function<void(const std::string&)> on_key) {
  RawSelection s = select_raw(display_, {XI_RawKeyPress, XI_RawKeyRelease});
  if (!s.conn) return {nullptr, s.error};
  auto xtest = xtest_devices(s.conn->display());
  auto repeat = std::make_shared<KeyRepeat>();  // the hook thread's alone
  auto report = std::make_shared<std::function<void(const std::string&)>>(std::move(on_key));
  // The user's presses whose repeat settings are still to be read: the press is reported
  // first, and the two questions to the server about its repetition wait until the events
  // at hand are handled (a repetition starts hundreds of milliseconds later).
  using Press = std::pair<unsigned, std::chrono::steady_clock::time_point>;
  auto unread = std::make_shared<std::vector<Press>>();
  // Each key's name as the keymap gives it, kept until a keymap notice says it changed:
  // the server sends the notice before any press read with the new map, so a trigger is
  // named without a question to the server. Xlib asks for the notices once it has loaded a
  // keymap of its own (this lookup).
  XKeysymToKeycode(s.conn->display(), XK_F8);
  HookThread::Handler handle = [opcode = s.opcode, xtest = std::move(xtest), ledger = ledger_,
                                cursor = std::uint64_t{0}, repeat, report, unread,
                                names = std::unordered_map<unsigned, std::string>{}](
                                   Connection& c, XEvent& ev) mutable {
    if (ev.type == MappingNotify) {
      XRefreshKeyboardMapping(&ev.xmapping);
      if (ev.xmapping.request == MappingKeyboard) names.clear();
      return;
    }
    with_raw_event(c, ev, opcode, xtest, [&](int type, const XIRawEvent& raw) {
      const auto keycode = static_cast<unsigned>(raw.detail);
      if (type == XI_RawKeyRelease) {
        std::erase_if(*unread, [&](const Press& p) { return p.first == keycode; });
        repeat->release(keycode);
        return;
      }
      if (type != XI_RawKeyPress) return;
      if (xtest.contains(raw.sourceid) && ledger->claim(keycode, cursor)) return;  // ours
      if (unread->size() < 64) unread->emplace_back(keycode, std::chrono::steady_clock::now());
      auto name = names.find(keycode);
      if (name == names.end()) {
        name = names.emplace(keycode, key_name(first_keysym(c.display(), keycode))).first;
      }
      (*report)(name->second);
    });
  };
  HookThread::Tick tick = [repeat, report, unread](Connection& c) {
    for (const auto& [keycode, at] : *unread) {
      const RepeatSettings r = repeat_settings(c.display(), keycode);
      repeat->press(keycode, r.repeats, at, r.delay, r.interval);
    }
    unread->clear();
    if (const auto keycode = repeat->due(std::chrono::steady_clock::now())) {
      if (key_down(c.display(), *keycode)) {
        (*report)(key_name(first_keysym(c.display(), *keycode)));
      } else {
        repeat->clear();
      }
    }
    return repeat->wait_ms(std::chrono::steady_clock::now());
  };
  return {std::make_unique<HookThread>(std::move(s.conn), std::move(handle), std::move(tick)), ""};
}

HookResult X11Input::hook_clicks(std::function<void(MouseButton, bool)> on_click) {
  RawSelection s = select_raw(display_, {XI_RawButtonPress, XI_RawButtonRelease});
  if (!s.conn) return {nullptr, s.error};
  HookThread::Handler handle = [opcode = s.opcode, xtest = std::set<int>{},
                                on_click = std::move(on_click)](Connection& c, XEvent& ev) mutable {
    // Our keyboard never injects buttons: every button, xdotool's included, is the user's.
    with_raw_event(c, ev, opcode, xtest, [&](int type, const XIRawEvent& raw) {
      const auto button = static_cast<unsigned>(raw.detail);
      if (button >= 4 && button <= 7) return;  // wheel notches are not clicks
      if (type == XI_RawButtonPress) on_click(mouse_button(button), true);
      if (type == XI_RawButtonRelease) on_click(mouse_button(button), false);
    });
  };
  return {std::make_unique<HookThread>(std::move(s.conn), std::move(handle)), ""};
}

HookResult X11Input::withhold_side_button(int button, std::function<void()> on_press) {
  if (button != 1 && button != 2) return {nullptr, "botón lateral desconocido"};
  const unsigned xbutton = button == 1 ? 8u : 9u;
  auto c = Connection::open(display_);
  if (!c) return {nullptr, "no pude conectar con la pantalla X"};
  Display* d = c->display();
  {
    // A passive grab on the root window with any modifier: the server hands the press
    // and its release to us alone.
    ErrorTrap trap(d);
    XGrabButton(d, xbutton, AnyModifier, c->root(), False,
                static_cast<unsigned>(ButtonPressMask | ButtonReleaseMask), GrabModeAsync,
                GrabModeAsync, None, None);
    const int error = trap.sync();
    if (error == BadAccess) {
      return {nullptr, "otro programa ya tiene tomado el botón lateral " + std::to_string(button)};
    }
    if (error != Success) return {nullptr, "la pantalla X rechazó tomar el botón lateral"};
  }
  HookThread::Handler handle = [xbutton, on_press = std::move(on_press)](Connection&, XEvent& ev) {
    if (ev.type == ButtonPress && ev.xbutton.button == xbutton) on_press();
  };
  return {std::make_unique<HookThread>(std::move(c), std::move(handle)), ""};
}

}  // namespace tavlin::x11
