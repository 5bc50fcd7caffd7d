// The global input facility on X11: XInput2 raw key and button events read on the root
// window (nothing withheld), a held key's repetitions at the server's autorepeat pace, and a
// passive grab that withholds a side button; each hook has its own thread and connection.
// Built by x11_desktop() for the engine's triggers.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/input.h"

namespace tavlin::x11 {

// The key presses that our own synthetic keyboard has just injected. XTest events of every
// client come from the same XTEST devices (a trigger pressed with xdotool looks exactly
// like our own typing), so a hook drops an XTEST press only when it matches one of ours.
class InjectionLedger {
 public:
  explicit InjectionLedger(std::shared_ptr<Clock> clock);
  void note_press(unsigned keycode);
  // True when a press of `keycode` from an XTEST device is ours; `cursor` is the hook's
  // place in the ledger, so every hook sees each of our presses once.
  bool claim(unsigned keycode, std::uint64_t& cursor);

 private:
  struct entry {
    std::uint64_t seq;
    unsigned keycode;
    double at;
  };
  std::shared_ptr<Clock> clock_;
  std::mutex mutex_;
  std::deque<entry> entries_;
  std::uint64_t next_ = 1;
};

// The key that the server would be repeating now, and when its next repetition is due:
// the user's last press of a key that repeats, until that key is released. Raw key events,
// which the hook reads, carry no repetitions, so the hook makes them from this.
class KeyRepeat {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  using duration = std::chrono::steady_clock::duration;

  // A press of `keycode`; a key that repeats becomes the repeating one (first repetition
  // after `delay`, then every `interval`), a key that does not leaves things as they are.
  void press(unsigned keycode, bool repeats, time_point now, duration delay, duration interval);
  void release(unsigned keycode);
  void clear() { held_.reset(); }
  // The key whose repetition is due at `now` (the next one is then scheduled), or nothing.
  std::optional<unsigned> due(time_point now);
  // Milliseconds until the next repetition (at least 1), or -1 when no key repeats.
  int wait_ms(time_point now) const;

 private:
  std::optional<unsigned> held_;
  time_point next_{};
  duration interval_{};
};

// The trigger id of a key ("f1".."f12", "insert", "pause", "num_lock", "scroll_lock"), or
// empty text for a key that has none.
std::string key_name(unsigned long keysym);

// Button numbers of X: 1 left, 2 middle, 3 right, 8 and 9 the side buttons.
MouseButton mouse_button(unsigned button);

class X11Input final : public InputFacility {
 public:
  // `display` as in $DISPLAY; `ledger` is shared with the synthetic keyboard.
  X11Input(std::string display, std::shared_ptr<InjectionLedger> ledger);

  bool available() const override { return available_; }
  std::string name() const override { return "Entrada global (X11)"; }
  HookResult hook_keys(std::function<void(const std::string&)> on_key) override;
  HookResult hook_clicks(std::function<void(MouseButton, bool pressed)> on_click) override;
  // Button 1 is X's button 8, button 2 is button 9.
  HookResult withhold_side_button(int button, std::function<void()> on_press) override;

 private:
  std::string display_;
  std::shared_ptr<InjectionLedger> ledger_;
  bool available_ = false;
};

}  // namespace tavlin::x11
