// The page in the user's default browser without the token on any command line: the
// browser is handed a file in the data folder, readable by the user alone, that forwards to
// the page's address with its token. The file stays while the program runs.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bridge/http_bridge.h"

namespace tavlin {

class DesktopServices;

inline constexpr const char* BROWSER_START_FILE_NAME = "open-page.html";

// The forwarding page: it replaces itself with `page_url` (so the file leaves no entry in
// the history) and sends no referrer. Only the characters of the bridge's own addresses
// are accepted; anything else throws std::invalid_argument.
std::string browser_start_page(const std::string& page_url);

class BrowserStart {
 public:
  BrowserStart(std::filesystem::path file, std::string page_url,
               std::shared_ptr<DesktopServices> desktop);

  // Writes the file when it is missing (the first time, or the user removed it) and opens
  // it in the browser. From any thread; false, logged, when the file or the browser failed.
  bool open();
  // Writes the file when it is missing, for a browser started by the window host; its
  // path, or nothing (logged) when it could not be written.
  std::optional<std::filesystem::path> write();
  // Removes the file; the process ends without running destructors.
  void remove();

 private:
  const std::filesystem::path path_;
  const std::string page_url_;
  const std::shared_ptr<DesktopServices> desktop_;
  std::mutex mutex_;
  std::unique_ptr<RuntimeFile> file_;
};

}  // namespace tavlin
