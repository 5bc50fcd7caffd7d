// The trigger through the desktop portal's GlobalShortcuts interface (KDE Plasma 5.27 offers
// it): a session of ours with one shortcut bound, the user's trigger key as its preferred
// trigger, and each Activated signal of that session and shortcut handed on as a press.
// Every reply is checked for its shape and sender, and every wait is bounded.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/wayland/bus_connection.h"

namespace tavlin::wl {

// The portal's GlobalShortcuts version, 0 when the desktop does not offer it (no portal,
// or no backend of this desktop implements it) or does not answer within `timeout_ms`.
// `start`: the bus may start the portal for the question.
unsigned global_shortcuts_version(const BusConnection& bus, int timeout_ms, bool start);

// A trigger key's name in the shortcut form the portal reads ("f8" → "F8", "num_lock" →
// "Num_Lock"); empty for a name that is no key's.
std::string preferred_trigger(const std::string& key);

// The path the portal gives a request or session made with `token` by `unique_name`.
std::string portal_object_path(const std::string& kind, const std::string& unique_name,
                               const std::string& token);

class PortalShortcut {
 public:
  struct Bound {
    std::unique_ptr<PortalShortcut> shortcut;  // empty when it could not be bound
    std::string error;                         // why, for the log and the status line
  };
  // Binds `key` and calls `on_press` on the bus thread at each activation. Waits no more
  // than `wait_ms` in all for the portal's replies. `on_lost` runs on the bus thread when,
  // once the session is ours, the portal closes it or leaves the bus: the key is then no
  // longer bound.
  static Bound bind(std::shared_ptr<BusConnection> bus, const std::string& key,
                    std::function<void()> on_press, int wait_ms,
                    std::function<void()> on_lost = {});
  // Closes the session, which releases the shortcut.
  ~PortalShortcut();
  PortalShortcut(const PortalShortcut&) = delete;
  PortalShortcut& operator=(const PortalShortcut&) = delete;

  // What the desktop says the shortcut is bound to ("F8"), as the portal described it.
  const std::string& trigger_description() const { return description_; }

  static constexpr const char* SHORTCUT_ID = "trigger";
  static constexpr const char* SESSION_TOKEN = "tavlin";

 private:
  PortalShortcut() = default;
  std::shared_ptr<BusConnection> bus_;
  std::string portal_;   // the portal's unique name
  std::string session_;  // our session's object path
  std::string description_;
  std::unique_ptr<BusHandle> activated_;
  std::unique_ptr<BusHandle> closed_;  // the session's Closed
  std::unique_ptr<BusHandle> owner_;   // the portal's name changing hands
};

}  // namespace tavlin::wl
