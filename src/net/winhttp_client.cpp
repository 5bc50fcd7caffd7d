// The HTTP client on WinHTTP: the system's proxy settings, certificates checked against the
// Windows store (never relaxed), one request handle per call on a session of the client's
// own that keeps no cookies, logs on nowhere and reuses no connection. UTF-16 only here, at
// the system's boundary.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "net/http_client.h"

namespace tavlin {
namespace {

namespace fs = std::filesystem;

// Size in bytes of the buffer through which both send() and download() read a body: 256 KiB.
constexpr DWORD READ_CHUNK = 262144;
constexpr DWORD MAX_REDIRECTS = 10;
// WSAETIMEDOUT: Wine's WinHTTP passes its socket's error on where Windows says
// ERROR_WINHTTP_TIMEOUT (winsock2.h would have to come before windows.h for the name).
constexpr DWORD SOCKET_TIMED_OUT = 10060;

// Closes a WinHTTP handle when its owner goes. unique_ptr does not call it for null, so a failed
// open leaves nothing to close.
struct InternetCloser {
  void operator()(void* h) const { WinHttpCloseHandle(h); }
};
using Internet = std::unique_ptr<void, InternetCloser>;

// Converts in two passes, the first to measure and the second to fill. The empty string is
// answered first because the system call treats a zero length as an error, which would look like
// invalid UTF-8 here. Malformed input throws instead of being replaced, so an altered address or
// header is not sent.
std::wstring wide(std::string_view s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(),
                                    static_cast<int>(s.size()), nullptr, 0);
  if (n <= 0) throw std::invalid_argument("texto UTF-8 inválido en la petición HTTP");
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()),
                      out.data(), n);
  return out;
}

// The way back for text the server sent. Unlike wide() it does not throw on malformed input, and a
// failed measurement gives an empty string, so odd response text does not fail the request.
std::string narrow(std::wstring_view s) {
  if (s.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<std::size_t>(std::max(n, 0)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

// What the secure-failure callback learnt about a refused certificate.
struct SecureFailure {
  // Bits gathered by on_status(); zero until it reports a failure.
  DWORD flags = 0;
};

// WinHTTP calls this while a request runs; `context` is the address of the SecureFailure owned by
// the Exchange. The flags are combined with OR, so a certificate refused for several reasons keeps
// them all. The last error alone would say just that the secure connection failed, not why.
void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
  if (status != WINHTTP_CALLBACK_STATUS_SECURE_FAILURE || context == 0) return;
  if (info != nullptr && length >= sizeof(DWORD)) {
    reinterpret_cast<SecureFailure*>(context)->flags |= *static_cast<const DWORD*>(info);
  }
}

// The first matching flag wins, so a certificate both untrusted and expired is reported as
// untrusted. With none of these flags set, zero included, the general text is given.
std::string certificate_text(DWORD flags) {
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA) {
    return "SSL certificate problem: the certificate is not trusted by the Windows store";
  }
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID) {
    return "SSL certificate problem: the certificate does not name this host";
  }
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID) {
    return "SSL certificate problem: the certificate has expired or is not yet valid";
  }
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED) {
    return "SSL certificate problem: the certificate was revoked";
  }
  return "SSL certificate problem: the server's certificate was refused";
}

// `secure` matters only for ERROR_WINHTTP_SECURE_FAILURE; the other codes are explained by
// themselves. A code not listed keeps its decimal number in the text.
std::string error_text(DWORD code, const SecureFailure& secure) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
    case SOCKET_TIMED_OUT:
      return "timed out";
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return "Couldn't connect to server";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return "Couldn't resolve host name";
    case ERROR_WINHTTP_SECURE_FAILURE:
      return certificate_text(secure.flags);
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
      return "SSL handshake failed (secure channel error)";
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return "the connection was closed";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return "the server's answer is no HTTP";
    case ERROR_WINHTTP_REDIRECT_FAILED:
      return "the redirect was refused";
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
      return "Protocol not supported";
    case ERROR_WINHTTP_INVALID_URL:
      return "URL using bad/illegal format";
    default:
      return "WinHTTP error " + std::to_string(code);
  }
}

