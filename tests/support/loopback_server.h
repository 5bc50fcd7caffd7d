// Real HTTP servers on 127.0.0.1 for tests (X reads, bridge, backend): LoopbackServer
// (cpp-httplib) answers routes that the test sets, canned replies in sequence, a reply that
// stalls after its headers and huge bodies, and records every request; RawHttpServer
// records request heads byte for byte, for checks of header order.
#pragma once

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tavlin::test {

struct Reply {
  Reply(int status_ = 200, std::string body_ = "", std::string content_type_ = "application/json",
        std::vector<std::pair<std::string, std::string>> headers_ = {})
      : status(status_),
        body(std::move(body_)),
        content_type(std::move(content_type_)),
        headers(std::move(headers_)) {}

  int status;
  std::string body;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
};

struct RecordedRequest {
  std::string method;
  std::string path;          // decoded, without the query
  std::string target;        // as sent: path and query, undecoded
  httplib::Headers headers;  // cpp-httplib hands values over %-decoded: use RawHttpServer
                             // where the exact bytes matter
  std::string body;
};

class LoopbackServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  // Listens at once on a free port; routes may be set at any time. An unknown route
  // answers 404.
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string url() const;

  // `method` is "GET" or "POST"; `path` matches the decoded path exactly.
  void on(const std::string& method, const std::string& path, Handler handler);
  // The same reply to every request.
  void reply(const std::string& method, const std::string& path, Reply reply);
  // One reply per request, in order; the last one repeats.
  void sequence(const std::string& method, const std::string& path, std::vector<Reply> replies);
  // Sends the status line and headers, then nothing until the server is destroyed.
  void stall_after_headers(const std::string& method, const std::string& path, int status = 200);
  // A body of `bytes` copies of `fill`, streamed with its Content-Length.
  void huge_body(const std::string& method, const std::string& path, std::size_t bytes,
                 char fill = 'a', int status = 200);

  std::vector<RecordedRequest> requests() const;
  // Requests received for `path`.
  std::size_t hits(const std::string& path) const;

 private:
  void dispatch(const httplib::Request& req, httplib::Response& res);

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool stopping_ = false;
  std::map<std::pair<std::string, std::string>, Handler> routes_;
  std::vector<RecordedRequest> requests_;
};

// A loopback port with nothing listening on it (bound once, then released).
int unused_port();

// Answers each connection with raw bytes after reading the request head (the n-th
// response to the n-th connection, the last one repeating), and keeps each head exactly
// as it arrived.
class RawHttpServer {
 public:
  explicit RawHttpServer(std::vector<std::string> raw_responses);
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  std::string url() const;
  std::vector<std::string> heads() const;

  // "HTTP/1.1 <status> OK" with Content-Length and Connection: close around `body`.
  static std::string response(int status, const std::string& body);

 private:
  void run();

  std::intptr_t listen_fd_ = -1;  // a socket: an int on POSIX, a SOCKET on Windows
  int port_ = 0;
  std::vector<std::string> responses_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> heads_;
  std::thread thread_;
};

}  // namespace tavlin::test
