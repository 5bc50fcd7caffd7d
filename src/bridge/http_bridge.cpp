/*
 * Runs the loopback HTTP server between the page and the Api, prepares the start page's text, and
 * keeps a file on disk that tells other programs where the server is. The constructor fixes the
 * token, handlers and port before it starts the server thread, so connection threads read those
 * fields without a lock. A request first passes screen; then a POST goes through read_body and
 * api_call to Api::call, while a GET or HEAD goes to serve_file. Refusals share one JSON error
 * shape from answer_error. RuntimeFile takes its address, port and token from a bridge that is
 * already built, and removes its file when it goes.
 */
#include "bridge/http_bridge.h"

#include <httplib.h>
#include <sodium.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "base/errors.h"
#include "base/json_text.h"
#include "base/logging.h"
#include "base/utf8.h"
#include "bridge/api.h"
#include "bridge/guarded_server.h"
#include "platform/private_file.h"

namespace tavlin {
namespace fs = std::filesystem;

namespace {

logging::Logger log() {
  return logging::get("webapi");
}

constexpr std::size_t TOKEN_BYTES = 32;  // 256 bits
constexpr std::string_view API_PREFIX = "/api/";
// Each request for a page file loads the whole file into memory, so this cap also bounds what one
// request can allocate for it.
constexpr std::uintmax_t MAX_PAGE_FILE_BYTES = 32ull * 1024 * 1024;

// Gives 64 lowercase hex digits: 32 random bytes, two digits each. It throws when libsodium cannot
// start, so a bridge is not built without a proper random source.
std::string new_token() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium no se pudo iniciar");
  std::array<unsigned char, TOKEN_BYTES> raw{};
  randombytes_buf(raw.data(), raw.size());
  // sodium_bin2hex also writes a terminating NUL and needs room for it, hence 65 characters here;
  // pop_back then drops the NUL so that size() is 64 and same_secret can compare lengths.
  std::string hex(TOKEN_BYTES * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
  hex.pop_back();
  // The raw bytes are wiped because the hex text is the one copy needed from here on;
  // sodium_memzero is used since a plain memset on a dying array may be optimised away.
  sodium_memzero(raw.data(), raw.size());
  return hex;
}

// The sizes are compared first because sodium_memcmp reads the same number of bytes from both
// sides. Its running time does not depend on where the texts differ, so the time to answer does
// not tell how much of a guess was right.
bool same_secret(const std::string& given, const std::string& token) {
  return given.size() == token.size() &&
         sodium_memcmp(given.data(), token.data(), token.size()) == 0;
}

std::string json_body(const ordered_json& value) {
  return to_compact_text(value);
}

// Fills in the whole refusal: status, headers and a body of the form {"ok":false,"error":"..."}.
// Since the body is not empty afterwards, the error handler set in the constructor leaves the
// answer alone.
void answer_error(httplib::Response& res, int status, const std::string& error) {
  ordered_json body = ordered_json::object();
  body["ok"] = false;
  body["error"] = error_text(error);
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_content(json_body(body), "application/json; charset=utf-8");
}

std::string content_type_of(const fs::path& file) {
  static const std::array<std::pair<std::string_view, std::string_view>, 12> types = {{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  // The match is exact and case-sensitive: "app.js" gives ".js", but "APP.JS" falls through to
  // application/octet-stream, which a browser told not to sniff will not run as a script.
  const std::string ext = file.extension().string();
  for (const auto& [e, type] : types) {
    if (ext == e) return std::string(type);
  }
  return "application/octet-stream";
}

// The file of the web folder that a decoded request path names, or empty when the path
// is not a plain relative path inside it.
fs::path page_file(const fs::path& web_root, const std::string& request_path) {
  // An empty path is the refusal value throughout; serve_file turns it into a 404.
  if (request_path.empty() || request_path.front() != '/') return {};
  const std::string rel = request_path.substr(1);
  // A NUL would cut the name short in the system calls, and a backslash is a separator on Windows
  // that the split on '/' below would not see.
  if (rel.empty() || rel.find('\0') != std::string::npos || rel.find('\\') != std::string::npos) {
    return {};
  }
  std::size_t start = 0;
  // The bound is <= so that a trailing slash is seen as an empty last segment. "img/a.png" has
  // size 9: segments [0,3) and [4,9), then start is 10 and the loop ends. "img/" has size 4: after
  // [0,3) start is 4, the segment is empty and the path is refused.
  while (start <= rel.size()) {
    const std::size_t end = std::min(rel.find('/', start), rel.size());
    const std::string_view seg(rel.data() + start, end - start);
    if (seg.empty() || seg == "." || seg == "..") return {};
    start = end + 1;
  }
  std::error_code ec;
  // Resolves links in the part of the path that exists. The comparison below needs web_root in the
  // same resolved form, which the constructor sets up.
  const fs::path full = fs::weakly_canonical(web_root / rel, ec);
  if (ec) return {};
  // A link that leads out of the folder is refused like a path that does.
  const auto [root_end, full_it] =
      std::mismatch(web_root.begin(), web_root.end(), full.begin(), full.end());
  // The paths are compared component by component, not as text: with the root /srv/web, the path
  // /srv/web-old/x differs at the third component, although its text starts with the root's.
  if (root_end != web_root.end()) return {};
  (void)full_it;
  return full;
}

// Gives false for a missing file, a folder or other special file, one above the cap, or a failed
// read; out is changed only on success.
bool read_small_file(const fs::path& file, std::string& out) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return false;
  const auto size = fs::file_size(file, ec);
  if (ec || size > MAX_PAGE_FILE_BYTES) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  // Only the input stream is tested. Copying an empty file sets the fail bit on the output stream,
  // and that must not count as an error: an empty file yields an empty text and true.
  if (in.bad()) return false;
  out = text.str();
  return true;
}

// The connection bounds that the bridge's options ask for. Chunk framing may cost as much
// again as the body it carries before the body's own limit is reached.
ConnectionLimits limits_of(const HttpBridgeOptions& o) {
  // Fields not set here, such as the head size and the requests per connection, keep the defaults
  // of ConnectionLimits.
  ConnectionLimits limits;
  limits.request_deadline = o.request_deadline;
  limits.response_deadline = o.response_deadline;
  limits.max_waiting = o.max_waiting_connections;
  // With the default 4 MiB body limit this is 8,388,608 + 65,536 = 8,454,144 bytes on the wire.
  // The fixed 64 KiB leaves room for framing when the body limit is set very small.
  limits.max_body_wire_bytes = 2 * o.max_body_bytes + 64 * 1024;
  limits.linger_bytes = o.max_body_bytes;
  return limits;
}

}  // namespace

// The handlers capture a reference to this object and run on the server's threads, so its address
// must not change while they run; HttpBridge holds it through a unique_ptr. The thread must be
// joined before the object goes, because destroying a joinable std::thread ends the program.
struct HttpBridge::impl {
  explicit impl(const HttpBridgeOptions& o) : options(o), server(limits_of(o)) {}

