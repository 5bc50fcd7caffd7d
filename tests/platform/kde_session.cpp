/*
 * Brings the session up step by step in the constructor: the bus, the environment, KWin and, if
 * asked, the two portal programs. Each step polls until its socket file or bus name appears,
 * because the next one depends on it. A step that times out stores its log in error_ and ends the
 * constructor, so callers check error() before using the session. The destructor undoes the
 * environment and ends the programs in reverse order.
 */
#include "platform/kde_session.h"

#include <sys/stat.h>

#include <fstream>

#include "support/eventually.h"

namespace tavlin::test {
namespace fs = std::filesystem;

namespace {

constexpr char KWIN[] = "/usr/bin/kwin_wayland";
constexpr char PORTAL[] = "/usr/libexec/xdg-desktop-portal";
constexpr char KDE_BACKEND_SERVICE[] =
    "/usr/share/dbus-1/services/org.freedesktop.impl.portal.desktop.kde.service";

// The KDE backend's program, as its bus service file names it.
std::string kde_backend() {
  std::ifstream in(KDE_BACKEND_SERVICE);
  std::string line;
  while (std::getline(in, line)) {
    // Position 0 makes rfind match only at the start of the line. The rest of the line becomes a
    // single argv element in start(), so it has to be a plain program path: "Exec=/a/b" gives
    // "/a/b".
    if (line.rfind("Exec=", 0) == 0) return line.substr(5);
  }
  // Reached when the service file can't be opened or has no Exec line; missing() counts both as
  // not installed.
  return "";
}

}  // namespace

std::optional<std::string> KdeSession::missing() {
  if (!fs::exists(KWIN) || !fs::exists(PORTAL) || kde_backend().empty() ||
      run_command("command -v dbus-daemon gdbus >/dev/null 2>&1").exit_code != 0) {
    return "KWin o el portal de KDE no están instalados (kwin-wayland, xdg-desktop-portal-kde): "
           "las pruebas de KDE no corren";
  }
  return std::nullopt;
}

KdeSession::KdeSession(bool with_portal) {
  const fs::path runtime = dir_ / "runtime";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  bus_ = "unix:path=" + (dir_ / "bus").string();
  // No service directory: every program of the session is started here and ended with it.
  write_file(dir_ / "bus.conf",
             "<busconfig><type>session</type><listen>" + bus_ +
                 "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                 "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                 "<allow own=\"*\"/></policy></busconfig>\n");
  children_.push_back(std::make_unique<Child>(
      std::vector<std::string>{"dbus-daemon", "--nofork",
                               "--config-file=" + (dir_ / "bus.conf").string()},
      SpawnOptions().output_to(dir_ / "bus.log")));
  if (!eventually([&] { return fs::exists(dir_ / "bus"); }, 10)) {
    error_ = "el bus no arrancó: " + read_file(dir_ / "bus.log");
    return;
  }
  // start() passes no environment of its own, so these have to be in place before KWin starts.
  env_.push_back(std::make_unique<EnvGuard>("DBUS_SESSION_BUS_ADDRESS", bus_));
  env_.push_back(std::make_unique<EnvGuard>("XDG_RUNTIME_DIR", runtime.string()));
  env_.push_back(std::make_unique<EnvGuard>("XDG_CURRENT_DESKTOP", "KDE"));
  env_.push_back(std::make_unique<EnvGuard>("XDG_SESSION_TYPE", "wayland"));
  env_.push_back(std::make_unique<EnvGuard>("SWAYSOCK", std::nullopt));
  env_.push_back(std::make_unique<EnvGuard>("DISPLAY", std::nullopt));
  env_.push_back(std::make_unique<EnvGuard>("QT_QPA_PLATFORM", "offscreen"));
  env_.push_back(std::make_unique<EnvGuard>("HOME", dir_.path().string()));
  // A copy of KWin: the installed one carries a file capability (CAP_SYS_RESOURCE) that a
  // container without it refuses to run; KWin works without it.
  fs::copy_file(KWIN, dir_ / "kwin_wayland");
  fs::permissions(dir_ / "kwin_wayland", fs::perms::owner_all);
  if (!start({(dir_ / "kwin_wayland").string(), "--virtual", "--no-lockscreen", "--socket",
              "tavlin-kwin", "--width", "1024", "--height", "768"},
             "kwin.log", "org.kde.KWin")) {
    return;
  }
  // Taken before the portal programs are added, while KWin is still the last child. The pointer
  // survives growth of the vector because each Child lives on the heap.
  kwin_ = children_.back().get();
  env_.push_back(std::make_unique<EnvGuard>("WAYLAND_DISPLAY", "tavlin-kwin"));
  // Owning the bus name doesn't prove that the Wayland socket exists, and the portal programs need
  // it.
  if (!eventually([&] { return fs::exists(runtime / "tavlin-kwin"); }, 10)) {
    error_ = "KWin no abrió su socket de Wayland: " + read_file(dir_ / "kwin.log");
    return;
  }
  if (!with_portal) return;
  // The backend first: the portal asks for it once, when it starts.
  if (!start({kde_backend()}, "portal-kde.log", "org.freedesktop.impl.portal.desktop.kde")) return;
  // The result can be dropped: on failure start() has already filled error_, and no step follows.
  start({PORTAL}, "portal.log", "org.freedesktop.portal.Desktop");
}

bool KdeSession::start(const std::vector<std::string>& argv, const std::string& log,
                       const std::string& name) {
  // Stored before the wait, so a program that never takes its name is still ended by the
  // destructor.
  children_.push_back(std::make_unique<Child>(argv, SpawnOptions().output_to(dir_ / log)));
  const std::string ask =
      "call -d org.freedesktop.DBus -o /org/freedesktop/DBus -m "
      "org.freedesktop.DBus.NameHasOwner " +
      name;
  // gdbus prints "(true,)" or "(false,)". A failed call prints neither and is simply tried again.
  if (!eventually([&] { return gdbus(ask).output.find("true") != std::string::npos; }, 15)) {
    error_ = name + " no apareció en el bus: " + read_file(dir_ / log);
    return false;
  }
  return true;
}

void KdeSession::end_kwin() {
  if (kwin_ != nullptr) kwin_->stop();
}

CommandResult KdeSession::gdbus(const std::string& args) const {
  // "call -d …" → "call --session -d …"
  const auto space = args.find(' ');
  // Without a space the whole text is the subcommand: "monitor" becomes "monitor --session".
  const std::string command =
      args.substr(0, space) + " --session" + (space == std::string::npos ? "" : args.substr(space));
  // The address is set for this one command, so it reaches this bus whatever the test's
  // environment says. `command` goes to the shell unquoted, so callers quote their own arguments.
  return run_command("DBUS_SESSION_BUS_ADDRESS=" + shell_quote(bus_) + " gdbus " + command +
                     " 2>>" + shell_quote((dir_ / "gdbus.log").string()));
}

KdeSession::~KdeSession() {
  // The loop ends clients before KWin and KWin before the bus, an order the vector's own
  // destructor doesn't promise. dir_ is declared first, so the folder with the logs outlives them
  // all.
  env_.clear();
  while (!children_.empty()) children_.pop_back();
}

}  // namespace tavlin::test
