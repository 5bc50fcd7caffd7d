#include "platform/wayland/virtual_keyboard.h"

#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <stdexcept>
#include <string_view>

#include "platform/wayland/wayland_connection.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace tavlin::wl {
namespace {

constexpr std::uint32_t KEYSYM_RETURN = 0xff0d, KEYSYM_TAB = 0xff09, KEYSYM_CONTROL_L = 0xffe3,
                        KEYSYM_SHIFT_L = 0xffe1;
// Slots below this hold Return, Tab, Control and Shift for good; the others are lent.
constexpr std::size_t FIXED_SLOTS = 4;

// A keymap with the space, the lower-case letters, the digits and the commonest marks.
std::vector<std::uint32_t> first_keysyms() {
  std::vector<std::uint32_t> k = {KEYSYM_RETURN, KEYSYM_TAB, KEYSYM_CONTROL_L, KEYSYM_SHIFT_L};
  for (char32_t c : std::u32string_view(U" abcdefghijklmnopqrstuvwxyz0123456789.,!?'-@#:/()")) {
    k.push_back(xkb_utf32_to_keysym(c));
  }
  return k;
}

std::uint32_t keysym_of_key(Key k) {
  switch (k) {
    case Key::enter:
      return KEYSYM_RETURN;
    case Key::tab:
      return KEYSYM_TAB;
    case Key::ctrl:
      return KEYSYM_CONTROL_L;
    case Key::shift:
      return KEYSYM_SHIFT_L;
  }
  return 0;
}

[[noreturn]] void fail(const std::string& why) {
  throw std::runtime_error("Teclado virtual de Wayland: " + why);
}

}  // namespace

std::uint32_t keysym_of(char32_t c) {
  if (c == U'\n' || c == U'\r') return KEYSYM_RETURN;
  if (c == U'\t') return KEYSYM_TAB;
  if (c < 0x20 || c == 0x7f) return 0;
  return xkb_utf32_to_keysym(c);
}

std::uint32_t slot_code(std::size_t slot) {
  // Return, Tab, Control_L and Shift_L where keyboards have them, then the keys that bear a
  // character on every layout. Chromium reads a key's code before its keysym: a character
  // put on a function key's code (Backspace, F7, Num Lock, Home) is taken for that function
  // or dropped, and a code it knows no key for is dropped.
  static constexpr std::uint32_t CODES[KEY_SLOTS] = {
      28, 15, 29, 42, 57,                               // Return, Tab, Control, Shift, space
      2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,   // 1 … =
      16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,   // q … ]
      30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41,   // a … `
      43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 86};  // \ z … / and the key beside Shift
  return slot < KEY_SLOTS ? CODES[slot] : 0;
}

std::string keymap_text(const std::vector<std::uint32_t>& keysyms) {
  std::string codes, symbols, mods;
  for (std::size_t i = 0; i < keysyms.size() && i < KEY_SLOTS; ++i) {
    const std::uint32_t keycode = slot_code(i) + 8;  // xkb counts from the evdev code + 8
    const std::string name = "<K" + std::to_string(keycode) + ">";
    codes += "  " + name + " = " + std::to_string(keycode) + ";\n";
    char sym[64];
    if (xkb_keysym_get_name(keysyms[i], sym, sizeof sym) < 0) continue;
    symbols += "  key " + name + " { [ " + sym + " ] };\n";
    if (keysyms[i] == KEYSYM_CONTROL_L) mods += "  modifier_map Control { " + name + " };\n";
    if (keysyms[i] == KEYSYM_SHIFT_L) mods += "  modifier_map Shift { " + name + " };\n";
  }
  return "xkb_keymap {\nxkb_keycodes \"tavlin\" {\n  minimum = 8;\n  maximum = 255;\n" + codes +
         "};\nxkb_types \"tavlin\" { include \"complete\" };\n"
         "xkb_compatibility \"tavlin\" { include \"complete\" };\n"
         "xkb_symbols \"tavlin\" {\n" +
         symbols + mods + "};\n};\n";
}

std::shared_ptr<VirtualKeyboard> VirtualKeyboard::open() {
  auto conn = Connection::open();
  if (!conn || !conn->offers(zwp_virtual_keyboard_manager_v1_interface.name) ||
      !conn->offers(wl_seat_interface.name)) {
    return nullptr;
  }
  std::shared_ptr<VirtualKeyboard> k(new VirtualKeyboard());
  k->seat_ = static_cast<wl_seat*>(conn->bind(wl_seat_interface, 1));
  k->manager_ = static_cast<zwp_virtual_keyboard_manager_v1*>(
      conn->bind(zwp_virtual_keyboard_manager_v1_interface, 1));
  k->keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(k->manager_, k->seat_);
  k->conn_ = std::move(conn);
  k->keysyms_ = first_keysyms();
  k->last_used_.assign(k->keysyms_.size(), 0);
  for (std::size_t i = 0; i < k->keysyms_.size(); ++i) k->index_of_[k->keysyms_[i]] = i;
  try {
    // At once: a client that meets a seat whose only keyboard has no keymap may fail.
    k->send_keymap();
  } catch (const std::exception&) {
    return nullptr;
  }
  return k;
}

