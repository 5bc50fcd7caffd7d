// The desktop services of a Wayland session, each through what the desktop offers: the
// portal's GlobalShortcuts beside `tavlin --trigger`, the virtual keyboard, data-control,
// sway's IPC, KWin's scripting or else wlr-foreign-toplevel's window list for the title;
// "no disponible" where it offers none.
#pragma once

#include <optional>

#include "platform/desktop.h"

namespace tavlin::wl {

// A KDE Plasma session: XDG_CURRENT_DESKTOP names KDE among its desktops.
bool kde_session();

// Nothing when the compositor cannot be reached.
std::optional<Desktop> wayland_desktop();

}  // namespace tavlin::wl
