// Synthetic keyboard input on X11 through XTest: keys found in the current keymap (with
// Shift where the layout needs it), and any other character through a spare keycode lent
// its keysym while the text is typed. Built by x11_desktop() for the send sequence.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_input.h"

namespace tavlin::x11 {

// The keysym of a character: Latin-1 as itself, Return and Tab for line feed, carriage
// return and tab, 0x01000000 + the code point otherwise; NoSymbol for control characters.
KeySym keysym_for(char32_t c);

class X11Keyboard final : public Keyboard {
 public:
  // The keyboard's own connection, used by one send worker at a time (calls are
  // serialised); `ledger` learns every injected press so the key hook can skip it.
  X11Keyboard(const std::string& display, std::shared_ptr<InjectionLedger> ledger,
              std::shared_ptr<Clock> clock);
  ~X11Keyboard() override;
  X11Keyboard(const X11Keyboard&) = delete;
  X11Keyboard& operator=(const X11Keyboard&) = delete;

  bool available() const override { return available_; }
  void key(Key k) override;
  void chord(Key modifier, Key k) override;
  void combo(Key modifier, char32_t c) override;
  void type(char32_t c) override;

 private:
  struct place {
    KeyCode code = 0;
    bool shift = false;
  };
  // A spare keycode lent a keysym, and when it was last pressed (monotonic seconds).
  struct lent {
    KeyCode code = 0;
    double pressed_at = 0;
  };
  Display* display() const;
  KeyCode modifier_code(Key k);
  // Presses and releases `ks` while `held` (0: none) is down, remapping when needed.
  void stroke(KeySym ks, KeyCode held);
  void press(KeyCode code, bool down);
  void flush();
  // The keycode for a keysym the layout lacks: a free spare, or the one pressed longest ago.
  KeyCode lend(KeySym ks, int min_code, int max_code, const std::function<bool(int)>& empty);
  // Empties every lent keycode again (the text is done, or the keyboard goes).
  void give_back();

  std::unique_ptr<Connection> conn_;
  std::shared_ptr<InjectionLedger> ledger_;
  std::shared_ptr<Clock> clock_;
  std::mutex mutex_;
  bool available_ = false;
  std::vector<lent> lent_;
  double last_lent_press_ = 0;
};

}  // namespace tavlin::x11
