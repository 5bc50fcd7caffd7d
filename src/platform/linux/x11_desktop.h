// The X11 desktop services the engine drives (input hooks, synthetic keyboard, clipboard,
// foreground title) whenever $DISPLAY names a display that answers, the inert set
// otherwise. linux_desktop() chooses it for an X11 session.
#pragma once

#include "platform/desktop.h"

namespace tavlin {

// Without a reachable X display (no DISPLAY, a Wayland session without XWayland) this is
// null_desktop(), whose input facility reports itself unavailable.
Desktop x11_desktop();

}  // namespace tavlin
