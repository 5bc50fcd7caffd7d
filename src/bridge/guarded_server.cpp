#include "bridge/guarded_server.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include "base/logging.h"

namespace tavlin {

namespace {

using Steady = std::chrono::steady_clock;

// The few socket calls whose spelling differs between Winsock and POSIX. On Windows the
// connection's socket is made non-blocking once (sock::set_nonblocking), where POSIX asks
// per call.
namespace sock {
#ifdef _WIN32
using length = int;
constexpr int SHUT_BOTH = SD_BOTH;
constexpr int SHUT_SEND = SD_SEND;
constexpr int NO_WAIT = 0;
constexpr int NO_SIGNAL = 0;
int error() {
  return WSAGetLastError();
}
bool would_block(int e) {
  return e == WSAEWOULDBLOCK;
}
bool interrupted(int e) {
  return e == WSAEINTR;
}
int poll(pollfd* p, int ms) {
  return ::WSAPoll(p, 1, ms);
}
void close(socket_t s) {
  ::closesocket(s);
}
void set_nonblocking(socket_t s) {
  u_long on = 1;
  ::ioctlsocket(s, static_cast<long>(FIONBIO), &on);
}
#else
using length = std::size_t;
constexpr int SHUT_BOTH = SHUT_RDWR;
constexpr int SHUT_SEND = SHUT_WR;
constexpr int NO_WAIT = MSG_DONTWAIT;
constexpr int NO_SIGNAL = MSG_NOSIGNAL;
int error() {
  return errno;
}
bool would_block(int e) {
  return e == EAGAIN || e == EWOULDBLOCK;
}
bool interrupted(int e) {
  return e == EINTR;
}
int poll(pollfd* p, int ms) {
  return ::poll(p, 1, ms);
}
void close(socket_t s) {
  ::close(s);
}
void set_nonblocking(socket_t) {}
#endif

ssize_t send(socket_t s, const char* data, std::size_t size) {
  return ::send(s, data, static_cast<length>(size), NO_SIGNAL | NO_WAIT);
}
ssize_t recv(socket_t s, char* data, std::size_t size, int flags = 0) {
  return ::recv(s, data, static_cast<length>(size), flags | NO_WAIT);
}
}  // namespace sock

logging::Logger log() {
  return logging::get("webapi");
}

// Each connection on a thread of its own, so that no number of slow clients can keep a
// new connection waiting for a thread; how many of them may wait at once is the guard's
// business (Connections).
class ThreadPerConnection final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override {
    join_finished();
    std::unique_lock lock(mutex_);
    const auto slot = threads_.emplace(threads_.end());
    try {
      // The thread reports its end under the lock that this assignment holds, so it never
      // names a slot that is not yet filled.
      *slot = std::thread([this, slot, task = fn] {
        task();
        const std::lock_guard end(mutex_);
        finished_.push_back(slot);
      });
    } catch (const std::system_error& e) {
      threads_.erase(slot);
      lock.unlock();
      // Without a thread the connection is served here: its deadlines bound the wait.
      log()->warn("Sin hilo para una conexión ({}); la atiendo en el hilo que acepta", e.what());
      fn();
    }
  }

  void shutdown() override {
    std::list<std::thread> all;
    {
      const std::lock_guard lock(mutex_);
      all.splice(all.end(), threads_);
      finished_.clear();
    }
    for (auto& t : all) t.join();
  }

 private:
  void join_finished() {
    std::vector<std::list<std::thread>::iterator> done;
    {
      const std::lock_guard lock(mutex_);
      done.swap(finished_);
    }
    for (const auto& slot : done) slot->join();
    const std::lock_guard lock(mutex_);
    for (const auto& slot : done) threads_.erase(slot);
  }

  std::mutex mutex_;
  std::list<std::thread> threads_;
  std::vector<std::list<std::thread>::iterator> finished_;
};

}  // namespace

// The open connections in order of arrival, each marked while it waits on its client.
// A connection is cut by shutting its socket down, which wakes the thread that waits on
// it; the socket is closed only by its own thread, after it has left this list, so a cut
// never reaches a descriptor number that has been handed out again.
class GuardedServer::Connections {
 public:
  struct Entry {
    socket_t fd;
    bool waiting = false;
    bool dropped = false;
  };
  using Handle = std::list<Entry>::iterator;

  explicit Connections(std::size_t max_waiting)
      : max_waiting_(std::max<std::size_t>(1, max_waiting)) {}

  // The new connection's place, or nothing when the server is closing. Past the bound,
  // the oldest connection that waits on its client is dropped: a connection at work is
  // never dropped, and one whose request arrives whole at once never waits.
  std::optional<Handle> enter(socket_t fd) {
    const std::lock_guard lock(mutex_);
    if (closing_) return std::nullopt;
    const Handle h = open_.insert(open_.end(), Entry{fd});
    ++live_;
    if (live_ > max_waiting_) {
      const auto oldest = std::find_if(open_.begin(), open_.end(),
                                       [](const Entry& e) { return e.waiting && !e.dropped; });
      if (oldest != open_.end()) cut(*oldest);
    }
    return h;
  }

