/*
 * Plays the desktop portal's RemoteDesktop service on a private D-Bus daemon. The constructor
 * starts the daemon, then a thread that connects, registers the object, takes the portal's name
 * and runs a GLib loop; calls arrive on that thread in on_call, which returns a request path and
 * then emits the Response signal on it. What clients sent is recorded under a mutex, because the
 * test reads it from its own thread. Anything that uses the connection has to run on the loop's
 * thread, and the destructor stops that thread before it ends the daemon.
 */
#include "platform/fake_portal.h"

#include <future>

#include "support/eventually.h"

namespace tavlin::test {
namespace fs = std::filesystem;

namespace {

// RemoteDesktop has to stay the first interface, since the constructor registers interfaces[0].
constexpr const char* INTERFACES = R"(<node>
  <interface name="org.freedesktop.portal.RemoteDesktop">
    <method name="CreateSession"><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/></method>
    <method name="SelectDevices"><arg type="o" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/></method>
    <method name="Start"><arg type="o" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="NotifyKeyboardKeysym"><arg type="o" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="in"/></method>
    <method name="NotifyKeyboardKeycode"><arg type="o" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="in"/></method>
    <property name="AvailableDeviceTypes" type="u" access="read"/>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.Session"><method name="Close"/></interface>
  <interface name="org.freedesktop.portal.Request"><method name="Close"/></interface>
</node>)";

// Follows the portal's rule for request paths, so a client can work out the path and subscribe
// before it calls: sender ":1.42" with handle_token "t1" gives ".../request/1_42/t1". The leading
// colon is skipped and dots become underscores, as a D-Bus path allows neither.
std::string request_path(const gchar* sender, GVariant* options) {
  std::string s;
  for (const char* c = sender + 1; *c != '\0'; ++c) s += *c == '.' ? '_' : *c;
  const gchar* token = "none";
  g_variant_lookup(options, "handle_token", "&s", &token);
  return std::string("/org/freedesktop/portal/desktop/request/") + s + "/" + token;
}

}  // namespace

FakePortal::FakePortal() {
  address_ = "unix:path=" + (dir_ / "bus").string();
  daemon_ = std::make_unique<Child>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--address=" + address_},
      SpawnOptions().output_to(dir_ / "bus.log"));
  // The socket file shows that the daemon is listening. If it does not appear within 10 seconds,
  // the constructor ends with no context, loop or thread made, which is why the destructor tests
  // for each.
  if (!eventually([&] { return fs::exists(dir_ / "bus"); }, 10)) return;
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  std::promise<bool> ready;
  thread_ = std::thread([this, &ready] {
    // GDBus delivers calls to the context that is the thread's default when the object is
    // registered, so this has to come first for on_call to run on this thread.
    g_main_context_push_thread_default(context_);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(INTERFACES, nullptr);
    bus_ = bus;
    bool up = bus != nullptr && node != nullptr;
    if (up) {
      static const GDBusInterfaceVTable vtable = {
          &FakePortal::on_call, &FakePortal::on_property, nullptr, {}};
      // Registered before the name is requested, so that whoever sees the name on the bus finds
      // the object already there.
      g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", node->interfaces[0],
                                        &vtable, this, nullptr, nullptr);
      GVariant* owned = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u),
          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
      up = owned != nullptr;
      if (owned != nullptr) g_variant_unref(owned);
    }
    // Releases the constructor, which waits for this value and lends the thread its local promise.
    // Calls that arrive before the loop runs wait in the context.
    ready.set_value(up);
    if (up) g_main_loop_run(loop_);
    if (node != nullptr) g_dbus_node_info_unref(node);
    if (bus != nullptr) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_main_context_pop_thread_default(context_);
  });
  ok_ = ready.get_future().get();
}

