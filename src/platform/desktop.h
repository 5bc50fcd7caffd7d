// The desktop services the engine drives, gathered so the composition root hands them
// over in one piece. Each is present (a real or an inert implementation).
#pragma once

#include <memory>

#include "platform/clipboard.h"
#include "platform/input.h"
#include "platform/keyboard.h"
#include "platform/window_title.h"

namespace tavlin {

struct Desktop {
  std::shared_ptr<InputFacility> input;
  std::shared_ptr<Keyboard> keyboard;
  std::shared_ptr<Clipboard> clipboard;
  std::shared_ptr<WindowTitle> window_title;
};

// Inert services for a machine without a desktop: input unavailable, nothing typed,
// no clipboard, no title.
Desktop null_desktop();

}  // namespace tavlin
