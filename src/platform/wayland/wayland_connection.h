// One client connection to the Wayland compositor, with the globals it announced at
// connection time. Each backend opens its own, so that none waits on another's events.
#pragma once

#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tavlin::wl {

// A file descriptor closed with its owner.
struct OwnedFd {
  int fd = -1;
  OwnedFd() = default;
  explicit OwnedFd(int f) : fd(f) {}
  ~OwnedFd() {
    if (fd >= 0) ::close(fd);
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
};

struct DisplayDeleter {
  void operator()(wl_display* d) const { wl_display_disconnect(d); }
};
using UniqueDisplay = std::unique_ptr<wl_display, DisplayDeleter>;

// A proxy destroyed with its owner through the protocol's own destructor request.
template <class T, void (*Destroy)(T*)>
struct ProxyDeleter {
  void operator()(T* p) const {
    if (p != nullptr) Destroy(p);
  }
};
template <class T, void (*Destroy)(T*)>
using UniqueProxy = std::unique_ptr<T, ProxyDeleter<T, Destroy>>;

class Connection {
 public:
  // The compositor named by WAYLAND_DISPLAY, or nothing when it cannot be reached.
  static std::unique_ptr<Connection> open();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  wl_display* display() const { return display_.get(); }
  bool offers(const std::string& interface) const { return globals_.count(interface) != 0; }
  // Binds the announced global of `iface` at no more than `version`; null when absent.
  void* bind(const wl_interface& iface, std::uint32_t version) const;
  // Sends what is queued and waits until the compositor has handled it; false once the
  // connection has failed.
  bool roundtrip() const { return wl_display_roundtrip(display_.get()) >= 0; }

 private:
  struct global {
    std::uint32_t name = 0;
    std::uint32_t version = 0;
  };
  Connection() = default;
  static void on_global(void* data, wl_registry*, std::uint32_t name, const char* iface,
                        std::uint32_t version);
  static void on_global_remove(void*, wl_registry*, std::uint32_t) {}

  UniqueDisplay display_;
  wl_registry* registry_ = nullptr;
  std::map<std::string, global> globals_;
};

// The desktop the session names: "sway" with its IPC socket, else the first name of
// XDG_CURRENT_DESKTOP, else empty.
std::string compositor_name();

}  // namespace tavlin::wl
