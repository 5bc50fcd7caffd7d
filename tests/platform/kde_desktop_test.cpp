// KDE Plasma on Wayland: the window title read through KWin's scripting interface and the
// trigger bound through the desktop portal's GlobalShortcuts, against a private headless
// KWin 5.27 and the portal with KDE's backend; the pieces of text they rest on first.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/kde_session.h"
#include "platform/linux/glib_refs.h"
#include "platform/shortcut_binding.h"
#include "platform/wayland/bus_connection.h"
#include "platform/wayland/kwin_window_title.h"
#include "platform/wayland/portal_shortcut.h"
#include "platform/wayland/wayland_desktop.h"
#include "platform/wayland/wayland_input.h"
#include "platform/x_session.h"
#include "support/eventually.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tavlin::test {
namespace {

TEST(KdeText, TriggerKeysTakeThePortalsShortcutForm) {
  const std::vector<std::pair<std::string, std::string>> cases = {{"f1", "F1"},
                                                                  {"f8", "F8"},
                                                                  {"f12", "F12"},
                                                                  {"insert", "Insert"},
                                                                  {"pause", "Pause"},
                                                                  {"num_lock", "Num_Lock"},
                                                                  {"scroll_lock", "Scroll_Lock"},
                                                                  {"f0", ""},
                                                                  {"f08", ""},
                                                                  {"f99", ""},
                                                                  {"button_side1", ""},
                                                                  {"right_click", ""},
                                                                  {"", ""},
                                                                  {"F8", ""}};
  for (const auto& [key, trigger] : cases) EXPECT_EQ(wl::preferred_trigger(key), trigger) << key;
  EXPECT_EQ(wl::portal_object_path("request", ":1.42", "tavlin_ab"),
            "/org/freedesktop/portal/desktop/request/1_42/tavlin_ab");
}

TEST(KdeText, CaptionsAreCutAtACharactersStart) {
  const std::string n = "ñ";  // two bytes
  const std::vector<std::tuple<std::string, std::size_t, std::string>> cases = {
      {"Inicio / X", 64, "Inicio / X"},
      {"abc", 3, "abc"},
      {"abcd", 3, "abc"},
      {"a" + n, 2, "a"},
      {"a" + n, 3, "a" + n},
      {n + n, 3, n},
      {"", 0, ""}};
  for (const auto& [caption, limit, cut] : cases) {
    EXPECT_EQ(wl::bounded_caption(caption, limit), cut) << caption << " " << limit;
  }
  const std::string script = wl::caption_script(":1.7", "0123abcd");
  EXPECT_NE(script.find("callDBus(\":1.7\", \"/app/tavlin/KWinCaption\", "
                        "\"app.tavlin.KWinCaption\", \"Report\", \"0123abcd\""),
            std::string::npos)
      << script;
}

// A program that holds KWin's and the portal's names on a private bus and never answers:
// a caller that waited without bound would hang here.
class MuteOwner {
 public:
  MuteOwner(const std::string& address, const std::vector<std::string>& names) {
    connection_.reset(g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr));
    if (!connection_) return;
    // KWin's scripting and the portal's shortcuts, dispatched to a context nobody runs.
    static const GDBusInterfaceVTable vtable = {
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
            GDBusMethodInvocation*, gpointer) {},
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
            gpointer) -> GVariant* { return nullptr; },
        nullptr,
        {}};
    const std::pair<const char*, const char*> objects[] = {
        {"/Scripting",
         "<node><interface name='org.kde.kwin.Scripting'><method name='loadScript'>"
         "<arg type='s' direction='in'/><arg type='s' direction='in'/>"
         "<arg type='i' direction='out'/></method></interface></node>"},
        {"/org/freedesktop/portal/desktop",
         "<node><interface name='org.freedesktop.portal.GlobalShortcuts'>"
         "<method name='CreateSession'><arg type='a{sv}' direction='in'/>"
         "<arg type='o' direction='out'/></method>"
         "<property name='version' type='u' access='read'/></interface></node>"}};
    g_main_context_push_thread_default(context_.get());
    for (const auto& [path, xml] : objects) {
      const glib::NodeInfo node(g_dbus_node_info_new_for_xml(xml, nullptr));
      g_dbus_connection_register_object(connection_.get(), path, node->interfaces[0], &vtable,
                                        nullptr, nullptr, nullptr);
    }
    g_main_context_pop_thread_default(context_.get());
    for (const auto& name : names) {
      const glib::Variant r(g_dbus_connection_call_sync(
          connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
          "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name.c_str(), 4u),
          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr));
      if (r) {
        guint32 reply = 0;
        g_variant_get(r.get(), "(u)", &reply);
        owned_ += reply == 1 ? 1 : 0;
      }
    }
  }
  int owned() const { return owned_; }

 private:
  // The connection goes before the context its objects are dispatched to.
  glib::MainContext context_{g_main_context_new()};
  glib::Object<GDBusConnection> connection_;
  int owned_ = 0;
};

