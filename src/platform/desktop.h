// The desktop services the engine drives, gathered so the composition root hands them
// over in one piece. Each is present (a real or an inert implementation).
#pragma once

#include <memory>
#include <string>

#include "platform/clipboard.h"
#include "platform/input.h"
#include "platform/keyboard.h"
#include "platform/window_title.h"

namespace tavlin {

// What serves each facility on this session, in the user's words ("X11 (XInput2)",
// "teclado virtual", "no disponible"), for the start's log line and the page.
struct DesktopFacilities {
  std::string input;
  std::string keyboard;
  std::string clipboard;
  std::string title;
  // "Entrada global: … · Teclado: … · Portapapeles: … · Título: …"
  std::string summary() const;
};

inline constexpr const char* NOT_AVAILABLE = "no disponible";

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
