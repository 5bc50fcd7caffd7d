// The Linux desktop services the engine drives: the X11 set (input hooks, synthetic
// keyboard, clipboard, foreground title) whenever $DISPLAY names a display that answers,
// the inert set otherwise. The composition root calls linux_desktop() once.
#pragma once

#include "platform/desktop.h"

namespace tavlin {

// Without a reachable X display (no DISPLAY, a Wayland session without XWayland) this is
// null_desktop(), whose input facility reports itself unavailable.
Desktop linux_desktop();

}  // namespace tavlin
