/*
 * Binds one key as a global shortcut through the desktop portal and calls back on its presses and
 * on the loss of its session. bind() turns the key into a trigger, finds the portal's owner on the
 * bus, creates a session, watches its signals, then lists the shortcuts and binds ours only if the
 * list does not hold it. Each of these requests goes through portal_request, which pairs the
 * method call with the Response signal that carries the real outcome. One deadline covers the
 * whole sequence, so time spent in an early step is gone for the later ones.
 */
#include "platform/wayland/portal_shortcut.h"

#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <random>
#include <string_view>
#include <utility>

namespace tavlin::wl {
namespace {

// The well-known name serves to query the version and to find the owner; bind() then addresses its
// requests and signal watches to the owner it found.
constexpr char PORTAL[] = "org.freedesktop.portal.Desktop";
constexpr char PORTAL_PATH[] = "/org/freedesktop/portal/desktop";
constexpr char SHORTCUTS[] = "org.freedesktop.portal.GlobalShortcuts";

// Sixteen hex digits are taken from 64 random bits, lowest four bits first: n = 0x1f gives
// "tavlin_f1" and then fourteen zeros. Letters, digits and '_' are all that a D-Bus object path
// element may hold, and the token becomes one.
std::string fresh_token() {
  std::random_device rd;
  const std::uint64_t n = (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out = "tavlin_";
  for (int i = 0; i < 16; ++i) out += HEX[(n >> (4 * i)) & 0xf];
  return out;
}

// The Response of one portal request, watched from before the request is made.
class RequestWait {
 public:
  RequestWait(BusConnection& bus, const std::string& portal, const std::string& path)
      : state_(std::make_shared<state>()) {
    // The handler holds its own share of the state, so a Response being handled while this object
    // goes away still has a mutex and a place to write to.
    watch_ = bus.watch(portal, "org.freedesktop.portal.Request", "Response", path,
                       [s = state_](const std::string&, const std::string&, GVariant* params) {
                         // g_variant_get requires a matching type, so the signal's parameters are
                         // checked before they are unpacked.
                         if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(ua{sv})"))) return;
                         guint32 code = 0;
                         GVariant* results = nullptr;
                         // "@a{sv}" hands over a new reference, which must end up in the state or
                         // be released, as the repeated-response branch does.
                         g_variant_get(params, "(u@a{sv})", &code, &results);
                         std::lock_guard lock(s->mutex);
                         // The first Response wins; a later one must not replace results that the
                         // waiting thread may be reading or have taken.
                         if (s->done) {
                           g_variant_unref(results);
                           return;
                         }
                         s->code = code;
                         s->results.reset(results);
                         s->done = true;
                         s->cv.notify_all();
                       });
  }
  // The results of a request granted (response 0), or nothing: refused, cancelled, or
  // no response within `wait_ms`. `why` says which.
  Variant results(int wait_ms, std::string& why) {
    // This blocks the calling thread until the handler sets `done`, so it must not run on the
    // thread that delivers the bus signals. A Response that came before the wait began is not
    // lost: the predicate is tested first.
    std::unique_lock lock(state_->mutex);
    if (!state_->cv.wait_for(lock, std::chrono::milliseconds(wait_ms),
                             [&] { return state_->done; })) {
      why = "el portal no respondió a tiempo";
      return nullptr;
    }
    if (state_->code != 0) {
      why = state_->code == 1 ? "el usuario lo canceló" : "el portal lo rechazó";
      return nullptr;
    }
    // The results are moved out, so they can be taken only once.
    return std::move(state_->results);
  }

 private:
  struct state {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    guint32 code = 2;
    Variant results;
  };
  std::shared_ptr<state> state_;
  std::unique_ptr<BusHandle> watch_;
};

// The request's handle in a method's reply "(o)" when it is the path we watch.
bool handle_is(const Variant& reply, const std::string& expected) {
  // A null reply is a call that failed, and counts as a request not accepted.
  if (!reply) return false;
  const gchar* handle = nullptr;
  // "&o" borrows the string from the reply, so it is not freed here and is valid only while the
  // reply lives.
  g_variant_get(reply.get(), "(&o)", &handle);
  return expected == handle;
}

// A string or object path entry of a results dictionary.
std::string text_entry(GVariant* dict, const char* key) {
  // No type is asked for in the lookup, since the entry may be a string or an object path; a
  // missing entry and one of another type both give an empty string.
  Variant value(g_variant_lookup_value(dict, key, nullptr));
  if (!value) return "";
  if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING) ||
      g_variant_is_of_type(value.get(), G_VARIANT_TYPE_OBJECT_PATH)) {
    return g_variant_get_string(value.get(), nullptr);
  }
  return "";
}

}  // namespace

