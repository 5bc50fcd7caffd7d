// The compositor's own keyboard layout, read as any Wayland client reads it (wl_keyboard's
// keymap, sent again whenever the user changes layout), and which characters a keyboard
// that sends keysyms into that layout can type: GNOME's RemoteDesktop looks a keysym up in
// the layout and drops one it does not find there.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

struct wl_keyboard;
struct wl_seat;
struct xkb_context;
struct xkb_keymap;

namespace tavlin::wl {

class Connection;

// Whether mutter types `keysym` into layout `layout` of `keymap`: it takes the first key,
// by keycode, with the keysym on any level, and holds Shift_L for the second level or
// ISO_Level3_Shift for the third when the layout has that key; on a higher level, or with
// the modifier's key missing, the character would come out wrong.
bool layout_types(xkb_keymap* keymap, std::uint32_t layout, std::uint32_t keysym);

// True when every layout of `keymap` types `keysym`: the active one is known only to the
// focused window, so a character is typed only when no layout switch can drop it.
bool every_layout_types(xkb_keymap* keymap, std::uint32_t keysym);

class LayoutKeymap {
 public:
  // Null when the compositor has no seat; the keymap may come later (a seat gets its
  // keyboard once some device is there, a RemoteDesktop session's included).
  static std::unique_ptr<LayoutKeymap> open();
  ~LayoutKeymap();
  LayoutKeymap(const LayoutKeymap&) = delete;
  LayoutKeymap& operator=(const LayoutKeymap&) = delete;

  // Reads what the compositor has sent since, without waiting; false without a keymap.
  bool has_keymap();
  // Waits up to `ms` milliseconds for the keymap; answers whether it is there.
  bool wait_for_keymap(int ms);
  // Whether every layout of the current keymap types `keysym`; false without a keymap.
  bool types(std::uint32_t keysym);

 private:
  LayoutKeymap() = default;
  static void on_capabilities(void* data, wl_seat* seat, std::uint32_t caps);
  static void on_keymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd,
                        std::uint32_t size);
  void pump(int timeout_ms);

  std::mutex mutex_;
  std::unique_ptr<Connection> conn_;
  wl_seat* seat_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  std::unique_ptr<xkb_context, void (*)(xkb_context*)> ctx_{nullptr, nullptr};
  std::unique_ptr<xkb_keymap, void (*)(xkb_keymap*)> keymap_{nullptr, nullptr};
};

}  // namespace tavlin::wl
