#include "platform/wayland/portal_keyboard.h"

#include <gio/gio.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "base/logging.h"
#include "platform/linux/glib_refs.h"
#include "platform/private_file.h"
#include "platform/wayland/layout_keymap.h"
#include "platform/wayland/virtual_keyboard.h"

namespace tavlin::wl {
using UniqueError = glib::Error;
using UniqueVariant = glib::Variant;

namespace {

constexpr const char* PORTAL = "org.freedesktop.portal.Desktop";
constexpr const char* PORTAL_PATH = "/org/freedesktop/portal/desktop";
constexpr const char* REMOTE_DESKTOP = "org.freedesktop.portal.RemoteDesktop";
constexpr std::uint32_t DEVICE_KEYBOARD = 1;
// The session lasts until the user revokes it: the token is good for every later start.
constexpr std::uint32_t PERSIST_UNTIL_REVOKED = 2;
constexpr std::size_t TOKEN_LIMIT = 256;
// A key's press and release, each answered by the portal.
constexpr int KEY_TIMEOUT_MS = 2000;
// How long a new session's keyboard is given to reach the seat before the warm-up key.
constexpr auto KEYBOARD_SETTLE = std::chrono::milliseconds(150);
constexpr int KEYMAP_WAIT_MS = 2000;

std::uint32_t keysym_of_portal_key(Key k) {
  switch (k) {
    case Key::enter:
      return XKB_KEY_Return;
    case Key::tab:
      return XKB_KEY_Tab;
    case Key::ctrl:
      return XKB_KEY_Control_L;
    case Key::shift:
      return XKB_KEY_Shift_L;
  }
  return 0;
}

// The evdev code of a letter's key on the US layout, where toolkits look for a shortcut's
// letter when the user's layout has none (Ctrl+A on a Cyrillic layout); 0 for another.
std::uint32_t shortcut_code(char32_t c) {
  static constexpr std::uint32_t LETTERS[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
  return c >= U'a' && c <= U'z' ? LETTERS[c - U'a'] : 0;
}

[[noreturn]] void portal_fail(const std::string& why) {
  throw std::runtime_error("Portal RemoteDesktop: " + why);
}

std::string message_of_error(const UniqueError& e) {
  return e ? e->message : "sin detalle";
}

}  // namespace

bool valid_restore_token(std::string_view token) {
  if (token.empty() || token.size() > TOKEN_LIMIT) return false;
  for (char c : token) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Everything the session's thread and the typing thread share.
struct PortalKeyboard::State {
  enum class Phase { asking, ready, refused, failed, closed };

  PortalOptions options;
  glib::Object<GDBusConnection> bus;
  std::string sender;  // the unique name as request paths spell it: "1_42"
  std::string portal;  // the portal's unique name: only its signals are taken
  std::uint32_t version = 0;
  std::string session;  // the session's object path, once created

  glib::MainContext context{g_main_context_new()};
  glib::Object<GCancellable> cancel{g_cancellable_new()};
  std::atomic<bool> stop{false};
  std::thread worker;
  unsigned next_token = 0;

  mutable std::mutex mutex;
  mutable std::condition_variable settled;
  Phase phase = Phase::asking;

  std::mutex send_mutex;
  std::unique_ptr<LayoutKeymap> layout;

  void set_phase(Phase p) {
    {
      std::lock_guard lock(mutex);
      if (phase == Phase::closed) return;
      phase = p;
    }
    settled.notify_all();
  }
  Phase current() const {
    std::lock_guard lock(mutex);
    return phase;
  }

  // A portal request: the method is called with a fresh handle token added to `extra`
  // (after `leading`, the session, and an empty parent window when `with_parent_window`),
  // and the answer is the Response signal on the request's object. Nothing on a failed call
  // or when no answer came within `timeout`.
  struct Response {
    std::uint32_t code = 2;
    UniqueVariant results;
  };
  std::optional<Response> request(const char* method, GVariant* leading, GVariantBuilder* extra,
                                  std::chrono::milliseconds timeout, bool with_parent_window);

  void run();
  bool start_session();
  void notify_keysym(std::uint32_t keysym, bool down);
  void notify_keycode(std::uint32_t code, bool down);
  // One key of `method` (a keysym or an evdev keycode) pressed or released.
  void notify_key(const char* method, std::uint32_t key, bool down);
  void close_session();
};

std::optional<PortalKeyboard::State::Response> PortalKeyboard::State::request(
    const char* method, GVariant* leading, GVariantBuilder* extra,
    std::chrono::milliseconds timeout, bool with_parent_window) {
  const std::string token = "tavlin" + std::to_string(++next_token);
  const std::string path = std::string(PORTAL_PATH) + "/request/" + sender + "/" + token;
  g_variant_builder_add(extra, "{sv}", "handle_token", g_variant_new_string(token.c_str()));

  struct Wait {
    bool got = false;
    Response response;
  } wait;
  const auto on_response = +[](GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar*, GVariant* params, gpointer data) {
    auto* w = static_cast<Wait*>(data);
    if (w->got || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ua{sv})"))) return;
    GVariant* results = nullptr;
    g_variant_get(params, "(u@a{sv})", &w->response.code, &results);
    w->response.results.reset(results);
    w->got = true;
  };
  // Subscribed before the call: the answer may come before the call's own reply.
  const auto subscribe = [&](const std::string& p) {
    return g_dbus_connection_signal_subscribe(
        bus.get(), portal.c_str(), "org.freedesktop.portal.Request", "Response", p.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_response, &wait, nullptr);
  };
  guint subscription = subscribe(path);

  GVariant* params = leading == nullptr
                         ? g_variant_new("(a{sv})", extra)
                         : (with_parent_window ? g_variant_new("(@osa{sv})", leading, "", extra)
                                               : g_variant_new("(@oa{sv})", leading, extra));
  GError* raw = nullptr;
  UniqueVariant reply(g_dbus_connection_call_sync(
      bus.get(), PORTAL, PORTAL_PATH, REMOTE_DESKTOP, method, params, G_VARIANT_TYPE("(o)"),
      G_DBUS_CALL_FLAGS_NONE, static_cast<int>(options.reply_timeout.count()), cancel.get(), &raw));
  UniqueError error(raw);
  if (!reply) {
    g_dbus_connection_signal_unsubscribe(bus.get(), subscription);
    if (!stop) {
      logging::get("wayland")->warn("El portal RemoteDesktop rechazó {}: {}", method,
                                    message_of_error(error));
    }
    return std::nullopt;
  }
  const gchar* handle = nullptr;
  g_variant_get(reply.get(), "(&o)", &handle);
  if (path != handle) {
    // A portal older than handle tokens names its own request object.
    g_dbus_connection_signal_unsubscribe(bus.get(), subscription);
    subscription = subscribe(handle);
  }
  const std::string request_path = handle;

  // The answer comes on this thread's loop; a tick lets the wait see `stop` and the clock.
  GSource* tick = g_timeout_source_new(100);
  g_source_set_callback(
      tick, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
  g_source_attach(tick, context.get());
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!wait.got && !stop && std::chrono::steady_clock::now() < end) {
    g_main_context_iteration(context.get(), TRUE);
  }
  g_source_destroy(tick);
  g_source_unref(tick);
  g_dbus_connection_signal_unsubscribe(bus.get(), subscription);
  if (!wait.got) {
    // Withdrawn, so that a dialog nobody answered does not stay on the screen.
    UniqueVariant closed(g_dbus_connection_call_sync(
        bus.get(), PORTAL, request_path.c_str(), "org.freedesktop.portal.Request", "Close", nullptr,
        nullptr, G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr));
    if (!stop) {
      logging::get("wayland")->warn("El portal RemoteDesktop no respondió a {} en {} s", method,
                                    timeout.count() / 1000);
    }
    return std::nullopt;
  }
  return std::move(wait.response);
}

void PortalKeyboard::State::run() {
  g_main_context_push_thread_default(context.get());
  guint closed = 0;
  if (start_session()) {
    const auto on_closed = +[](GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar*, GVariant*, gpointer data) {
      auto* s = static_cast<State*>(data);
      s->set_phase(Phase::closed);
      logging::get("wayland")->warn(
          "El escritorio cerró la sesión del portal RemoteDesktop: no se teclea hasta el "
          "próximo inicio");
    };
    closed = g_dbus_connection_signal_subscribe(
        bus.get(), portal.c_str(), "org.freedesktop.portal.Session", "Closed", session.c_str(),
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_closed, this, nullptr);
    // The session's end may come from the desktop (the user revoked it) at any time.
    while (!stop) g_main_context_iteration(context.get(), TRUE);
  }
  if (closed != 0) g_dbus_connection_signal_unsubscribe(bus.get(), closed);
  g_main_context_pop_thread_default(context.get());
}

bool PortalKeyboard::State::start_session() {
  const auto log = logging::get("wayland");
  const auto failed = [&](const std::string& why) {
    if (!stop) log->warn("Portal RemoteDesktop: {}; el teclado no está disponible", why);
    set_phase(Phase::failed);
    return false;
  };

  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&b, "{sv}", "session_handle_token", g_variant_new_string("tavlin"));
  const auto created = request("CreateSession", nullptr, &b, options.reply_timeout, false);
  if (!created) return failed("no se pudo crear la sesión");
  const gchar* handle = nullptr;
  if (created->code != 0 ||
      !g_variant_lookup(created->results.get(), "session_handle", "&s", &handle) ||
      !g_variant_is_object_path(handle) || std::string_view(handle).size() > 512) {
    return failed("la sesión no se creó");
  }
  session = handle;

  std::string token;
  if (version >= 2 && !options.token_file.empty()) {
    const private_read saved = read_private_file(options.token_file, TOKEN_LIMIT + 1);
    if (!saved.error && valid_restore_token(saved.text)) token = saved.text;
  }
  g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&b, "{sv}", "types", g_variant_new_uint32(DEVICE_KEYBOARD));
  if (version >= 2) {
    // Options of the interface's second version; the first knows no remembered consent.
    g_variant_builder_add(&b, "{sv}", "persist_mode", g_variant_new_uint32(PERSIST_UNTIL_REVOKED));
    if (!token.empty()) {
      g_variant_builder_add(&b, "{sv}", "restore_token", g_variant_new_string(token.c_str()));
    }
  }
  const auto selected = request("SelectDevices", g_variant_new_object_path(session.c_str()), &b,
                                options.reply_timeout, false);
  if (!selected || selected->code != 0) return failed("no aceptó el teclado");