// Zero stands for no usable answer: the call failed, or the property is not a uint32.
unsigned global_shortcuts_version(const BusConnection& bus, int timeout_ms, bool start) {
  const Variant reply =
      bus.call(PORTAL, PORTAL_PATH, "org.freedesktop.DBus.Properties", "Get",
               g_variant_new("(ss)", SHORTCUTS, "version"), "(v)", timeout_ms, start);
  if (!reply) return 0;
  Variant value;
  {
    GVariant* inner = nullptr;
    // Properties.Get wraps its value in a variant; this unwraps it into a reference that `value`
    // then owns.
    g_variant_get(reply.get(), "(v)", &inner);
    value.reset(inner);
  }
  if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)) return 0;
  return g_variant_get_uint32(value.get());
}

// An empty result means the key cannot be asked for. "f5" gives "F5" and "f24" gives "F24", while
// "f0", "f05", "f25" and "F5" give nothing, as the match is case-sensitive.
std::string preferred_trigger(const std::string& key) {
  static const std::pair<const char*, const char*> NAMES[] = {{"insert", "Insert"},
                                                              {"pause", "Pause"},
                                                              {"num_lock", "Num_Lock"},
                                                              {"scroll_lock", "Scroll_Lock"}};
  for (const auto& [ours, theirs] : NAMES) {
    if (key == ours) return theirs;
  }
  // The length limit leaves one or two digits after the 'f', so digits[0] exists and stoi can
  // neither fail nor overflow once they are known to be digits.
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'f') {
    const std::string digits = key.substr(1);
    if (digits.find_first_not_of("0123456789") == std::string::npos && digits[0] != '0') {
      const int n = std::stoi(digits);
      if (n >= 1 && n <= 24) return "F" + digits;
    }
  }
  return "";
}

// The portal derives its handles from the caller's bus name and token, so the path can be known
// before the call. For kind "request", name ":1.42" and token "t" it is
// /org/freedesktop/portal/desktop/request/1_42/t.
std::string portal_object_path(const std::string& kind, const std::string& unique_name,
                               const std::string& token) {
  std::string sender = unique_name.rfind(':', 0) == 0 ? unique_name.substr(1) : unique_name;
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return std::string(PORTAL_PATH) + "/" + kind + "/" + sender + "/" + token;
}

namespace {

// Our one shortcut as the portal takes it, a(sa{sv}) (floating).
GVariant* our_shortcuts(const std::string& trigger) {
  // Built anew for each call: the value is floating, and the message or container it is put in
  // takes it over.
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&props, "{sv}", "description",
                        g_variant_new_string("Tavlin: componer y enviar la respuesta"));
  g_variant_builder_add(&props, "{sv}", "preferred_trigger", g_variant_new_string(trigger.c_str()));
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
  g_variant_builder_add(&shortcuts, "(sa{sv})", PortalShortcut::SHORTCUT_ID, &props);
  return g_variant_builder_end(&shortcuts);
}

// A request to the portal: `method` with `args` made by `make_args(handle token)`, and its
// Response's results when granted; nothing, with `why`, otherwise.
Variant portal_request(BusConnection& bus, const std::string& portal, const std::string& method,
                       const std::function<GVariant*(const std::string&)>& make_args,
                       const Deadline& deadline, std::string& why) {
  const std::string token = fresh_token();
  const std::string request = portal_object_path("request", bus.unique_name(), token);
  // The watch must be in place before the call, because the Response may arrive as soon as the
  // portal has the request.
  RequestWait wait(bus, portal, request);
  const Variant reply =
      bus.call(portal, PORTAL_PATH, SHORTCUTS, method, make_args(token), "(o)", deadline.left_ms());
  if (!handle_is(reply, request)) {
    why = method + " no fue aceptado por el portal";
    return nullptr;
  }
  // The reply only acknowledges the request; the outcome is in the Response, which gets whatever
  // time the call has left.
  Variant results = wait.results(deadline.left_ms(), why);
  if (!results) why = method + ": " + why;
  return results;
}

GVariant* options_with(const std::string& token,
                       std::initializer_list<std::pair<const char*, GVariant*>> more) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  // Floating values in `more` are taken over by the builder, so callers must not release them.
  for (const auto& [key, value] : more) g_variant_builder_add(&options, "{sv}", key, value);
  return g_variant_builder_end(&options);
}

// Whether the results' "shortcuts" hold ours; its trigger's description into `description`.
bool holds_ours(GVariant* results, std::string& description) {
  Variant bound(g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})")));
  if (!bound) return false;
  bool found = false;
  GVariantIter it;
  g_variant_iter_init(&it, bound.get());
  const gchar* id = nullptr;
  GVariant* props = nullptr;
  // g_variant_iter_loop releases `props` at each turn and at the end. Leaving the loop early would
  // leak it, which is why the search goes on after a match.
  while (g_variant_iter_loop(&it, "(&s@a{sv})", &id, &props)) {
    if (std::string_view(id) == PortalShortcut::SHORTCUT_ID) {
      found = true;
      description = text_entry(props, "trigger_description");
    }
  }
  return found;
}

}  // namespace

