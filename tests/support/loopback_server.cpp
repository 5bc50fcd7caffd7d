#include "support/loopback_server.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <chrono>
#include <memory>
#include <stdexcept>

namespace tavlin::test {
namespace {

// The longest a stalled reply holds its connection, should a test forget to end.
constexpr auto MAX_STALL = std::chrono::seconds(60);

// The few socket calls that differ between POSIX and Winsock (which cpp-httplib's header
// starts before any test runs).
#ifdef _WIN32
using Socket = SOCKET;
using IoSize = int;
using IoLength = int;
constexpr int SEND_FLAGS = 0;
void close_socket(Socket s) {
  ::closesocket(s);
}
int poll_socket(pollfd* p, int timeout_ms) {
  return ::WSAPoll(p, 1, timeout_ms);
}
#else
using Socket = int;
using IoSize = ssize_t;
using IoLength = std::size_t;
// Makes a send to a client that has already closed return an error instead of raising SIGPIPE,
// which would end the whole test process.
constexpr int SEND_FLAGS = MSG_NOSIGNAL;
void close_socket(Socket s) {
  ::close(s);
}
int poll_socket(pollfd* p, int timeout_ms) {
  return ::poll(p, 1, timeout_ms);
}
#endif

// Works for both socket types: Winsock's INVALID_SOCKET has all bits set and becomes -1 once cast
// to a signed type.
bool valid(Socket s) {
  return static_cast<std::intptr_t>(s) >= 0;
}

class Fd {
 public:
  explicit Fd(Socket fd) : fd_(fd) {}
  ~Fd() {
    if (valid(fd_)) close_socket(fd_);
  }
  // Leaves -1 in the source, so its destructor does not close the socket that now belongs to the
  // new object.
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Socket get() const { return fd_; }
  Socket release() { return std::exchange(fd_, static_cast<Socket>(-1)); }
  Fd& operator=(Fd&&) = delete;

 private:
  Socket fd_;
};

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A listening socket on 127.0.0.1 and a free port.
Fd bind_loopback(int& port, bool listen_too) {
  Fd fd(::socket(AF_INET, SOCK_STREAM, 0));
  if (!valid(fd.get())) throw std::runtime_error("socket failed");
  // Port 0 asks the system to choose a free port; getsockname() below reads back which one it
  // took.
  sockaddr_in a = loopback(0);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    throw std::runtime_error("bind failed");
  }
  socklen_t len = sizeof a;
  ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  if (listen_too && ::listen(fd.get(), 16) != 0) throw std::runtime_error("listen failed");
  return fd;
}

void apply(const Reply& r, httplib::Response& res) {
  res.status = r.status;
  for (const auto& [name, value] : r.headers) res.set_header(name, value);
  res.set_content(r.body, r.content_type.c_str());
}

}  // namespace

LoopbackServer::LoopbackServer() {
  // One handler serves every path, so routes can be added or replaced while the server is running.
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    dispatch(req, res);
  };
  server_.Get(".*", handler);
  server_.Post(".*", handler);
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("LoopbackServer: no free port");
  // The socket already listens: connections made before the thread runs wait in its queue.
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // stop() is a no-op until the loop runs: a server destroyed earlier would never end.
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackServer::~LoopbackServer() {
  {
    std::lock_guard lock(mutex_);
    // Changed under the mutex that a stalled reply waits with; otherwise the change could fall
    // between its check and its sleep, and the wake-up would be lost.
    stopping_ = true;
  }
  // Stalled replies are released before the join, since the server's loop waits for its workers
  // and could otherwise be held for up to MAX_STALL.
  released_.notify_all();
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

std::string LoopbackServer::url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

// Registering the same method and path again replaces the earlier handler.
void LoopbackServer::on(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_[{method, path}] = std::move(handler);
}

void LoopbackServer::reply(const std::string& method, const std::string& path, Reply r) {
  on(method, path, [r](const httplib::Request&, httplib::Response& res) { apply(r, res); });
}

void LoopbackServer::sequence(const std::string& method, const std::string& path,
                              std::vector<Reply> replies) {
  if (replies.empty()) throw std::invalid_argument("sequence needs a reply");
  // Shared because dispatch() copies the handler for each request: all copies must advance one
  // counter. It also lets the lambda be copied, which a mutex held by value would prevent.
  auto state = std::make_shared<std::pair<std::mutex, std::size_t>>();
  on(method, path,
     [replies = std::move(replies), state](const httplib::Request&, httplib::Response& res) {
       std::size_t i = 0;
       {
         std::lock_guard lock(state->first);
         // The last reply repeats: with two replies, successive requests get indices 0, 1, 1.
         i = std::min(state->second++, replies.size() - 1);
       }
       apply(replies[i], res);
     });
}

void LoopbackServer::stall_after_headers(const std::string& method, const std::string& path,
                                         int status) {
  on(method, path, [this, status](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_chunked_content_provider("text/plain", [this](std::size_t, httplib::DataSink&) {
      // Waiting gives up mutex_, so other requests are still recorded and answered during the
      // stall.
      std::unique_lock lock(mutex_);
      released_.wait_for(lock, MAX_STALL, [this] { return stopping_; });
      return false;  // drop the connection without a body
    });
  });
}

void LoopbackServer::huge_body(const std::string& method, const std::string& path,
                               std::size_t bytes, char fill, int status) {
  on(method, path, [bytes, fill, status](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_content_provider(bytes, "text/plain",
                             [fill](std::size_t, std::size_t length, httplib::DataSink& sink) {
                               // Produces the body in pieces of at most 65536 bytes, so a huge one
                               // is never in memory whole. With 100000 bytes left, it writes 65536
                               // and then 34464. The offset is ignored because all bytes are
                               // alike.
                               const std::string chunk(std::min<std::size_t>(length, 65536), fill);
                               return sink.write(chunk.data(), chunk.size());
                             });
  });
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Counts requests of either method, including those answered 404 for lack of a route.
std::size_t LoopbackServer::hits(const std::string& path) const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& r : requests_) n += r.path == path ? 1u : 0u;
  return n;
}

