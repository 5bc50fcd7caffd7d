/*
 * Starts a bus and then mutter, both with a fixed environment passed on their command lines, and
 * polls until mutter is usable. Only then is the test process's own environment pointed at the
 * session, so a failed start leaves it unchanged and reports through error_. Shutdown goes the
 * other way: environment, mutter, bus.
 */
#include "platform/mutter_session.h"

#include <gio/gio.h>

#include "support/eventually.h"

namespace tavlin::test {
namespace fs = std::filesystem;

namespace {
// Used three ways that must agree: mutter's socket option, WAYLAND_DISPLAY, and the file looked
// for in the runtime folder.
constexpr const char* DISPLAY_NAME = "tavlin-mutter-0";

// Whether `name` has an owner on the bus at `address`.
bool on_bus(const std::string& address, const char* name) {
  // The address is given outright because the test's environment doesn't name this bus yet. The
  // MESSAGE_BUS_CONNECTION flag makes GLib send the Hello that a bus expects before other calls.
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  // A bus that can't be reached counts as "no owner", so the caller's polling just goes on.
  if (bus == nullptr) return false;
  // The wait is capped at 2000 ms; an error or timeout gives a null reply, and `owned` stays
  // FALSE.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
      nullptr);
  // "(b)" writes a gboolean, which is an int, so a C++ bool would be too small here.
  gboolean owned = FALSE;
  if (reply != nullptr) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return owned != FALSE;
}

}  // namespace

std::optional<std::string> MutterSession::missing() {
  if (run_command("command -v mutter dbus-daemon >/dev/null 2>&1 && "
                  "test -x /usr/libexec/xdg-desktop-portal && "
                  "test -x /usr/libexec/xdg-desktop-portal-gnome")
          .exit_code != 0) {
    return "mutter o los portales no están instalados (paquetes mutter, xdg-desktop-portal, "
           "xdg-desktop-portal-gnome): las pruebas de GNOME no corren";
  }
  return std::nullopt;
}

MutterSession::MutterSession() {
  const fs::path runtime = dir_ / "runtime";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  fs::create_directories(dir_ / "home");
  bus_ = "unix:path=" + (dir_ / "bus").string();
  // The portals are started by the bus with its environment: they find the compositor and
  // know the desktop for GNOME's from it.
  const std::vector<std::string> env = {
      "PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + (dir_ / "home").string(),
      "XDG_RUNTIME_DIR=" + runtime.string(), "XDG_CURRENT_DESKTOP=GNOME",
      "XDG_SESSION_TYPE=wayland", std::string("WAYLAND_DISPLAY=") + DISPLAY_NAME,
      "DBUS_SESSION_BUS_ADDRESS=" + bus_, "GSETTINGS_BACKEND=memory",
      // mutter logs each window it focuses.
      "MUTTER_DEBUG=focus", "LANG=C.UTF-8"};
  // `env -i` drops everything inherited, so a variable these programs need has to be in the list,
  // PATH included.
  std::vector<std::string> daemon = {"env", "-i"};
  daemon.insert(daemon.end(), env.begin(), env.end());
  // --session loads the standard session configuration, whose service folders let the portals
  // start on demand; --address replaces only where it listens.
  daemon.insert(daemon.end(), {"dbus-daemon", "--session", "--nofork", "--address=" + bus_});
  bus_daemon_ =
      std::make_unique<Child>(daemon, SpawnOptions().output_to(dir_ / "bus.log").appending());
  if (!eventually([&] { return fs::exists(dir_ / "bus"); }, 10)) {
    error_ = "el bus de la sesión no arrancó: " + read_file(dir_ / "bus.log");
    return;
  }
  std::vector<std::string> mutter = {"env", "-i"};
  mutter.insert(mutter.end(), env.begin(), env.end());
  mutter.insert(mutter.end(), {"mutter", "--wayland", "--headless", "--no-x11", "--virtual-monitor",
                               "1280x800", "--wayland-display", DISPLAY_NAME});
  mutter_ =
      std::make_unique<Child>(mutter, SpawnOptions().output_to(dir_ / "mutter.log").appending());
  // Up once its socket is there and its RemoteDesktop is on the bus.
  const bool up = eventually(
      [&] {
        // The file check comes first, so no bus connection is opened until the socket exists.
        return fs::exists(runtime / DISPLAY_NAME) && on_bus(bus_, "org.gnome.Mutter.RemoteDesktop");
      },
      20);
  if (!up) {
    error_ = "mutter no arrancó: " + log();
    return;
  }
  // mutter and the bus already got their values through `env`; these are for the test itself and
  // what it starts. HOME is not among them, so the test keeps its own.
  env_.push_back(std::make_unique<EnvGuard>("XDG_RUNTIME_DIR", runtime.string()));
  env_.push_back(std::make_unique<EnvGuard>("WAYLAND_DISPLAY", DISPLAY_NAME));
  env_.push_back(std::make_unique<EnvGuard>("DBUS_SESSION_BUS_ADDRESS", bus_));
  env_.push_back(std::make_unique<EnvGuard>("XDG_CURRENT_DESKTOP", "GNOME"));
  env_.push_back(std::make_unique<EnvGuard>("XDG_SESSION_TYPE", "wayland"));
  env_.push_back(std::make_unique<EnvGuard>("SWAYSOCK", std::nullopt));
  env_.push_back(std::make_unique<EnvGuard>("DISPLAY", std::nullopt));
}

MutterSession::~MutterSession() {
  env_.clear();
  // mutter goes while its bus is still running; the explicit resets also end both before dir_ is
  // destroyed.
  mutter_.reset();
  // The portals the bus started end with it.
  bus_daemon_.reset();
}

// Reads the file afresh on each call, so it holds what mutter has written so far, focus lines
// included.
std::string MutterSession::log() const {
  return read_file(dir_ / "mutter.log");
}

}  // namespace tavlin::test