  std::shared_ptr<Api> api;
  fs::path web_root;
  std::string start_page;
  HttpBridgeOptions options;
  std::string token;
  GuardedServer server;
  int port = -1;
  // Set by the server thread when its loop returns and read by the constructor, so that waiting
  // for a server that failed at once still ends.
  std::atomic<bool> listening_ended{false};
  std::thread thread;

  bool allowed_host(const std::string& host) const {
    const std::string p = std::to_string(port);
    return host == "127.0.0.1:" + p || host == "localhost:" + p;
  }

  // Only consulted when the header is present: a plain navigation to the page sends no Origin. The
  // value "null", which browsers send for opaque origins, matches neither form and is refused.
  bool allowed_origin(const std::string& origin) const {
    const std::string p = std::to_string(port);
    return origin == "http://127.0.0.1:" + p || origin == "http://localhost:" + p;
  }

  // Refusals come before anything reads the body, so a refused request never has its
  // body parsed; its connection is closed with the answer.
  httplib::Server::HandlerResponse screen(const httplib::Request& req, httplib::Response& res) {
    const auto refuse = [&](int status, const char* error) {
      answer_error(res, status, error);
      // Without the close, body bytes still unread on a kept-alive connection would be taken for
      // the start of the next request.
      res.set_header("Connection", "close");
      return httplib::Server::HandlerResponse::Handled;
    };
    if (!req.has_header("Host") || !allowed_host(req.get_header_value("Host"))) {
      return refuse(403, "Host no permitido");
    }
    if (req.has_header("Origin") && !allowed_origin(req.get_header_value("Origin"))) {
      return refuse(403, "Origen no permitido");
    }
    // rfind with position 0 can match only at the start, so this is a prefix test that does not
    // search the rest of the path.
    if (req.path.rfind(API_PREFIX, 0) == 0) {
      if (req.method != "POST") return refuse(405, "Solo se admite POST");
      if (!req.has_header(TOKEN_HEADER)) return refuse(401, "Falta el token");
      // The token is asked for on API calls only. The page's own files must load without it, since
      // the page learns the token from the address fragment, which the browser does not send.
      if (!same_secret(req.get_header_value(TOKEN_HEADER), token)) {
        return refuse(401, "Token inválido");
      }
    } else if (req.method != "GET" && req.method != "HEAD") {
      return refuse(405, "Método no permitido");
    }
    // An early refusal based on the declared length; a body of exactly the limit passes. A chunked
    // request declares no length, and a compressed one declares its coded size, so read_body
    // counts the received bytes again.
    if (req.has_header("Content-Length") &&
        req.get_header_value<std::uint64_t>("Content-Length") > options.max_body_bytes) {
      return refuse(413, "Cuerpo demasiado grande");
    }
    return httplib::Server::HandlerResponse::Unhandled;
  }