VirtualKeyboard::~VirtualKeyboard() {
  if (keyboard_ != nullptr) zwp_virtual_keyboard_v1_destroy(keyboard_);
  if (manager_ != nullptr) zwp_virtual_keyboard_manager_v1_destroy(manager_);
  if (seat_ != nullptr) wl_seat_destroy(seat_);
  if (conn_) wl_display_flush(conn_->display());
}

void VirtualKeyboard::send_keymap() {
  const std::string text = keymap_text(keysyms_);
  // Checked here, where a fault can be told, rather than by the compositor, which would
  // drop the connection.
  std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> ctx(
      xkb_context_new(XKB_CONTEXT_NO_FLAGS), &xkb_context_unref);
  std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
      ctx ? xkb_keymap_new_from_string(ctx.get(), text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                       XKB_KEYMAP_COMPILE_NO_FLAGS)
          : nullptr,
      &xkb_keymap_unref);
  if (!keymap) fail("la distribución propia no compila");
  ctrl_mask_ = 1u << xkb_keymap_mod_get_index(keymap.get(), XKB_MOD_NAME_CTRL);
  shift_mask_ = 1u << xkb_keymap_mod_get_index(keymap.get(), XKB_MOD_NAME_SHIFT);
  const OwnedFd fd{memfd_create("tavlin-keymap", MFD_CLOEXEC)};
  if (fd.fd < 0) fail("no pude crear la distribución");
  const std::size_t size = text.size() + 1;  // with its final NUL
  if (::write(fd.fd, text.c_str(), size) != static_cast<ssize_t>(size)) {
    fail("no pude escribir la distribución");
  }
  zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1,
                                 static_cast<std::int32_t>(fd.fd),
                                 static_cast<std::uint32_t>(size));
  sync();
}

std::uint32_t VirtualKeyboard::code_of(std::uint32_t keysym) {
  ++tick_;
  const auto found = index_of_.find(keysym);
  if (found != index_of_.end()) {
    last_used_[found->second] = tick_;
    return slot_code(found->second);
  }
  // The character key used longest ago is lent to this keysym.
  std::size_t slot = FIXED_SLOTS;
  for (std::size_t i = FIXED_SLOTS; i < keysyms_.size(); ++i) {
    if (last_used_[i] < last_used_[slot]) slot = i;
  }
  index_of_.erase(keysyms_[slot]);
  keysyms_[slot] = keysym;
  index_of_[keysym] = slot;
  last_used_[slot] = tick_;
  send_keymap();
  return slot_code(slot);
}

void VirtualKeyboard::press(std::uint32_t code, bool down) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
  zwp_virtual_keyboard_v1_key(
      keyboard_, static_cast<std::uint32_t>(ms), code,
      down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
}

void VirtualKeyboard::modifiers(std::uint32_t depressed) {
  zwp_virtual_keyboard_v1_modifiers(keyboard_, depressed, 0, 0, 0);
}

std::uint32_t VirtualKeyboard::mask_of(Key modifier) const {
  return modifier == Key::ctrl ? ctrl_mask_ : modifier == Key::shift ? shift_mask_ : 0;
}

void VirtualKeyboard::sync() {
  if (!conn_->roundtrip()) fail("la conexión con el compositor se cerró");
}

void VirtualKeyboard::stroke(std::uint32_t code, Key modifier, bool with_modifier) {
  const std::uint32_t held = with_modifier ? code_of(keysym_of_key(modifier)) : 0;
  if (with_modifier) {
    press(held, true);
    modifiers(mask_of(modifier));
  }
  press(code, true);
  press(code, false);
  if (with_modifier) {
    press(held, false);
    modifiers(0);
  }
  sync();
}

void VirtualKeyboard::key(Key k) {
  std::lock_guard lock(mutex_);
  stroke(code_of(keysym_of_key(k)), k, false);
}

void VirtualKeyboard::chord(Key modifier, Key k) {
  std::lock_guard lock(mutex_);
  stroke(code_of(keysym_of_key(k)), modifier, true);
}

void VirtualKeyboard::combo(Key modifier, char32_t c) {
  std::lock_guard lock(mutex_);
  const std::uint32_t ks = keysym_of(c);
  if (ks == 0) return;
  stroke(code_of(ks), modifier, true);
}

void VirtualKeyboard::type(char32_t c) {
  std::lock_guard lock(mutex_);
  const std::uint32_t ks = keysym_of(c);
  if (ks == 0) return;  // a control character shows nothing in a text box
  stroke(code_of(ks), Key::enter, false);
}

}  // namespace tavlin::wl
