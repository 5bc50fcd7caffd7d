// A native Wayland Chromium window (`--ozone-platform=wayland`) on one page of a loopback
// server, for the Wayland tests: the browser cannot be read from outside, so the page's own
// script posts what the test looks at, and the server keeps every body posted to each path.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/loopback_server.h"
#include "support/process.h"

namespace tavlin::test {

class ChromiumPage {
 public:
  // Why the page cannot be shown here, or nothing when chromium is installed.
  static std::optional<std::string> missing();

  // Starts Chromium on `html` (served at "/"), with its profile and log in `dir` (made when
  // missing), on the compositor WAYLAND_DISPLAY names.
  ChromiumPage(const std::filesystem::path& dir, const std::string& html);
  ChromiumPage(const ChromiumPage&) = delete;
  ChromiumPage& operator=(const ChromiumPage&) = delete;

  // Every body the page posted to `path`, oldest first, and the last of them.
  std::vector<std::string> posted(const std::string& path) const;
  std::optional<std::string> last(const std::string& path) const;
  // Chromium's own output, for a failure's message.
  std::string log() const;

 private:
  std::filesystem::path dir_;
  LoopbackServer server_;
  std::unique_ptr<Child> chromium_;  // declared last: ends before the server it talks to
};

}  // namespace tavlin::test
