#include "x/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>

#include "base/ascii.h"
#include "base/errors.h"
#include "x/curl_handle.h"

namespace tavlin {
namespace {

using steady = std::chrono::steady_clock;

// What one transfer collects; the callbacks below receive it as their user pointer.
struct Transfer {
  std::size_t cap = 0;
  std::string body;
  bool truncated = false;
  int status_seen = 0;
  std::string reason;
  bool head_sent = false;  // the request line and headers of the current request went out
  steady::time_point last_activity = steady::now();
  steady::duration silence_limit{};
  bool timed_out = false;
  curl_off_t last_dl = 0;
  curl_off_t last_ul = 0;
};

// Keeps at most `cap` bytes of the body; false once the cap is reached, which makes
// libcurl stop reading: the rest of the body is dropped unread.
bool _read_body(std::string& body, std::string_view chunk, std::size_t cap, bool& truncated) {
  const std::size_t room = cap - std::min(cap, body.size());
  if (chunk.size() > room) {
    body.append(chunk.substr(0, room));
    truncated = true;
    return false;
  }
  body.append(chunk);
  return true;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  t->last_activity = steady::now();
  if (!_read_body(t->body, std::string_view(data, n), t->cap, t->truncated)) return 0;
  return n;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  t->last_activity = steady::now();
  std::string_view line(data, n);
  if (line.rfind("HTTP/", 0) == 0) {
    // "HTTP/1.1 404 Not Found\r\n": a new response (after a redirect or a 100) begins.
    t->reason.clear();
    t->status_seen = 0;
    const auto sp1 = line.find(' ');
    if (sp1 != std::string_view::npos) {
      std::string_view rest = line.substr(sp1 + 1);
      int code = 0;
      std::size_t i = 0;
      for (; i < rest.size() && i < 3 && rest[i] >= '0' && rest[i] <= '9'; ++i) {
        code = code * 10 + (rest[i] - '0');
      }
      t->status_seen = code;
      if (i < rest.size() && rest[i] == ' ') {
        std::string_view reason = rest.substr(i + 1);
        while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n')) {
          reason.remove_suffix(1);
        }
        t->reason.assign(reason);
      }
    }
  } else if ((line == "\r\n" || line == "\n") && t->status_seen >= 300 && t->status_seen < 400) {
    // A redirect: libcurl sends a new request, which has not gone out yet.
    t->head_sent = false;
  }
  return n;
}

int on_debug(CURL*, curl_infotype type, char*, std::size_t, void* user) {
  if (type == CURLINFO_HEADER_OUT) static_cast<Transfer*>(user)->head_sent = true;
  return 0;
}

// libcurl has no time-out for silence in the middle of a transfer, only for the whole of
// it; this gives each read and write the same bound as the connection.
int on_progress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(user);
  const auto now = steady::now();
  if (dlnow != t->last_dl || ulnow != t->last_ul) {
    t->last_dl = dlnow;
    t->last_ul = ulnow;
    t->last_activity = now;
  }
  if (now - t->last_activity > t->silence_limit) {
    t->timed_out = true;
    return 1;
  }
  return 0;
}

bool has_header(const HttpHeaders& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return ascii::equal_ignoring_case(h.first, name); });
}

Slist build_headers(const HttpHeaders& headers, bool json_body) {
  Slist list;
  auto add = [&list](const std::string& line) {
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (next == nullptr) throw std::bad_alloc();
    (void)list.release();
    list.reset(next);
  };
  for (const auto& [name, value] : headers) {
    // A line break would start a header of the caller's input's choosing.
    if (name.empty() || name.find_first_of("\r\n:") != std::string::npos ||
        value.find_first_of("\r\n") != std::string::npos) {
      throw std::invalid_argument("cabecera HTTP inválida: " + name);
    }
    // "Name:" would tell libcurl to drop the header; "Name;" sends it empty.
    add(value.empty() ? name + ";" : name + ": " + value);
  }
  // libcurl would add headers of its own otherwise.
  if (!has_header(headers, "Accept")) add("Accept:");
  if (json_body) {
    if (!has_header(headers, "Content-Type")) add("Content-Type: application/json");
    add("Expect:");
  }
  return list;
}

template <typename T>
void set(CURL* h, CURLoption option, T value) {
  if (curl_easy_setopt(h, option, value) != CURLE_OK) {
    throw TransportError("opción de libcurl rechazada", false);
  }
}

}  // namespace