// Failures that come before the request reaches a server: opening the connection (also to
// a redirect's target) and its handshake.
bool before_sending(DWORD code) {
  return code == ERROR_WINHTTP_CANNOT_CONNECT || code == ERROR_WINHTTP_NAME_NOT_RESOLVED ||
         code == ERROR_WINHTTP_SECURE_FAILURE || code == ERROR_WINHTTP_SECURE_CHANNEL_ERROR ||
         code == ERROR_WINHTTP_UNRECOGNIZED_SCHEME || code == ERROR_WINHTTP_INVALID_URL;
}

// `sent` is what the caller knows from the step that failed, and the code can overrule it.
// WinHttpReceiveResponse also follows redirects, so it can fail with ERROR_WINHTTP_CANNOT_CONNECT
// on the redirect's target: the caller passes true, yet the error says not sent.
[[noreturn]] void fail(DWORD code, bool sent, const SecureFailure& secure) {
  throw TransportError(error_text(code, secure), sent && !before_sending(code));
}

// Used before the request goes out, hence the false in the error. `what` completes the Spanish
// message.
void set_dword(HINTERNET h, DWORD option, DWORD value, const char* what) {
  if (!WinHttpSetOption(h, option, &value, sizeof value)) {
    throw TransportError(std::string("WinHTTP rechazó la opción ") + what, false);
  }
}

// Asks twice: the first call has no buffer and is meant to fail, leaving the needed size in bytes.
// A header the response lacks fails with another code and gives an empty string.
std::wstring query_text(HINTERNET request, DWORD what) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
  std::wstring out(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, out.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return {};
  }
  // The first size counts the terminating null and the second does not: "OK" asks for 6 bytes,
  // then reports 4, so the text is cut to 2 characters.
  out.resize(size / sizeof(wchar_t));
  return out;
}

// Walks the raw head from one line break to the next. In "HTTP/1.1 200 OK\r\nA: 1\r\n\r\n" the
// first break is at 15, so the line at 17 gives the pair A and 1; the empty line has no colon and
// is skipped. Repeated names stay separate entries, in the order they came.
HttpHeaders parse_headers(const std::string& raw) {
  HttpHeaders out;
  std::size_t pos = raw.find("\r\n");  // past the status line
  while (pos != std::string::npos && pos + 2 < raw.size()) {
    pos += 2;
    const std::size_t end = raw.find("\r\n", pos);
    const std::string line = raw.substr(pos, end == std::string::npos ? end : end - pos);
    if (const auto colon = line.find(':'); colon != std::string::npos) {
      std::size_t v = colon + 1;
      while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
      out.emplace_back(line.substr(0, colon), line.substr(v));
    }
    // Still on the line break, which the next turn steps over; npos after an unterminated last
    // line ends the loop.
    pos = end;
  }
  return out;
}

// One request, opened and sent, its response's head received.
class Exchange {
 public:
  // Does the whole exchange up to the response's head, so an object that exists has a status and
  // headers to read. Any failure throws, and the handles opened so far are closed by their
  // members.
  Exchange(HINTERNET session, const HttpRequest& request) {
    _check_request(request);
    const std::wstring url = wide(request.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // A length of -1 with a null pointer asks WinHttpCrackUrl to point into `url` instead of
    // copying. The parts are therefore not null-terminated and must be used with their lengths,
    // while `url` is alive.
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) fail(GetLastError(), false, secure_);
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
      fail(ERROR_WINHTTP_UNRECOGNIZED_SCHEME, false, secure_);
    }
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
    // The extra part begins at the "?", so "/a" and "?b=1" make "/a?b=1". Without it the query
    // would be lost.
    target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (target.empty()) target = L"/";