  log->info("Portal RemoteDesktop: {}", token.empty()
                                            ? "el escritorio pide permiso para teclear"
                                            : "se ofrece el permiso guardado para teclear");
  g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
  const auto started = request("Start", g_variant_new_object_path(session.c_str()), &b,
                               options.consent_timeout, true);
  if (!started) return failed("sin respuesta al permiso");
  if (started->code == 1) {
    // A refused consent leaves nothing to offer next time: the dialog comes again.
    if (!options.token_file.empty()) {
      std::error_code ignored;
      std::filesystem::remove(options.token_file, ignored);
    }
    log->warn(
        "Portal RemoteDesktop: el usuario no dio permiso para teclear; el teclado no está "
        "disponible hasta el próximo inicio");
    set_phase(Phase::refused);
    return false;
  }
  std::uint32_t devices = 0;
  if (started->code != 0 || !g_variant_lookup(started->results.get(), "devices", "u", &devices)) {
    return failed("la sesión no arrancó");
  }
  if ((devices & DEVICE_KEYBOARD) == 0) return failed("el usuario no concedió el teclado");

  const gchar* next = nullptr;
  if (g_variant_lookup(started->results.get(), "restore_token", "&s", &next)) {
    if (!valid_restore_token(next)) {
      log->warn(
          "Portal RemoteDesktop: el permiso devuelto no tiene forma de permiso; no se guarda");
    } else if (!options.token_file.empty()) {
      if (const auto e = write_private_file(options.token_file, next)) {
        log->warn("Portal RemoteDesktop: no se pudo guardar el permiso: {}", e.message());
      }
    }
  } else if (version < 2) {
    log->info("Portal RemoteDesktop (versión {}): no recuerda el permiso; se pedirá en cada inicio",
              version);
  }

