#include "platform/wayland/wayland_input.h"

#include "base/logging.h"
#include "platform/wayland/portal_shortcut.h"

namespace tavlin::wl {
namespace {

// Stands for the desktop's shortcut while the engine runs: the presses arrive as
// `tavlin --trigger`, not through this hook.
class ShortcutHook final : public InputHook {};

// The portal's shortcut, released with the hook; `tavlin --trigger` keeps working beside it.
// Once released no key is bound, and the binding says so.
class PortalHook final : public InputHook {
 public:
  PortalHook(std::unique_ptr<PortalShortcut> s, std::shared_ptr<ShortcutBinding> binding)
      : shortcut_(std::move(s)), binding_(std::move(binding)) {}
  ~PortalHook() override {
    shortcut_.reset();
    binding_->begin();
  }
  PortalHook(const PortalHook&) = delete;
  PortalHook& operator=(const PortalHook&) = delete;

 private:
  std::unique_ptr<PortalShortcut> shortcut_;
  std::shared_ptr<ShortcutBinding> binding_;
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
  const std::uint64_t attempt = binding_->begin();
  auto bound = PortalShortcut::bind(
      portal_bus_, key, [key, on_key = std::move(on_key)] { on_key(key); }, wait_ms_,
      [binding = binding_, attempt, key] {
        logging::get("wayland")->warn("El portal de atajos soltó «{}»; queda «tavlin --trigger»",
                                      key);
        binding->settle(attempt, ShortcutBinding::State::gone);
      });
  const auto log = logging::get("wayland");
  if (!bound.shortcut) {
    binding_->settle(attempt, ShortcutBinding::State::failed);
    // The desktop's own shortcut still reaches the engine through `tavlin --trigger`.
    log->warn("No se pudo atar «{}» en el portal de atajos ({}); queda «tavlin --trigger»", key,
              bound.error);
    return {std::make_unique<ShortcutHook>(), ""};
  }
  log->info("Atajo del portal atado: «{}» ({})", key,
            bound.shortcut->trigger_description().empty() ? "sin descripción del escritorio"
                                                          : bound.shortcut->trigger_description());
  binding_->settle(attempt, ShortcutBinding::State::bound);
  return {std::make_unique<PortalHook>(std::move(bound.shortcut), binding_), ""};
}

HookResult WaylandInput::hook_clicks(std::function<void(MouseButton, bool)>) {
  return no_buttons();
}

HookResult WaylandInput::withhold_side_button(int, std::function<void()>) {
  return no_buttons();
}

}  // namespace tavlin::wl
