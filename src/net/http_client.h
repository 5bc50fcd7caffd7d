// The system's one HTTP client: a request (method, address, headers in the caller's order,
// body, time-out, body cap) and its response, and a streamed, capped download to a file.
// libcurl serves it on Linux, WinHTTP on Windows; make_http_client() builds this system's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavlin {

// Largest response body kept by default; the rest of a longer body is left unread.
inline constexpr std::size_t _MAX_RESP_BYTES = 8388608;
inline constexpr double DEFAULT_HTTP_TIMEOUT_S = 10;

// Headers, in the order they are sent or came.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string url;  // http:// or https:// only
  HttpHeaders headers;
  std::string method = "GET";  // "GET" or "POST"
  std::string body = {};       // sent with POST
  // Bounds the connection and every silence while sending or receiving.
  double timeout_s = DEFAULT_HTTP_TIMEOUT_S;
  std::size_t max_body = _MAX_RESP_BYTES;  // send(): the longest body kept
};

struct HttpResponse {
  int status = 0;
  std::string reason;   // the status line's reason phrase, when the server sent one
  HttpHeaders headers;  // of the last response, after redirects
  std::string body;     // at most the request's cap
  bool truncated = false;
};

// Blocking; one connection per call, nothing shared between calls but what the system keeps
// (WinHTTP's session), so one client may be used from several threads. Redirects are
// followed (at most 10, http and https only). HTTPS is checked against the system's trusted
// roots and never accepts a certificate they do not vouch for.
class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // Any status is returned as it came. A header holding a line break or a method other than
  // GET and POST throws std::invalid_argument before anything is sent; a failure in
  // transport throws TransportError, whose sent() tells whether the request had been sent
  // completely (a refused connection or certificate: not sent).
  virtual HttpResponse send(const HttpRequest& request) const = 0;

  // GETs `request.url` into `file` (replaced), at most `max_bytes` of body: a longer body
  // is refused as soon as its length is announced or passed. A status outside 2xx throws
  // HttpStatusError with "HTTP Error <status>[: <reason>]" before any byte is written; a
  // body past the cap or a failed write throws std::runtime_error; transport as send().
  // The file may hold a part of the body after a failure: the caller removes it.
  virtual void download(const HttpRequest& request, const std::filesystem::path& file,
                        std::uint64_t max_bytes) const = 0;

  // GET with a time-out and the default cap, or the given one.
  HttpResponse get(HttpRequest request, double timeout_s) const;
  // POST with a JSON body; "Content-Type: application/json" is added unless given.
  HttpResponse post_json(HttpRequest request, std::string body, double timeout_s) const;
};

// The client of this system (libcurl or WinHTTP).
std::unique_ptr<HttpClient> make_http_client();

// `base` (a base address, perhaps with a trailing "/") followed by `path` ("/…").
std::string url_join(std::string_view base, std::string_view path);

// Pieces both clients share, open for their tests.

// "HTTP Error 404: Not Found", the reason left out when the server sent none.
std::string _status_text(int status, const std::string& reason);
// "el archivo supera <n> bytes": the download's refusal of a body past its cap.
std::string _too_long_text(std::uint64_t max_bytes);
// Throws std::invalid_argument for a header that would split the request or a method other
// than GET and POST.
void _check_request(const HttpRequest& request);
// `request` as the GET a download sends, checked as _check_request does.
HttpRequest _as_download(const HttpRequest& request);
// A path's UTF-8 text, for the texts of failures.
std::string _path_text(const std::filesystem::path& path);
// True when `headers` has `name`, in any case.
bool _has_header(const HttpHeaders& headers, std::string_view name);

// The file a download writes its body to, at most `max_bytes` of it: a file that cannot be
// made, a chunk past the cap and a failed write or close throw std::runtime_error with
// their text.
class _DownloadFile {
 public:
  _DownloadFile(const std::filesystem::path& file, std::uint64_t max_bytes);
  void write(std::string_view chunk);
  // Closes the file, throwing when the last of it could not be written.
  void close();

 private:
  std::string name_;
  std::ofstream out_;
  std::uint64_t max_bytes_;
  std::uint64_t written_ = 0;
};

}  // namespace tavlin