// Records the request before answering, so a client that has its reply can already find it in
// requests(). The handler is copied and run without the lock, so a slow one does not block other
// requests.
void LoopbackServer::dispatch(const httplib::Request& req, httplib::Response& res) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back({req.method, req.path, req.target, req.headers, req.body});
    const auto it = routes_.find({req.method, req.path});
    if (it != routes_.end()) handler = it->second;
  }
  if (handler) {
    handler(req, res);
  } else {
    res.status = 404;
    res.set_content("no route", "text/plain");
  }
}

// The socket is bound but does not listen, and the temporary that owns it closes it at the end of
// the statement. The port is free again on return, not reserved.
int unused_port() {
  int port = 0;
  (void)bind_loopback(port, false);
  return port;
}

RawHttpServer::RawHttpServer(std::vector<std::string> raw_responses)
    : responses_(std::move(raw_responses)) {
  if (responses_.empty()) throw std::invalid_argument("RawHttpServer needs a response");
  // Ownership passes from the Fd to this object, whose destructor closes the listener.
  listen_fd_ = static_cast<std::intptr_t>(bind_loopback(port_, true).release());
  thread_ = std::thread([this] { run(); });
}

RawHttpServer::~RawHttpServer() {
  stop_ = true;
  // Joined before the listener is closed, because run() still polls and accepts on it.
  if (thread_.joinable()) thread_.join();
  close_socket(static_cast<Socket>(listen_fd_));
}

std::string RawHttpServer::url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> RawHttpServer::heads() const {
  std::lock_guard lock(mutex_);
  return heads_;
}

// The length is the body's size in bytes, so "{}" gives Content-Length: 2. The reason phrase stays
// "OK" for any status.
std::string RawHttpServer::response(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) +
         " OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// Serves one connection at a time; conn closes at the end of each pass, which also ends the
// response for the client.
void RawHttpServer::run() {
  while (!stop_) {
    const auto listener = static_cast<Socket>(listen_fd_);
    pollfd p{listener, POLLIN, 0};
    // The short time-out brings the loop back to check stop_ about every 50 ms while no client
    // connects.
    if (poll_socket(&p, 50) <= 0) continue;
    Fd conn(::accept(listener, nullptr, nullptr));
    if (!valid(conn.get())) continue;
    std::string head;
    char buf[4096];
    // A head may arrive in several reads, so they are joined until the blank line shows up. A
    // client silent for 2 seconds, or one that closes, ends the reading but is still answered.
    while (head.find("\r\n\r\n") == std::string::npos) {
      pollfd c{conn.get(), POLLIN, 0};
      if (poll_socket(&c, 2000) <= 0) break;
      const IoSize n = ::recv(conn.get(), buf, sizeof buf, 0);
      if (n <= 0) break;
      head.append(buf, static_cast<std::size_t>(n));
    }
    std::size_t index = 0;
    {
      std::lock_guard lock(mutex_);
      heads_.push_back(head.substr(0, head.find("\r\n\r\n") + 4));
      // Taken after the push, so the size is at least 1. With two responses, the first three
      // connections get indices 0, 1, 1.
      index = std::min(heads_.size(), responses_.size()) - 1;
    }
    const std::string& response = responses_[index];
    std::size_t off = 0;
    // One send may accept only part of the bytes, so the loop continues from the offset reached.
    // An error ends this response, not the server.
    while (off < response.size()) {
      const IoSize n = ::send(conn.get(), response.data() + off,
                              static_cast<IoLength>(response.size() - off), SEND_FLAGS);
      if (n <= 0) break;
      off += static_cast<std::size_t>(n);
    }
  }
}

}  // namespace tavlin::test
