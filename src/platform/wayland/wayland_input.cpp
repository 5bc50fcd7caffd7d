#include "platform/wayland/wayland_input.h"

#include "base/logging.h"
#include "platform/wayland/portal_shortcut.h"

namespace tavlin::wl {
namespace {

// Stands for the desktop's shortcut while the engine runs: the presses arrive as
// `tavlin --trigger`, not through this hook.
class ShortcutHook final : public InputHook {};

// The portal's shortcut, released with the hook; `tavlin --trigger` keeps working beside it.
class PortalHook final : public InputHook {
 public:
  explicit PortalHook(std::unique_ptr<PortalShortcut> s) : shortcut_(std::move(s)) {}

 private:
  std::unique_ptr<PortalShortcut> shortcut_;
};

HookResult no_buttons() {
  return {nullptr,
          "en Wayland los botones del ratón no llegan a Tavlin; asigná un atajo del escritorio "
          "a «tavlin --trigger»"};
}

}  // namespace

HookResult WaylandInput::hook_keys(std::function<void(const std::string&)>) {
  return {std::make_unique<ShortcutHook>(), ""};
}

HookResult WaylandInput::hook_trigger_key(const std::string& key,
                                          std::function<void(const std::string&)> on_key) {
  if (!portal_bus_) return hook_keys(std::move(on_key));
  auto bound = PortalShortcut::bind(
      portal_bus_, key, [key, on_key = std::move(on_key)] { on_key(key); }, wait_ms_);
  const auto log = logging::get("wayland");
  if (!bound.shortcut) {
    // The desktop's own shortcut still reaches the engine through `tavlin --trigger`.
    log->warn("No se pudo atar «{}» en el portal de atajos ({}); queda «tavlin --trigger»", key,
              bound.error);
    return {std::make_unique<ShortcutHook>(), ""};
  }
  log->info("Atajo del portal atado: «{}» ({})", key,
            bound.shortcut->trigger_description().empty() ? "sin descripción del escritorio"
                                                          : bound.shortcut->trigger_description());
  return {std::make_unique<PortalHook>(std::move(bound.shortcut)), ""};
}

HookResult WaylandInput::hook_clicks(std::function<void(MouseButton, bool)>) {
  return no_buttons();
}

HookResult WaylandInput::withhold_side_button(int, std::function<void()>) {
  return no_buttons();
}

}  // namespace tavlin::wl
