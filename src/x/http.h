// `_http_get`, the one GET routine of the X reads, with its retries, over the system's
// HTTP client (net/http_client.h).
#pragma once

#include <string>

#include "net/http_client.h"
#include "platform/clock.h"

namespace tavlin {

// GET with retries: a 429 answer and a failure before the request was completely sent are
// tried again after backoff × attempt seconds (slept on `clock`), up to `tries` attempts.
// Returns the body of a 2xx answer (cut at the request's cap). Another status throws
// HttpStatusError at once, as does 429 on the last attempt; a transport failure after the
// request was sent throws TransportError at once.
std::string _http_get(const HttpClient& http, const HttpRequest& request, double timeout_s,
                      Clock& clock, int tries = 3, double backoff = 0.8);

}  // namespace tavlin
