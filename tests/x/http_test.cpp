// The HTTP client and `_http_get` against real servers on loopback: retries and back-off
// in virtual time, the body cap, time-outs, headers on the wire.
#include "x/http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

#include "base/errors.h"
#include "support/loopback_server.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/virtual_clock.h"

namespace tavlin {
namespace {

using test::LoopbackServer;
using test::Reply;

// Exercises _http_get without a client argument, and HttpClient directly, over real loopback
// sockets. The _http_get tests count requests and read back-off from a virtual clock; the
// HttpClient tests look at the response fields and at the raw request head the server received.
// Together they fix which failures are retried, where a long body is cut, which headers go on the
// wire and which URLs and certificates are refused.
struct RetryCase {
  const char* name;
  std::vector<int> statuses;
  std::optional<int> raised;  // the status raised; nothing when the body comes back
  // Requests the server must have seen, the first one included; a reply left unused in statuses
  // shows that no retry took place.
  std::size_t requests;
  double slept;
};

// With the default step the waits are 0.8 and 1.6, so two 429s before a 200 cost 2.4, and so do
// three 429s, because the last one is raised without waiting.
TEST(HttpGet, RetriesOnlyRateLimitsWithLinearBackOff) {
  const std::vector<RetryCase> cases = {
      {"429 then 200", {429, 200}, std::nullopt, 2, 0.8},
      {"429 twice then 200", {429, 429, 200}, std::nullopt, 3, 2.4},
      {"three 429", {429, 429, 429}, 429, 3, 2.4},
      {"404 not retried", {404, 200}, 404, 1, 0.0},
      {"403 not retried", {403, 200}, 403, 1, 0.0},
      {"500 not retried", {500, 200}, 500, 1, 0.0},
      {"a redirect status left unfollowed", {304, 200}, 304, 1, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    std::vector<Reply> replies;
    // The body differs by status, so the payload can only come from the 200 reply.
    for (int s : c.statuses) replies.push_back({s, s == 200 ? "payload" : "no", "text/plain", {}});
    server.sequence("GET", "/r", replies);
    test::VirtualClock clock;
    try {
      const std::string body = _http_get({server.url() + "/r", {}}, 5.0, clock);
      EXPECT_FALSE(c.raised.has_value());
      EXPECT_EQ(body, "payload");
    } catch (const HttpStatusError& e) {
      // Has to be fatal, because the next lines read the optional's value.
      ASSERT_TRUE(c.raised.has_value()) << e.what();
      EXPECT_EQ(e.status(), *c.raised);
      EXPECT_NE(std::string(e.what()).find(std::to_string(*c.raised)), std::string::npos);
    }
    EXPECT_EQ(server.hits("/r"), c.requests);
    EXPECT_DOUBLE_EQ(clock.slept(), c.slept);
  }
}

TEST(HttpGet, TriesAndBackOffAreTheCallers) {
  LoopbackServer server;
  server.reply("GET", "/r", {429, "", "text/plain", {}});
  test::VirtualClock clock;
  EXPECT_THROW(_http_get({server.url() + "/r", {}}, 5.0, clock, 4, 0.5), HttpStatusError);
  EXPECT_EQ(server.hits("/r"), 4u);
  EXPECT_DOUBLE_EQ(clock.slept(), 0.5 + 1.0 + 1.5);
}

// The port has no listener, so each try fails before anything is sent. That makes it retryable,
// and the error surfaces after the third try.
TEST(HttpGet, RefusedConnectionIsRetriedThenRaisedAsNotSent) {
  test::VirtualClock clock;
  const std::string url = "http://127.0.0.1:" + std::to_string(test::unused_port()) + "/r";
  try {
    _http_get({url, {}}, 5.0, clock);
    FAIL() << "no failure";
  } catch (const TransportError& e) {
    EXPECT_FALSE(e.sent());
    EXPECT_FALSE(std::string(e.what()).empty());
  }
  EXPECT_DOUBLE_EQ(clock.slept(), 0.8 + 1.6);
}

// Once the request is out, a time-out is final: one hit, no back-off, and sent() tells the caller
// that the server may have acted on it.
TEST(HttpGet, StallAfterHeadersTimesOutOnceAsSent) {
  LoopbackServer server;
  server.stall_after_headers("GET", "/slow");
  test::VirtualClock clock;
  try {
    _http_get({server.url() + "/slow", {}}, 1.0, clock);
    FAIL() << "no failure";
  } catch (const TransportError& e) {
    EXPECT_TRUE(e.sent());
    EXPECT_STREQ(e.what(), "timed out");
  }
  EXPECT_EQ(server.hits("/slow"), 1u);
  EXPECT_DOUBLE_EQ(clock.slept(), 0.0);
}

TEST(HttpGet, ConnectionDroppedBeforeAnAnswerIsNotRetried) {
  // The server reads the request and closes without a word.
  test::RawHttpServer server({""});
  test::VirtualClock clock;
  try {
    _http_get({server.url() + "/r", {}}, 5.0, clock);
    FAIL() << "no failure";
  } catch (const TransportError& e) {
    EXPECT_TRUE(e.sent());
  }
  // The server recorded one head, so the dropped connection did not lead to a second request.
  EXPECT_EQ(server.heads().size(), 1u);
}

// A body over the cap is cut without an error, and one exactly at the cap is returned whole.
TEST(HttpGet, LongBodyIsCutAtTheCap) {
  LoopbackServer server;
  server.huge_body("GET", "/big", _MAX_RESP_BYTES + 1024 * 1024, 'z');
  server.huge_body("GET", "/exact", _MAX_RESP_BYTES, 'y');
  test::VirtualClock clock;
  const std::string big = _http_get({server.url() + "/big", {}}, 10.0, clock);
  EXPECT_EQ(big.size(), _MAX_RESP_BYTES);
  EXPECT_EQ(big.find_first_not_of('z'), std::string::npos);
  const std::string exact = _http_get({server.url() + "/exact", {}}, 10.0, clock);
  EXPECT_EQ(exact.size(), _MAX_RESP_BYTES);

  // The constructor argument is this client's own cap. The cut body still comes with status 200,
  // so truncated is the only field that tells it from a full one.
  const HttpResponse small = HttpClient(1000).get({server.url() + "/big", {}}, 10.0);
  EXPECT_EQ(small.status, 200);
  EXPECT_EQ(small.body.size(), 1000u);
  EXPECT_TRUE(small.truncated);
  // Reaching _MAX_RESP_BYTES exactly must not set the flag; only a longer body may.
  const HttpResponse whole = HttpClient().get({server.url() + "/exact", {}}, 10.0);
  EXPECT_FALSE(whole.truncated);
}

// The header lines of a request head, without the request line and Host.
std::vector<std::string> header_lines(const std::string& head) {
  std::vector<std::string> lines;
  // Skips the request line. The head must contain a CRLF, as npos + 2 would wrap round to 1.
  std::size_t pos = head.find("\r\n") + 2;
  while (pos < head.size()) {
    const std::size_t end = head.find("\r\n", pos);
    // An empty line ends the headers; a last line without its CRLF is left out.
    if (end == std::string::npos || end == pos) break;
    const std::string line = head.substr(pos, end - pos);
    // Host holds the server's port, which would make the expected lists depend on the run. Here
    // rfind with position 0 is a prefix test.
    if (line.rfind("Host:", 0) != 0) lines.push_back(line);
    pos = end + 2;
  }
  return lines;
}

// Compares the whole list, so an added, missing or reordered header fails. The header with an
// empty value must still be sent, as a bare "x-empty:".
TEST(HttpClient, SendsExactlyTheGivenHeadersInOrder) {
  test::RawHttpServer server({test::RawHttpServer::response(200, "{}")});
  const HttpHeaders headers = {{"User-Agent", "agent/1"},
                               {"Referer", "https://platform.example/"},
                               {"x-empty", ""},
                               {"Accept", "*/*"},
                               {"Origin", "https://platform.example"}};
  const HttpResponse r = HttpClient().get({server.url() + "/p?q=1", headers}, 5.0);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{}");
  // Fatal, so that heads()[0] below exists.
  ASSERT_EQ(server.heads().size(), 1u);
  const std::string head = server.heads()[0];
  EXPECT_EQ(head.substr(0, head.find("\r\n")), "GET /p?q=1 HTTP/1.1");
  EXPECT_EQ(
      header_lines(head),
      (std::vector<std::string>{"User-Agent: agent/1", "Referer: https://platform.example/",
                                "x-empty:", "Accept: */*", "Origin: https://platform.example"}));

  // Without an Accept of the caller's, none is sent.
  (void)HttpClient().get({server.url() + "/p", {{"User-Agent", "a"}}}, 5.0);
  // The server keeps the heads of both calls, so index 1 is the second request.
  EXPECT_EQ(header_lines(server.heads()[1]), (std::vector<std::string>{"User-Agent: a"}));
}

// A line break in a value or a name would end the header early and let the rest pass as another
// one. CRLF and a lone LF are both covered.
TEST(HttpClient, RefusesHeadersThatWouldSplitTheRequest) {
  test::RawHttpServer server({test::RawHttpServer::response(200, "{}")});
  for (const auto& h : std::vector<std::pair<std::string, std::string>>{
           {"Cookie", "a=1\r\nX-Injected: 1"}, {"Cookie", "a=1\nb"}, {"Bad\r\nName", "v"}}) {
    EXPECT_THROW(HttpClient().get({server.url() + "/", {h}}, 5.0), std::invalid_argument);
  }
  // The exception alone is not enough: nothing may have reached the server either.
  EXPECT_TRUE(server.heads().empty());
}

// The body is 5012 bytes long, 5000 of them filler. It must arrive unchanged, with a Content-Type
// that the caller did not pass.
TEST(HttpClient, PostsJsonBodies) {
  LoopbackServer server;
  server.on("POST", "/api/tickets", [](const httplib::Request& req, httplib::Response& res) {
    res.status = 201;
    res.set_content("{\"got\": " + std::to_string(req.body.size()) + "}", "application/json");
  });
  const std::string body = "{\"text\": \"" + std::string(5000, 'x') + "\"}";
  const HttpResponse r =
      HttpClient().post_json({server.url() + "/api/tickets", {{"apikey", "k"}}}, body, 5.0);
  EXPECT_EQ(r.status, 201);
  EXPECT_EQ(r.reason, "Created");
  ASSERT_EQ(server.requests().size(), 1u);
  const auto req = server.requests()[0];
  EXPECT_EQ(req.body, body);
  EXPECT_EQ(req.headers.find("Content-Type")->second, "application/json");
  EXPECT_EQ(req.headers.find("apikey")->second, "k");
  // Some HTTP clients announce larger POST bodies with Expect: 100-continue, which adds a wait for
  // the server's go-ahead.
  EXPECT_EQ(req.headers.count("Expect"), 0u);
}

TEST(HttpClient, FollowsRedirectsAndReportsErrorStatusesWithTheirReason) {
  LoopbackServer server;
  // The redirect target has no host, so following it means resolving it against the first URL.
  server.reply("GET", "/old", {302, "", "text/plain", {{"Location", "/new"}}});
  server.reply("GET", "/new", {200, "moved", "text/plain", {}});
  server.reply("GET", "/gone", {404, "nothing", "text/plain", {}});
  test::VirtualClock clock;
  EXPECT_EQ(_http_get({server.url() + "/old", {}}, 5.0, clock), "moved");
  try {
    _http_get({server.url() + "/gone", {}}, 5.0, clock);
    FAIL();
  } catch (const HttpStatusError& e) {
    EXPECT_STREQ(e.what(), "HTTP Error 404: Not Found");
  }
}

TEST(HttpClient, HttpsRefusesAServerOutsideTheTrustedRoots) {
  test::TempDir dir;
  const auto cert = (dir / "cert.pem").string();
  const auto key = (dir / "key.pem").string();
  const auto made = test::run_command(
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext "
      "subjectAltName=IP:127.0.0.1 -keyout " +
      test::shell_quote(key) + " -out " + test::shell_quote(cert) + " 2>/dev/null");
  // The fatal checks come before the thread starts, so leaving early here leaves no running thread
  // behind.
  ASSERT_EQ(made.exit_code, 0);
  httplib::SSLServer server(cert.c_str(), key.c_str());
  ASSERT_TRUE(server.is_valid());
  server.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("secret", "text/plain");
  });
  // Binding before the thread starts makes the port known here and lets the system pick a free
  // one.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&server] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  test::VirtualClock clock;
  try {
    _http_get({"https://127.0.0.1:" + std::to_string(port) + "/", {}}, 5.0, clock);
    // Not FAIL, which would return at once and skip the stop and join below; destroying a thread
    // that is still joinable ends the whole process.
    ADD_FAILURE() << "a self-signed certificate was accepted";
  } catch (const TransportError& e) {
    // A refused handshake happens before the request is sent: retried like a refused
    // connection.
    EXPECT_FALSE(e.sent());
    EXPECT_NE(std::string(e.what()).find("certificate"), std::string::npos) << e.what();
  }
  EXPECT_DOUBLE_EQ(clock.slept(), 2.4);
  // stop makes listen_after_bind return; without it the join would wait forever.
  server.stop();
  thread.join();
}

// A file URL must be refused as a transport error and not read from disk.
TEST(HttpClient, OnlyHttpAndHttps) {
  EXPECT_THROW(HttpClient().get({"file:///etc/passwd", {}}, 5.0), TransportError);
}

}  // namespace
}  // namespace tavlin
