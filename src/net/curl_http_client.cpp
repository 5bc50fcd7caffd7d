// The HTTP client on libcurl: every transfer runs through one easy handle of its own, the
// body handed to a sink that keeps it in memory (send) or streams it to a file (download).
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>

#include "base/errors.h"
#include "net/http_client.h"

namespace tavlin {
namespace {

namespace fs = std::filesystem;
using steady = std::chrono::steady_clock;

struct CurlDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// libcurl's process-wide set-up must run once before any handle exists and is not safe to
// race with itself; it is never undone, so no handle can outlive it.
void ensure_curl_global() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      throw TransportError("libcurl no pudo iniciarse", false);
    }
  });
}

// What one transfer collects; the callbacks below receive it as their user pointer.
struct Transfer {
  // Takes each piece of the body; false stops the transfer (the sink says why in `failure`
  // or `truncated`).
  std::function<bool(std::string_view)> sink;
  std::exception_ptr failure;
  bool truncated = false;
  int status = 0;
  std::string reason;
  HttpHeaders headers;
  bool head_sent = false;  // the request line and headers of the current request went out
  steady::time_point last_activity = steady::now();
  steady::duration silence_limit{};
  bool timed_out = false;
  curl_off_t last_dl = 0;
  curl_off_t last_ul = 0;
};

std::string_view without_line_end(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  t->last_activity = steady::now();
  try {
    if (!t->sink(std::string_view(data, n))) return 0;
  } catch (...) {
    t->failure = std::current_exception();
    return 0;
  }
  return n;
}

void read_status_line(Transfer& t, std::string_view line) {
  // "HTTP/1.1 404 Not Found\r\n": a new response (after a redirect or a 100) begins.
  t.reason.clear();
  t.status = 0;
  t.headers.clear();
  const auto sp1 = line.find(' ');
  if (sp1 == std::string_view::npos) return;
  std::string_view rest = line.substr(sp1 + 1);
  int code = 0;
  std::size_t i = 0;
  for (; i < rest.size() && i < 3 && rest[i] >= '0' && rest[i] <= '9'; ++i) {
    code = code * 10 + (rest[i] - '0');
  }
  t.status = code;
  if (i < rest.size() && rest[i] == ' ') t.reason.assign(without_line_end(rest.substr(i + 1)));
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  t->last_activity = steady::now();
  const std::string_view line(data, n);
  if (line.rfind("HTTP/", 0) == 0) {
    read_status_line(*t, line);
  } else if (line == "\r\n" || line == "\n") {
    // A redirect: libcurl sends a new request, which has not gone out yet.
    if (t->status >= 300 && t->status < 400) t->head_sent = false;
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view value = without_line_end(line.substr(colon + 1));
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    t->headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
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

Slist build_headers(const HttpRequest& request) {
  Slist list;
  auto add = [&list](const std::string& line) {
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (next == nullptr) throw std::bad_alloc();
    (void)list.release();
    list.reset(next);
  };
  // "Name:" would tell libcurl to drop the header; "Name;" sends it empty.
  for (const auto& [name, value] : request.headers)
    add(value.empty() ? name + ";" : name + ": " + value);
  // libcurl would add headers of its own otherwise.
  if (!_has_header(request.headers, "Accept")) add("Accept:");
  if (request.method == "POST") {
    if (!_has_header(request.headers, "Content-Type")) add("Content-Type:");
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

// Runs `request` on `h` with its body going to `t.sink`; returns libcurl's result and
// leaves the failures to the caller.
CURLcode perform(CURL* h, const HttpRequest& request, Transfer& t, char* errbuf) {
  const double limit_s = std::max(0.001, request.timeout_s);
  t.silence_limit =
      std::chrono::duration_cast<steady::duration>(std::chrono::duration<double>(limit_s));
  const Slist headers = build_headers(request);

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
  if (request.method == "POST") {
    set(h, CURLOPT_POST, 1L);
    set(h, CURLOPT_POSTFIELDS, request.body.data());
    set(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  return curl_easy_perform(h);
}

[[noreturn]] void throw_transport(CURL* h, const HttpRequest& request, const Transfer& t,
                                  CURLcode code, const char* errbuf) {
  bool sent = t.head_sent;
  if (sent && request.method == "POST") {
    curl_off_t uploaded = 0;
    curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    sent = uploaded >= static_cast<curl_off_t>(request.body.size());
  }
  std::string reason;
  if (t.timed_out || code == CURLE_OPERATION_TIMEDOUT) {
    reason = "timed out";
  } else if (errbuf[0] != '\0') {
    reason = errbuf;
  } else {
    reason = curl_easy_strerror(code);
  }
  throw TransportError(reason, sent);
}

CurlHandle new_handle() {
  ensure_curl_global();
  CurlHandle handle(curl_easy_init());
  if (!handle) throw TransportError("libcurl no pudo crear la conexión", false);
  return handle;
}

// The libcurl transfer behind HttpClient.
class CurlHttpClient final : public HttpClient {
 public:
  HttpResponse send(const HttpRequest& request) const override {
    _check_request(request);
    const CurlHandle handle = new_handle();
    Transfer t;
    HttpResponse r;
    const std::size_t cap = request.max_body;
    // Keeps at most `cap` bytes; false once the cap is passed, which makes libcurl stop
    // reading: the rest of the body is dropped unread.
    t.sink = [&r, cap](std::string_view chunk) {
      const std::size_t room = cap - std::min(cap, r.body.size());
      if (chunk.size() > room) {
        r.body.append(chunk.substr(0, room));
        r.truncated = true;
        return false;
      }
      r.body.append(chunk);
      return true;
    };
    char errbuf[CURL_ERROR_SIZE] = {};
    const CURLcode code = perform(handle.get(), request, t, errbuf);
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && r.truncated)) {
      throw_transport(handle.get(), request, t, code, errbuf);
    }
    long status = 0;
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
    r.status = static_cast<int>(status);
    r.reason = std::move(t.reason);
    r.headers = std::move(t.headers);
    return r;
  }

  void download(const HttpRequest& request, const fs::path& file,
                std::uint64_t max_bytes) const override {
    const HttpRequest get = _as_download(request);
    _DownloadFile out(file, max_bytes);
    const CurlHandle handle = new_handle();
    CURL* h = handle.get();
    Transfer t;
    t.sink = [&](std::string_view chunk) {
      // Only a 2xx answer's body reaches the file.
      if (t.status < 200 || t.status >= 300)
        throw HttpStatusError(t.status, _status_text(t.status, t.reason));
      out.write(chunk);
      return true;
    };
    set(h, CURLOPT_BUFFERSIZE, static_cast<long>(DOWNLOAD_BUFFER));
    // An announced length past the cap is refused before any of the body is read.
    set(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
    char errbuf[CURL_ERROR_SIZE] = {};
    const CURLcode code = perform(h, get, t, errbuf);
    if (t.failure) std::rethrow_exception(t.failure);
    if (code == CURLE_FILESIZE_EXCEEDED) throw std::runtime_error(_too_long_text(max_bytes));
    if (code != CURLE_OK) throw_transport(h, get, t, code, errbuf);
    // An answer without a body never reached the sink.
    if (t.status < 200 || t.status >= 300)
      throw HttpStatusError(t.status, _status_text(t.status, t.reason));
    out.close();
  }

 private:
  static constexpr long DOWNLOAD_BUFFER = 262144;
};

}  // namespace

std::unique_ptr<HttpClient> make_http_client() {
  return std::make_unique<CurlHttpClient>();
}

}  // namespace tavlin
