#include "platform/wayland/wayland_desktop.h"

#include <cstdlib>

#include "platform/wayland/bus_connection.h"
#include "platform/wayland/data_control_clipboard.h"
#include "platform/wayland/foreign_toplevel_title.h"
#include "platform/wayland/kwin_window_title.h"
#include "platform/wayland/portal_keyboard.h"
#include "platform/wayland/portal_shortcut.h"
#include "platform/wayland/sway_window_title.h"
#include "platform/wayland/virtual_keyboard.h"
#include "platform/wayland/wayland_connection.h"
#include "platform/wayland/wayland_input.h"

namespace tavlin::wl {
namespace {

// Bounds on the bus: connecting, each call, and each of the portal's replies (its first
// start on a KDE session, the backend's included, takes about a second).
constexpr int BUS_CONNECT_MS = 1000;
constexpr int KWIN_WAIT_MS = 500;
constexpr int PORTAL_START_MS = 3000;
constexpr int PORTAL_WAIT_MS = 3000;

}  // namespace

bool kde_session() {
  const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
  if (desktops == nullptr) return false;
  const std::string list = std::string(":") + desktops + ":";
  return list.find(":KDE:") != std::string::npos;
}

std::optional<Desktop> wayland_desktop(const std::filesystem::path& portal_token_file) {
  const auto conn = Connection::open();
  if (!conn) return std::nullopt;
  const std::string desktop = compositor_name();
  const bool kde = kde_session();
  Desktop d = null_desktop();

  // The portal is started on KDE, where it offers GlobalShortcuts; elsewhere only a
  // portal already running is asked, so that a start never waits on one starting.
  std::shared_ptr<BusConnection> portal_bus = BusConnection::open(BUS_CONNECT_MS);
  if (portal_bus &&
      global_shortcuts_version(*portal_bus, kde ? PORTAL_START_MS : KWIN_WAIT_MS, kde) == 0) {
    portal_bus.reset();
  }
  const std::string shown = desktop.empty() ? std::string("compositor") : desktop;
  auto binding = portal_bus ? std::make_shared<ShortcutBinding>() : nullptr;
  d.input = std::make_shared<WaylandInput>(desktop, portal_bus, PORTAL_WAIT_MS, binding);
  d.facilities.input = {"wayland", "Wayland (" + shown + ")"};
  if (portal_bus) {
    d.facilities.shortcuts = {"portal_global_shortcuts", "portal de atajos"};
    d.facilities.shortcut_binding = std::move(binding);
  }

  if (auto keyboard = VirtualKeyboard::open()) {
    d.keyboard = std::move(keyboard);
    d.facilities.keyboard = {"virtual_keyboard", "teclado virtual"};
  } else if (auto portal = PortalKeyboard::open({.token_file = portal_token_file})) {
    // GNOME and KDE offer no virtual keyboard to clients; their portal types for us once
    // the user has allowed it.
    d.keyboard = std::move(portal);
    d.facilities.keyboard = {"portal_remote_desktop", "portal RemoteDesktop"};
  }
  if (auto clipboard = DataControlClipboard::open()) {
    d.clipboard = std::move(clipboard);
    d.facilities.clipboard = {"data_control", "data-control"};
  }
  const char* sway = std::getenv("SWAYSOCK");
  if (sway != nullptr && *sway != '\0') {
    d.window_title = std::make_shared<SwayWindowTitle>(sway);
    d.facilities.title = {"sway", "sway"};
    return d;
  }
  // KWin: a KDE session, or KWin on the bus. A connection of the title's own, so that
  // its reports never wait behind a press the portal hands over.
  if (auto bus = BusConnection::open(BUS_CONNECT_MS)) {
    const bool kwin = kde || bus->name_owner("org.kde.KWin", KWIN_WAIT_MS).value_or("") != "";
    if (kwin) {
      if (auto title = KWinWindowTitle::open(std::move(bus), KWIN_WAIT_MS)) {
        d.window_title = std::move(title);
        d.facilities.title = {"kwin", "KWin"};
        return d;
      }
    }
  }
  if (conn->offers("zwlr_foreign_toplevel_manager_v1")) {
    d.window_title = std::make_shared<ForeignToplevelTitle>();
    d.facilities.title = {"wlr_foreign_toplevel", "wlr-foreign-toplevel"};
  }
  return d;
}

}  // namespace tavlin::wl
