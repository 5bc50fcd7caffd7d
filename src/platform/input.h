// The global input facility: hooks that see the user's keys and mouse buttons anywhere in
// the session, each reporting on a thread of its own, and a filter that withholds an
// extra mouse button from every other program. The engine installs one hook at a time.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace tavlin {

enum class MouseButton { left, middle, right, side1, side2, other };

// An installed hook; destroying it removes the hook and stops its thread.
class InputHook {
 public:
  virtual ~InputHook() = default;
};

struct HookResult {
  std::unique_ptr<InputHook> hook;  // empty when the hook could not be installed
  std::string error;                // why, for the status line
};

class InputFacility {
 public:
  virtual ~InputFacility() = default;
  // False when there is no way to see or inject input (no X display, say).
  virtual bool available() const = 0;
  // The component's name for the "no disponible" status.
  virtual std::string name() const = 0;
  // Calls `on_key` with the lower-case name of every key press ("f8", "insert",
  // "num_lock"; empty for keys without a name). The key still reaches its program.
  virtual HookResult hook_keys(std::function<void(const std::string&)> on_key) = 0;
  // The hook for a trigger key: calls `on_key` at least at each press of `key`, with its
  // name. Where a program sees every key this is hook_keys; where the desktop hands over
  // only the shortcuts it was asked for (a Wayland portal), `key` is the one bound.
  virtual HookResult hook_trigger_key(const std::string& key,
                                      std::function<void(const std::string&)> on_key) {
    (void)key;
    return hook_keys(std::move(on_key));
  }
  // Calls `on_click` with every button press and release. Buttons still reach programs.
  virtual HookResult hook_clicks(std::function<void(MouseButton, bool pressed)> on_click) = 0;
  // Withholds presses and releases of side button 1 or 2 from every program and calls
  // `on_press` for each press; `on_press` must return at once.
  virtual HookResult withhold_side_button(int button, std::function<void()> on_press) = 0;
};

}  // namespace tavlin
