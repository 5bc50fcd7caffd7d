#include "platform/wayland/wayland_input.h"

namespace tavlin::wl {
namespace {

// Stands for the desktop's shortcut while the engine runs: the presses arrive as
// `tavlin --trigger`, not through this hook.
class ShortcutHook final : public InputHook {};

HookResult no_buttons() {
  return {nullptr,
          "en Wayland los botones del ratón no llegan a Tavlin; asigná un atajo del escritorio "
          "a «tavlin --trigger»"};
}

}  // namespace

HookResult WaylandInput::hook_keys(std::function<void(const std::string&)>) {
  return {std::make_unique<ShortcutHook>(), ""};
}

HookResult WaylandInput::hook_clicks(std::function<void(MouseButton, bool)>) {
  return no_buttons();
}

HookResult WaylandInput::withhold_side_button(int, std::function<void()>) {
  return no_buttons();
}

}  // namespace tavlin::wl