PortalShortcut::Bound PortalShortcut::bind(std::shared_ptr<BusConnection> bus,
                                           const std::string& key, std::function<void()> on_press,
                                           int wait_ms, std::function<void()> on_lost) {
  Bound out;
  const std::string trigger = preferred_trigger(key);
  if (!bus || trigger.empty()) {
    out.error = "la tecla «" + key + "» no tiene forma de atajo del portal";
    return out;
  }
  const Deadline deadline(wait_ms);
  const auto portal = bus->name_owner(PORTAL, deadline.left_ms());
  if (!portal || portal->empty()) {
    out.error = "el portal del escritorio no está en el bus";
    return out;
  }
  std::unique_ptr<PortalShortcut> s(new PortalShortcut());
  s->bus_ = bus;
  s->portal_ = *portal;

  // The session, under a name that stays the same from one start to the next: KDE keeps
  // the key the user gives the shortcut under it. KDE 5.27 takes the shortcuts here too.
  const std::string expected_session =
      portal_object_path("session", bus->unique_name(), SESSION_TOKEN);
  const Variant created = portal_request(
      *bus, *portal, "CreateSession",
      [&](const std::string& token) {
        return g_variant_new(
            "(@a{sv})",
            options_with(token, {{"session_handle_token", g_variant_new_string(SESSION_TOKEN)},
                                 {"shortcuts", our_shortcuts(trigger)}}));
      },
      deadline, out.error);
  if (!created) return out;
  // The signals below are watched by this path, so a session under another one would never be
  // heard.
  if (text_entry(created.get(), "session_handle") != expected_session) {
    out.error = "el portal respondió con otra sesión de atajos";
    return out;
  }
  // From here on the destructor closes the session, so each early return below also ends it on the
  // portal's side.
  s->session_ = expected_session;

  // Activations of our shortcut in our session, from the portal alone, from here on.
  s->activated_ =
      bus->watch(*portal, SHORTCUTS, "Activated", PORTAL_PATH,
                 [session = s->session_, on_press = std::move(on_press)](
                     const std::string&, const std::string&, GVariant* params) {
                   if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(osta{sv})"))) return;
                   const gchar* from_session = nullptr;
                   const gchar* id = nullptr;
                   g_variant_get(params, "(&o&sta{sv})", &from_session, &id, nullptr, nullptr);
                   // Another session or shortcut id can come with the same signal, so both must
                   // match before the press counts.
                   if (session == from_session && std::string_view(id) == SHORTCUT_ID) on_press();
                 });

  // The session's end, told by the portal or by its leaving the bus, from here on.
  if (on_lost) {
    s->closed_ =
        bus->watch(*portal, "org.freedesktop.portal.Session", "Closed", s->session_,
                   [on_lost](const std::string&, const std::string&, GVariant*) { on_lost(); });
    s->owner_ = bus->watch(
        "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
        [on_lost, owner = *portal](const std::string&, const std::string&, GVariant* params) {
          if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(sss)"))) return;
          const gchar* name = nullptr;
          const gchar* old_owner = nullptr;
          g_variant_get(params, "(&s&s&s)", &name, &old_owner, nullptr);
          // Only the loss of the very owner that holds our session counts; a change from some
          // other owner is ignored. Nothing here limits on_lost to one call, so it must bear being
          // called by both watches.
          if (std::string_view(name) == PORTAL && owner == old_owner) on_lost();
        });
  }

  // The shortcut: already the session's where the desktop took it with the session (KDE
  // 5.27, whose BindShortcuts only opens its settings); bound by BindShortcuts elsewhere.
  const Variant listed = portal_request(
      *bus, *portal, "ListShortcuts",
      [&](const std::string& token) {
        return g_variant_new("(o@a{sv})", s->session_.c_str(), options_with(token, {}));
      },
      deadline, out.error);
  // A failed listing is not final: binding is tried next, and the error the listing left is
  // cleared on success.
  if (listed && holds_ours(listed.get(), s->description_)) {
    out.error.clear();
    out.shortcut = std::move(s);
    return out;
  }
  const Variant bound = portal_request(
      *bus, *portal, "BindShortcuts",
      [&](const std::string& token) {
        return g_variant_new("(o@a(sa{sv})s@a{sv})", s->session_.c_str(), our_shortcuts(trigger),
                             "", options_with(token, {}));
      },
      deadline, out.error);
  if (!bound) return out;
  if (!holds_ours(bound.get(), s->description_)) {
    out.error = "el portal no ató el atajo";
    return out;
  }
  out.error.clear();
  out.shortcut = std::move(s);
  return out;
}

// The watches go first, so that the Closed signal of a session we end ourselves is not taken for a
// loss. An empty session_ means bind() gave up before it had one, and there is nothing to close.
PortalShortcut::~PortalShortcut() {
  activated_.reset();
  closed_.reset();
  owner_.reset();
  if (!session_.empty()) {
    bus_->call(portal_, session_, "org.freedesktop.portal.Session", "Close", nullptr, "()", 1000);
  }
}

}  // namespace tavlin::wl
