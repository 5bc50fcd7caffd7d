// The loopback transport's guards: token, Host, Origin, body limit however the body is
// framed, internal operations, argument counts and types; slow clients that are dropped at
// their deadline while the page is still served; the page's files with their policy and no
// way out of the web folder; concurrent calls; the cache-busted start page.
#include <gtest/gtest.h>
#include <zlib.h>
#ifdef _WIN32
// Without the multimedia part of windows.h, whose WAVE_FORMAT_* macros would rewrite the
// sound interface's constants.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "bridge_fixture.h"
#include "support/log_capture.h"

namespace tavlin::test {
namespace {

struct BadRequest {
  std::string name;
  std::string path;
  std::string body;
  httplib::Headers headers;
  int status;
};

// The bare socket calls of RawClient, as Winsock or POSIX spells them.
#ifdef _WIN32
using raw_socket = SOCKET;
constexpr raw_socket NO_SOCKET = INVALID_SOCKET;
raw_socket open_socket() {
  return ::socket(AF_INET, SOCK_STREAM, 0);
}
void close_socket(raw_socket s) {
  ::closesocket(s);
}
int poll_socket(pollfd* p, int ms) {
  return ::WSAPoll(p, 1, ms);
}
// Sockets block, so a send waits only for as much as poll said fits.
ssize_t send_some(raw_socket s, std::string_view data) {
  return ::send(s, data.data(), static_cast<int>(std::min<std::size_t>(data.size(), 4096)), 0);
}
bool try_again() {
  return WSAGetLastError() == WSAEWOULDBLOCK || WSAGetLastError() == WSAEINTR;
}
#else
using raw_socket = int;
constexpr raw_socket NO_SOCKET = -1;
raw_socket open_socket() {
  return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}
void close_socket(raw_socket s) {
  ::close(s);
}
int poll_socket(pollfd* p, int ms) {
  return ::poll(p, 1, ms);
}
ssize_t send_some(raw_socket s, std::string_view data) {
  return ::send(s, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}
bool try_again() {
  return errno == EAGAIN || errno == EINTR;
}
#endif

// A client on a bare socket, for requests that a well-behaved HTTP client never makes:
// bodies framed at will, heads and bodies trickled a line or a byte at a time.
class RawClient {
 public:
  explicit RawClient(int port) : fd_(open_socket()) {
    if (fd_ == NO_SOCKET) throw std::runtime_error("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
      close_socket(fd_);
      throw std::runtime_error("connect");
    }
  }
  ~RawClient() { close_socket(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  // Sends all of `data`; false as soon as the server answers, closes or resets instead
  // (with `keep_sending`, only when it closes or resets).
  bool send(std::string_view data) {
    while (!data.empty()) {
      pollfd p{fd_, static_cast<short>(keep_sending ? POLLOUT : POLLIN | POLLOUT), 0};
      if (poll_socket(&p, 30'000) <= 0 || (p.revents & (POLLIN | POLLERR | POLLHUP))) return false;
      const ssize_t n = send_some(fd_, data);
      if (n < 0) {
        if (try_again()) continue;
        return false;
      }
      sent_ += static_cast<std::size_t>(n);
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Everything the server sends until it closes the connection; `closed` says it did
  // (within 30 s).
  std::string answer() {
    std::string text;
    char buf[16384];
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (poll_socket(&p, 30'000) <= 0) return text;
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n < 0 && try_again()) continue;
      if (n <= 0) {
        closed = true;
        return text;
      }
      text.append(buf, static_cast<std::size_t>(n));
    }
  }

  std::size_t sent() const { return sent_; }
  // One answer with a Content-Length, read whole while the connection stays open (empty
  // when it closes first or nothing comes within 30 s).
  std::string one_answer() {
    std::string text;
    char buf[16384];
    for (;;) {
      if (const auto end = text.find("\r\n\r\n"); end != std::string::npos) {
        const auto at = text.find("Content-Length: ");
        if (at != std::string::npos && at < end &&
            text.size() >= end + 4 + std::stoul(text.substr(at + 16))) {
          return text;
        }
      }
      pollfd p{fd_, POLLIN, 0};
      if (poll_socket(&p, 30'000) <= 0) return {};
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n < 0 && try_again()) continue;
      if (n <= 0) return {};
      text.append(buf, static_cast<std::size_t>(n));
    }
  }

  bool keep_sending = false;
  bool closed = false;

 private:
  raw_socket fd_;
  std::size_t sent_ = 0;
};

int status_of(const std::string& answer) {
  if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.size() < 12) return 0;
  return std::stoi(answer.substr(9, 3));
}

// The answer's JSON body, null when it has none.
ordered_json body_of(const std::string& answer) {
  const auto end = answer.find("\r\n\r\n");
  try {
    return end == std::string::npos ? ordered_json() : parse_json(answer.substr(end + 4));
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::string gzip(const std::string& text) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

// Writes `body` as chunks of `chunk` bytes, generated piece by piece so that the client
// never holds a large body; false when the server cut the sending short.
bool send_chunked(RawClient& c, std::size_t body_size, std::size_t chunk,
                  const std::function<char(std::size_t)>& byte_at) {
  std::string piece;
  for (std::size_t at = 0; at < body_size;) {
    piece.clear();
    while (piece.size() < 256 * 1024 && at < body_size) {
      const std::size_t n = std::min(chunk, body_size - at);
      char size_line[32];
      std::snprintf(size_line, sizeof size_line, "%zx\r\n", n);
      piece += size_line;
      for (std::size_t i = 0; i < n; ++i) piece += byte_at(at + i);
      piece += "\r\n";
      at += n;
    }
    if (!c.send(piece)) return false;
  }
  return c.send("0\r\n\r\n");
}

class TransportTest : public BridgeTest {
 protected:
  httplib::Headers with_token(httplib::Headers h = {}) const {
    h.emplace(TOKEN_HEADER, server->token());
    return h;
  }
  std::string port() const { return std::to_string(server->port()); }
};

TEST_F(TransportTest, RefusedRequestsAnswerAnErrorAndChangeNothing) {
  call("set_config", ordered_json::array({ordered_json::object()}));
  const std::string file_before = read_file(config_path());
  const ordered_json state_before = call("state");

  const std::string change = R"([{"language": "en", "remove_watermark": true}])";
  std::string wrong = server->token();
  wrong[10] = wrong[10] == 'a' ? 'b' : 'a';
  const std::string other_port = std::to_string(server->port() + 1);
  std::string deep(300, '[');
  deep += std::string(300, ']');

  const std::vector<BadRequest> cases = {
      {"no token", "/api/set_config", change, {}, 401},
      {"wrong token", "/api/set_config", change, {{TOKEN_HEADER, wrong}}, 401},
      {"short token", "/api/set_config", change, {{TOKEN_HEADER, server->token().substr(1)}}, 401},
      {"empty token", "/api/set_config", change, {{TOKEN_HEADER, ""}}, 401},
      {"foreign host", "/api/set_config", change, with_token({{"Host", "evil.example:" + port()}}),
       403},
      {"other port", "/api/set_config", change, with_token({{"Host", "127.0.0.1:" + other_port}}),
       403},
      {"host without port", "/api/set_config", change, with_token({{"Host", "127.0.0.1"}}), 403},
      {"localhost other port", "/api/set_config", change,
       with_token({{"Host", "localhost:" + other_port}}), 403},
      {"foreign origin", "/api/set_config", change, with_token({{"Origin", "http://evil.example"}}),
       403},
      {"null origin", "/api/set_config", change, with_token({{"Origin", "null"}}), 403},
      {"origin other port", "/api/set_config", change,
       with_token({{"Origin", "http://127.0.0.1:" + other_port}}), 403},
      {"internal status", "/api/_on_status", R"(["hackeado"])", with_token(), 404},
      {"internal executing", "/api/_on_executing", "[true]", with_token(), 404},
      {"internal handles", "/api/_sanitize_handles", R"([["a"]])", with_token(), 404},
      {"unknown", "/api/config_import", change, with_token(), 404},
      {"empty name", "/api/", change, with_token(), 404},
      {"bad json", "/api/set_config", R"([{"language": )", with_token(), 400},
      {"invalid utf-8", "/api/set_config", "[{\"language\": \"\xff\"}]", with_token(), 400},
      {"too deep", "/api/set_config", deep, with_token(), 400},
      {"body not a list", "/api/set_config", R"({"language": "en"})", with_token(), 400},
      {"partial not an object", "/api/set_config", R"(["en"])", with_token(), 400},
      {"too many", "/api/set_config", R"([{"language": "en"}, {}])", with_token(), 400},
      {"too few", "/api/profile_switch", "[]", with_token(), 400},
      {"index text", "/api/profile_switch", R"(["uno"])", with_token(), 400},
      {"index null", "/api/profile_switch", "[null]", with_token(), 400},
      {"index truth", "/api/profile_switch", "[true]", with_token(), 400},
      {"index list", "/api/template_remove", "[[0]]", with_token(), 400},
      {"links text", "/api/profile_update", R"([0, "n", "https://x.com/a/status/1"])", with_token(),
       400},
      {"name number", "/api/profile_update", R"([0, 5, []])", with_token(), 400},
      {"cookie count", "/api/set_x_cookies", R"(["a"])", with_token(), 400},
      {"cookie numbers", "/api/set_x_cookies", "[1, 2]", with_token(), 400},
      {"template text list", "/api/template_save", R"([0, ["x"], "n"])", with_token(), 400},
      {"emojis text", "/api/emoji_set", R"(["🔥"])", with_token(), 400},
      {"group number", "/api/template_add", "[1]", with_token(), 400},
      {"reset bad index", "/api/profile_reset_counter", "[42]", with_token(), 400},
  };
  // Each row reports on its own and against what it found: a failing one neither ends the
  // test nor makes the rows after it fail.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file_row = read_file(config_path());
    const ordered_json state_row = call("state");
    const BridgeReply r = client->post(c.path, c.body, c.headers);
    EXPECT_EQ(r.status, c.status) << r.text;
    EXPECT_TRUE(r.body.is_object() && r.body.value("ok", true) == false) << r.text;
    EXPECT_TRUE(r.body.is_object() && r.body.contains("error") && r.body["error"].is_string() &&
                !r.body["error"].get<std::string>().empty())
        << r.text;
    EXPECT_FALSE(r.headers.count("Access-Control-Allow-Origin"));
    EXPECT_EQ(read_file(config_path()), file_row);
    EXPECT_EQ(call("state"), state_row);
  }
  EXPECT_EQ(read_file(config_path()), file_before);
  EXPECT_EQ(client->get("/api/state", with_token()).status, 405);

  // A 100 MB body is refused before it is read; the call never runs.
  std::string huge = R"([{"language": "en", "pad": ")";
  huge.append(100u * 1024 * 1024, 'x');
  huge += "\"}]";
  {
    BridgeClient other(server->port(), server->token());
    const BridgeReply r = other.post("/api/set_config", huge, with_token());
    EXPECT_NE(r.status, 200);
    if (r.status != 0) {
      EXPECT_EQ(r.status, 413);
    }
  }
  EXPECT_EQ(read_file(config_path()), file_before);
  EXPECT_EQ(pm->config()->language, "es");
  EXPECT_EQ(call("state"), state_before);

  // Still serving, the page's own origin included, and never with CORS headers.
  for (const std::string& host : {"127.0.0.1:" + port(), "localhost:" + port()}) {
    const std::string origin = "http://" + host;
    const BridgeReply r =
        client->post("/api/state", "[]", with_token({{"Host", host}, {"Origin", origin}}));
    EXPECT_EQ(r.status, 200) << host;
    EXPECT_FALSE(r.headers.count("Access-Control-Allow-Origin"));
  }
  EXPECT_EQ(client->post("/api/state", "", with_token()).status, 200);  // no body: no arguments
}

TEST_F(TransportTest, ABodyPastTheLimitIsRefusedHoweverItIsFramed) {
  call("set_x_cookies", ordered_json::array({"tok-antes", "ct0-antes"}));
  const std::string file_before = read_file(config_path());

  // ["aaa…a", "b"]: ten megabytes of a cookie, well past the 4 MiB limit.
  constexpr std::size_t size = 10u * 1000 * 1000;
  const std::string opening = "[\"";
  const std::string closing = "\", \"b\"]";
  const auto byte_at = [&](std::size_t i) {
    if (i < opening.size()) return opening[i];
    if (i >= size - closing.size()) return closing[i - (size - closing.size())];
    return 'a';
  };
  std::string whole(size, 'a');
  for (std::size_t i = 0; i < size; ++i) whole[i] = byte_at(i);
  const std::string packed = gzip(whole);
  ASSERT_LT(packed.size(), 100'000u);

  const std::string head = "POST /api/set_x_cookies HTTP/1.1\r\nHost: 127.0.0.1:" + port() +
                           "\r\n" + TOKEN_HEADER + ": " + server->token() +
                           "\r\nContent-Type: application/json\r\n";
  const std::string chunked = "Transfer-Encoding: chunked\r\n\r\n";
  struct Framing {
    std::string name;
    std::function<void(RawClient&)> send;
  };
  const std::vector<Framing> framings = {
      {"chunked, 64 KiB chunks",
       [&](RawClient& c) { c.send(head + chunked) && send_chunked(c, size, 65536, byte_at); }},
      {"chunked, 100-byte chunks",
       [&](RawClient& c) { c.send(head + chunked) && send_chunked(c, size, 100, byte_at); }},
      {"sized",
       [&](RawClient& c) {
         c.send(head + "Content-Length: " + std::to_string(size) + "\r\n\r\n") && c.send(whole);
       }},
      // A small body that inflates past the limit.
      {"gzip, sized",
       [&](RawClient& c) {
         c.send(head + "Content-Encoding: gzip\r\nContent-Length: " +
                std::to_string(packed.size()) + "\r\n\r\n" + packed);
       }},
      {"gzip, chunked",
       [&](RawClient& c) {
         c.send(head + "Content-Encoding: gzip\r\n" + chunked) &&
             send_chunked(c, packed.size(), 4096, [&](std::size_t i) { return packed[i]; });
       }},
  };
  for (const auto& f : framings) {
    SCOPED_TRACE(f.name);
    RawClient c(server->port());
    f.send(c);
    const std::string answer = c.answer();
    EXPECT_EQ(status_of(answer), 413) << answer.substr(0, 300);
    const ordered_json body = body_of(answer);
    EXPECT_EQ(body, (ordered_json{{"ok", false}, {"error", "Cuerpo demasiado grande"}}));
    // Compared whole, not printed: a failure here would carry ten megabytes.
    EXPECT_TRUE(pm->config()->timeline_auth_token.value == "tok-antes");
    EXPECT_TRUE(read_file(config_path()) == file_before);
  }
  // The same framings within the limit are taken (the connection closed after the answer,
  // which is read to the close).
  {
    RawClient c(server->port());
    const std::string small = R"(["tok-nuevo", "ct0-nuevo"])";
    c.send(head + "Connection: close\r\n" + chunked) &&
        send_chunked(c, small.size(), 5, [&](std::size_t i) { return small[i]; });
    const std::string answer = c.answer();
    EXPECT_EQ(status_of(answer), 200) << answer;
    EXPECT_EQ(pm->config()->timeline_auth_token.value, "tok-nuevo");
  }
}

TEST_F(TransportTest, AnOversizedBodyIsNotReadToItsEnd) {
  const std::string file_before = read_file(config_path());
  // A client that goes on sending whatever the server answers: the server stops reading
  // soon after the limit and closes, so most of the 64 MB never gets through.
  constexpr std::size_t size = 64u * 1000 * 1000;
  RawClient c(server->port());
  c.keep_sending = true;
  const std::string head = "POST /api/set_config HTTP/1.1\r\nHost: 127.0.0.1:" + port() + "\r\n" +
                           TOKEN_HEADER + ": " + server->token() +
                           "\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string opening = R"([{"language": "en", "pad": ")";
  const bool all_sent = c.send(head) && send_chunked(c, size, 65536, [&](std::size_t i) {
                          return i < opening.size() ? opening[i] : 'x';
                        });
  EXPECT_FALSE(all_sent);
  EXPECT_LT(c.sent(), size / 2);
  EXPECT_EQ(pm->config()->language, "es");
  EXPECT_TRUE(read_file(config_path()) == file_before);
  EXPECT_EQ(client->call("state").status, 200);
}

// A bridge with short deadlines, on the same parts as the fixture's.
class SlowClientTest : public TransportTest {
 protected:
  void serve(HttpBridgeOptions options) {
    quick = std::make_unique<HttpBridge>(api, web_dir(),
                                         (web_dir() / "_index_runtime.html").string(), options);
    page = std::make_unique<BridgeClient>(quick->port(), quick->token());
  }
  std::string quick_port() const { return std::to_string(quick->port()); }
  void TearDown() override {
    page.reset();
    quick.reset();
  }

  // Sends `start`, then `trickle` every 50 ms (never a longer pause, so no timeout per read
  // can end it) until the server drops the connection or 10 s pass. Answers whether it was
  // dropped, with what the server sent.
  std::pair<bool, std::string> trickle(const std::string& start, const std::string& drip,
                                       std::atomic<int>* started = nullptr) {
    RawClient c(quick->port());
    bool dropped = !c.send(start);
    if (started != nullptr) ++*started;
    for (int i = 0; i < 200 && !dropped; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      dropped = !c.send(drip);
    }
    std::string answer = c.answer();
    return {dropped && c.closed, answer};
  }

  std::unique_ptr<HttpBridge> quick;
  std::unique_ptr<BridgeClient> page;
};

TEST_F(SlowClientTest, ASlowClientIsDroppedAtItsDeadline) {
  HttpBridgeOptions options;
  options.request_deadline = std::chrono::milliseconds(400);
  serve(options);
  const std::string file_before = read_file(config_path());
  const std::string api_head = "POST /api/set_config HTTP/1.1\r\nHost: 127.0.0.1:" + quick_port() +
                               "\r\n" + TOKEN_HEADER + ": " + quick->token() + "\r\n";
  const std::string opening = R"([{"language": "en", "pad": ")";
  struct Slow {
    std::string name, start, drip;
  };
  char chunk_line[16];
  std::snprintf(chunk_line, sizeof chunk_line, "%zx\r\n", opening.size());
  const std::vector<Slow> cases = {
      {"head, a line at a time", "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + quick_port() + "\r\n",
       "X-Lento: 1\r\n"},
      {"sized body, a byte at a time", api_head + "Content-Length: 100000\r\n\r\n" + opening, "x"},
      {"chunked body, a chunk at a time",
       api_head + "Transfer-Encoding: chunked\r\n\r\n" + chunk_line + opening + "\r\n",
       "1\r\nx\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [dropped, answer] = trickle(c.start, c.drip);
    EXPECT_TRUE(dropped);
    EXPECT_NE(status_of(answer), 200) << answer;
    EXPECT_EQ(pm->config()->language, "es");
    EXPECT_EQ(read_file(config_path()), file_before);
  }
  EXPECT_EQ(page->call("state").status, 200);
}

TEST_F(SlowClientTest, ThePageIsServedWhileSlowClientsWait) {
  HttpBridgeOptions options;
  options.request_deadline = std::chrono::milliseconds(3000);
  options.max_waiting_connections = 8;
  serve(options);
  constexpr std::size_t slow_clients = 32;
  std::atomic<int> started{0};
  std::vector<std::pair<bool, std::string>> outcomes(slow_clients);
  std::vector<std::thread> slow;
  for (std::size_t i = 0; i < slow_clients; ++i) {
    slow.emplace_back([&, i] {
      outcomes[i] = trickle("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + quick_port() + "\r\n",
                            "X-Lento: 1\r\n", &started);
    });
  }
  ASSERT_TRUE(eventually([&] { return started == static_cast<int>(slow_clients); }));
  for (int i = 0; i < 3; ++i) {
    const BridgeReply r = page->call("state");
    EXPECT_EQ(r.status, 200) << r.failure;
  }
  const BridgeReply set = page->call("set_config", parse_json(R"([{"language": "en"}])"));
  EXPECT_EQ(set.status, 200) << set.failure;
  EXPECT_EQ(pm->config()->language, "en");
  for (auto& t : slow) t.join();
  for (std::size_t i = 0; i < slow_clients; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(outcomes[i].first);
    EXPECT_NE(status_of(outcomes[i].second), 200);
  }
}

// A connection carries the page's calls one after another, each answered in turn, until
// the client closes it; a refused request ends its connection with its answer, so bytes
// after it (an unread body, a next request) are never taken as a request.
TEST_F(TransportTest, AConnectionIsKeptForTheNextCallUnlessARefusalEndsIt) {
  const std::string call_head =
      "POST /api/state HTTP/1.1\r\nHost: 127.0.0.1:" + port() + "\r\nContent-Length: 2\r\n";
  const std::string ok_call = call_head + TOKEN_HEADER + ": " + server->token() + "\r\n\r\n[]";
  const std::string last_call =
      call_head + TOKEN_HEADER + ": " + server->token() + "\r\nConnection: close\r\n\r\n[]";
  const std::string refused_call = call_head + "\r\n[]";
  const auto statuses = [](const std::string& answer) {
    std::vector<int> out;
    for (std::size_t at = answer.find("HTTP/1.1 "); at != std::string::npos;
         at = answer.find("HTTP/1.1 ", at + 1)) {
      out.push_back(std::stoi(answer.substr(at + 9, 3)));
    }
    return out;
  };
  struct Case {
    const char* name;
    std::vector<std::string> requests;  // sent one after another without waiting
    std::vector<int> statuses;
  };
  const std::vector<Case> cases = {
      {"three calls", {ok_call, ok_call, last_call}, {200, 200, 200}},
      {"a refusal first", {refused_call, ok_call, last_call}, {401}},
      {"a refusal between", {ok_call, refused_call, last_call}, {200, 401}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient raw(server->port());
    std::string all;
    for (const auto& r : c.requests) all += r;
    ASSERT_TRUE(raw.send(all));
    const std::string answer = raw.answer();
    EXPECT_TRUE(raw.closed);
    EXPECT_EQ(statuses(answer), c.statuses) << answer.substr(0, 600);
  }
  // A kept connection, asked one call at a time, answers each.
  RawClient raw(server->port());
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(raw.send(ok_call));
    const std::string answer = raw.one_answer();
    EXPECT_EQ(status_of(answer), 200) << answer.substr(0, 300);
  }
}

TEST_F(TransportTest, ServesThePageWithItsPolicyAndNothingOutsideIt) {
  BridgeReply r = client->get("/");
  ASSERT_EQ(r.status, 200);
  EXPECT_NE(r.text.find(R"(href="style.css?v=1.8.13")"), std::string::npos);
  EXPECT_NE(r.text.find(R"(src="app.js?v=1.8.13")"), std::string::npos);
  EXPECT_EQ(r.headers.find("Content-Security-Policy")->second, PAGE_CSP);
  EXPECT_EQ(r.headers.find("Content-Type")->second, "text/html; charset=utf-8");

  r = client->get("/app.js?v=1.8.13");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.text, read_file(web_dir() / "app.js"));
  EXPECT_EQ(r.headers.find("Content-Type")->second, "text/javascript; charset=utf-8");
  EXPECT_EQ(r.headers.find("Content-Security-Policy")->second, PAGE_CSP);
  EXPECT_EQ(client->get("/style.css").status, 200);

  write_file(dir / "secreto.txt", "no");
  std::vector<std::string> refused = {"/../config.json",
                                      "/%2e%2e/secreto.txt",
                                      "/sub/../../secreto.txt",
                                      "/./index.html",
                                      "//etc/passwd",
                                      "/sub",
                                      "/sub/",
                                      "/nada.js",
                                      "/..%2fsecreto.txt",
                                      "/sub%5c..%5c..%5csecreto.txt"};
  if (make_symlink(dir / "secreto.txt", web_dir() / "enlace.txt")) refused.push_back("/enlace.txt");
  std::filesystem::create_directories(web_dir() / "sub");
  for (const std::string& path : refused) {
    r = client->get(path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_NE(r.text, "no") << path;
    EXPECT_EQ(r.body["ok"], false) << path;
  }
  // Files are served to any host only under the loopback names.
  EXPECT_EQ(client->get("/", {{"Host", "evil.example:" + port()}}).status, 403);
  EXPECT_EQ(client->post("/", "", {}).status, 405);
}

TEST_F(TransportTest, ConcurrentCallsAreEachCountedOnce) {
  constexpr int threads = 16;
  constexpr int per_thread = 20;
  ASSERT_EQ(call("state")["total"], 0);
  std::vector<std::thread> pool;
  std::atomic<int> failures{0};
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      BridgeClient c(server->port(), server->token());
      for (int i = 0; i < per_thread; ++i) {
        const char* op = t % 4 == 0 ? "template_add" : "rt_add";
        for (const char* name : {op, "state"}) {
          const BridgeReply r = c.call(name);
          if (!r.ok()) {
            ++failures;
            ADD_FAILURE() << name << " answered " << r.status << ": " << r.text;
          }
        }
      }
    });
  }
  for (auto& th : pool) th.join();
  EXPECT_EQ(failures.load(), 0);
  const int adders = threads - threads / 4;
  const ordered_json b = call("bootstrap");
  EXPECT_EQ(b["state"]["total"], adders * per_thread);
  EXPECT_EQ(b["templates"]["templates"].size(), 1u + (threads / 4) * per_thread);
  EXPECT_EQ(saved_config()["total_count"], adders * per_thread);
}

TEST(PrepareIndex, VersionsEveryResourceAddressInMemoryAndFallsBackToTheSource) {
  TempDir dir;
  const std::string source =
      "<link href=\"style.css\"><link href=\"style.css\">\n<script src=\"i18n.js\"></script>"
      "<script src=\"app.js\"></script><script src='app.js'></script> href=\"style.css?x\"";
  write_file(dir / "index.html", source);
  EXPECT_EQ(_prepare_index(dir.path(), "1.8.13"),
            "<link href=\"style.css?v=1.8.13\"><link href=\"style.css?v=1.8.13\">\n"
            "<script src=\"i18n.js\"></script><script src=\"app.js?v=1.8.13\"></script>"
            "<script src='app.js'></script> href=\"style.css?x\"");
  // Nothing is written beside the source: an installed resource folder is read-only.
  std::vector<std::string> entries;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    entries.push_back(e.path().filename().string());
  }
  EXPECT_EQ(entries, std::vector<std::string>{"index.html"});
  EXPECT_EQ(read_file(dir / "index.html"), source);

  struct row {
    const char* name;
    std::optional<std::string> index;  // none: no index.html
    std::string expected;
  };
  for (const row& r : std::vector<row>{
           {"missing", std::nullopt, ""},
           {"not UTF-8", std::string("<script src=\"app.js\"></script>\xff"),
            std::string("<script src=\"app.js\"></script>\xff")},
       }) {
    TempDir web;
    if (r.index) write_file(web / "index.html", *r.index);
    LogCapture logs;
    EXPECT_EQ(_prepare_index(web.path(), "1.8.13"), r.expected) << r.name;
    EXPECT_TRUE(logs.contains("No se pudo generar el index con cache-bust; uso el original"))
        << r.name;
  }
}

TEST(RuntimeFileTest, IsTheUsersAloneAndGoesAway) {
  TempDir dir;
  TzGuard tz{"UTC"};
  // A server needs a bridge: the smallest one on inert parts.
  auto clock = std::make_shared<VirtualClock>();
  auto secure = std::make_shared<SecureStore>();
  auto pm = std::make_shared<ProfileManager>(dir / "config.json", secure, clock, 1);
  auto sound = std::make_shared<SoundManager>([pm] { return pm->config(); }, silent_player());
  FakeDesktop fake;
  auto engine = std::make_shared<MacroEngine>(EngineParts{
      .profiles = pm, .desktop = fake.desktop(), .clock = clock, .sound = sound, .seed = 1});
  auto api = std::make_shared<Api>(
      with_inert_services(ApiParts{pm, engine, sound, secure, nullptr, nullptr, clock}, dir.path()),
      "1.8.13");
  HttpBridge server(api, dir.path(), "");  // no start page: the bridge is served all the same
  write_file(dir / "runtime.json", "old");
  std::filesystem::permissions(dir / "runtime.json", std::filesystem::perms::all);
  {
    RuntimeFile rt(dir / "runtime.json", server);
#ifndef _WIN32  // Windows: the data folder's ACL is the user's
    const auto perms = std::filesystem::status(rt.path()).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
    const ordered_json r = parse_json(read_file(rt.path()));
    EXPECT_EQ(keys_of(r), (std::vector<std::string>{"url", "port", "token"}));
    EXPECT_EQ(r["port"], server.port());
    EXPECT_EQ(r["token"], server.token());
    EXPECT_EQ(r["token"].get<std::string>().size(), 64u);
    EXPECT_EQ(r["url"], server.origin() + "/#token=" + server.token());
    // The token unlocks the bridge; on_closing leaves a bridge without stores intact.
    BridgeClient c(server.port(), server.token());
    EXPECT_EQ(c.ok("state")["status"], "Tavlin listo");
    EXPECT_EQ(c.get("/").status, 404);
    api->on_closing();
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "runtime.json"));
  EXPECT_NE(HttpBridge(api, dir.path(), "").token(), server.token());
}

}  // namespace
}  // namespace tavlin::test