  void leave(Handle h) {
    const std::lock_guard lock(mutex_);
    if (!h->dropped) --live_;
    open_.erase(h);
  }

  // False when the connection is to be given up instead of waited on.
  bool begin_wait(Handle h) {
    const std::lock_guard lock(mutex_);
    if (closing_ || h->dropped) return false;
    h->waiting = true;
    return true;
  }

  // Whether so many connections are open that the next answer should close its own: a
  // kept connection waits on its client between requests, and past the bound it would be
  // cut while its client may already be sending, where a closing answer hands it over.
  bool crowded() const {
    const std::lock_guard lock(mutex_);
    return live_ > max_waiting_ / 2;
  }

  void end_wait(Handle h) {
    const std::lock_guard lock(mutex_);
    h->waiting = false;
  }

  void drop_waiting() {
    const std::lock_guard lock(mutex_);
    closing_ = true;
    for (Entry& e : open_) {
      if (e.waiting && !e.dropped) cut(e);
    }
  }

 private:
  void cut(Entry& e) {
    ::shutdown(e.fd, sock::SHUT_BOTH);
    e.dropped = true;
    --live_;
  }

  mutable std::mutex mutex_;
  std::list<Entry> open_;
  std::size_t live_ = 0;  // entries not dropped
  std::size_t max_waiting_;
  bool closing_ = false;
};

namespace {

using Connections = GuardedServer::Connections;

int wait_ms(Steady::duration left) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::clamp<decltype(ms)>(ms, 0, INT_MAX));
}

std::pair<std::string, int> address_of(const sockaddr_storage& addr) {
  std::array<char, INET6_ADDRSTRLEN> text{};
  if (addr.ss_family == AF_INET) {
    sockaddr_in a{};
    std::memcpy(&a, &addr, sizeof a);
    ::inet_ntop(AF_INET, &a.sin_addr, text.data(), text.size());
    return {text.data(), ntohs(a.sin_port)};
  }
  if (addr.ss_family == AF_INET6) {
    sockaddr_in6 a{};
    std::memcpy(&a, &addr, sizeof a);
    ::inet_ntop(AF_INET6, &a.sin6_addr, text.data(), text.size());
    return {text.data(), ntohs(a.sin6_port)};
  }
  return {"", 0};
}

// The connection's socket as the library reads and writes it. Reads are buffered, counted
// against a budget (the head's until the head is read, then the body's as sent) and end at
// the request's deadline however the bytes trickle in; writes end at the answer's deadline.
// Every wait on the client is announced to the guard, which may cut it.
class DeadlineStream final : public httplib::Stream {
 public:
  DeadlineStream(socket_t fd, Connections& connections, Connections::Handle handle,
                 const ConnectionLimits& limits)
      : fd_(fd),
        connections_(connections),
        handle_(handle),
        limits_(limits),
        read_deadline_(Steady::now() + limits.request_deadline),
        budget_(limits.max_head_bytes) {}

  // The head is in: from here on the body's budget applies.
  void head_read() { budget_ = consumed_ + limits_.max_body_wire_bytes; }

  // The next request on the same connection: its own head budget and deadline, from now.
  // Bytes the client already sent for it stay in the buffer and count against it.
  void next_request() {
    read_deadline_ = Steady::now() + limits_.request_deadline;
    write_deadline_.reset();
    head_written_ = false;
    answer_closes_ = false;
    consumed_ = end_ - pos_;
    budget_ = std::max(limits_.max_head_bytes, consumed_);
  }

  bool is_readable() const override { return pos_ < end_ || wait(POLLIN, read_deadline_); }

  bool is_writable() const override { return wait(POLLOUT, write_deadline()); }