    connection_.reset(WinHttpConnect(session, host.c_str(), parts.nPort, 0));
    if (!connection_) fail(GetLastError(), false, secure_);
    const std::wstring method = wide(request.method);
    request_.reset(
        WinHttpOpenRequest(connection_.get(), method.c_str(), target.c_str(), nullptr,
                           WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                           parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
    if (!request_) fail(GetLastError(), false, secure_);
    HINTERNET h = request_.get();

    const double limit_s = std::max(0.001, request.timeout_s);
    // Rounded up, so the shortest limit is 1 ms; WinHTTP would take 0 as no limit at all. The
    // upper bound keeps the conversion to int in range. 10 seconds become 10000, applied
    // separately to resolving, connecting, sending and receiving.
    const int ms = static_cast<int>(std::min(std::ceil(limit_s * 1000.0), 2147483647.0));
    if (!WinHttpSetTimeouts(h, ms, ms, ms, ms)) fail(GetLastError(), false, secure_);
    // Nothing carries from one call to the next: no cookie jar, no logon with the user's
    // Windows credentials, no kept connection.
    set_dword(h, WINHTTP_OPTION_DISABLE_FEATURE,
              WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_AUTHENTICATION | WINHTTP_DISABLE_KEEP_ALIVE,
              "de la petición");
    // Redirects as the Linux client follows them: http and https both ways, at most 10.
    set_dword(h, WINHTTP_OPTION_REDIRECT_POLICY, WINHTTP_OPTION_REDIRECT_POLICY_ALWAYS,
              "de redirecciones");
    set_dword(h, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, MAX_REDIRECTS,
              "del máximo de redirecciones");
    // The callback gets the address of this object's own member, which is one reason an Exchange
    // cannot be copied. Both settings must be in place before the request is sent, since the
    // handshake happens then.
    const auto context = reinterpret_cast<DWORD_PTR>(&secure_);
    if (!WinHttpSetOption(h, WINHTTP_OPTION_CONTEXT_VALUE, const_cast<DWORD_PTR*>(&context),
                          sizeof context) ||
        WinHttpSetStatusCallback(h, &on_status, WINHTTP_CALLBACK_FLAG_SECURE_FAILURE, 0) ==
            WINHTTP_INVALID_STATUS_CALLBACK) {
      fail(GetLastError(), false, secure_);
    }

    for (const auto& [name, value] : request.headers) {
      // WinHTTP accepts several headers in one string, split at line breaks; _check_request() has
      // already refused those, so each line adds one header.
      const std::wstring line = wide(name + ": " + value);
      if (!WinHttpAddRequestHeaders(h, line.c_str(), static_cast<DWORD>(line.size()),
                                    WINHTTP_ADDREQ_FLAG_ADD)) {
        fail(GetLastError(), false, secure_);
      }
    }
    const bool post = request.method == "POST";
    // WinHTTP takes the length as a DWORD, and the conversion below would silently wrap a larger
    // size.
    if (request.body.size() > 0xFFFFFFFFu)
      throw std::invalid_argument("cuerpo HTTP demasiado largo");
    const auto length = static_cast<DWORD>(post ? request.body.size() : 0);
    // A body set on a GET is not sent: its length is 0 and no data is passed.
    void* body =
        post && length > 0 ? const_cast<char*>(request.body.data()) : WINHTTP_NO_REQUEST_DATA;
    // A failure here counts as not sent, even if part of the body had gone out, because sent()
    // speaks of the complete request.
    if (!WinHttpSendRequest(h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, body, length, length, 0)) {
      fail(GetLastError(), false, secure_);
    }
    // From here on the request has gone out, so failures pass true.
    if (!WinHttpReceiveResponse(h, nullptr)) fail(GetLastError(), true, secure_);

    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
      fail(GetLastError(), true, secure_);
    }
    status_ = static_cast<int>(status);
    reason_ = narrow(query_text(h, WINHTTP_QUERY_STATUS_TEXT));
    headers_ = parse_headers(narrow(query_text(h, WINHTTP_QUERY_RAW_HEADERS_CRLF)));
  }
  // The registered callback context and the two handles belong to this one object.
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  int status() const { return status_; }
  const std::string& reason() const { return reason_; }
  const HttpHeaders& headers() const { return headers_; }