  // The request's body as the call receives it, or false with the refusal answered. The
  // body is taken as it arrives, whatever its framing or coding, and refused as soon as it
  // passes the limit, so no more than the limit is ever kept.
  bool read_body(const httplib::Request& req, httplib::Response& res,
                 const httplib::ContentReader& reader, std::string& body) const {
    // A request that declares no length and is not chunked has no body.
    if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding")) return true;
    bool too_big = false;
    const bool whole = reader([&](const char* data, std::size_t n) {
      // body never grows past the limit, so the subtraction cannot wrap, whereas body.size() + n
      // might. With a limit of 10 and 8 bytes held, a piece of 3 is more than the 2 left and stops
      // the reader.
      if (n > options.max_body_bytes - body.size()) {
        too_big = true;
        return false;
      }
      body.append(data, n);
      return true;
    });
    if (whole) return true;
    body.clear();
    // There are two ways to a 413: the count above, or the library's own payload limit, which
    // leaves the status in res.
    if (too_big || res.status == 413) {
      answer_error(res, 413, "Cuerpo demasiado grande");
    } else {
      // An error status that the library has already set is kept; a body that merely broke off has
      // none and becomes a 400.
      answer_error(res, res.status >= 400 ? res.status : 400, "Cuerpo incompleto o ilegible");
    }
    res.set_header("Connection", "close");
    return false;
  }

  void api_call(const httplib::Request& req, httplib::Response& res,
                const httplib::ContentReader& reader) {
    if (req.path.rfind(API_PREFIX, 0) != 0) {  // the screen lets no other POST through
      answer_error(res, 404, "No encontrado");
      return;
    }
    std::string body;
    if (!read_body(req, res, reader, body)) return;
    // "/api/save" gives "save". Anything after the prefix is passed on as it is, and Api::call
    // reports a name it does not know by throwing.
    const std::string name = req.path.substr(API_PREFIX.size());
    ordered_json args = ordered_json::array();
    // A blank body stands for an empty argument list, so an operation without arguments can be
    // called with no body at all.
    if (!utf8::is_blank(body)) {
      try {
        args = parse_json(body);
      } catch (const std::exception& e) {
        answer_error(res, 400, std::string("JSON inválido: ") + e.what());
        return;
      }
    }
    if (!args.is_array()) {
      answer_error(res, 400, "los argumentos deben ser una lista JSON");
      return;
    }
    // Turning the result into text happens inside this block too, so a failure there is also
    // answered as a 500. The handlers for UnknownOperation and BadArguments must stay ahead of the
    // general one, which logs and answers 500; the last handler keeps an exception of any other
    // type from reaching the library.
    try {
      const ordered_json result = api->call(name, args);
      res.status = 200;
      res.set_header("Cache-Control", "no-store");
      res.set_header("X-Content-Type-Options", "nosniff");
      res.set_content(json_body(result), "application/json; charset=utf-8");
    } catch (const UnknownOperation& e) {
      answer_error(res, 404, e.what());
    } catch (const BadArguments& e) {
      answer_error(res, 400, e.what());
    } catch (const std::exception& e) {
      log()->warn("La operación {} falló: {}", name, error_text(e.what()));
      answer_error(res, 500, e.what());
    } catch (...) {
      log()->warn("La operación {} falló", name);
      answer_error(res, 500, "error desconocido");
    }
  }

