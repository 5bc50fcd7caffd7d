// The global input facility on X11: XInput2 raw key and button events read on the root
// window (nothing withheld) and a passive grab that withholds a side button; each hook has
// its own thread and connection. Built by linux_desktop() for the engine's triggers.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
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
