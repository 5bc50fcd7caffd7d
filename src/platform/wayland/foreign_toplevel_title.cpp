/*
 * Reads the activated window's title over a new Wayland connection on each call. The manager's
 * listener gathers the announced windows into a listing that lives for that one call, and each
 * window's own listener fills pending fields that its "done" event makes current. Two round trips
 * drive these callbacks; then a title is picked and the handles are released before the manager.
 */
#include "platform/wayland/foreign_toplevel_title.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/wayland/wayland_connection.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace tavlin::wl {
namespace {

// A title longer than this is cut: the guard looks for words in it, not for the whole.
constexpr std::size_t MAX_TITLE = 4096;

// One window as the compositor describes it; what arrives before its "done" is pending.
struct toplevel {
  zwlr_foreign_toplevel_handle_v1* handle = nullptr;
  std::string title, pending_title;
  bool activated = false, pending_activated = false;
  bool closed = false;
  ~toplevel() {
    if (handle != nullptr) zwlr_foreign_toplevel_handle_v1_destroy(handle);
  }
};

struct listing {
  // Held by pointer because each toplevel's address is its listener's data and must stay put while
  // the vector grows.
  std::vector<std::unique_ptr<toplevel>> windows;
  bool finished = false;  // the compositor ended the list: no stop to send
};

void on_title(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
  auto* w = static_cast<toplevel*>(data);
  w->pending_title = std::string(title).substr(0, MAX_TITLE);
}

void on_state(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
  auto* w = static_cast<toplevel*>(data);
  // The event carries the whole set of states, so a missing ACTIVATED means the window lost it. An
  // array of 8 bytes holds two states.
  w->pending_activated = false;
  const auto* begin = static_cast<const std::uint32_t*>(states->data);
  for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i) {
    if (begin[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) w->pending_activated = true;
  }
}

// A window whose "done" has not come keeps an empty title and activated false, so the reading
// passes over it.
void on_done(void* data, zwlr_foreign_toplevel_handle_v1*) {
  auto* w = static_cast<toplevel*>(data);
  w->title = w->pending_title;
  w->activated = w->pending_activated;
}

void on_closed(void* data, zwlr_foreign_toplevel_handle_v1*) {
  // Only marked, without waiting for a "done": the listing still owns the handle and destroys it
  // later.
  static_cast<toplevel*>(data)->closed = true;
}

void on_app_id(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
void on_output(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
void on_parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

// The entries follow the protocol's event order; on_output fills both the enter and the leave
// slot.
const zwlr_foreign_toplevel_handle_v1_listener HANDLE_LISTENER = {
    on_title, on_app_id, on_output, on_output, on_state, on_done, on_closed, on_parent};

void on_toplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                 zwlr_foreign_toplevel_handle_v1* handle) {
  auto w = std::make_unique<toplevel>();
  w->handle = handle;
  // Attached inside the announcing event, since libwayland drops events dispatched to a proxy
  // without a listener.
  zwlr_foreign_toplevel_handle_v1_add_listener(handle, &HANDLE_LISTENER, w.get());
  static_cast<listing*>(data)->windows.push_back(std::move(w));
}

void on_finished(void* data, zwlr_foreign_toplevel_manager_v1*) {
  static_cast<listing*>(data)->finished = true;
}

const zwlr_foreign_toplevel_manager_v1_listener MANAGER_LISTENER = {on_toplevel, on_finished};

}  // namespace

std::optional<std::string> ForeignToplevelTitle::foreground_title() {
  const auto conn = Connection::open();
  if (!conn) return std::nullopt;
  auto* manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(
      conn->bind(zwlr_foreign_toplevel_manager_v1_interface, 3));
  if (manager == nullptr) return std::nullopt;
  listing list;
  zwlr_foreign_toplevel_manager_v1_add_listener(manager, &MANAGER_LISTENER, &list);
  // The first round trip brings the windows, the second each window's title and state.
  const bool listed = conn->roundtrip() && conn->roundtrip();
  std::optional<std::string> title;
  if (listed) {
    title = std::string();
    // Should several windows be marked activated, the last one announced wins.
    for (const auto& w : list.windows) {
      if (!w->closed && w->activated) title = w->title;
    }
  }
  // The handles' destroy requests are queued while the connection is still open, and the flush
  // below sends them along with the stop.
  list.windows.clear();
  if (!list.finished) zwlr_foreign_toplevel_manager_v1_stop(manager);
  wl_display_flush(conn->display());
  zwlr_foreign_toplevel_manager_v1_destroy(manager);  // the proxy alone: the list is over
  return title;
}

}  // namespace tavlin::wl
