// The desktop services of this Linux session, chosen per facility at run time: the
// Wayland backends in a Wayland session whose compositor answers, the X11 set in an X11
// session, the inert set without either. The composition root calls it once.
#pragma once

#include <filesystem>

#include "platform/desktop.h"

namespace tavlin {

// A Wayland session: WAYLAND_DISPLAY names a compositor, or XDG_SESSION_TYPE says so.
bool wayland_session();

// `data_dir`: where what the desktop lets us remember is kept (empty: nothing is kept).
Desktop linux_desktop(const std::filesystem::path& data_dir = {});

}  // namespace tavlin