  void serve_file(const httplib::Request& req, httplib::Response& res) {
    const bool start = req.path == "/";
    // For "/" the name index.html serves only to choose the content type; the text comes from
    // start_page in memory. A request for "/index.html" reads the file on disk instead, without
    // the version added to its addresses. The query is not part of req.path, so "/app.js?v=2"
    // finds app.js.
    const fs::path file = start ? fs::path("index.html") : page_file(web_root, req.path);
    std::string body = start ? start_page : std::string();
    if (start ? body.empty() : (file.empty() || !read_small_file(file, body))) {
      answer_error(res, 404, "No encontrado");
      return;
    }
    res.status = 200;
    res.set_header("Content-Security-Policy", PAGE_CSP);
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Cache-Control", "no-cache");
    // A sized content provider keeps cpp-httplib from compressing the file at every request,
    // which on loopback costs far more than it saves (brotli: ~100 ms for app.js).
    auto shared = std::make_shared<const std::string>(std::move(body));
    // The provider runs after serve_file has returned and may be asked for several pieces, so the
    // lambda shares ownership of the text to keep it alive until the answer is sent.
    res.set_content_provider(
        shared->size(), content_type_of(file),
        [shared](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          return sink.write(shared->data() + offset, length);
        });
  }
};

// Everything the handlers read is set before the thread starts. If a step throws, ~HttpBridge does
// not run, so cleaning up is left to impl's members and to the explicit join below.
HttpBridge::HttpBridge(std::shared_ptr<Api> api, fs::path web_dir, std::string start_page,
                       HttpBridgeOptions options)
    : impl_(std::make_unique<impl>(options)) {
  if (!api) throw std::invalid_argument("HttpBridge necesita el puente");
  impl& s = *impl_;
  s.api = std::move(api);
  std::error_code ec;
  s.web_root = fs::weakly_canonical(web_dir, ec);
  // When the folder cannot be resolved it is used as given; requests are then checked against that
  // unresolved form.
  if (ec) s.web_root = web_dir;
  s.start_page = std::move(start_page);
  s.token = new_token();

  // The library's own limit on a body, beside the count in read_body; both use the same number, so
  // either one leads to the same 413.
  s.server.set_payload_max_length(options.max_body_bytes);
  s.server.set_pre_routing_handler(
      [&s](const httplib::Request& req, httplib::Response& res) { return s.screen(req, res); });
  // Every POST that passes the screen reads its body through the bounded reader: a route
  // without a reader would let the library take a chunked body whole.
  s.server.Post(R"(/.*)",
                [&s](const httplib::Request& req, httplib::Response& res,
                     const httplib::ContentReader& reader) { s.api_call(req, res, reader); });
  s.server.Get(R"(/.*)", [&s](const httplib::Request& req, httplib::Response& res) {
    s.serve_file(req, res);
  });
  s.server.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        // Answers that already have a body, such as those of answer_error, pass unchanged. This
        // handler is for errors the library raises by itself, for instance on a malformed request.
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        answer_error(res, res.status,
                     res.status == 413 ? "Cuerpo demasiado grande" : "Petición rechazada");
        return httplib::Server::HandlerResponse::Handled;
      }));

  // The port must be stored before the thread starts, because allowed_host and allowed_origin
  // compare against it on every request that needs them.
  s.port = s.server.bind_to_any_port("127.0.0.1");
  if (s.port <= 0) throw std::runtime_error("no se pudo abrir un puerto en 127.0.0.1");
  s.server.raise_backlog();
  s.thread = std::thread([&s] {
    s.server.listen_after_bind();
    s.listening_ended = true;
  });
  // A stop that came before the server loop runs would be lost and leave it waiting for a
  // connection forever: the constructor returns once the loop is running.
  while (!s.server.is_running() && !s.listening_ended) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  if (!s.server.is_running()) {
    // The loop has already ended here, so the join returns at once. Throwing without it would
    // destroy a joinable thread and end the program.
    s.thread.join();
    throw std::runtime_error("el servidor en 127.0.0.1 no arrancó");
  }
  // origin() is logged and not page_url(), which would put the token in the log.
  log()->info("Puente HTTP escuchando en {}", origin());
}

