// HTTP for the X reads and the support backend: HttpClient (libcurl; HTTPS checked against
// the system's trusted roots, time-outs, a capped streamed body, headers in the caller's
// order) and `_http_get`, the one GET routine of the X reads, with its retries.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace tavlin {

// Largest response body kept; the rest of a longer body is left unread.
inline constexpr std::size_t _MAX_RESP_BYTES = 8388608;

// Request headers, sent in this order.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string url;  // http:// or https:// only
  HttpHeaders headers;
};

struct HttpResponse {
  int status = 0;
  std::string reason;  // the status line's reason phrase, when the server sent one
  std::string body;    // at most the client's cap
  bool truncated = false;
};

// Blocking; one connection per call, nothing shared between calls, so one client may be
// used from several threads. Redirects are followed (at most 10, http and https only).
class HttpClient {
 public:
  explicit HttpClient(std::size_t max_body = _MAX_RESP_BYTES) : max_body_(max_body) {}

  // `timeout_s` bounds the connection and every silence while sending or receiving.
  // Any status is returned as it came; a failure in transport throws TransportError,
  // whose sent() tells whether the request had been sent completely.
  HttpResponse get(const HttpRequest& request, double timeout_s) const;
  // POST with a JSON body; "Content-Type: application/json" is added unless given.
  HttpResponse post_json(const HttpRequest& request, const std::string& body,
                         double timeout_s) const;

 private:
  HttpResponse perform(const HttpRequest& request, const std::string* body, double timeout_s) const;

  std::size_t max_body_;
};

// `base` (a base address, perhaps with a trailing "/") followed by `path` ("/…").
std::string url_join(std::string_view base, std::string_view path);

// GET with retries: a 429 answer and a failure before the request was completely sent are
// tried again after backoff × attempt seconds (slept on `clock`), up to `tries` attempts.
// Returns the body of a 2xx answer (cut at _MAX_RESP_BYTES). Another status throws
// HttpStatusError at once, as does 429 on the last attempt; a transport failure after the
// request was sent throws TransportError at once.
std::string _http_get(const HttpRequest& request, double timeout_s, Clock& clock, int tries = 3,
                      double backoff = 0.8);

}  // namespace tavlin
