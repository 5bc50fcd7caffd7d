#include "platform/wayland/layout_keymap.h"

#include <poll.h>
#include <sys/mman.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstring>

#include "platform/wayland/wayland_connection.h"

namespace tavlin::wl {
namespace {

// A keymap larger than this is no keymap a compositor sends (a full one is about 60 KB).
constexpr std::uint32_t KEYMAP_LIMIT = 4u << 20;

// The level a keysym is typed at, or -1 when the layout has no key with it; keycodes and
// levels in the order mutter searches them (the last keycode is never searched).
int first_level(xkb_keymap* keymap, xkb_layout_index_t layout, xkb_keysym_t keysym) {
  const xkb_keycode_t min = xkb_keymap_min_keycode(keymap), max = xkb_keymap_max_keycode(keymap);
  for (xkb_keycode_t code = min; code < max; ++code) {
    if (layout >= xkb_keymap_num_layouts_for_key(keymap, code)) continue;
    const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, code, layout);
    for (xkb_level_index_t level = 0; level < levels; ++level) {
      const xkb_keysym_t* syms = nullptr;
      const int n = xkb_keymap_key_get_syms_by_level(keymap, code, layout, level, &syms);
      for (int i = 0; i < n; ++i) {
        if (syms[i] == keysym) return static_cast<int>(level);
      }
    }
  }
  return -1;
}

}  // namespace

bool layout_types(xkb_keymap* keymap, std::uint32_t layout, std::uint32_t keysym) {
  if (keymap == nullptr || keysym == 0) return false;
  switch (first_level(keymap, layout, keysym)) {
    case 0:
      return true;
    case 1:
      return first_level(keymap, layout, XKB_KEY_Shift_L) >= 0;
    case 2:
      return first_level(keymap, layout, XKB_KEY_ISO_Level3_Shift) >= 0;
    default:
      return false;
  }
}

bool every_layout_types(xkb_keymap* keymap, std::uint32_t keysym) {
  if (keymap == nullptr) return false;
  const xkb_layout_index_t layouts = xkb_keymap_num_layouts(keymap);
  if (layouts == 0) return false;
  for (xkb_layout_index_t l = 0; l < layouts; ++l) {
    if (!layout_types(keymap, l, keysym)) return false;
  }
  return true;
}

std::unique_ptr<LayoutKeymap> LayoutKeymap::open() {
  auto conn = Connection::open();
  if (!conn || !conn->offers(wl_seat_interface.name)) return nullptr;
  std::unique_ptr<LayoutKeymap> k(new LayoutKeymap());
  k->ctx_ = {xkb_context_new(XKB_CONTEXT_NO_FLAGS), &xkb_context_unref};
  if (!k->ctx_) return nullptr;
  k->keymap_ = {nullptr, &xkb_keymap_unref};
  k->seat_ = static_cast<wl_seat*>(conn->bind(wl_seat_interface, 5));
  static const wl_seat_listener seat_listener = {&LayoutKeymap::on_capabilities,
                                                 [](void*, wl_seat*, const char*) {}};
  wl_seat_add_listener(k->seat_, &seat_listener, k.get());
  k->conn_ = std::move(conn);
  if (!k->conn_->roundtrip()) return nullptr;
  return k;
}

LayoutKeymap::~LayoutKeymap() {
  // The release requests exist from the keyboard's third and the seat's fifth version on.
  if (keyboard_ != nullptr) {
    if (wl_keyboard_get_version(keyboard_) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
      wl_keyboard_release(keyboard_);
    } else {
      wl_keyboard_destroy(keyboard_);
    }
  }
  if (seat_ != nullptr) {
    if (wl_seat_get_version(seat_) >= WL_SEAT_RELEASE_SINCE_VERSION) {
      wl_seat_release(seat_);
    } else {
      wl_seat_destroy(seat_);
    }
  }
  if (conn_) wl_display_flush(conn_->display());
}

void LayoutKeymap::on_capabilities(void* data, wl_seat* seat, std::uint32_t caps) {
  auto* self = static_cast<LayoutKeymap*>(data);
  // The keyboard is asked for only once the seat has one: mutter may fail a client that
  // asks earlier.
  if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) == 0 || self->keyboard_ != nullptr) return;
  self->keyboard_ = wl_seat_get_keyboard(seat);
  static const wl_keyboard_listener listener = {
      &LayoutKeymap::on_keymap,
      [](void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {},
      [](void*, wl_keyboard*, std::uint32_t, wl_surface*) {},
      [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
      [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
         std::uint32_t) {},
      [](void*, wl_keyboard*, std::int32_t, std::int32_t) {}};
  wl_keyboard_add_listener(self->keyboard_, &listener, self);
}

void LayoutKeymap::on_keymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd,
                             std::uint32_t size) {
  auto* self = static_cast<LayoutKeymap*>(data);
  const OwnedFd owned{fd};
  if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0 || size > KEYMAP_LIMIT) return;
  void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (map == MAP_FAILED) return;
  // The text ends in a NUL within `size`; a string without one is refused by its length.
  const char* text = static_cast<const char*>(map);
  const std::size_t length = strnlen(text, size);
  xkb_keymap* keymap = length < size ? xkb_keymap_new_from_buffer(self->ctx_.get(), text, length,
                                                                  XKB_KEYMAP_FORMAT_TEXT_V1,
                                                                  XKB_KEYMAP_COMPILE_NO_FLAGS)
                                     : nullptr;
  munmap(map, size);
  if (keymap != nullptr) self->keymap_.reset(keymap);
}

void LayoutKeymap::pump(int timeout_ms) {
  wl_display* d = conn_->display();
  // A connection the compositor closed reads nothing more: the last keymap stays.
  if (wl_display_get_error(d) != 0) return;
  while (wl_display_prepare_read(d) != 0) {
    if (wl_display_dispatch_pending(d) < 0) return;
  }
  wl_display_flush(d);
  pollfd p{wl_display_get_fd(d), POLLIN, 0};
  if (poll(&p, 1, timeout_ms) > 0 && (p.revents & POLLIN) != 0) {
    wl_display_read_events(d);
  } else {
    wl_display_cancel_read(d);
  }
  wl_display_dispatch_pending(d);
}

bool LayoutKeymap::has_keymap() {
  std::lock_guard lock(mutex_);
  pump(0);
  return keymap_ != nullptr;
}

bool LayoutKeymap::wait_for_keymap(int ms) {
  std::lock_guard lock(mutex_);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // A roundtrip first: the capabilities and the keymap answer requests of ours.
  if (!conn_->roundtrip()) return false;
  while (keymap_ == nullptr) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          end - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0 || wl_display_get_error(conn_->display()) != 0) break;
    pump(static_cast<int>(left));
  }
  return keymap_ != nullptr;
}

bool LayoutKeymap::types(std::uint32_t keysym) {
  std::lock_guard lock(mutex_);
  pump(0);
  return every_layout_types(keymap_.get(), keysym);
}

}  // namespace tavlin::wl