// A private session bus for the stand-ins, named in DBUS_SESSION_BUS_ADDRESS while it lives.
class PrivateBus {
 public:
  // Why no private bus can be started here, or nothing when dbus-daemon is installed.
  static std::optional<std::string> missing() {
    if (run_command("command -v dbus-daemon >/dev/null 2>&1").exit_code != 0) {
      return "dbus-daemon no está instalado";
    }
    return std::nullopt;
  }
  // True once the daemon listens on its socket.
  bool up() const { return up_; }
  const std::string& address() const { return address_; }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  std::string address_ = "unix:path=" + (dir_ / "bus").string();
  Child daemon_{
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--address=" + address_},
      SpawnOptions().output_to(dir_ / "bus.log")};
  bool up_ = eventually([&] { return std::filesystem::exists(dir_ / "bus"); });
  EnvGuard named_{"DBUS_SESSION_BUS_ADDRESS", address_};
};

TEST(MuteDesktop, NoAnswerFromKWinOrThePortalIsWaitedOutAndNeverSuccess) {
  if (auto why = PrivateBus::missing()) GTEST_SKIP() << *why;
  const PrivateBus private_bus;
  ASSERT_TRUE(private_bus.up());
  MuteOwner mute(private_bus.address(), {"org.kde.KWin", "org.freedesktop.portal.Desktop"});
  ASSERT_EQ(mute.owned(), 2);
  auto bus = wl::BusConnection::open(1000);
  ASSERT_TRUE(bus);
  const auto started = std::chrono::steady_clock::now();
  auto title = wl::KWinWindowTitle::open(bus, 300);
  ASSERT_TRUE(title);  // KWin's name is taken
  EXPECT_EQ(title->foreground_title(), std::nullopt);
  EXPECT_EQ(wl::global_shortcuts_version(*bus, 300, true), 0u);
  const auto bound = wl::PortalShortcut::bind(
      bus, "f8", [] {}, 300);
  EXPECT_FALSE(bound.shortcut);
  EXPECT_FALSE(bound.error.empty());
  // The engine's hook then stands for `tavlin --trigger`, which still reaches the gate.
  wl::WaylandInput input("KDE", bus, 300);
  const auto hook = input.hook_trigger_key("f8", [](const std::string&) {});
  EXPECT_TRUE(hook.hook);
  EXPECT_EQ(hook.error, "");
  // Each of the four gave up after its bound; a hang would never come back at all.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

// A stand-in for KWin's scripting on a private bus: it loads nothing and, when our script
// would run, reports as `report` says — from itself or from another program.
class StandInKWin {
 public:
  using Report = std::function<void(wl::BusConnection& self, const std::string& destination,
                                    const std::string& nonce)>;
  explicit StandInKWin(Report report) : report_(std::move(report)) {
    bus_ = wl::BusConnection::open(1000);
    if (!bus_) return;
    const wl::Variant named =
        bus_->call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                   "RequestName", g_variant_new("(su)", "org.kde.KWin", 4u), "(u)", 1000);
    scripting_ = bus_->serve(
        "/Scripting",
        "<node><interface name='org.kde.kwin.Scripting'><method name='loadScript'>"
        "<arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='i' direction='out'/></method><method name='unloadScript'>"
        "<arg type='s' direction='in'/><arg type='b' direction='out'/></method>"
        "</interface></node>",
        [this](const std::string&, const std::string& method, GVariant* params) -> GVariant* {
          if (method != "loadScript") return g_variant_new("(b)", TRUE);
          const gchar* file = nullptr;
          g_variant_get(params, "(&s&s)", &file, nullptr);
          script_ = read_file(file);
          return g_variant_new("(i)", 0);
        });
    script_object_ = bus_->serve(
        "/0", "<node><interface name='org.kde.kwin.Script'><method name='run'/></interface></node>",
        [this](const std::string&, const std::string&, GVariant*) -> GVariant* {
          // callDBus("<destination>", …, "Report", "<nonce>", …)
          const auto start = script_.find("callDBus(\"") + 10;
          const auto nonce = script_.find("\"Report\", \"") + 11;
          report_(*bus_, script_.substr(start, script_.find('"', start) - start),
                  script_.substr(nonce, 16));
          return nullptr;
        });
    ok_ = named && scripting_ && script_object_;
  }
  ~StandInKWin() {
    script_object_.reset();
    scripting_.reset();
  }
  bool ok() const { return ok_; }

 private:
  Report report_;
  std::shared_ptr<wl::BusConnection> bus_;
  std::unique_ptr<wl::BusHandle> scripting_;
  std::unique_ptr<wl::BusHandle> script_object_;
  std::string script_;
  bool ok_ = false;
};

