// Measures, under a private Xvfb, how fast the X11 keyboard types into a real GTK text box:
// text in the layout and text outside it (characters lent spare keycodes), each timed from
// the first stroke to the box holding it exactly, with the pauses the keyboard slept.
// Prints one line per text; not a test.
// Usage: tavlin_typing_rate [characters]
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/utf8.h"
#include "platform/clock.h"
#include "platform/linux/x11_input.h"
#include "platform/linux/x11_keyboard.h"
#include "platform/x_session.h"

namespace {

using steady = std::chrono::steady_clock;

// The system clock, counting the pauses taken through it.
class CountingClock final : public tavlin::Clock {
 public:
  double monotonic() override { return real_.monotonic(); }
  wall_time now() override { return real_.now(); }
  void sleep_for(double seconds) override {
    if (seconds > 0) {
      ++pauses;
      slept += seconds;
    }
    real_.sleep_for(seconds);
  }
  bool wait_for(double seconds, tavlin::CancelToken& token) override {
    return real_.wait_for(seconds, token);
  }
  int pauses = 0;
  double slept = 0;

 private:
  tavlin::SystemClock real_;
};

// The keycodes of the server's keymap with no keysym at all.
int spare_keycodes(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return -1;
  int lo = 0, hi = 0, per = 0;
  XDisplayKeycodes(d, &lo, &hi);
  KeySym* syms = XGetKeyboardMapping(d, static_cast<KeyCode>(lo), hi - lo + 1, &per);
  int spare = 0;
  for (int c = 0; syms != nullptr && c <= hi - lo; ++c) {
    bool empty = true;
    for (int l = 0; l < per; ++l) empty = empty && syms[c * per + l] == NoSymbol;
    spare += empty ? 1 : 0;
  }
  if (syms != nullptr) XFree(syms);
  XCloseDisplay(d);
  return spare;
}

// `n` characters cycling through `alphabet`.
std::u32string text_of(const std::u32string& alphabet, int n) {
  std::u32string out;
  for (int i = 0; i < n; ++i) out += alphabet[static_cast<std::size_t>(i) % alphabet.size()];
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tavlin;
  const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  if (auto why = test::XSession::missing()) {
    std::fprintf(stderr, "%s\n", why->c_str());
    return 1;
  }
  test::XSession x(true);
  if (!x.error().empty()) {
    std::fprintf(stderr, "%s\n", x.error().c_str());
    return 1;
  }
  test::TextBoxWindow box(x, "Caja de texto");
  if (!box.ok() || x.run("xdotool windowactivate --sync " + box.window_id()).exit_code != 0) {
    std::fprintf(stderr, "sin caja de texto\n");
    return 1;
  }
  std::printf("spare keycodes in the keymap: %d\n", spare_keycodes(x.display()));
  auto clock = std::make_shared<CountingClock>();
  x11::X11Keyboard kb(x.display(), std::make_shared<x11::InjectionLedger>(clock), clock);
  struct Text {
    const char* name;
    std::u32string alphabet;
  };
  const Text texts[] = {
      {"in the layout", U"abcdefghijklmnopqrstuvwxyz ABCDEFGHIJ 0123456789,.;"},
      // Eighteen characters outside the layout, fewer than the spare keycodes of Xvfb's
      // keymap: a message's accents, symbols and emoji.
      {"outside the layout", U"áéíóúñ¡¿€✓→🚀✨🔥Ωж—« "},
      // Forty-five: more than the spare keycodes, so keycodes are lent again.
      {"45 outside", U"αβγδεζηθικλμνξοπρστυφχψω ЖЗИЙКЛМНОП €✓→←↑↓ "},
  };
  int failures = 0;
  for (const Text& t : texts) {
    kb.combo(Key::ctrl, U'a');  // the next character replaces everything
    const std::u32string text = text_of(t.alphabet, n);
    const std::string expected = utf8::encode(text);
    const int pauses_before = clock->pauses;
    const double slept_before = clock->slept;
    const auto t0 = steady::now();
    kb.upcoming(text);  // as the send sequence announces its text
    for (char32_t c : text) kb.type(c);
    const std::string got = box.wait_for_text(expected, 60.0);
    const double s = std::chrono::duration<double>(steady::now() - t0).count();
    const bool exact = got == expected;
    failures += exact ? 0 : 1;
    std::printf("%-20s %5d chars  %7.0f chars/s  %d pauses (%.1f ms)  %s\n", t.name, n,
                static_cast<double>(n) / s, clock->pauses - pauses_before,
                (clock->slept - slept_before) * 1000.0, exact ? "exact" : "NOT EXACT");
  }
  return failures == 0 ? 0 : 2;
}
