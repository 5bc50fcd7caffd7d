#include "platform/wayland/wayland_desktop.h"

#include <cstdlib>

#include "platform/wayland/data_control_clipboard.h"
#include "platform/wayland/foreign_toplevel_title.h"
#include "platform/wayland/portal_keyboard.h"
#include "platform/wayland/sway_window_title.h"
#include "platform/wayland/virtual_keyboard.h"
#include "platform/wayland/wayland_connection.h"
#include "platform/wayland/wayland_input.h"

namespace tavlin::wl {

std::optional<Desktop> wayland_desktop(const std::filesystem::path& portal_token_file) {
  const auto conn = Connection::open();
  if (!conn) return std::nullopt;
  const std::string desktop = compositor_name();
  Desktop d = null_desktop();
  d.input = std::make_shared<WaylandInput>(desktop);
  d.facilities.input = "Wayland (" + (desktop.empty() ? std::string("compositor") : desktop) + ")";
  if (auto keyboard = VirtualKeyboard::open()) {
    d.keyboard = std::move(keyboard);
    d.facilities.keyboard = "teclado virtual";
  } else if (auto portal = PortalKeyboard::open({.token_file = portal_token_file})) {
    // GNOME and KDE offer no virtual keyboard to clients; their portal types for us once
    // the user has allowed it.
    d.keyboard = std::move(portal);
    d.facilities.keyboard = "portal RemoteDesktop";
  }
  if (auto clipboard = DataControlClipboard::open()) {
    d.clipboard = std::move(clipboard);
    d.facilities.clipboard = "data-control";
  }
  const char* sway = std::getenv("SWAYSOCK");
  if (sway != nullptr && *sway != '\0') {
    d.window_title = std::make_shared<SwayWindowTitle>(sway);
    d.facilities.title = "sway";
  } else if (conn->offers("zwlr_foreign_toplevel_manager_v1")) {
    d.window_title = std::make_shared<ForeignToplevelTitle>();
    d.facilities.title = "wlr-foreign-toplevel";
  }
  return d;
}

}  // namespace tavlin::wl
