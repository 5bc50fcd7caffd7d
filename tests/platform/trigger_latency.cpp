// Measures, under a private Xvfb, the time from a trigger key press to the first event
// that the X11 keyboard injects in answer: a stand-in user presses F8 through XTest on its
// own connection, the key hook's callback presses Ctrl at once (as a send with every pause
// at zero would), and an observer sees both raw events. Prints percentiles; not a test.
// Usage: tavlin_trigger_latency [presses]
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/linux_desktop.h"
#include "platform/x_session.h"

namespace {

using steady = std::chrono::steady_clock;

double ms_between(steady::time_point a, steady::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Blocks until a raw key press of `keycode` reaches the observer; its arrival time.
steady::time_point next_press(Display* d, int opcode, unsigned keycode) {
  while (true) {
    XEvent ev;
    XNextEvent(d, &ev);
    if (ev.type != GenericEvent || ev.xcookie.extension != opcode) continue;
    if (!XGetEventData(d, &ev.xcookie)) continue;
    const auto* raw = static_cast<const XIRawEvent*>(ev.xcookie.data);
    const bool hit =
        ev.xcookie.evtype == XI_RawKeyPress && static_cast<unsigned>(raw->detail) == keycode;
    XFreeEventData(d, &ev.xcookie);
    if (hit) return steady::now();
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int presses = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
  if (auto why = tavlin::test::XSession::missing()) {
    std::fprintf(stderr, "%s\n", why->c_str());
    return 1;
  }
  tavlin::test::XSession x;
  if (!x.error().empty()) {
    std::fprintf(stderr, "%s\n", x.error().c_str());
    return 1;
  }
  const tavlin::Desktop desktop = tavlin::linux_desktop();
  auto keyboard = desktop.keyboard;
  tavlin::HookResult hook = desktop.input->hook_keys([&](const std::string& name) {
    if (name == "f8") keyboard->key(tavlin::Key::ctrl);
  });
  if (!hook.hook) {
    std::fprintf(stderr, "sin gancho: %s\n", hook.error.c_str());
    return 1;
  }

  Display* user = XOpenDisplay(x.display().c_str());
  Display* observer = XOpenDisplay(x.display().c_str());
  int opcode = 0, event = 0, error = 0;
  XQueryExtension(observer, "XInputExtension", &opcode, &event, &error);
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  bits[XI_RawKeyPress >> 3] = static_cast<unsigned char>(1u << (XI_RawKeyPress & 7));
  XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
  XISelectEvents(observer, XDefaultRootWindow(observer), &mask, 1);
  XSync(observer, False);
  const unsigned f8 = XKeysymToKeycode(user, XK_F8);
  const unsigned ctrl = XKeysymToKeycode(user, XK_Control_L);

  std::vector<double> samples;
  for (int i = 0; i < presses; ++i) {
    XTestFakeKeyEvent(user, f8, True, CurrentTime);
    XTestFakeKeyEvent(user, f8, False, CurrentTime);
    XFlush(user);
    const auto pressed = next_press(observer, opcode, f8);
    const auto injected = next_press(observer, opcode, ctrl);
    samples.push_back(ms_between(pressed, injected));
  }
  XCloseDisplay(user);
  XCloseDisplay(observer);

  std::sort(samples.begin(), samples.end());
  auto at = [&](double q) {
    return samples[std::min(samples.size() - 1,
                            static_cast<std::size_t>(q * static_cast<double>(samples.size())))];
  };
  std::printf("trigger to first injected event, %d presses under Xvfb (ms):\n", presses);
  std::printf("  min %.3f  p50 %.3f  p90 %.3f  p99 %.3f  max %.3f\n", samples.front(), at(0.5),
              at(0.9), at(0.99), samples.back());
  return 0;
}
