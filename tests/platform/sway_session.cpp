/*
 * Starts a headless sway in a temporary folder, waits for its two sockets to appear there, and
 * then points the test process's environment at them. The constructor does all of this in order
 * and reports failure through error_ instead of throwing, so a caller checks error() before using
 * the session. Commands go to the compositor through swaymsg on the IPC socket that was found. The
 * destructor restores the environment and then releases the server.
 */
#include "platform/sway_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include "support/eventually.h"

namespace tavlin::test {
namespace fs = std::filesystem;

namespace {
// Used as both user and group id when the tests run as root.
constexpr uid_t NOBODY = 65534;
}

std::optional<std::string> SwaySession::missing() {
  if (run_command("command -v sway swaymsg setpriv >/dev/null 2>&1").exit_code != 0) {
    return "sway no está instalado (paquete sway): las pruebas de Wayland no corren";
  }
  return std::nullopt;
}

// The trailing space lets a caller put the result straight in front of a command; with no change
// of user it is empty and the command is left as it was.
std::string SwaySession::as_compositor_user() const {
  if (user_ == getuid()) return "";
  return "setpriv --reuid=" + std::to_string(user_) + " --regid=" + std::to_string(user_) +
         " --clear-groups ";
}

SwaySession::SwaySession(const std::string& config) {
  user_ = getuid() == 0 ? NOBODY : getuid();
  const fs::path runtime = dir_ / "runtime";
  fs::create_directories(runtime);
  // The compositor's user reads its configuration and owns its runtime folder.
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_exec |
                                   fs::perms::others_exec | fs::perms::group_read |
                                   fs::perms::others_read);
  // The folder is closed to everyone but the compositor's user, as the XDG specification asks of a
  // runtime directory. Root can still look inside to find the sockets.
  if (chown(runtime.c_str(), user_, user_) != 0 || chmod(runtime.c_str(), 0700) != 0) {
    error_ = "no pude preparar la carpeta del compositor";
    return;
  }
  write_file(dir_ / "config", "output HEADLESS-1 resolution 1280x800\n" + config + "\n");
  fs::permissions(dir_ / "config", fs::perms::owner_read | fs::perms::owner_write |
                                       fs::perms::group_read | fs::perms::others_read);
  // env -i starts from an empty environment, so the tests' own display variables can't make sway
  // attach to a running desktop; it gets only what is listed here.
  std::vector<std::string> argv = {"env",
                                   "-i",
                                   "PATH=/usr/local/bin:/usr/bin:/bin",
                                   "HOME=" + dir_.path().string(),
                                   "XDG_RUNTIME_DIR=" + runtime.string(),
                                   "WLR_BACKENDS=headless",
                                   "WLR_RENDERER=pixman",
                                   "WLR_LIBINPUT_NO_DEVICES=1",
                                   "WLR_HEADLESS_OUTPUTS=1",
                                   "LANG=C.UTF-8",
                                   "sway",
                                   "-c",
                                   (dir_ / "config").string()};
  if (user_ != getuid()) {
    // Goes in front of env, so the change of user happens first and everything after it runs
    // without root.
    argv.insert(argv.begin(), {"setpriv", "--reuid=" + std::to_string(user_),
                               "--regid=" + std::to_string(user_), "--clear-groups"});
  }
  server_ = std::make_unique<Child>(argv, SpawnOptions().output_to(dir_ / "sway.log").appending());
  const bool up = eventually(
      [&] {
        for (const auto& e : fs::directory_iterator(runtime)) {
          const std::string name = e.path().filename().string();
          // The lock file beside the Wayland socket shares its prefix and must not be taken for
          // the socket.
          if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos) {
            socket_ = e.path().string();
          }
          if (name.rfind("sway-ipc.", 0) == 0) ipc_ = e.path().string();
        }
        // The two sockets may appear in different polls; each path is remembered, and the wait
        // ends once both are known.
        return !socket_.empty() && !ipc_.empty();
      },
      15);
  if (!up) {
    error_ = "sway no arrancó: " + read_file(dir_ / "sway.log");
    return;
  }
  // The compositor's runtime folder with the socket's name in it: GTK 3 opens no display
  // named by an absolute path.
  env_.push_back(std::make_unique<EnvGuard>("XDG_RUNTIME_DIR", runtime.string()));
  env_.push_back(
      std::make_unique<EnvGuard>("WAYLAND_DISPLAY", fs::path(socket_).filename().string()));
  env_.push_back(std::make_unique<EnvGuard>("SWAYSOCK", ipc_));
  // Unset rather than emptied, so that no program falls back to an X server.
  env_.push_back(std::make_unique<EnvGuard>("DISPLAY", std::nullopt));
  env_.push_back(std::make_unique<EnvGuard>("XDG_SESSION_TYPE", "wayland"));
  // A socket file can exist before the compositor answers on it, so readiness is settled by a real
  // request.
  if (!eventually([&] { return msg("-t get_outputs").exit_code == 0; }, 10)) {
    error_ = "sway no responde por su IPC: " + read_file(dir_ / "sway.log");
  }
}

SwaySession::~SwaySession() {
  // The variables go back before the compositor does, so they never name a server that has been
  // released. The temporary folder, declared first, is destroyed last.
  env_.clear();
  server_.reset();
}

// The socket path is quoted, but args goes to the shell as written, so callers quote their own
// values. Error output is appended to commands.log.
CommandResult SwaySession::msg(const std::string& args) const {
  return run_command("swaymsg -s " + shell_quote(ipc_) + " " + args + " 2>>" +
                     shell_quote((dir_ / "commands.log").string()));
}

}  // namespace tavlin::test