  layout = LayoutKeymap::open();
  if (!layout || !layout->wait_for_keymap(KEYMAP_WAIT_MS)) {
    log->warn(
        "Portal RemoteDesktop: no se pudo leer la distribución del teclado; se pegará el "
        "texto en lugar de teclearlo");
  }
  // The first key of a new session's keyboard may be lost while the seat takes it in: a
  // Shift alone, which types nothing, goes first.
  std::this_thread::sleep_for(KEYBOARD_SETTLE);
  try {
    notify_keysym(XKB_KEY_Shift_L, true);
    notify_keysym(XKB_KEY_Shift_L, false);
  } catch (const std::exception& e) {
    return failed(e.what());
  }
  log->info("Portal RemoteDesktop: permiso concedido, el teclado está listo");
  set_phase(Phase::ready);
  return true;
}

void PortalKeyboard::State::notify_keysym(std::uint32_t keysym, bool down) {
  notify_key("NotifyKeyboardKeysym", keysym, down);
}

void PortalKeyboard::State::notify_keycode(std::uint32_t code, bool down) {
  notify_key("NotifyKeyboardKeycode", code, down);
}

void PortalKeyboard::State::notify_key(const char* method, std::uint32_t key, bool down) {
  GError* raw = nullptr;
  UniqueVariant reply(g_dbus_connection_call_sync(
      bus.get(), PORTAL, PORTAL_PATH, REMOTE_DESKTOP, method,
      g_variant_new("(o@a{sv}iu)", session.c_str(),
                    g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0),
                    static_cast<gint32>(key), down ? 1u : 0u),
      nullptr, G_DBUS_CALL_FLAGS_NONE, KEY_TIMEOUT_MS, nullptr, &raw));
  UniqueError error(raw);
  if (!reply) portal_fail("la tecla no llegó: " + message_of_error(error));
}

