// Typing on wlroots compositors through zwp_virtual_keyboard_v1 with a keymap of our own:
// Return, Tab and the modifiers on their usual keys, and on the keys that bear characters
// the space, lower-case letters, digits and common marks from the start; another character
// is lent the key used longest ago (the keymap is sent again then). One keyboard is kept for
// the life of the program: a new one loses its first key and makes clients re-read focus
// and the clipboard.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/keyboard.h"

struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;
struct wl_seat;

namespace tavlin::wl {

class Connection;

// The keysym a character is typed with: Return for a line feed or carriage return, Tab
// for a tab, none (0) for another control character.
std::uint32_t keysym_of(char32_t c);

// How many keys our keymap has, and the evdev code of each (0 past the last).
inline constexpr std::size_t KEY_SLOTS = 53;
std::uint32_t slot_code(std::size_t slot);

// The keymap text with the i-th keysym of `keysyms` on the key of slot_code(i); the keys
// holding Control_L and Shift_L carry those modifiers.
std::string keymap_text(const std::vector<std::uint32_t>& keysyms);

class VirtualKeyboard final : public Keyboard {
 public:
  // Null when the compositor offers no virtual keyboard (or no seat).
  static std::shared_ptr<VirtualKeyboard> open();
  ~VirtualKeyboard() override;
  VirtualKeyboard(const VirtualKeyboard&) = delete;
  VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;

  bool available() const override { return true; }
  void key(Key k) override;
  void chord(Key modifier, Key k) override;
  void combo(Key modifier, char32_t c) override;
  void type(char32_t c) override;
  // Chromium on Wayland takes a typed character outside the Basic Multilingual Plane as one
  // 16-bit unit of it (😀 arrives as U+F600), and which program has the focus is not known
  // here for sure (a browser's window names no engine): such characters are pasted for
  // every window.
  bool can_type(char32_t c) const override { return c <= 0xFFFF; }

 private:
  VirtualKeyboard() = default;
  // The evdev code of the key holding `keysym`, lending one (and sending the keymap
  // again) when none does yet.
  std::uint32_t code_of(std::uint32_t keysym);
  void send_keymap();
  void press(std::uint32_t code, bool down);
  void modifiers(std::uint32_t depressed);
  std::uint32_t mask_of(Key modifier) const;
  void stroke(std::uint32_t code, Key modifier, bool with_modifier);
  void sync();

  std::unique_ptr<Connection> conn_;
  wl_seat* seat_ = nullptr;
  zwp_virtual_keyboard_manager_v1* manager_ = nullptr;
  zwp_virtual_keyboard_v1* keyboard_ = nullptr;
  std::mutex mutex_;
  std::vector<std::uint32_t> keysyms_;  // slot i: the key of slot_code(i)
  std::vector<std::uint64_t> last_used_;
  std::map<std::uint32_t, std::size_t> index_of_;
  std::uint64_t tick_ = 0;
  std::uint32_t ctrl_mask_ = 0, shift_mask_ = 0;
};

}  // namespace tavlin::wl
