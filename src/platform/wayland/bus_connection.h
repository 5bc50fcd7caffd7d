// A private connection to the session bus with a thread of its own that runs the
// connection's main context: the calls to our objects and the signals we watch are answered
// there, while a method call made from any thread waits for its reply no longer than asked.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/linux/glib_refs.h"

namespace tavlin::wl {

using Variant = glib::Variant;

// One bound on a whole exchange of several calls: what is left of it, at least 1 ms, so
// that each step still asks rather than waiting without end (GDBus reads 0 as "default").
class Deadline {
 public:
  explicit Deadline(int ms)
      : end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)) {}
  int left_ms() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end_ - std::chrono::steady_clock::now());
    return left.count() > 1 ? static_cast<int>(left.count()) : 1;
  }

 private:
  std::chrono::steady_clock::time_point end_;
};

// Something the bus serves or watches for us until it is destroyed, which must happen
// before the connection goes and not on the bus thread.
class BusHandle {
 public:
  virtual ~BusHandle() = default;
};

// The session bus's address as the session names it, empty without one.
std::string session_bus_address();

class BusConnection {
 public:
  // The session bus (DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus), or nothing when
  // there is none or it cannot be reached within `timeout_ms`.
  static std::shared_ptr<BusConnection> open(int timeout_ms);
  ~BusConnection();
  BusConnection(const BusConnection&) = delete;
  BusConnection& operator=(const BusConnection&) = delete;

  // Our name on the bus (":1.42").
  std::string unique_name() const;
  // The reply of a method call when it has the type `reply_type` ("(i)"), else nothing:
  // an error reply, no reply within `timeout_ms`, a reply of another shape. `args` is
  // taken (a floating reference is sunk). `start` lets the bus start the service.
  Variant call(const std::string& destination, const std::string& path, const std::string& iface,
               const std::string& method, GVariant* args, const char* reply_type, int timeout_ms,
               bool start = false) const;
  // Sends the signal `member` of `iface` from `path` to whoever listens (`args` is taken);
  // false when it could not be sent. A service's stand-in in the tests speaks with it.
  bool emit(const std::string& path, const std::string& iface, const std::string& member,
            GVariant* args) const;
  // The unique name that owns `name`, or nothing when nobody does.
  std::optional<std::string> name_owner(const std::string& name, int timeout_ms) const;

  // Calls `on_signal(sender, object path, parameters)` on the bus thread for each signal
  // `member` of `iface` (from `sender` and on `path` when they are not empty).
  using SignalHandler = std::function<void(const std::string&, const std::string&, GVariant*)>;
  std::unique_ptr<BusHandle> watch(const std::string& sender, const std::string& iface,
                                   const std::string& member, const std::string& path,
                                   SignalHandler on_signal);
  // Serves the methods of the one interface in `introspection_xml` on `path`: `on_call`
  // runs on the bus thread with the caller's name, the method's name and its arguments
  // (already checked against the declared types by the bus library) and answers with the
  // reply it makes (a floating value of the declared out arguments), or null for an empty
  // one. Nothing when the path is taken or the description does not parse.
  using MethodHandler = std::function<GVariant*(const std::string&, const std::string&, GVariant*)>;
  std::unique_ptr<BusHandle> serve(const std::string& path, const std::string& introspection_xml,
                                   MethodHandler on_call);

 private:
  BusConnection() = default;
  // Runs `work` on the bus thread and waits for it (registrations belong to its context).
  void on_bus_thread(const std::function<void()>& work);

  glib::MainContext context_;
  glib::MainLoop loop_;
  glib::Object<GDBusConnection> connection_;
  std::thread thread_;
};

}  // namespace tavlin::wl
