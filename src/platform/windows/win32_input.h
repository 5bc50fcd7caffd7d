// The global input facility on Windows: low-level keyboard and mouse hooks (WH_KEYBOARD_LL,
// WH_MOUSE_LL), each installed on a message-loop thread of its own, and the low-level mouse
// filter that withholds an extra button. A hook procedure only notes the event and returns
// (the system drops a hook that keeps its input waiting); the callbacks run in order on a
// second thread of the hook.
#pragma once

#include <cstdint>
#include <string>

#include "platform/input.h"

namespace tavlin::win32 {

// The extra information our synthetic keyboard puts on every event it injects ("TVLN"):
// an injected event that carries it is ours, and the hooks skip it. Events injected by
// other programs (a trigger pressed with a tool) carry their own and still count.
inline constexpr std::uintptr_t INJECTION_TAG = 0x54564C4E;

// The trigger id of a virtual key ("f1".."f12", "insert", "pause", "num_lock",
// "scroll_lock"), or empty text for a key that has none.
std::string key_name(unsigned virtual_key);

class Win32Input final : public InputFacility {
 public:
  bool available() const override { return true; }
  std::string name() const override { return "Entrada global (Windows)"; }
  HookResult hook_keys(std::function<void(const std::string&)> on_key) override;
  HookResult hook_clicks(std::function<void(MouseButton, bool pressed)> on_click) override;
  // Button 1 is XBUTTON1, button 2 is XBUTTON2: their presses and releases are withheld.
  HookResult withhold_side_button(int button, std::function<void()> on_press) override;
};

}  // namespace tavlin::win32
