/*
 * Builds the X11 Desktop in stages. DISPLAY is read and a probe connection tests that the server
 * answers; if either fails, a warning is logged and null_desktop() returned. Otherwise the parts
 * are made from the display name, and facility entries are blanked for parts that report
 * themselves unavailable.
 */
#include "platform/linux/x11_desktop.h"

#include <cstdlib>
#include <string>

#include "base/logging.h"
#include "platform/clock.h"
#include "platform/linux/x11_clipboard.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_input.h"
#include "platform/linux/x11_keyboard.h"
#include "platform/linux/x11_window_title.h"

namespace tavlin {

Desktop x11_desktop() {
  auto log = logging::get("x11");
  const char* env = std::getenv("DISPLAY");
  const std::string display = env != nullptr ? env : "";
  // Unset and empty DISPLAY both end here; WAYLAND_DISPLAY only picks the warning's wording.
  if (display.empty()) {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    log->warn("{}: sin entrada global, teclado sintético, portapapeles ni título de ventana",
              wayland != nullptr && *wayland != '\0' ? "Sesión Wayland sin XWayland (DISPLAY vacío)"
                                                     : "Sin pantalla X (DISPLAY vacío)");
    return null_desktop();
  }
  // Held until the parts have their own connections: a server whose last client leaves
  // resets itself, and would refuse them meanwhile.
  const auto probe = x11::Connection::open(display);
  if (!probe) {
    log->warn("No pude conectar con la pantalla X «{}»: sin entrada global ni portapapeles",
              display);
    return null_desktop();
  }
  auto clock = std::make_shared<SystemClock>();
  // Input and keyboard must share one ledger: the keyboard notes each press it injects and the key
  // hook claims it, so our own typing is not reported as the user's.
  auto ledger = std::make_shared<x11::InjectionLedger>(clock);
  Desktop d{std::make_shared<x11::X11Input>(display, ledger),
            std::make_shared<x11::X11Keyboard>(display, ledger, clock),
            std::make_shared<x11::X11Clipboard>(display, clock),
            std::make_shared<x11::X11WindowTitle>(display),
            {{"x11_xinput2", "X11 (XInput2)"},
             {"xtest", "XTest"},
             {"x11_clipboard", "X11 (CLIPBOARD)"},
             {"x11_active_window", "X11 (_NET_ACTIVE_WINDOW)"},
             {}}};  // the trigger is X11's own: no shortcuts
  // The input object stays in the Desktop even when unavailable; only its facility entry is
  // emptied, and the other parts keep working.
  if (!d.input->available()) {
    log->warn("La pantalla X «{}» no ofrece XInput2 2.2: {} no disponible", display,
              d.input->name());
    d.facilities.input = {};
  }
  if (!d.keyboard->available()) {
    log->warn("La pantalla X «{}» no ofrece XTest", display);
    d.facilities.keyboard = {};
  }
  if (!d.clipboard->available()) d.facilities.clipboard = {};
  return d;
}

}  // namespace tavlin
