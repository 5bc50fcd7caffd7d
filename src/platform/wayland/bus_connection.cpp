/*
 * Connects to the session bus and keeps a GLib main loop on a thread of its own, where signal
 * handlers and served methods are called. Opening starts that thread first; the connection and
 * later the subscriptions are then made from inside it, because GDBus delivers to the main context
 * that is the calling thread's default at that moment. Outgoing calls block the thread that makes
 * them instead. Handles from watch() and serve() go back to the bus thread when destroyed, so they
 * have to go before the connection.
 */
#include "platform/wayland/bus_connection.h"

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>

namespace tavlin::wl {
namespace {

// Hands a callable to a GLib callback as its data; GLib frees it with `free_handler`.
template <class F>
gpointer handed_over(F f) {
  // Ownership leaves C++ here: the receiving callback, or free_handler with the same F, has to
  // take it back exactly once.
  return std::make_unique<F>(std::move(f)).release();
}
template <class F>
void free_handler(gpointer data) {
  std::unique_ptr<F>{static_cast<F*>(data)};
}

// Ends a subscription or a registration, then lets the bus thread finish a callback that
// had already begun: once destroyed, the handler is never running nor run again.
class Registration final : public BusHandle {
 public:
  Registration(GDBusConnection* c, guint id, void (*end)(GDBusConnection*, guint),
               std::function<void()> settle)
      : connection_(static_cast<GDBusConnection*>(g_object_ref(c))),
        id_(id),
        end_(end),
        settle_(std::move(settle)) {}
  ~Registration() override {
    // The order matters: end_ stops new callbacks, then settle_ queues an empty job behind one
    // already running. On the bus thread itself that job would run at once, inside the very
    // callback it should wait for.
    end_(connection_.get(), id_);
    settle_();
  }

 private:
  glib::Object<GDBusConnection> connection_;
  guint id_;
  void (*end_)(GDBusConnection*, guint);
  std::function<void()> settle_;
};

void unsubscribe(GDBusConnection* c, guint id) {
  g_dbus_connection_signal_unsubscribe(c, id);
}
void unregister(GDBusConnection* c, guint id) {
  g_dbus_connection_unregister_object(c, id);
}

std::string text_or_empty(const gchar* s) {
  return s != nullptr ? s : "";
}

}  // namespace

std::string session_bus_address() {
  const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (env != nullptr && *env != '\0') return env;
  // The per-user bus of systemd sessions; never GLib's autolaunch, which would start a bus.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime != '/') return "";
  // With XDG_RUNTIME_DIR=/run/user/1000 the answer is unix:path=/run/user/1000/bus, given only if
  // a socket exists there; a relative folder counts as none.
  const std::string socket = std::string(runtime) + "/bus";
  struct stat st {};
  if (::stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return "";
  gchar* escaped = g_dbus_address_escape_value(socket.c_str());
  std::string address = std::string("unix:path=") + escaped;
  g_free(escaped);
  return address;
}

std::shared_ptr<BusConnection> BusConnection::open(int timeout_ms) {
  const std::string addr = session_bus_address();
  if (addr.empty()) return nullptr;

  std::shared_ptr<BusConnection> bus(new BusConnection());
  bus->context_.reset(g_main_context_new());
  bus->loop_.reset(g_main_loop_new(bus->context_.get(), FALSE));
  // The thread holds raw pointers to the loop and the context, which stay valid because the
  // destructor joins it before they are released.
  bus->thread_ = std::thread([loop = bus->loop_.get(), context = bus->context_.get()] {
    g_main_context_push_thread_default(context);
    g_main_loop_run(loop);
    g_main_context_pop_thread_default(context);
  });

  // Connecting is asynchronous so that a bus that never answers is given up on in time.
  struct attempt {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    GDBusConnection* connection = nullptr;
  };
  // Shared with the callback, which may still be unlocking the mutex when open() has already
  // returned.
  auto state = std::make_shared<attempt>();
  glib::Object<GCancellable> cancel(g_cancellable_new());
  bus->on_bus_thread([&] {
    const auto flags =
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    g_dbus_connection_new_for_address(
        addr.c_str(), flags, nullptr, cancel.get(),
        +[](GObject*, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::shared_ptr<attempt>> s(static_cast<std::shared_ptr<attempt>*>(data));
          GDBusConnection* c = g_dbus_connection_new_for_address_finish(result, nullptr);
          std::lock_guard lock((*s)->mutex);
          (*s)->connection = c;
          (*s)->done = true;
          (*s)->done_cv.notify_all();
        },
        handed_over(state));
  });
  std::unique_lock lock(state->mutex);
  if (!state->done_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                               [&] { return state->done; })) {
    // Cancelling still ends in the callback, so the second wait has no limit of its own; it lets
    // the request finish before the loop is stopped.
    g_cancellable_cancel(cancel.get());
    state->done_cv.wait(lock, [&] { return state->done; });
  }
  if (state->connection == nullptr) return nullptr;
  bus->connection_.reset(state->connection);
  return bus;
}

BusConnection::~BusConnection() {
  // connection_ is empty when open() gave up. The join means that the last owner must not let go
  // of this object on the bus thread.
  if (connection_) g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
  g_main_loop_quit(loop_.get());
  if (thread_.joinable()) thread_.join();
}

void BusConnection::on_bus_thread(const std::function<void()>& work) {
  std::promise<void> finished;
  // The job lives on this stack, which holds because of the wait below. From another thread GLib
  // queues it in the context; on the bus thread it runs straight away, and the wait finds the
  // promise already set.
  struct job {
    const std::function<void()>* work;
    std::promise<void>* finished;
  } j{&work, &finished};
  g_main_context_invoke(
      context_.get(),
      +[](gpointer data) -> gboolean {
        auto* task = static_cast<job*>(data);
        (*task->work)();
        task->finished->set_value();
        return G_SOURCE_REMOVE;
      },
      &j);
  finished.get_future().wait();
}

std::string BusConnection::unique_name() const {
  return text_or_empty(g_dbus_connection_get_unique_name(connection_.get()));
}

Variant BusConnection::call(const std::string& destination, const std::string& path,
                            const std::string& iface, const std::string& method, GVariant* args,
                            const char* reply_type, int timeout_ms, bool start) const {
  GError* raw = nullptr;
  // An error, a timeout and a reply of another type all give null, hence an empty Variant. GDBus
  // reads replies on its own worker thread, so only the caller is blocked; from a handler, that is
  // the whole bus thread.
  GVariant* reply = g_dbus_connection_call_sync(
      connection_.get(), destination.c_str(), path.c_str(), iface.c_str(), method.c_str(), args,
      G_VARIANT_TYPE(reply_type), start ? G_DBUS_CALL_FLAGS_NONE : G_DBUS_CALL_FLAGS_NO_AUTO_START,
      timeout_ms, nullptr, &raw);
  const glib::Error error(raw);
  return Variant(reply);
}

bool BusConnection::emit(const std::string& path, const std::string& iface,
                         const std::string& member, GVariant* args) const {
  GError* raw = nullptr;
  // A null destination makes it a broadcast; success means the message was queued, not that
  // anybody received it.
  const bool sent = g_dbus_connection_emit_signal(connection_.get(), nullptr, path.c_str(),
                                                  iface.c_str(), member.c_str(), args, &raw);
  const glib::Error error(raw);
  return sent;
}

std::optional<std::string> BusConnection::name_owner(const std::string& name,
                                                     int timeout_ms) const {
  const Variant reply =
      call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
           g_variant_new("(s)", name.c_str()), "(s)", timeout_ms);
  if (!reply) return std::nullopt;
  const gchar* owner = nullptr;
  // `&s` borrows the string from `reply`, so it is copied into the result before `reply` goes.
  g_variant_get(reply.get(), "(&s)", &owner);
  return text_or_empty(owner);
}

