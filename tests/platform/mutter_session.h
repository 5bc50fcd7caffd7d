// A private headless mutter for the GNOME tests: its own session bus (dbus-daemon), on
// which the desktop portal and GNOME's portal backend start when first asked, and mutter
// on a virtual monitor; WAYLAND_DISPLAY, XDG_RUNTIME_DIR and DBUS_SESSION_BUS_ADDRESS point
// at them (DISPLAY and SWAYSOCK unset) while the session lives.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace tavlin::test {

class MutterSession {
 public:
  // Why the tests cannot run here, or nothing when mutter, dbus-daemon and the portals are
  // installed.
  static std::optional<std::string> missing();

  MutterSession();
  ~MutterSession();
  MutterSession(const MutterSession&) = delete;
  MutterSession& operator=(const MutterSession&) = delete;

  // Empty when the compositor came up.
  const std::string& error() const { return error_; }
  const TempDir& dir() const { return dir_; }
  const std::string& bus_address() const { return bus_; }
  int next_serial() const { return ++serial_; }
  // What mutter wrote, for a failure's message.
  std::string log() const;

 private:
  TempDir dir_;
  std::unique_ptr<Child> bus_daemon_;
  std::unique_ptr<Child> mutter_;
  std::string bus_;
  std::string error_;
  std::vector<std::unique_ptr<EnvGuard>> env_;
  mutable int serial_ = 0;
};

}  // namespace tavlin::test