void PortalKeyboard::State::close_session() {
  if (session.empty()) return;
  UniqueVariant reply(g_dbus_connection_call_sync(
      bus.get(), PORTAL, session.c_str(), "org.freedesktop.portal.Session", "Close", nullptr,
      nullptr, G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr));
}

namespace {

// A property of the portal's RemoteDesktop interface, or nothing when it cannot be read.
std::optional<std::uint32_t> portal_property(GDBusConnection* bus, const char* name, int timeout) {
  UniqueVariant reply(g_dbus_connection_call_sync(
      bus, PORTAL, PORTAL_PATH, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", REMOTE_DESKTOP, name), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
      timeout, nullptr, nullptr));
  if (!reply) return std::nullopt;
  UniqueVariant value;
  {
    GVariant* v = nullptr;
    g_variant_get(reply.get(), "(v)", &v);
    value.reset(v);
  }
  if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)) return std::nullopt;
  return g_variant_get_uint32(value.get());
}

// Whether the bus has the portal running or can start it, asked of the bus itself so that
// a desktop without it costs no wait.
bool portal_on_bus(GDBusConnection* bus) {
  UniqueVariant owned(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", PORTAL), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr,
      nullptr));
  gboolean has = FALSE;
  if (owned) g_variant_get(owned.get(), "(b)", &has);
  if (has) return true;
  UniqueVariant names(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 1000,
      nullptr, nullptr));
  if (!names) return false;
  GVariantIter* iter = nullptr;
  g_variant_get(names.get(), "(as)", &iter);
  const gchar* name = nullptr;
  bool found = false;
  while (g_variant_iter_loop(iter, "&s", &name)) {
    if (std::string_view(name) == PORTAL) found = true;
  }
  g_variant_iter_free(iter);
  return found;
}

}  // namespace

std::shared_ptr<PortalKeyboard> PortalKeyboard::open(const PortalOptions& options) {
  GError* raw = nullptr;
  std::unique_ptr<gchar, decltype(&g_free)> address(
      g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw), &g_free);
  UniqueError error(raw);
  if (!address) return nullptr;
  auto state = std::make_shared<State>();
  state->options = options;
  raw = nullptr;
  // A connection of its own: the session's answers come on its thread's loop, whatever
  // else in the process uses the bus.
  state->bus.reset(g_dbus_connection_new_for_address_sync(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw));
  error.reset(raw);
  if (!state->bus || !portal_on_bus(state->bus.get())) return nullptr;
  const int timeout = static_cast<int>(options.reply_timeout.count());
  const auto types = portal_property(state->bus.get(), "AvailableDeviceTypes", timeout);
  const auto version = portal_property(state->bus.get(), "version", timeout);
  if (!types || (*types & DEVICE_KEYBOARD) == 0 || !version) return nullptr;
  state->version = *version;
  // Started by now (the properties were read): its unique name is what its signals carry.
  UniqueVariant owner(g_dbus_connection_call_sync(
      state->bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetNameOwner", g_variant_new("(s)", PORTAL), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
      1000, nullptr, nullptr));
  if (!owner) return nullptr;
  const gchar* owner_name = nullptr;
  g_variant_get(owner.get(), "(&s)", &owner_name);
  state->portal = owner_name;
  const char* unique = g_dbus_connection_get_unique_name(state->bus.get());
  if (unique == nullptr || *unique != ':') return nullptr;
  for (const char* c = unique + 1; *c != '\0'; ++c) state->sender += *c == '.' ? '_' : *c;
  state->worker = std::thread([s = state.get()] { s->run(); });
  return std::shared_ptr<PortalKeyboard>(new PortalKeyboard(std::move(state)));
}

