// The desktop services the engine drives, gathered so the composition root hands them
// over in one piece. Each is present (a real or an inert implementation).
#pragma once

#include <memory>
#include <string>

#include "platform/clipboard.h"
#include "platform/input.h"
#include "platform/keyboard.h"
#include "platform/shortcut_binding.h"
#include "platform/window_title.h"

namespace tavlin {

inline constexpr const char* NOT_AVAILABLE = "no disponible";

// What serves one facility on this session: a key that reads the same in every language
// ("x11_xinput2", "virtual_keyboard", "none"), which the page names in its own words, and
// the name in the user's words for the start's log line ("X11 (XInput2)", "teclado
// virtual", "no disponible").
struct Backend {
  std::string key = "none";
  std::string name = NOT_AVAILABLE;
  bool operator==(const Backend&) const = default;
};

// What serves each facility on this session, for the start's log line and the page.
struct DesktopFacilities {
  Backend input;
  Backend keyboard;
  Backend clipboard;
  Backend title;
  // Where the trigger key is also bound as a shortcut of Tavlin's ("portal_global_shortcuts",
  // "portal de atajos"), so that no shortcut of the desktop is needed for it; "none" elsewhere.
  Backend shortcuts;
  // Where `shortcuts` is a desktop's, how its binding of the trigger key stands now; null
  // elsewhere.
  std::shared_ptr<const ShortcutBinding> shortcut_binding = nullptr;
  // "Entrada global: … · Teclado: … · Portapapeles: … · Título: …", the shortcuts beside the
  // input ("Entrada global: Wayland (KDE) · portal de atajos · Teclado: …").
  std::string summary() const;
};

struct Desktop {
  std::shared_ptr<InputFacility> input;
  std::shared_ptr<Keyboard> keyboard;
  std::shared_ptr<Clipboard> clipboard;
  std::shared_ptr<WindowTitle> window_title;
  DesktopFacilities facilities;
};

// Inert services for a machine without a desktop: input unavailable, nothing typed,
// no clipboard, no title.
Desktop null_desktop();

}  // namespace tavlin