HttpBridge::~HttpBridge() {
  stop();
}

// May be called more than once, as happens when the destructor follows an explicit stop:
// joinable() is false after the first join, and joining again would throw. It must not run on the
// server thread itself, which cannot join itself.
void HttpBridge::stop() {
  impl_->server.drop_connections();
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

int HttpBridge::port() const {
  return impl_->port;
}

const std::string& HttpBridge::token() const {
  return impl_->token;
}

std::string HttpBridge::origin() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port);
}

std::string HttpBridge::page_url() const {
  return origin() + "/#token=" + impl_->token;
}

// ---- the start page ------------------------------------------------------------

std::string _prepare_index(const fs::path& web_dir, std::string_view version) {
  const fs::path source = web_dir / "index.html";
  std::string html;
  try {
    std::ifstream in(source, std::ios::binary);
    if (!in) throw std::system_error(errno, std::generic_category(), source.string());
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) throw std::system_error(errno, std::generic_category(), source.string());
    html = buf.str();
    // html is already filled at this point, so a file that is not valid UTF-8 is returned as read,
    // while a file that cannot be opened leaves html empty.
    if (!utf8::is_valid(html)) throw std::runtime_error(source.string() + " no es UTF-8 válido");
    const std::string v(version);
    // The patterns include both quotes, so only the exact attribute matches. With version "1.4",
    // href="style.css" becomes href="style.css?v=1.4"; an address that already has a query is left
    // alone.
    const std::array<std::pair<std::string, std::string>, 2> swaps = {{
        {R"(href="style.css")", R"(href="style.css?v=)" + v + "\""},
        {R"(src="app.js")", R"(src="app.js?v=)" + v + "\""},
    }};
    for (const auto& [from, to] : swaps) {
      std::string out;
      std::size_t pos = 0;
      // Searches the old text and writes to a new one, moving past each match, so a replacement is
      // not scanned again. All occurrences are replaced.
      for (std::size_t hit; (hit = html.find(from, pos)) != std::string::npos;
           pos = hit + from.size()) {
        out.append(html, pos, hit - pos);
        out += to;
      }
      // Copies what follows the last match; with no match pos is still 0 and the whole text is
      // copied.
      out.append(html, pos);
      html = std::move(out);
    }
    return html;
  } catch (const std::exception& e) {
    logging::log_error(logging::get("main_web"), spdlog::level::err,
                       "No se pudo generar el index con cache-bust; uso el original", e);
    return html;
  }
}

// ---- runtime.json --------------------------------------------------------------

namespace {

std::string runtime_record(const HttpBridge& server) {
  ordered_json record = ordered_json::object();
  record["url"] = server.page_url();
  record["port"] = server.port();
  record["token"] = server.token();
  return to_file_text(record);
}

}  // namespace

RuntimeFile::RuntimeFile(fs::path path, const HttpBridge& server)
    : RuntimeFile(std::move(path), runtime_record(server)) {}

// The flag is set only after the write succeeds. When the write fails the constructor throws, the
// destructor does not run, and no removal is tried.
RuntimeFile::RuntimeFile(fs::path path, const std::string& text) : path_(std::move(path)) {
  if (const std::error_code ec = write_private_file(path_, text)) {
    throw std::system_error(ec, path_.string());
  }
  present_ = true;
}

RuntimeFile::~RuntimeFile() {
  remove();
}

// Acts once; later calls, including the destructor's, return at once. The error code is dropped
// because this also runs in the destructor, where nothing may be thrown.
void RuntimeFile::remove() {
  if (!present_) return;
  std::error_code ec;
  fs::remove(path_, ec);
  present_ = false;
}

}  // namespace tavlin
