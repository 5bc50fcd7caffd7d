// A cpp-httplib server that slow or greedy clients cannot hold: a connection kept alive for
// a bounded number of requests, each request's head and body bounded in bytes and by one
// deadline from its start (not per read), its answer bounded by a deadline, and at most a set
// number of connections waiting on their client at once, a new connection beyond it dropping the
// one that has waited longest.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <memory>

namespace tavlin {

struct ConnectionLimits {
  std::chrono::milliseconds request_deadline{10'000};   // head and body, from the start
  std::chrono::milliseconds response_deadline{10'000};  // the answer, from its first byte
  std::size_t max_waiting = 32;                         // connections waiting on their client
  std::size_t max_head_bytes = 64 * 1024;
  std::size_t max_body_wire_bytes = 8 * 1024 * 1024;  // as sent: chunk framing included
  // After an answer to a client that is still sending, what is read on and thrown away
  // so that the client sees the answer rather than a reset.
  std::size_t linger_bytes = 4 * 1024 * 1024;
  std::chrono::milliseconds linger_time{1'000};
  // Requests one kept-alive connection may carry before it is closed.
  std::size_t max_requests_per_connection = 100;
};

class GuardedServer final : public httplib::Server {
 public:
  explicit GuardedServer(ConnectionLimits limits);
  ~GuardedServer() override;
  GuardedServer(const GuardedServer&) = delete;
  GuardedServer& operator=(const GuardedServer&) = delete;

  // The library listens with a backlog of 5, which drops connections when many callers
  // come at once: call after binding.
  void raise_backlog();
  // Drops every connection that waits on its client and refuses new ones; calls at work
  // finish. Call before stop(), which waits for every connection.
  void drop_connections();

  class Connections;

 private:
  bool process_and_close_socket(socket_t sock) override;

  ConnectionLimits limits_;
  std::unique_ptr<Connections> connections_;
};

}  // namespace tavlin