HttpResponse HttpClient::get(const HttpRequest& request, double timeout_s) const {
  return perform(request, nullptr, timeout_s);
}

HttpResponse HttpClient::post_json(const HttpRequest& request, const std::string& body,
                                   double timeout_s) const {
  return perform(request, &body, timeout_s);
}

HttpResponse HttpClient::perform(const HttpRequest& request, const std::string* body,
                                 double timeout_s) const {
  ensure_curl_global();
  CurlHandle handle(curl_easy_init());
  if (!handle) throw TransportError("libcurl no pudo crear la conexión", false);
  CURL* h = handle.get();

  const double limit_s = std::max(0.001, timeout_s);
  Transfer t;
  t.cap = max_body_;
  t.silence_limit =
      std::chrono::duration_cast<steady::duration>(std::chrono::duration<double>(limit_s));
  Slist headers = build_headers(request.headers, body != nullptr);
  char errbuf[CURL_ERROR_SIZE] = {};

  set(h, CURLOPT_URL, request.url.c_str());
  set(h, CURLOPT_PROTOCOLS_STR, "http,https");
  set(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(h, CURLOPT_FOLLOWLOCATION, 1L);
  set(h, CURLOPT_MAXREDIRS, 10L);
  set(h, CURLOPT_NOSIGNAL, 1L);
  set(h, CURLOPT_SSL_VERIFYPEER, 1L);
  set(h, CURLOPT_SSL_VERIFYHOST, 2L);
  set(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::ceil(limit_s * 1000.0)));
  set(h, CURLOPT_HTTPHEADER, headers.get());
  set(h, CURLOPT_ERRORBUFFER, errbuf);
  set(h, CURLOPT_WRITEFUNCTION, &on_body);
  set(h, CURLOPT_WRITEDATA, &t);
  set(h, CURLOPT_HEADERFUNCTION, &on_header);
  set(h, CURLOPT_HEADERDATA, &t);
  set(h, CURLOPT_NOPROGRESS, 0L);
  set(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
  set(h, CURLOPT_XFERINFODATA, &t);
  // The debug hook is how libcurl tells that the request has gone out; it only runs in
  // verbose mode, and it prints nothing.
  set(h, CURLOPT_VERBOSE, 1L);
  set(h, CURLOPT_DEBUGFUNCTION, &on_debug);
  set(h, CURLOPT_DEBUGDATA, &t);
  if (body != nullptr) {
    set(h, CURLOPT_POST, 1L);
    set(h, CURLOPT_POSTFIELDS, body->data());
    set(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  }

  const CURLcode code = curl_easy_perform(h);
  const bool cut = code == CURLE_WRITE_ERROR && t.truncated;
  if (code != CURLE_OK && !cut) {
    bool sent = t.head_sent;
    if (sent && body != nullptr) {
      curl_off_t uploaded = 0;
      curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &uploaded);
      sent = uploaded >= static_cast<curl_off_t>(body->size());
    }
    std::string reason;
    if (t.timed_out) {
      reason = "timed out";
    } else if (errbuf[0] != '\0') {
      reason = errbuf;
    } else {
      reason = curl_easy_strerror(code);
    }
    throw TransportError(reason, sent);
  }

  HttpResponse r;
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  r.status = static_cast<int>(status);
  r.reason = std::move(t.reason);
  r.body = std::move(t.body);
  r.truncated = t.truncated;
  return r;
}

std::string url_join(std::string_view base, std::string_view path) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  std::string out(base);
  out += path;
  return out;
}

std::string _http_get(const HttpRequest& request, double timeout_s, Clock& clock, int tries,
                      double backoff) {
  const HttpClient client;
  const int attempts = std::max(1, tries);
  for (int i = 0;; ++i) {
    const bool last = i + 1 >= attempts;
    const double wait = backoff * (i + 1);
    try {
      HttpResponse r = client.get(request, timeout_s);
      if (r.status >= 200 && r.status < 300) return std::move(r.body);
      if (r.status == 429 && !last) {
        clock.sleep_for(wait);
        continue;
      }
      std::string text = "HTTP Error " + std::to_string(r.status);
      if (!r.reason.empty()) text += ": " + r.reason;
      throw HttpStatusError(r.status, text);
    } catch (const TransportError& e) {
      if (e.sent() || last) throw;
    }
    clock.sleep_for(wait);
  }
}

}  // namespace tavlin
