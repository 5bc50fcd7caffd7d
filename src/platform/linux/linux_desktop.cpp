#include "platform/linux/linux_desktop.h"

#include <cstdlib>
#include <string>

#include "base/logging.h"
#include "platform/linux/x11_desktop.h"
#include "platform/wayland/wayland_desktop.h"

namespace tavlin {
namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

}  // namespace

bool wayland_session() {
  return !env("WAYLAND_DISPLAY").empty() || env("XDG_SESSION_TYPE") == "wayland";
}

Desktop linux_desktop(const std::filesystem::path& data_dir) {
  // On Wayland the X11 set would reach XWayland's windows only, never the browser's own.
  if (wayland_session()) {
    // The portal's restore token: the user's consent to typing, kept for the next start.
    const auto token = data_dir.empty() ? data_dir : data_dir / "portal-remote-desktop.token";
    if (auto d = wl::wayland_desktop(token)) {
      return std::move(*d);
    }
    logging::get("wayland")->warn("Sesión Wayland sin compositor al que conectar («{}»)",
                                  env("WAYLAND_DISPLAY"));
  }
  return x11_desktop();
}

}  // namespace tavlin
