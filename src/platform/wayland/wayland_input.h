// The trigger on Wayland, where no program sees the keys pressed in another's window: the
// desktop portal's GlobalShortcuts where the desktop offers it (the trigger key bound as a
// shortcut of ours, each activation a press), and always the desktop's own shortcut running
// `tavlin --trigger`, which reaches the engine through the single-instance channel. Mouse
// buttons have no portable form here and are refused with the reason.
#pragma once

#include <memory>
#include <string>

#include "platform/input.h"
#include "platform/shortcut_binding.h"
#include "platform/wayland/bus_connection.h"

namespace tavlin::wl {

class WaylandInput final : public InputFacility {
 public:
  // `desktop`: the compositor's name, for the status line. `portal_bus`: a connection of
  // its own to the bus whose portal offers GlobalShortcuts, or null; `wait_ms` bounds the
  // binding of a key as a whole. `binding`: where the portal's binding is told to the
  // page, kept up to date from each attempt on (pending, bound, failed, gone).
  explicit WaylandInput(std::string desktop, std::shared_ptr<BusConnection> portal_bus = nullptr,
                        int wait_ms = 0, std::shared_ptr<ShortcutBinding> binding = nullptr)
      : desktop_(std::move(desktop)),
        portal_bus_(std::move(portal_bus)),
        wait_ms_(wait_ms),
        binding_(binding ? std::move(binding) : std::make_shared<ShortcutBinding>()) {}
  bool available() const override { return true; }
  std::string name() const override { return "Entrada global (Wayland)"; }
  HookResult hook_keys(std::function<void(const std::string&)> on_key) override;
  HookResult hook_trigger_key(const std::string& key,
                              std::function<void(const std::string&)> on_key) override;
  HookResult hook_clicks(std::function<void(MouseButton, bool)> on_click) override;
  HookResult withhold_side_button(int button, std::function<void()> on_press) override;

 private:
  std::string desktop_;
  std::shared_ptr<BusConnection> portal_bus_;
  int wait_ms_;
  std::shared_ptr<ShortcutBinding> binding_;
};

}  // namespace tavlin::wl