std::unique_ptr<BusHandle> BusConnection::watch(const std::string& sender, const std::string& iface,
                                                const std::string& member, const std::string& path,
                                                SignalHandler on_signal) {
  guint id = 0;
  on_bus_thread([&] {
    // An empty sender or path becomes null, which GDBus takes as a match for any.
    id = g_dbus_connection_signal_subscribe(
        connection_.get(), sender.empty() ? nullptr : sender.c_str(), iface.c_str(), member.c_str(),
        path.empty() ? nullptr : path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const gchar* from, const gchar* object, const gchar*, const gchar*,
            GVariant* params, gpointer data) {
          (*static_cast<SignalHandler*>(data))(text_or_empty(from), text_or_empty(object), params);
        },
        handed_over(std::move(on_signal)), &free_handler<SignalHandler>);
  });
  // The handle keeps `this` for the empty job that settles it, so it cannot outlive the connection
  // object.
  return std::make_unique<Registration>(connection_.get(), id, &unsubscribe,
                                        [this] { on_bus_thread([] {}); });
}

std::unique_ptr<BusHandle> BusConnection::serve(const std::string& path,
                                                const std::string& introspection_xml,
                                                MethodHandler on_call) {
  const glib::NodeInfo node(g_dbus_node_info_new_for_xml(introspection_xml.c_str(), nullptr));
  if (!node || node->interfaces == nullptr || node->interfaces[0] == nullptr) return nullptr;
  static const GDBusInterfaceVTable vtable = {
      +[](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
          GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
        // The handler runs to its end before the caller is answered; a null reply becomes an empty
        // tuple.
        GVariant* reply = (*static_cast<MethodHandler*>(data))(text_or_empty(sender),
                                                               text_or_empty(method), params);
        g_dbus_method_invocation_return_value(invocation, reply);
      },
      nullptr,
      nullptr,
      {}};
  guint id = 0;
  on_bus_thread([&] {
    id = g_dbus_connection_register_object(connection_.get(), path.c_str(), node->interfaces[0],
                                           &vtable, handed_over(std::move(on_call)),
                                           &free_handler<MethodHandler>, nullptr);
  });
  // Registration numbers start above 0, so 0 is a refusal, such as the interface already being
  // served on that path.
  if (id == 0) return nullptr;
  return std::make_unique<Registration>(connection_.get(), id, &unregister,
                                        [this] { on_bus_thread([] {}); });
}

}  // namespace tavlin::wl
