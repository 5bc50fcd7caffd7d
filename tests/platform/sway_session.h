// A private headless sway for the Wayland tests: started as an unprivileged user (sway
// refuses root; the tests' root runs it as nobody), with an output and no input devices,
// and WAYLAND_DISPLAY and SWAYSOCK pointing at it (DISPLAY unset) while the session lives.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace tavlin::test {

class SwaySession {
 public:
  // Why the tests cannot run here, or nothing when sway and swaymsg are installed.
  static std::optional<std::string> missing();

  // `config`: lines added to sway's configuration (bindings).
  explicit SwaySession(const std::string& config = "");
  ~SwaySession();
  SwaySession(const SwaySession&) = delete;
  SwaySession& operator=(const SwaySession&) = delete;

  // Empty when the compositor came up.
  const std::string& error() const { return error_; }
  const TempDir& dir() const { return dir_; }
  const std::string& socket() const { return socket_; }
  const std::string& ipc_socket() const { return ipc_; }
  // The command line prefix that runs a program as the compositor's user ("" when that is
  // the tests' own user), and that user's id.
  std::string as_compositor_user() const;
  uid_t user() const { return user_; }
  // Runs swaymsg with `args` against this compositor.
  CommandResult msg(const std::string& args) const;
  int next_serial() const { return ++serial_; }

 private:
  TempDir dir_;
  std::unique_ptr<Child> server_;
  std::string socket_;
  std::string ipc_;
  std::string error_;
  uid_t user_ = 0;
  std::vector<std::unique_ptr<EnvGuard>> env_;
  mutable int serial_ = 0;
};

}  // namespace tavlin::test