void report(wl::BusConnection& from, const std::string& destination, const std::string& nonce,
            const std::string& caption) {
  from.call(destination, "/app/tavlin/KWinCaption", "app.tavlin.KWinCaption", "Report",
            g_variant_new("(ss)", nonce.c_str(), caption.c_str()), "()", 1000);
}

TEST(StandInKWin, OnlyKWinsReportToTheQuestionAskedIsTheCaption) {
  if (auto why = PrivateBus::missing()) GTEST_SKIP() << *why;
  const PrivateBus private_bus;
  ASSERT_TRUE(private_bus.up());
  const EnvGuard runtime("XDG_RUNTIME_DIR", private_bus.dir().path().string());
  auto other = wl::BusConnection::open(1000);  // another program of the same user
  ASSERT_TRUE(other);
  const std::string long_caption(5000, 'x');
  struct row {
    const char* what;
    StandInKWin::Report answer;
    std::optional<std::string> title;
  };
  const std::vector<row> rows = {
      {"KWin's report", [](auto& self, auto& to, auto& n) { report(self, to, n, "Inicio / X"); },
       "Inicio / X"},
      {"another program's, with the right nonce",
       [&](auto&, auto& to, auto& n) { report(*other, to, n, "Impostor"); }, std::nullopt},
      {"KWin's, to another question",
       [](auto& self, auto& to, auto&) { report(self, to, "0000000000000000", "Viejo"); },
       std::nullopt},
      {"KWin's, too long",
       [&](auto& self, auto& to, auto& n) { report(self, to, n, long_caption); },
       std::string(wl::KWinWindowTitle::MAX_CAPTION, 'x')},
      {"none at all", [](auto&, auto&, auto&) {}, std::nullopt},
  };
  for (const auto& r : rows) {
    StandInKWin kwin(r.answer);
    ASSERT_TRUE(kwin.ok()) << r.what;
    auto title = wl::KWinWindowTitle::open(wl::BusConnection::open(1000), 300);
    ASSERT_TRUE(title) << r.what;
    EXPECT_EQ(title->foreground_title(), r.title) << r.what;
  }
}

// A stand-in for the portal's GlobalShortcuts on a private bus, whose BindShortcuts answers as
// `answer` says, and which can later close the session it made or leave the bus, as a desktop
// whose user refused the dialog, or whose portal ended, does.
class StandInShortcutsPortal {
 public:
  // How BindShortcuts is answered: granted (0), refused by the user (1), failed (2), or with
  // a reply the portal never gives (no request's handle).
  enum class Answer { granted = 0, refused = 1, failed = 2, no_handle = 3 };

