/*
 * Lets one process per data folder run, and lets later starts pass it a request. An exclusive
 * flock on a file in the folder decides who is first; the winner then listens on a Unix socket
 * from a thread of its own. A later start fails to get the lock, derives the same socket name from
 * the user and folder, sends one line and returns the reply. Destroying the guard stops the thread
 * first and releases the lock last.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "base/logging.h"

namespace tavlin {
namespace fs = std::filesystem;

namespace {

// A file descriptor closed with its owner.
class unique_fd {
 public:
  unique_fd() = default;
  explicit unique_fd(int fd) : fd_(fd) {}
  ~unique_fd() { reset(); }
  // The source is left at -1, so exactly one owner closes the descriptor.
  unique_fd(unique_fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  unique_fd& operator=(unique_fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

std::runtime_error sys_error(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

// The socket lives in the abstract namespace (no file to go stale); its name binds it
// to this user and this data folder.
sockaddr_un socket_address(const fs::path& data_dir, socklen_t& len) {
  std::uint64_t h = 1469598103934665603ULL;  // FNV-1a: stable across builds and versions
  for (char c : data_dir.string()) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  // The longest name is 34 characters (7 + 10 digits + 1 + 16), which fits both this buffer and
  // sun_path.
  char name[96];
  const int n = std::snprintf(name, sizeof name, "tavlin-%u-%016llx",
                              static_cast<unsigned>(getuid()), static_cast<unsigned long long>(h));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  addr.sun_path[0] = '\0';
  std::memcpy(addr.sun_path + 1, name, static_cast<std::size_t>(n));
  // An abstract name is delimited by its length, not by a NUL, so the length must count the
  // leading zero byte and nothing after the name. For uid 1000 the name has 28 characters and len
  // is 2 + 1 + 28 = 31.
  len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<std::size_t>(n));
  return addr;
}

// Abstract sockets have no file permissions, so both ends compare the uid the kernel recorded for
// the peer.
bool peer_is_same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == getuid();
}

// The running one's reply without its line feed, or nothing when it gave none.
std::string ask_first_instance(const fs::path& data_dir, InstanceRequest request) {
  socklen_t len = 0;
  const sockaddr_un addr = socket_address(data_dir, len);
  unique_fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return {};
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), len) != 0) return {};
  if (!peer_is_same_user(fd.get())) return {};
  const std::string line = request_line(request);
  if (::write(fd.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {};
  pollfd p{fd.get(), POLLIN, 0};
  // Waits at most two seconds, so a busy first instance cannot hang this start.
  if (::poll(&p, 1, 2000) <= 0) return {};
  char buf[8] = {};
  const ssize_t n = ::read(fd.get(), buf, sizeof buf - 1);
  // A reply counts only when its line feed arrived in this one read of up to 7 bytes: "ok\n" gives
  // "ok", while a bare line feed or a longer reply gives an empty string.
  if (n <= 1 || buf[n - 1] != '\n') return {};
  return std::string(buf, static_cast<std::size_t>(n - 1));
}

}  // namespace

struct InstanceGuard::impl {
  // Members are destroyed in reverse order, so the listener closes before the lock is released and
  // the next holder finds the socket name free.
  unique_fd lock;
  unique_fd listener;
  unique_fd stop;
  std::thread thread;

  void serve(RequestHandlers& handlers) {
    for (;;) {
      pollfd fds[2] = {{listener.get(), POLLIN, 0}, {stop.get(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Checked before the listener, so a stop wins over clients still waiting.
      if (fds[1].revents != 0) return;
      if ((fds[0].revents & POLLIN) == 0) continue;
      unique_fd client(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!client || !peer_is_same_user(client.get())) continue;
      pollfd cp{client.get(), POLLIN, 0};
      // Clients are served one at a time; a silent one delays the others, and the guard's
      // destructor, by at most a second here.
      if (::poll(&cp, 1, 1000) <= 0) continue;
      char buf[16] = {};
      const ssize_t n = ::read(client.get(), buf, sizeof buf - 1);
      if (n <= 0) continue;
      const auto request = request_of_line(std::string(buf, static_cast<std::size_t>(n)));
      if (!request) continue;
      const std::string reply = handlers.run(*request) + "\n";
      (void)!::write(client.get(), reply.data(), reply.size());
    }
  }
};

InstanceGuard::InstanceGuard(std::unique_ptr<impl> p) : impl_(std::move(p)) {
  // The thread uses this object's impl_ and handlers_, so the guard must stay in place until its
  // destructor has joined it.
  if (impl_->listener) impl_->thread = std::thread([this] { impl_->serve(handlers_); });
}

InstanceGuard::~InstanceGuard() {
  if (impl_->thread.joinable()) {
    // An eventfd takes an 8-byte count; a nonzero one makes it readable and wakes the poll in
    // serve.
    const std::uint64_t one = 1;
    (void)!::write(impl_->stop.get(), &one, sizeof one);
    impl_->thread.join();
  }
}

SingleInstanceOutcome ensure_single_instance(const fs::path& data_dir, InstanceRequest request) {
  SingleInstanceOutcome out;
  auto log = logging::get("main_web");
  try {
    const fs::path lock_path = data_dir / "tavlin.lock";
    unique_fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock) throw sys_error("open " + lock_path.string());
    // The lock belongs to this open descriptor and ends when it closes, even after a crash, so the
    // file left behind blocks nobody.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) throw sys_error("flock");
      // The reply may be empty, for instance when the holder has the lock but is not listening
      // yet; the outcome is still other_running.
      out.reply = ask_first_instance(data_dir, request);
      out.outcome = SingleInstanceOutcome::kind::other_running;
      return out;
    }
    auto p = std::make_unique<InstanceGuard::impl>();
    p->lock = std::move(lock);
    p->stop = unique_fd(::eventfd(0, EFD_CLOEXEC));
    socklen_t len = 0;
    const sockaddr_un addr = socket_address(data_dir, len);
    unique_fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Without the socket the lock still guards; only the later starts' requests are lost.
    if (listener && p->stop &&
        ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&addr), len) == 0 &&
        ::listen(listener.get(), 4) == 0) {
      // Needs the stop event as well, since without it the destructor could not wake the thread it
      // joins.
      p->listener = std::move(listener);
    }
    out.guard.reset(new InstanceGuard(std::move(p)));
    out.outcome = SingleInstanceOutcome::kind::held;
  } catch (const std::exception& e) {
    logging::log_error(log, spdlog::level::err, "No se pudo crear el mutex de instancia única", e);
    // Reached when opening or locking the file failed, or a later step threw; the caller gets an
    // outcome instead of an exception.
    out.outcome = SingleInstanceOutcome::kind::no_lock;
  }
  return out;
}

}  // namespace tavlin