PortalKeyboard::~PortalKeyboard() {
  state_->stop = true;
  g_cancellable_cancel(state_->cancel.get());
  g_main_context_wakeup(state_->context.get());
  if (state_->worker.joinable()) state_->worker.join();
  state_->close_session();
}

bool PortalKeyboard::available() const {
  return state_->current() == State::Phase::ready;
}

bool PortalKeyboard::wait_until_settled(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  state_->settled.wait_for(lock, timeout, [&] { return state_->phase != State::Phase::asking; });
  return state_->phase == State::Phase::ready;
}

void PortalKeyboard::key(Key k) {
  if (!available()) portal_fail("sin permiso para teclear");
  std::lock_guard lock(state_->send_mutex);
  state_->notify_keysym(keysym_of_portal_key(k), true);
  state_->notify_keysym(keysym_of_portal_key(k), false);
}

void PortalKeyboard::chord(Key modifier, Key k) {
  if (!available()) portal_fail("sin permiso para teclear");
  std::lock_guard lock(state_->send_mutex);
  state_->notify_keysym(keysym_of_portal_key(modifier), true);
  try {
    state_->notify_keysym(keysym_of_portal_key(k), true);
    state_->notify_keysym(keysym_of_portal_key(k), false);
  } catch (...) {
    state_->notify_keysym(keysym_of_portal_key(modifier), false);
    throw;
  }
  state_->notify_keysym(keysym_of_portal_key(modifier), false);
}

void PortalKeyboard::combo(Key modifier, char32_t c) {
  if (!available()) portal_fail("sin permiso para teclear");
  const std::uint32_t ks = keysym_of(c);
  if (ks == 0) return;
  // A letter the layout lacks goes by its US key, where toolkits look for shortcuts.
  const bool by_keysym = state_->layout && state_->layout->types(ks);
  const std::uint32_t code = by_keysym ? 0 : shortcut_code(c);
  if (!by_keysym && code == 0) portal_fail("la distribución no tiene la tecla del atajo");
  std::lock_guard lock(state_->send_mutex);
  state_->notify_keysym(keysym_of_portal_key(modifier), true);
  try {
    if (by_keysym) {
      state_->notify_keysym(ks, true);
      state_->notify_keysym(ks, false);
    } else {
      state_->notify_keycode(code, true);
      state_->notify_keycode(code, false);
    }
  } catch (...) {
    state_->notify_keysym(keysym_of_portal_key(modifier), false);
    throw;
  }
  state_->notify_keysym(keysym_of_portal_key(modifier), false);
}

void PortalKeyboard::type(char32_t c) {
  if (!available()) portal_fail("sin permiso para teclear");
  const std::uint32_t ks = keysym_of(c);
  if (ks == 0) return;  // a control character shows nothing in a text box
  // The compositor would drop it without a word.
  if (!can_type(c))
    portal_fail("la distribución del teclado no tiene el carácter U+" + [&] {
      char hex[16];
      std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(c));
      return std::string(hex);
    }());
  std::lock_guard lock(state_->send_mutex);
  state_->notify_keysym(ks, true);
  state_->notify_keysym(ks, false);
}

bool PortalKeyboard::can_type(char32_t c) const {
  const std::uint32_t ks = keysym_of(c);
  if (ks == 0) return true;  // nothing to deliver
  return available() && state_->layout && state_->layout->types(ks);
}

}  // namespace tavlin::wl
