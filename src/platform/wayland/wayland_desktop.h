// The desktop services of a Wayland session, each through what the compositor offers:
// the virtual keyboard, data-control, sway's IPC or else wlr-foreign-toplevel's window
// list for the title; "no disponible" where it offers none.
#pragma once

#include <optional>

#include "platform/desktop.h"

namespace tavlin::wl {

// Nothing when the compositor cannot be reached.
std::optional<Desktop> wayland_desktop();

}  // namespace tavlin::wl
