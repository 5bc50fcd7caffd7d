/*
 * Connects to the compositor and records the globals it announces, keyed by interface name, for
 * bind to look up. The registry's events are dispatched during open's roundtrip, so the map is
 * filled before a caller gets the connection.
 */
#include "platform/wayland/wayland_connection.h"

#include <cstdlib>

namespace tavlin::wl {

std::unique_ptr<Connection> Connection::open() {
  UniqueDisplay display(wl_display_connect(nullptr));
  if (!display) return nullptr;
  std::unique_ptr<Connection> c(new Connection());
  c->display_ = std::move(display);
  c->registry_ = wl_display_get_registry(c->display_.get());
  // Static because libwayland keeps the pointer to the listener.
  static const wl_registry_listener listener = {&Connection::on_global,
                                                &Connection::on_global_remove};
  wl_registry_add_listener(c->registry_, &listener, c.get());
  if (!c->roundtrip()) return nullptr;
  return c;
}

Connection::~Connection() {
  // Runs before display_ is destroyed, as a proxy must go before its display disconnects.
  if (registry_ != nullptr) wl_registry_destroy(registry_);
}

void Connection::on_global(void* data, wl_registry*, std::uint32_t name, const char* iface,
                           std::uint32_t version) {
  static_cast<Connection*>(data)->globals_[iface] = {name, version};
}

void* Connection::bind(const wl_interface& iface, std::uint32_t version) const {
  const auto g = globals_.find(iface.name);
  if (g == globals_.end()) return nullptr;
  return wl_registry_bind(registry_, g->second.name, &iface, std::min(version, g->second.version));
}

std::string compositor_name() {
  const char* sway = std::getenv("SWAYSOCK");
  if (sway != nullptr && *sway != '\0') return "sway";
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  if (desktop == nullptr) return "";
  const std::string d = desktop;
  // "ubuntu:GNOME" gives "ubuntu"; without a colon, find returns npos and the whole name stays.
  return d.substr(0, d.find(':'));
}

}  // namespace tavlin::wl