  ssize_t read(char* ptr, std::size_t size) override {
    if (pos_ == end_) {
      const ssize_t n = fill();
      if (n <= 0) return n;
    }
    const std::size_t n = std::min(size, end_ - pos_);
    std::memcpy(ptr, buf_.data() + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }

  // Whether the answer's head said "Connection: close" (a refusal, whose body may be
  // unread): then no further request is read from the connection.
  bool answer_closes() const { return answer_closes_; }

  ssize_t write(const char* ptr, std::size_t size) override {
    if (!head_written_) {  // the library writes the answer's head in one piece, first
      head_written_ = true;
      std::string_view head(ptr, size);
      if (const auto end = head.find("\r\n\r\n"); end != std::string_view::npos) {
        head = head.substr(0, end + 2);
      }
      answer_closes_ = head.find("\r\nConnection: close\r\n") != std::string_view::npos;
    }
    const Steady::time_point until = write_deadline();
    for (;;) {
      const ssize_t n = sock::send(fd_, ptr, size);
      if (n >= 0) return n;
      const int e = sock::error();
      if (sock::interrupted(e)) continue;
      if (!sock::would_block(e) || !wait(POLLOUT, until)) return -1;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      std::tie(ip, port) = address_of(addr);
    }
  }

  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      std::tie(ip, port) = address_of(addr);
    }
  }

  socket_t socket() const override { return fd_; }

  // After the answer: a client that is still sending a body nobody read would get a reset
  // on close, which can swallow the answer. So our side is shut and what comes is read on
  // and thrown away for a little while.
  void linger() {
    char probe = 0;
    if (pos_ == end_ && sock::recv(fd_, &probe, 1, MSG_PEEK) <= 0) return;
    ::shutdown(fd_, sock::SHUT_SEND);
    const Steady::time_point until = Steady::now() + limits_.linger_time;
    std::size_t thrown = 0;
    while (thrown < limits_.linger_bytes) {
      const ssize_t n = sock::recv(fd_, buf_.data(), buf_.size());
      if (n > 0) {
        thrown += static_cast<std::size_t>(n);
        continue;
      }
      if (n == 0) return;
      const int e = sock::error();
      if (sock::interrupted(e)) continue;
      if (!sock::would_block(e) || !wait(POLLIN, until)) return;
    }
  }

 private:
  ssize_t fill() {
    pos_ = end_ = 0;
    if (consumed_ >= budget_) return -1;
    for (;;) {
      const ssize_t n = sock::recv(fd_, buf_.data(), std::min(buf_.size(), budget_ - consumed_));
      if (n >= 0) {
        end_ = static_cast<std::size_t>(n);
        consumed_ += end_;
        return n;
      }
      const int e = sock::error();
      if (sock::interrupted(e)) continue;
      if (!sock::would_block(e) || !wait(POLLIN, read_deadline_)) return -1;
    }
  }

  Steady::time_point write_deadline() const {
    if (!write_deadline_) write_deadline_ = Steady::now() + limits_.response_deadline;
    return *write_deadline_;
  }

  bool wait(short events, Steady::time_point until) const {
    for (;;) {
      const auto left = until - Steady::now();
      if (left <= Steady::duration::zero()) return false;
      if (!connections_.begin_wait(handle_)) return false;
      pollfd p{fd_, events, 0};
      const int rc = sock::poll(&p, wait_ms(left));
      connections_.end_wait(handle_);
      if (rc > 0) return true;  // ready, closed or failed: the next call says which
      if (rc < 0 && !sock::interrupted(sock::error())) return false;
    }
  }

  socket_t fd_;
  Connections& connections_;
  Connections::Handle handle_;
  const ConnectionLimits& limits_;
  Steady::time_point read_deadline_;
  mutable std::optional<Steady::time_point> write_deadline_;
  bool head_written_ = false;
  bool answer_closes_ = false;
  std::size_t budget_;
  std::size_t consumed_ = 0;
  std::array<char, 16 * 1024> buf_{};
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

// Leaves the guard's list when the connection is done, whatever ended it.
struct Place {
  Connections& connections;
  Connections::Handle handle;
  ~Place() { connections.leave(handle); }
};

}  // namespace

GuardedServer::GuardedServer(ConnectionLimits limits)
    : limits_(limits), connections_(std::make_unique<Connections>(limits.max_waiting)) {
  new_task_queue = [] { return new ThreadPerConnection(); };
  // What the answers' Keep-Alive header tells the client.
  set_keep_alive_max_count(limits.max_requests_per_connection);
  set_keep_alive_timeout(std::max<time_t>(
      1, std::chrono::duration_cast<std::chrono::seconds>(limits.request_deadline).count()));
}

GuardedServer::~GuardedServer() = default;

void GuardedServer::raise_backlog() {
  const auto fd = svr_sock_.load();
  if (fd != INVALID_SOCKET) ::listen(fd, SOMAXCONN);
}

void GuardedServer::drop_connections() {
  connections_->drop_waiting();
}

bool GuardedServer::process_and_close_socket(socket_t fd) {
  bool served = false;
  if (const auto handle = connections_->enter(fd)) {
    const Place place{*connections_, *handle};
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    sock::set_nonblocking(fd);
    DeadlineStream stream(fd, *connections_, *handle, limits_);
    // A client that asks keeps its connection for its next requests, each with the
    // bounds of a new connection; between them it waits on its client, so the guard may
    // drop it for a newcomer, and after the last one allowed the connection is closed.
    for (std::size_t n = 1;; ++n) {
      bool closed = false;
      const bool last = n >= limits_.max_requests_per_connection || connections_->crowded();
      const bool answered = process_request(stream, /*close_connection=*/last, closed,
                                            [&stream](httplib::Request&) { stream.head_read(); });
      served = served || answered;
      if (!answered || closed || last || stream.answer_closes()) break;
      stream.next_request();
    }
    stream.linger();
  }
  ::shutdown(fd, sock::SHUT_BOTH);
  sock::close(fd);
  return served;
}

}  // namespace tavlin
