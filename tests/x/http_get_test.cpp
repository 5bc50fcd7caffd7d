// `_http_get` against real servers on loopback: retries and back-off in virtual time, the
// body cap, time-outs, redirects and status errors.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>

#include "base/errors.h"
#include "support/loopback_server.h"
#include "support/system_http.h"
#include "support/tls_server.h"
#include "support/virtual_clock.h"
#include "x/http.h"

namespace tavlin {
namespace {

using test::LoopbackServer;
using test::Reply;

// Runs _http_get with a shared test client against loopback servers and checks what it returns or
// throws, how many requests arrive and how long it backs off. Back-off goes to a virtual clock, so
// the tests read the total slept without waiting for it. The failures fall in two groups: a 429 or
// a connection that failed before sending is tried again, while other statuses and failures after
// sending end the call at once.
struct RetryCase {
  const char* name;
  std::vector<int> statuses;
  std::optional<int> raised;  // the status raised; nothing when the body comes back
  std::size_t requests;
  // Total back-off in virtual seconds, summed over the whole call.
  double slept;
};

// The wait grows by 0.8 s per try: 0.8 after the first 429 and 1.6 after the second, 2.4 in total.
// The third 429 is raised with no further wait.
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
    // Only a 200 carries the payload, so a body taken from an error reply would fail the
    // comparison below.
    for (int s : c.statuses) replies.push_back({s, s == 200 ? "payload" : "no", "text/plain", {}});
    server.sequence("GET", "/r", replies);
    test::VirtualClock clock;
    try {
      const std::string body = _http_get(test::http(), {server.url() + "/r", {}}, 5.0, clock);
      EXPECT_FALSE(c.raised.has_value());
      EXPECT_EQ(body, "payload");
    } catch (const HttpStatusError& e) {
      // Stops the test here if no error was expected, since the lines below dereference the
      // optional.
      ASSERT_TRUE(c.raised.has_value()) << e.what();
      EXPECT_EQ(e.status(), *c.raised);
      EXPECT_NE(std::string(e.what()).find(std::to_string(*c.raised)), std::string::npos);
    }
    EXPECT_EQ(server.hits("/r"), c.requests);
    EXPECT_DOUBLE_EQ(clock.slept(), c.slept);
  }
}

// Four tries with a step of 0.5 leave three waits, as nothing is slept after the last failure.
TEST(HttpGet, TriesAndBackOffAreTheCallers) {
  LoopbackServer server;
  server.reply("GET", "/r", {429, "", "text/plain", {}});
  test::VirtualClock clock;
  EXPECT_THROW(_http_get(test::http(), {server.url() + "/r", {}}, 5.0, clock, 4, 0.5),
               HttpStatusError);
  EXPECT_EQ(server.hits("/r"), 4u);
  EXPECT_DOUBLE_EQ(clock.slept(), 0.5 + 1.0 + 1.5);
}

// No request can reach a closed port, so repeating is harmless: three tries, two waits, then the
// last error with sent() false.
TEST(HttpGet, RefusedConnectionIsRetriedThenRaisedAsNotSent) {
  test::VirtualClock clock;
  const std::string url = "http://127.0.0.1:" + std::to_string(test::unused_port()) + "/r";
  try {
    _http_get(test::http(), {url, {}}, 5.0, clock);
    FAIL() << "no failure";
  } catch (const TransportError& e) {
    EXPECT_FALSE(e.sent());
    EXPECT_FALSE(std::string(e.what()).empty());
  }
  EXPECT_DOUBLE_EQ(clock.slept(), 0.8 + 1.6);
}

// The headers arrive but the body never does. The request has already reached the server, so the
// time-out is raised after a single hit and no back-off.
TEST(HttpGet, StallAfterHeadersTimesOutOnceAsSent) {
  LoopbackServer server;
  server.stall_after_headers("GET", "/slow");
  test::VirtualClock clock;
  try {
    _http_get(test::http(), {server.url() + "/slow", {}}, 1.0, clock);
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
    _http_get(test::http(), {server.url() + "/r", {}}, 5.0, clock);
    FAIL() << "no failure";
  } catch (const TransportError& e) {
    EXPECT_TRUE(e.sent());
  }
  // A second head here would mean the request had been repeated after the server had read it.
  EXPECT_EQ(server.heads().size(), 1u);
}

// Going over the cap is not an error: the first _MAX_RESP_BYTES bytes are returned and the extra 1
// MiB is dropped. A body of exactly the cap comes back at full length.
TEST(HttpGet, LongBodyIsCutAtTheCap) {
  LoopbackServer server;
  server.huge_body("GET", "/big", _MAX_RESP_BYTES + 1024 * 1024, 'z');
  server.huge_body("GET", "/exact", _MAX_RESP_BYTES, 'y');
  test::VirtualClock clock;
  const std::string big = _http_get(test::http(), {server.url() + "/big", {}}, 10.0, clock);
  EXPECT_EQ(big.size(), _MAX_RESP_BYTES);
  EXPECT_EQ(big.find_first_not_of('z'), std::string::npos);
  const std::string exact = _http_get(test::http(), {server.url() + "/exact", {}}, 10.0, clock);
  EXPECT_EQ(exact.size(), _MAX_RESP_BYTES);
}

TEST(HttpGet, FollowsRedirectsAndReportsErrorStatusesWithTheirReason) {
  LoopbackServer server;
  // The Location is relative, so it must be resolved against the server's own address.
  server.reply("GET", "/old", {302, "", "text/plain", {{"Location", "/new"}}});
  server.reply("GET", "/new", {200, "moved", "text/plain", {}});
  server.reply("GET", "/gone", {404, "nothing", "text/plain", {}});
  test::VirtualClock clock;
  EXPECT_EQ(_http_get(test::http(), {server.url() + "/old", {}}, 5.0, clock), "moved");
  try {
    _http_get(test::http(), {server.url() + "/gone", {}}, 5.0, clock);
    FAIL();
  } catch (const HttpStatusError& e) {
    EXPECT_STREQ(e.what(), "HTTP Error 404: Not Found");
  }
}

TEST(HttpGet, AnUntrustedCertificateIsRetriedLikeARefusedConnection) {
  test::UntrustedTlsServer server;
  test::VirtualClock clock;
  try {
    _http_get(test::http(), {server.url(), {}}, 5.0, clock);
    ADD_FAILURE() << "a self-signed certificate was accepted";
  } catch (const TransportError& e) {
    // A refused handshake happens before the request is sent.
    EXPECT_FALSE(e.sent());
    EXPECT_NE(std::string(e.what()).find("certificate"), std::string::npos) << e.what();
  }
  // 0.8 + 1.6, the same two waits as for a refused port.
  EXPECT_DOUBLE_EQ(clock.slept(), 2.4);
}

}  // namespace
}  // namespace tavlin