  // The length the answer announced, when it did.
  std::optional<std::uint64_t> content_length() const {
    // The digits are checked first because stoull would also accept a sign, leading spaces or
    // trailing text. A missing header, as in a chunked answer, and a number too large for 64 bits
    // both count as no announced length.
    const std::wstring text = query_text(request_.get(), WINHTTP_QUERY_CONTENT_LENGTH);
    if (text.empty() || text.find_first_not_of(L"0123456789") != std::wstring::npos) {
      return std::nullopt;
    }
    try {
      return std::stoull(text);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }

  // The next piece of the body into `buf`; 0 at its end. A body that ends before the
  // length its answer announced is a transport failure, not a shorter body.
  DWORD read(char* buf, DWORD size) {
    DWORD got = 0;
    if (!WinHttpReadData(request_.get(), buf, size, &got)) fail(GetLastError(), true, secure_);
    // Counted across calls, so the end of the body can be compared with the announced length: 600
    // bytes received of 1000 announced throws, while an answer without a length simply ends.
    received_ += got;
    if (got == 0) {
      if (const auto length = content_length(); length && received_ < *length) {
        throw TransportError("transfer closed with outstanding read data remaining", true);
      }
    }
    return got;
  }

 private:
  SecureFailure secure_;  // before the handles: the callback may run until they close
  // Declared before the request so that it is destroyed after it: the request handle closes first,
  // then its connection.
  Internet connection_;
  Internet request_;
  int status_ = 0;
  std::string reason_;
  HttpHeaders headers_;
  std::uint64_t received_ = 0;
};

// Holds just the session; each call builds its own Exchange as a local, so its handles close
// before the call returns, also when it throws.
class WinHttpClient final : public HttpClient {
 public:
  WinHttpClient() {
    // The system's proxy (WPAD, the user's settings); before Windows 8.1 the default one.
    session_.reset(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session_) {
      session_.reset(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                 WINHTTP_NO_PROXY_BYPASS, 0));
    }
    // Thrown from the constructor, so no client exists without a session.
    if (!session_) throw TransportError("WinHTTP no pudo iniciarse", false);
  }

  HttpResponse send(const HttpRequest& request) const override {
    Exchange x(session_.get(), request);
    HttpResponse r;
    r.status = x.status();
    r.reason = x.reason();
    r.headers = x.headers();
    std::string buf(READ_CHUNK, '\0');
    for (;;) {
      const DWORD n = x.read(buf.data(), READ_CHUNK);
      if (n == 0) break;
      // The room left under the cap, never below zero. With a cap of 10, a first piece of 12 keeps
      // 10 bytes and sets `truncated`; a body of exactly 10 fits, and the next read returns 0
      // before the cap is looked at.
      const std::size_t room = request.max_body - std::min(request.max_body, r.body.size());
      if (n > room) {
        // The rest of a longer body is left unread.
        r.body.append(buf, 0, room);
        r.truncated = true;
        break;
      }
      r.body.append(buf, 0, n);
    }
    return r;
  }

  void download(const HttpRequest& request, const fs::path& file,
                std::uint64_t max_bytes) const override {
    // The order matters: an invalid request throws before the old file is emptied, and a file that
    // cannot be created throws before anything is sent. A failed exchange leaves the new file
    // empty.
    const HttpRequest get = _as_download(request);
    _DownloadFile out(file, max_bytes);
    Exchange x(session_.get(), get);
    // Checked before the length, so an error page longer than the cap is still reported by its
    // status.
    if (x.status() < 200 || x.status() >= 300) {
      throw HttpStatusError(x.status(), _status_text(x.status(), x.reason()));
    }
    // An announced length past the cap is refused before any of the body is read.
    if (const auto length = x.content_length(); length && *length > max_bytes) {
      throw std::runtime_error(_too_long_text(max_bytes));
    }
    std::string buf(READ_CHUNK, '\0');
    for (;;) {
      const DWORD n = x.read(buf.data(), READ_CHUNK);
      if (n == 0) break;
      // Also enforces the cap when no length was announced, by throwing on the piece that would
      // pass it.
      out.write(std::string_view(buf.data(), n));
    }
    // Reached only after the whole body; it turns a failed last flush into an exception.
    out.close();
  }

 private:
  Internet session_;
};

}  // namespace

// Throws TransportError when no session can be opened, so the result is never null.
std::unique_ptr<HttpClient> make_http_client() {
  return std::make_unique<WinHttpClient>();
}

}  // namespace tavlin