  explicit StandInShortcutsPortal(Answer answer) : answer_(answer) {
    bus_ = wl::BusConnection::open(1000);
    if (!bus_) return;
    const wl::Variant named = bus_->call(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u), "(u)", 1000);
    object_ =
        bus_->serve("/org/freedesktop/portal/desktop",
                    "<node><interface name='org.freedesktop.portal.GlobalShortcuts'>"
                    "<method name='CreateSession'><arg type='a{sv}' direction='in'/>"
                    "<arg type='o' direction='out'/></method>"
                    "<method name='ListShortcuts'><arg type='o' direction='in'/>"
                    "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
                    "<method name='BindShortcuts'><arg type='o' direction='in'/>"
                    "<arg type='a(sa{sv})' direction='in'/><arg type='s' direction='in'/>"
                    "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
                    "</interface></node>",
                    [this](const std::string& caller, const std::string& method, GVariant* params) {
                      return respond(caller, method, params);
                    });
    ok_ = named && object_;
  }
  ~StandInShortcutsPortal() { object_.reset(); }
  bool ok() const { return ok_; }

  // The portal closes the session it made, as KDE does when the user removes the shortcut.
  bool close_session() {
    return bus_->emit(
        session_, "org.freedesktop.portal.Session", "Closed",
        g_variant_new("(@a{sv})", g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)));
  }
  // The portal leaves the bus, as when it ends.
  void leave() {
    object_.reset();
    bus_.reset();
  }

 private:
  GVariant* respond(const std::string& caller, const std::string& method, GVariant* params) {
    GVariant* options = g_variant_get_child_value(params, g_variant_n_children(params) - 1);
    const glib::Variant held(options);
    const gchar* token = "";
    g_variant_lookup(options, "handle_token", "&s", &token);
    const std::string request = wl::portal_object_path("request", caller, token);
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    guint32 code = 0;
    if (method == "CreateSession") {
      const gchar* session_token = "";
      g_variant_lookup(options, "session_handle_token", "&s", &session_token);
      session_ = wl::portal_object_path("session", caller, session_token);
      g_variant_builder_add(&results, "{sv}", "session_handle",
                            g_variant_new_string(session_.c_str()));
    } else if (method == "ListShortcuts") {
      g_variant_builder_add(&results, "{sv}", "shortcuts",
                            g_variant_new_array(G_VARIANT_TYPE("(sa{sv})"), nullptr, 0));
    } else {  // BindShortcuts
      if (answer_ == Answer::no_handle) {
        g_variant_builder_clear(&results);
        return g_variant_new("(o)", "/org/freedesktop/portal/desktop");
      }
      code = static_cast<guint32>(answer_);
      GVariantBuilder props;
      g_variant_builder_init(&props, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&props, "{sv}", "trigger_description", g_variant_new_string("F8"));
      GVariantBuilder list;
      g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
      g_variant_builder_add(&list, "(sa{sv})", wl::PortalShortcut::SHORTCUT_ID, &props);
      g_variant_builder_add(&results, "{sv}", "shortcuts", g_variant_builder_end(&list));
    }
    // The Response before the reply: the caller watches the request's path before it asks.
    bus_->emit(request, "org.freedesktop.portal.Request", "Response",
               g_variant_new("(u@a{sv})", code, g_variant_builder_end(&results)));
    return g_variant_new("(o)", request.c_str());
  }

  Answer answer_;
  std::shared_ptr<wl::BusConnection> bus_;
  std::unique_ptr<wl::BusHandle> object_;
  std::string session_;
  bool ok_ = false;
};

// The binding the page reads follows what the portal did with the trigger key: bound only
// while the portal binds it, and failed or gone (the desktop's own shortcut needed again)
// however it ends otherwise; a bound key released with the engine's hook is pending again.
TEST(StandInShortcutsPortal, TheBindingTellsWhetherThePortalBindsTheKeyNow) {
  if (auto why = PrivateBus::missing()) GTEST_SKIP() << *why;
  using State = ShortcutBinding::State;
  using Answer = StandInShortcutsPortal::Answer;
  enum class Later { nothing, session_closed, portal_left };
  struct row {
    const char* name;
    Answer answer;
    Later later;
    State on_hook;
    State after;
    State released;  // once the engine's hook is let go
  };
  const row cases[] = {
      {"granted", Answer::granted, Later::nothing, State::bound, State::bound, State::pending},
      {"granted, then the session closed", Answer::granted, Later::session_closed, State::bound,
       State::gone, State::pending},
      {"granted, then the portal gone", Answer::granted, Later::portal_left, State::bound,
       State::gone, State::pending},
      {"refused by the user", Answer::refused, Later::nothing, State::failed, State::failed,
       State::failed},
      {"failed", Answer::failed, Later::nothing, State::failed, State::failed, State::failed},
      {"a reply of no request", Answer::no_handle, Later::nothing, State::failed, State::failed,
       State::failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PrivateBus private_bus;
    ASSERT_TRUE(private_bus.up());
    StandInShortcutsPortal portal(c.answer);
    ASSERT_TRUE(portal.ok());
    auto bus = wl::BusConnection::open(1000);
    ASSERT_TRUE(bus);
    const auto binding = std::make_shared<ShortcutBinding>();
    wl::WaylandInput input("KDE", bus, 2000, binding);
    EXPECT_EQ(binding->state(), State::pending);
    {
      auto hook = input.hook_trigger_key("f8", [](const std::string&) {});
      // Bound or not, the engine's hook stands, and `tavlin --trigger` still reaches it.
      ASSERT_TRUE(hook.hook);
      EXPECT_EQ(hook.error, "");
      EXPECT_EQ(binding->state(), c.on_hook);
      if (c.later == Later::session_closed) {
        ASSERT_TRUE(portal.close_session());
      }
      if (c.later == Later::portal_left) portal.leave();
      EXPECT_TRUE(eventually([&] { return binding->state() == c.after; }));
      // A settled binding stays as it is.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_EQ(binding->state(), c.after);
    }
    EXPECT_EQ(binding->state(), c.released);
  }
}

// One session for the suite: KWin and the portal take a few seconds to come up.
class KdeDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (KdeSession::missing()) return;
    session = std::make_unique<KdeSession>(true);
  }
  static void TearDownTestSuite() { session.reset(); }
  void SetUp() override {
    if (auto why = KdeSession::missing()) GTEST_SKIP() << *why;
    ASSERT_TRUE(session && session->error().empty()) << (session ? session->error() : "");
  }
  // A native Wayland text box; KWin puts a new window in front.
  std::unique_ptr<TextBoxWindow> open_box(const std::string& title) {
    const EnvGuard backend("TAVLIN_TEST_BOX_BACKEND", "wayland");
    auto box = std::make_unique<TextBoxWindow>(session->dir().path(), ++serial, title, false);
    EXPECT_EQ(box->window_id(), "wayland");
    return box;
  }
  static std::unique_ptr<KdeSession> session;
  static int serial;
};
std::unique_ptr<KdeSession> KdeDesktop::session;
int KdeDesktop::serial = 0;

