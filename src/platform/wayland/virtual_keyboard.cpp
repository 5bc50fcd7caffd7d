#include "platform/wayland/virtual_keyboard.h"

#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <stdexcept>

#include "platform/wayland/wayland_connection.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace tavlin::wl {
namespace {

// Keycodes above 255 are beyond what many clients (XWayland among them) read.
constexpr std::size_t MAX_KEYS = 240;
constexpr std::uint32_t KEYSYM_RETURN = 0xff0d, KEYSYM_TAB = 0xff09, KEYSYM_CONTROL_L = 0xffe3,
                        KEYSYM_SHIFT_L = 0xffe1;

std::vector<std::uint32_t> fixed_keysyms() {
  std::vector<std::uint32_t> k = {KEYSYM_RETURN, KEYSYM_TAB, KEYSYM_CONTROL_L, KEYSYM_SHIFT_L};
  for (char32_t c = 0x20; c < 0x7f; ++c) k.push_back(xkb_utf32_to_keysym(c));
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

std::string keymap_text(const std::vector<std::uint32_t>& keysyms) {
  std::string codes, symbols, mods;
  for (std::size_t i = 0; i < keysyms.size(); ++i) {
    const std::string name = "<K" + std::to_string(9 + i) + ">";
    codes += "  " + name + " = " + std::to_string(9 + i) + ";\n";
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
  k->keysyms_ = fixed_keysyms();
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
  const auto found = index_of_.find(keysym);
  if (found != index_of_.end()) return static_cast<std::uint32_t>(found->second) + 1;
  const std::size_t fixed = fixed_keysyms().size();
  std::size_t i = 0;
  if (keysyms_.size() < MAX_KEYS) {
    i = keysyms_.size();
    keysyms_.push_back(keysym);
  } else {  // every key lent: the one lent longest ago goes
    i = fixed + next_lent_;
    next_lent_ = (next_lent_ + 1) % (MAX_KEYS - fixed);
    index_of_.erase(keysyms_[i]);
    keysyms_[i] = keysym;
  }
  index_of_[keysym] = i;
  send_keymap();
  return static_cast<std::uint32_t>(i) + 1;  // evdev code: xkb keycode - 8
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
