// The page's way to the bridge: an HTTP server on 127.0.0.1 (cpp-httplib) that answers
// POST /api/<operation> with the operation's JSON result and serves the page from web/.
// Start-up creates it after the Api; window hosts, browsers and tests all use the same path.
#pragma once

#include <chrono>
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
  // The largest request body, counted as the call receives it (after any transfer or
  // content coding); a larger one is refused with 413 before it is all read.
  std::size_t max_body_bytes = 4 * 1024 * 1024;
  // A request's head and body must have arrived this long after the connection opened.
  // The page's calls arrive in one go on loopback within milliseconds; ten seconds is a
  // wide margin on a loaded machine and the longest a slow client can hold a connection.
  std::chrono::milliseconds request_deadline{10'000};
  // The answer must be taken by the client this long after its first byte is written.
  std::chrono::milliseconds response_deadline{10'000};
  // At most this many connections wait on their client at once; a new connection beyond
  // it drops the one that has waited longest. Calls at work are never dropped, so the
  // page's calls, which arrive whole at once, get through while slow clients wait.
  std::size_t max_waiting_connections = 32;
};

class HttpBridge {
 public:
  // Binds a free port on 127.0.0.1 and starts serving at once. `start_page` is the text
  // served as "/" (from _prepare_index); when it is empty "/" is not found.
  // Throws std::runtime_error when no port can be bound.
  HttpBridge(std::shared_ptr<Api> api, std::filesystem::path web_dir, std::string start_page,
             HttpBridgeOptions options = {});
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

// The start page, made in memory (an installed resource folder is read-only): index.html
// with the version appended to the addresses of its style sheet and scripts, so each
// release loads its own. A failure is logged; then the answer is index.html as it is, or
// the empty text when it cannot be read.
std::string _prepare_index(const std::filesystem::path& web_dir, std::string_view version);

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
