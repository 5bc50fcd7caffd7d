// The desktop services of a Wayland session, each through what the desktop offers: the
// portal's GlobalShortcuts beside `tavlin --trigger`, the virtual keyboard or else the
// RemoteDesktop portal (GNOME, KDE), data-control, sway's IPC, KWin's scripting or else
// wlr-foreign-toplevel's window list for the title; "no disponible" where it offers none.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/desktop.h"

namespace tavlin::wl {

// A KDE Plasma session: XDG_CURRENT_DESKTOP names KDE among its desktops.
bool kde_session();

// Nothing when the compositor cannot be reached. `portal_token_file`: where the
// RemoteDesktop portal's restore token is kept (empty: the consent is not remembered).
std::optional<Desktop> wayland_desktop(const std::filesystem::path& portal_token_file = {});

}  // namespace tavlin::wl