TEST_F(KdeDesktop, KWinSaysTheActiveWindowsCaption) {
  auto title = wl::KWinWindowTitle::open(wl::BusConnection::open(1000), 1000);
  ASSERT_TRUE(title);
  EXPECT_EQ(title->foreground_title(), "");  // no window yet
  auto first = open_box("Inicio / X — Chromium");
  EXPECT_TRUE(eventually([&] { return title->foreground_title() == "Inicio / X — Chromium"; }))
      << title->foreground_title().value_or("(sin título)");
  auto second = open_box("Otra ventana «ñ»");
  EXPECT_TRUE(eventually([&] { return title->foreground_title() == "Otra ventana «ñ»"; }))
      << title->foreground_title().value_or("(sin título)");
  second.reset();  // closed: the first is active again
  EXPECT_TRUE(eventually([&] { return title->foreground_title() == "Inicio / X — Chromium"; }))
      << title->foreground_title().value_or("(sin título)");
  // No script of ours is left loaded: KWin shows each loaded one as an object /<number>.
  const auto tree = session->gdbus("introspect -d org.kde.KWin -o /");
  ASSERT_EQ(tree.exit_code, 0);
  EXPECT_NE(tree.output.find("node Scripting {"), std::string::npos) << tree.output;
  for (char digit = '0'; digit <= '9'; ++digit) {
    EXPECT_EQ(tree.output.find(std::string("node ") + digit), std::string::npos) << tree.output;
  }
}

