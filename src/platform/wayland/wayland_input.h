// The trigger on Wayland, where no program sees the keys pressed in another's window: the
// desktop's own shortcut runs `tavlin --trigger`, which reaches the engine through the
// single-instance channel. The key hook is installed and sees nothing by itself; mouse
// buttons have no portable form here and are refused with the reason.
#pragma once

#include <string>

#include "platform/input.h"

namespace tavlin::wl {

class WaylandInput final : public InputFacility {
 public:
  // `desktop`: the compositor's name, for the status line.
  explicit WaylandInput(std::string desktop) : desktop_(std::move(desktop)) {}
  bool available() const override { return true; }
  std::string name() const override { return "Entrada global (Wayland)"; }
  HookResult hook_keys(std::function<void(const std::string&)> on_key) override;
  HookResult hook_clicks(std::function<void(MouseButton, bool)> on_click) override;
  HookResult withhold_side_button(int button, std::function<void()> on_press) override;

 private:
  std::string desktop_;
};

}  // namespace tavlin::wl
