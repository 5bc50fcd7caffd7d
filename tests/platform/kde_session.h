// A private headless KDE Plasma session for the KWin and portal tests: a bus of its own
// (nothing started on demand), KWin 5.27 with its virtual backend, and the desktop portal
// with KDE's backend; the environment points at them while the session lives.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace tavlin::test {

class KdeSession {
 public:
  // Why the tests cannot run here, or nothing when KWin and the portal are installed.
  static std::optional<std::string> missing();

  // `with_portal`: the desktop portal with KDE's backend too.
  explicit KdeSession(bool with_portal);
  ~KdeSession();
  KdeSession(const KdeSession&) = delete;
  KdeSession& operator=(const KdeSession&) = delete;

  // Empty when the session came up.
  const std::string& error() const { return error_; }
  const TempDir& dir() const { return dir_; }
  // Ends KWin (the session's bus stays).
  void end_kwin();
  // gdbus with `args` on this session's bus; its output.
  CommandResult gdbus(const std::string& args) const;

 private:
  // Starts a program whose output goes to `log` and waits until `name` is on the bus.
  bool start(const std::vector<std::string>& argv, const std::string& log, const std::string& name);

  TempDir dir_;
  std::string bus_;
  std::vector<std::unique_ptr<Child>> children_;  // ended last to first
  Child* kwin_ = nullptr;
  std::string error_;
  std::vector<std::unique_ptr<EnvGuard>> env_;
};

}  // namespace tavlin::test