FakePortal::~FakePortal() {
  if (loop_ != nullptr) {
    // Queued on the context instead of quitting the loop directly: if the thread has not reached
    // g_main_loop_run yet, a direct quit would be lost, while the queued one runs as soon as the
    // loop does.
    g_main_context_invoke(
        context_,
        +[](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
  }
  // The thread closes its bus connection on the way out, so it is joined while the daemon still
  // runs and before the loop and context it uses are released.
  if (thread_.joinable()) thread_.join();
  if (loop_ != nullptr) g_main_loop_unref(loop_);
  if (context_ != nullptr) g_main_context_unref(context_);
  daemon_.reset();
}

std::vector<std::pair<std::string, std::uint32_t>> FakePortal::selections() const {
  std::lock_guard lock(mutex_);
  return selections_;
}

// Needs a started loop, or the wait never ends, and an earlier call from a client, since the
// signal goes to the last caller. It returns once the signal is handed to the connection, not once
// the client has it.
void FakePortal::close_session() {
  std::promise<void> done;
  // On the fake's own thread, where its connection lives; waited for, so `args` outlives it.
  std::pair<FakePortal*, std::promise<void>*> args(this, &done);
  g_main_context_invoke(
      context_,
      +[](gpointer data) -> gboolean {
        auto* call = static_cast<std::pair<FakePortal*, std::promise<void>*>*>(data);
        FakePortal* self = call->first;
        g_dbus_connection_emit_signal(
            self->bus_, self->client_.c_str(), "/org/freedesktop/portal/desktop/session/1_1/tavlin",
            "org.freedesktop.portal.Session", "Closed",
            g_variant_new("(@a{sv})", g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
            nullptr);
        call->second->set_value();
        return G_SOURCE_REMOVE;
      },
      &args);
  done.get_future().wait();
}

std::vector<std::uint32_t> FakePortal::keysyms() const {
  std::lock_guard lock(mutex_);
  return keysyms_;
}

void FakePortal::respond(GDBusConnection* bus, const gchar* sender, GVariant* options,
                         std::uint32_t code, GVariant* results) {
  const std::string path = request_path(sender, options);
  // The signal goes to the caller alone, on the path that on_call returned to it. The results come
  // in as a floating GVariant, which the new tuple takes over.
  g_dbus_connection_emit_signal(bus, sender, path.c_str(), "org.freedesktop.portal.Request",
                                "Response", g_variant_new("(u@a{sv})", code, results), nullptr);
}

void FakePortal::on_call(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*,
                         const gchar* method, GVariant* params, GDBusMethodInvocation* call,
                         gpointer data) {
  auto* self = static_cast<FakePortal*>(data);
  const std::string m = method;
  self->client_ = sender;
  GVariantDict results;
  g_variant_dict_init(&results, nullptr);
  if (m == "NotifyKeyboardKeysym" || m == "NotifyKeyboardKeycode") {
    gint32 key = 0;
    guint32 state = 0;
    g_variant_get(params, "(&o@a{sv}iu)", nullptr, nullptr, &key, &state);
    // Only the press is kept, so a key pressed and released counts once; keycodes are answered but
    // not recorded.
    if (m == "NotifyKeyboardKeysym" && state == 1) {
      std::lock_guard lock(self->mutex_);
      self->keysyms_.push_back(static_cast<std::uint32_t>(key));
    }
    g_dbus_method_invocation_return_value(call, nullptr);
    g_variant_dict_clear(&results);
    return;
  }
  // The options are the last argument of each remaining method, whether it takes one, two or
  // three, as CreateSession, SelectDevices and Start do.
  GVariant* options = g_variant_get_child_value(params, g_variant_n_children(params) - 1);
  const std::string path = request_path(sender, options);
  // The reply with the path goes out before any Response on it, the order a portal client expects.
  g_dbus_method_invocation_return_value(call, g_variant_new("(o)", path.c_str()));
  if (m == "CreateSession") {
    g_variant_dict_insert(&results, "session_handle", "s",
                          "/org/freedesktop/portal/desktop/session/1_1/tavlin");
    self->respond(bus, sender, options, 0, g_variant_dict_end(&results));
  } else if (m == "SelectDevices") {
    const gchar* token = "";
    guint32 persist = 0;
    g_variant_lookup(options, "restore_token", "&s", &token);
    g_variant_lookup(options, "persist_mode", "u", &persist);
    {
      std::lock_guard lock(self->mutex_);
      self->selections_.emplace_back(token, persist);
    }
    self->respond(bus, sender, options, 0, g_variant_dict_end(&results));
  } else if (m == "Start") {
    std::string offered, next;
    {
      // Copied under the lock, which is then released before the answer is sent.
      std::lock_guard lock(self->mutex_);
      offered = self->selections_.empty() ? "" : self->selections_.back().first;
      next = self->next_token_;
    }
    int answer = 0;
    // Only the token issued last skips the dialog: with "A" issued, offering "A" is granted at
    // once, while "B" or no token counts a dialog and gets the test's dialog_answer.
    if (offered.empty() || offered != self->issued_) {
      ++self->dialogs_;
      answer = self->dialog_answer;
    }
    // A negative answer sends no Response, like a dialog the user leaves open. A positive one is
    // sent as the response code, with no devices and no token.
    if (answer >= 0) {
      if (answer == 0) {
        g_variant_dict_insert(&results, "devices", "u", 1u);
        if (!next.empty()) {
          g_variant_dict_insert(&results, "restore_token", "s", next.c_str());
          // From here on the token offered before no longer skips the dialog, unless the new one
          // is the same.
          self->issued_ = next;
        }
      }
      self->respond(bus, sender, options, static_cast<std::uint32_t>(answer),
                    g_variant_dict_end(&results));
    }
  }
  // Frees the dictionary when no Response was sent; otherwise g_variant_dict_end has already
  // emptied it.
  g_variant_dict_clear(&results);
  g_variant_unref(options);
}

GVariant* FakePortal::on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                  const gchar* name, GError**, gpointer) {
  return g_variant_new_uint32(std::string(name) == "version" ? 2u : 1u);
}

}  // namespace tavlin::test
