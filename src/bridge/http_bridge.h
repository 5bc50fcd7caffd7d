// The page's way to the bridge: an HTTP server on 127.0.0.1 (cpp-httplib) that answers
// POST /api/<operation> with the operation's JSON result and serves the page from web/.
// Start-up creates it after the Api; window hosts, browsers and tests all use the same path.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace tavlin {

class Api;

inline constexpr const char* TOKEN_HEADER = "X-Tavlin-Token";
inline constexpr const char* RUNTIME_FILE_NAME = "runtime.json";
// What the page's own policy allows, sent with every file of the page.
inline constexpr const char* PAGE_CSP =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data: https:; "
    "connect-src 'self'";

struct HttpBridgeOptions {
  std::size_t max_body_bytes = 4 * 1024 * 1024;
  int threads = 16;
};

class HttpBridge {
 public:
  // Binds a free port on 127.0.0.1 and starts serving at once. `start_page` is the file
  // served as "/" (the generated page, or the source page when it could not be made).
  // Throws std::runtime_error when no port can be bound.
  HttpBridge(std::shared_ptr<Api> api, std::filesystem::path web_dir,
             std::filesystem::path start_page, HttpBridgeOptions options = {});
  // Stops serving and waits for the calls in flight.
  ~HttpBridge();
  HttpBridge(const HttpBridge&) = delete;
  HttpBridge& operator=(const HttpBridge&) = delete;

  int port() const;
  // The secret every API call must carry in TOKEN_HEADER; never written to the log.
  const std::string& token() const;
  // "http://127.0.0.1:<port>"
  std::string origin() const;
  // The page's address with the token in its fragment (which no request carries).
  std::string page_url() const;

  void stop();

 private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

// Writes "web/_index_runtime.html": index.html with the version appended to the addresses of
// its style sheet and scripts, so each release loads its own. Answers the generated page, or
// index.html when it could not be made (logged).
std::filesystem::path _prepare_index(const std::filesystem::path& web_dir,
                                     std::string_view version);

// "runtime.json" in the data folder while the server runs: {"url", "port", "token"},
// readable by the user alone. Removed when the object goes (or by remove()). Any other file
// that holds the token while the program runs is one of these, built from its text.
class RuntimeFile {
 public:
  // Throws std::system_error when the file cannot be written.
  RuntimeFile(std::filesystem::path path, const HttpBridge& server);
  // The file holds `text`, written whole under its final name (by a rename), mode 0600.
  RuntimeFile(std::filesystem::path path, const std::string& text);
  ~RuntimeFile();
  RuntimeFile(const RuntimeFile&) = delete;
  RuntimeFile& operator=(const RuntimeFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  void remove();

 private:
  std::filesystem::path path_;
  bool present_ = false;
};

}  // namespace tavlin
