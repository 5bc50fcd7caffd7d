// Synthetic keyboard input on X11 through XTest: keys found in the current keymap (with
// Shift where the layout needs it), and any other character through a spare keycode lent
// its keysym, two to a keycode, while the text is typed. Built by x11_desktop() for the
// send sequence.
#pragma once

#include <X11/Xlib.h>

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

struct Keymap;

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
  // The text's characters outside the layout are lent keycodes many at a time, ahead of
  // their strokes.
  void upcoming(const std::u32string& text) override;

 private:
  struct place {
    KeyCode code = 0;
    bool shift = false;
  };
  // A spare keycode lent keysyms: one on each level (the second pressed with Shift), and
  // whether each has been pressed since it was lent.
  struct lent {
    KeyCode code = 0;
    KeySym sym[2] = {NoSymbol, NoSymbol};
    bool pressed[2] = {false, false};
  };
  Display* display() const;
  KeyCode modifier_code(Key k);
  // Presses and releases `ks` while `held` (0: none) is down, remapping when needed.
  void stroke(KeySym ks, KeyCode held);
  void press(KeyCode code, bool down);
  // Hands the presses to the server; sync() also waits until it has handled them.
  void flush();
  void sync();
  // The server's keymap as last read, read again once a notice says it changed.
  const Keymap& keymap();
  // Lends `ks` a place, and with it the upcoming characters outside the layout that fit,
  // in one change of the keymap.
  place lend(KeySym ks, const Keymap& map);
  // Waits until the focused program has read every key press sent so far, before a keycode
  // it may still have to read is given another keysym.
  void wait_until_read();
  // Empties every lent keycode again (the text is done, or the keyboard goes).
  void give_back();

  std::unique_ptr<Connection> conn_;
  std::shared_ptr<InjectionLedger> ledger_;
  std::shared_ptr<Clock> clock_;
  std::mutex mutex_;
  bool available_ = false;
  std::vector<lent> lent_;
  double last_lent_press_ = 0;
  // The text being typed and the place of the next type() in it (empty: none is known).
  std::u32string ahead_;
  std::size_t next_ = 0;
  long ping_stamp_ = 0;
  std::unique_ptr<Keymap> keymap_;  // read at the first stroke
  bool keymap_stale_ = false;       // changed since: read again at the next stroke
};

}  // namespace tavlin::x11