TEST_F(KdeDesktop, ThePortalBindsTheTriggerAndHandsOverItsActivations) {
  auto bus = wl::BusConnection::open(1000);
  ASSERT_TRUE(bus);
  EXPECT_GE(wl::global_shortcuts_version(*bus, 3000, false), 1u);
  std::atomic<int> presses{0};
  auto bound = wl::PortalShortcut::bind(
      bus, "f8", [&] { ++presses; }, 3000);
  ASSERT_TRUE(bound.shortcut) << bound.error << read_file(session->dir() / "portal-kde.log");
  // KDE's backend keeps the shortcut in the global shortcuts service inside KWin, as a
  // component named after our session: pressing it there is what the key would do.
  const auto names = session->gdbus(
      "call -d org.kde.kglobalaccel -o /component/tavlin -m "
      "org.kde.kglobalaccel.Component.shortcutNames");
  EXPECT_NE(names.output.find("'trigger'"), std::string::npos) << names.output;
  const auto infos = session->gdbus(
      "call -d org.kde.kglobalaccel -o /component/tavlin -m "
      "org.kde.kglobalaccel.Component.allShortcutInfos");
  EXPECT_NE(infos.output.find("[16777271]"), std::string::npos) << infos.output;  // Qt's F8
  const std::string invoke =
      "call -d org.kde.kglobalaccel -o /component/tavlin -m "
      "org.kde.kglobalaccel.Component.invokeShortcut trigger";
  ASSERT_EQ(session->gdbus(invoke).exit_code, 0);
  EXPECT_TRUE(eventually([&] { return presses.load() == 1; })) << presses.load();
  ASSERT_EQ(session->gdbus(invoke).exit_code, 0);
  EXPECT_TRUE(eventually([&] { return presses.load() == 2; })) << presses.load();
  bound.shortcut.reset();  // the session closed
  session->gdbus(invoke);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a press would be in by now
  EXPECT_EQ(presses.load(), 2);
  // The engine binds again when it starts again (another key, the same session's name):
  // the shortcut keeps the key it has on the desktop, and its presses come through.
  std::atomic<int> again{0};
  auto rebound = wl::PortalShortcut::bind(
      bus, "f9", [&] { ++again; }, 3000);
  ASSERT_TRUE(rebound.shortcut) << rebound.error;
  ASSERT_EQ(session->gdbus(invoke).exit_code, 0);
  EXPECT_TRUE(eventually([&] { return again.load() == 1; })) << again.load();
  EXPECT_EQ(presses.load(), 2);
}

TEST_F(KdeDesktop, EachFacilityIsChosenForKde) {
  const auto d = wl::wayland_desktop();
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->facilities.title, (Backend{"kwin", "KWin"}));
  EXPECT_EQ(d->facilities.input, (Backend{"wayland", "Wayland (KDE)"}));
  EXPECT_EQ(d->facilities.shortcuts, (Backend{"portal_global_shortcuts", "portal de atajos"}));
  EXPECT_EQ(d->facilities.summary().find("Entrada global: Wayland (KDE) · portal de atajos · "
                                         "Teclado: "),
            0u)
      << d->facilities.summary();
  auto box = open_box("Inicio / X");
  EXPECT_TRUE(eventually([&] { return d->window_title->foreground_title() == "Inicio / X"; }));
  // The engine's trigger key hook is the portal's shortcut: its activation is that key, and
  // the binding the page reads says so from then on.
  ASSERT_TRUE(d->facilities.shortcut_binding);
  EXPECT_EQ(d->facilities.shortcut_binding->key(), "pending");
  std::vector<std::string> keys;
  std::mutex keys_mutex;
  auto hook = d->input->hook_trigger_key("f8", [&](const std::string& k) {
    std::lock_guard lock(keys_mutex);
    keys.push_back(k);
  });
  ASSERT_TRUE(hook.hook) << hook.error;
  EXPECT_EQ(d->facilities.shortcut_binding->key(), "bound");
  ASSERT_EQ(session
                ->gdbus("call -d org.kde.kglobalaccel -o /component/tavlin -m "
                        "org.kde.kglobalaccel.Component.invokeShortcut trigger")
                .exit_code,
            0);
  EXPECT_TRUE(eventually([&] {
    std::lock_guard lock(keys_mutex);
    return keys == std::vector<std::string>{"f8"};
  }));
}

// A KDE session whose desktop offers no GlobalShortcuts keeps `tavlin --trigger`; once KWin
// has left the bus the title cannot be read, and nobody waits long to learn it.
TEST(KdeWithoutPortal, TheTriggerStaysTheCommandAndAGoneKWinIsNoTitle) {
  if (auto why = KdeSession::missing()) GTEST_SKIP() << *why;
  auto session = std::make_unique<KdeSession>(false);
  ASSERT_TRUE(session->error().empty()) << session->error();
  const auto d = wl::wayland_desktop();
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->facilities.input, (Backend{"wayland", "Wayland (KDE)"}));
  EXPECT_EQ(d->facilities.shortcuts, Backend{});
  EXPECT_EQ(d->facilities.title, (Backend{"kwin", "KWin"}));
  const auto hook = d->input->hook_trigger_key("f8", [](const std::string&) {});
  EXPECT_TRUE(hook.hook) << hook.error;  // the presses come as `tavlin --trigger`
  EXPECT_EQ(d->window_title->foreground_title(), "");
  session->end_kwin();
  EXPECT_TRUE(eventually([&] { return !d->window_title->foreground_title().has_value(); }));
}

}  // namespace
}  // namespace tavlin::test
