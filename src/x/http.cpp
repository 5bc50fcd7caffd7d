#include "x/http.h"

#include <algorithm>

#include "base/errors.h"

namespace tavlin {

std::string _http_get(const HttpClient& http, const HttpRequest& request, double timeout_s,
                      Clock& clock, int tries, double backoff) {
  const int attempts = std::max(1, tries);
  for (int i = 0;; ++i) {
    const bool last = i + 1 >= attempts;
    const double wait = backoff * (i + 1);
    try {
      HttpResponse r = http.get(request, timeout_s);
      if (r.status >= 200 && r.status < 300) return std::move(r.body);
      if (r.status == 429 && !last) {
        clock.sleep_for(wait);
        continue;
      }
      throw HttpStatusError(r.status, _status_text(r.status, r.reason));
    } catch (const TransportError& e) {
      if (e.sent() || last) throw;
    }
    clock.sleep_for(wait);
  }
}

}  // namespace tavlin
