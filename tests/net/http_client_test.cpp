// The system's HTTP client (libcurl on Linux, WinHTTP on Windows, where this runs under
// Wine) against real servers on loopback: a plain GET, a JSON POST, statuses, the body cap,
// redirects, refused and stalled connections, headers on the wire and the capped download.
#include "net/http_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "base/errors.h"
#include "support/loopback_server.h"

namespace tavlin {
namespace {

namespace fs = std::filesystem;
using test::LoopbackServer;
using test::Reply;

// One client serves all the tests here, each against a server or port of its own, so nothing a
// request leaves behind in it may change the next one. The const holds the pointer, not the
// client.
const std::unique_ptr<HttpClient> client = make_http_client();

// The 5 seconds matter to the tests that call send or download; get and post_json are given a
// timeout as an argument.
HttpRequest at(const std::string& url) {
  HttpRequest r;
  r.url = url;
  r.timeout_s = 5;
  return r;
}

std::string header(const HttpHeaders& headers, const std::string& name) {
  for (const auto& [n, v] : headers) {
    if (n == name) return v;
  }
  return "<none>";
}

// A file name in a fresh folder of its own, removed at the end.
class Scratch {
 public:
  // Only the folder is made; the file is left for the download to create. The random number keeps
  // test processes running side by side out of each other's folder.
  Scratch() {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("tavlin-net-" + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  ~Scratch() {
    // With an error_code remove_all reports a failure instead of throwing, and an exception
    // leaving a destructor would end the whole test program.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  fs::path file() const { return dir_ / "descarga.part"; }
  // A file that was never created reads as an empty string, just like an empty one, so
  // read().empty() means that no byte was written, not that the file exists. Binary mode keeps
  // Windows from translating line ends and changing the size.
  std::string read() const {
    std::ifstream in(file(), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  fs::path dir_;
};

TEST(HttpClient, GetReturnsStatusReasonHeadersAndBody) {
  LoopbackServer server;
  server.reply("GET", "/a", {200, "hola ñ", "text/plain", {{"X-Etiqueta", "uno"}}});
  HttpRequest req = at(server.url() + "/a?q=1");
  req.headers = {{"User-Agent", "agent/1"}, {"X-Vacio", "v"}};
  const HttpResponse r = client->send(req);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.reason, "OK");
  EXPECT_EQ(r.body, "hola ñ");
  EXPECT_FALSE(r.truncated);
  EXPECT_EQ(header(r.headers, "X-Etiqueta"), "uno");
  EXPECT_EQ(header(r.headers, "Content-Type"), "text/plain");
  ASSERT_EQ(server.requests().size(), 1u);
  const auto got = server.requests()[0];
  // The route is registered as /a alone, so the target also shows that the query travelled with
  // the path.
  EXPECT_EQ(got.target, "/a?q=1");
  EXPECT_EQ(got.headers.find("User-Agent")->second, "agent/1");
  EXPECT_EQ(got.headers.find("X-Vacio")->second, "v");
}

TEST(HttpClient, StatusesComeBackAsTheyCame) {
  struct Row {
    int status;
    std::string reason;
  };
  const std::vector<Row> rows = {{404, "Not Found"},
                                 {429, "Too Many Requests"},
                                 {500, "Internal Server Error"},
                                 {503, "Service Unavailable"},
                                 {204, "No Content"}};
  LoopbackServer server;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.status);
    // The route is registered again for each row, with the row's own status. A 204 carries no body
    // by the HTTP standard, so that row sends and expects none.
    server.reply("GET", "/s", {row.status, row.status == 204 ? "" : "cuerpo", "text/plain", {}});
    const HttpResponse r = client->get(at(server.url() + "/s"), 5.0);
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.reason, row.reason);
    EXPECT_EQ(r.body, row.status == 204 ? "" : "cuerpo");
  }
}

TEST(HttpClient, PostsJsonBodies) {
  LoopbackServer server;
  server.on("POST", "/api/tickets", [](const httplib::Request& req, httplib::Response& res) {
    res.status = 201;
    res.set_content("{\"got\": " + std::to_string(req.body.size()) + "}", "application/json");
  });
  // The ñ takes two bytes in UTF-8, so the body is 10 + 5000 + 2 + 2 = 5014 bytes and the server
  // answers {"got": 5014}. A length counted in characters would come out one short.
  const std::string body = "{\"text\": \"" + std::string(5000, 'x') + "ñ\"}";
  const HttpResponse r = client->post_json(at(server.url() + "/api/tickets"), body, 5.0);
  EXPECT_EQ(r.status, 201);
  EXPECT_EQ(r.reason, "Created");
  EXPECT_EQ(r.body, "{\"got\": " + std::to_string(body.size()) + "}");
  ASSERT_EQ(server.requests().size(), 1u);
  const auto req = server.requests()[0];
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.body, body);
  EXPECT_EQ(req.headers.find("Content-Type")->second, "application/json");
  // libcurl can add "Expect: 100-continue" to a larger POST and hold the body back until the
  // server agrees or a wait runs out; the client must keep that header off the wire.
  EXPECT_EQ(req.headers.count("Expect"), 0u);
}

// The flag truncated means that bytes were dropped, not that the cap was reached: /big is 65536
// bytes over the cap of 1048576 and is cut, /exact is as long as the cap and comes back whole.
TEST(HttpClient, LongBodyIsCutAtTheCap) {
  constexpr std::size_t size = 1 << 20;
  LoopbackServer server;
  server.huge_body("GET", "/big", size + 65536, 'z');
  server.huge_body("GET", "/exact", size, 'y');
  HttpRequest req = at(server.url() + "/big");
  req.max_body = size;
  const HttpResponse cut = client->send(req);
  EXPECT_EQ(cut.status, 200);
  EXPECT_EQ(cut.body.size(), size);
  EXPECT_TRUE(cut.truncated);
  EXPECT_EQ(cut.body.find_first_not_of('z'), std::string::npos);
  req.url = server.url() + "/exact";
  const HttpResponse whole = client->send(req);
  EXPECT_EQ(whole.body.size(), size);
  EXPECT_FALSE(whole.truncated);
  // Same page with a cap of 1000, far less than a network read may bring in at once, so the client
  // has to keep part of a block and drop the rest.
  req.max_body = 1000;
  const HttpResponse small = client->send(req);
  EXPECT_EQ(small.body, std::string(1000, 'y'));
  EXPECT_TRUE(small.truncated);
}

TEST(HttpClient, FollowsRedirects) {
  LoopbackServer server;
  // The Location is a bare path, so the client has to resolve it against the address it asked for
  // first.
  server.reply("GET", "/old", {302, "", "text/plain", {{"Location", "/new"}}});
  server.reply("GET", "/new", {200, "moved", "text/plain", {}});
  const HttpResponse r = client->get(at(server.url() + "/old"), 5.0);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "moved");
  EXPECT_EQ(server.hits("/new"), 1u);
}

// sent() tells a failure the server cannot have seen from one where it may already have acted on
// the request. Nothing listens on this port, so it must be false.
TEST(HttpClient, ARefusedConnectionFailsBeforeTheRequestIsSent) {
  const std::string url = "http://127.0.0.1:" + std::to_string(test::unused_port()) + "/r";
  try {
    (void)client->get(at(url), 5.0);
    FAIL() << "no failure";
  } catch (const TransportError& e) {
    EXPECT_FALSE(e.sent());
    EXPECT_FALSE(std::string(e.what()).empty());
  }
}

// The answer has begun when the server goes quiet, so the time limit must cover the body too, not
// just the wait for the status. The limit is 1 second instead of 5 because the test sits through
// all of it.
TEST(HttpClient, AStallAfterTheHeadersTimesOutAfterTheRequestWasSent) {
  LoopbackServer server;
  server.stall_after_headers("GET", "/slow");
  try {
    (void)client->get(at(server.url() + "/slow"), 1.0);
    FAIL() << "no failure";
  } catch (const TransportError& e) {
    EXPECT_TRUE(e.sent());
    EXPECT_STREQ(e.what(), "timed out");
  }
}

TEST(HttpClient, AConnectionDroppedBeforeAnAnswerFailsAfterTheRequestWasSent) {
  test::RawHttpServer server({""});
  try {
    (void)client->get(at(server.url() + "/r"), 5.0);
    FAIL() << "no failure";
  } catch (const TransportError& e) {
    EXPECT_TRUE(e.sent());
  }
  // A single head shows both that the request reached the server and that the client did not send
  // it again by itself after the drop.
  EXPECT_EQ(server.heads().size(), 1u);
}

TEST(HttpClient, SendsTheGivenHeadersInTheirOrder) {
  test::RawHttpServer server({test::RawHttpServer::response(200, "{}")});
  HttpRequest req = at(server.url() + "/p");
  req.headers = {{"User-Agent", "agent/1"},
                 {"Referer", "https://platform.example/"},
                 {"Accept", "*/*"},
                 {"Origin", "https://platform.example"}};
  EXPECT_EQ(client->send(req).status, 200);
  ASSERT_EQ(server.heads().size(), 1u);
  const std::string head = server.heads()[0];
  EXPECT_EQ(head.substr(0, head.find("\r\n")), "GET /p HTTP/1.1");
  std::size_t last = 0;
  for (const auto& [name, value] : req.headers) {
    // Searching with the line ends on both sides matches a whole header line, not a piece of
    // another. Two neighbours share the line end between them, so positions still grow from one to
    // the next, and headers the client adds itself may stand in between.
    const std::size_t at_line = head.find("\r\n" + name + ": " + value + "\r\n");
    // This must stop the test before the order is compared: npos is the largest size_t and would
    // pass as coming after anything.
    ASSERT_NE(at_line, std::string::npos) << name;
    EXPECT_GT(at_line, last) << name << " out of order";
    last = at_line;
  }
}

// A line end inside a name or a value would start a new header line on the wire: the first row
// would add X-Injected as a header of its own. The client has to throw before it sends, so the
// server sees no head from any of the four attempts.
TEST(HttpClient, RefusesHeadersThatWouldSplitTheRequestAndOtherMethods) {
  test::RawHttpServer server({test::RawHttpServer::response(200, "{}")});
  for (const auto& h : std::vector<std::pair<std::string, std::string>>{
           {"Cookie", "a=1\r\nX-Injected: 1"}, {"Cookie", "a=1\nb"}, {"Bad\r\nName", "v"}}) {
    HttpRequest req = at(server.url() + "/");
    req.headers = {h};
    EXPECT_THROW(client->send(req), std::invalid_argument);
  }
  HttpRequest del = at(server.url() + "/");
  del.method = "DELETE";
  EXPECT_THROW(client->send(del), std::invalid_argument);
  EXPECT_TRUE(server.heads().empty());
}

// libcurl can itself read local files and speak FTP, so the limit has to be set by the client. A
// refused scheme is reported as a TransportError, not as the invalid_argument that bad headers
// get.
TEST(HttpClient, OnlyHttpAndHttps) {
  EXPECT_THROW(client->get(at("file:///etc/passwd"), 5.0), TransportError);
  EXPECT_THROW(client->get(at("ftp://127.0.0.1/x"), 5.0), TransportError);
}

TEST(HttpClientDownload, StreamsA2xxBodyToTheFile) {
  LoopbackServer server;
  server.huge_body("GET", "/zip", 3 << 20, 'q');
  Scratch scratch;
  HttpRequest req = at(server.url() + "/zip");
  req.headers = {{"User-Agent", "Tavlin-updater"}};
  // Body and cap are both 3145728 bytes: a file exactly as long as the cap is accepted.
  client->download(req, scratch.file(), 3 << 20);
  const std::string got = scratch.read();
  EXPECT_EQ(got.size(), std::size_t{3} << 20);
  EXPECT_EQ(got.find_first_not_of('q'), std::string::npos);
  EXPECT_EQ(server.requests()[0].headers.find("User-Agent")->second, "Tavlin-updater");
}

// All cases write to the same scratch file, so their order counts: those that expect it empty run
// before /streamed, which may leave up to 8 MiB in it.
TEST(HttpClientDownload, RefusalsWriteNothingPastTheirCause) {
  LoopbackServer server;
  server.reply("GET", "/missing", {404, "no", "text/plain", {}});
  server.reply("GET", "/empty-error", {503, "", "text/plain", {}});
  server.huge_body("GET", "/announced", std::size_t{64} << 20, 'z');
  // Counted on the server's thread and read on the test's, hence atomic.
  std::atomic<std::size_t> sent{0};
  const std::string chunk(65536, 'z');
  // A chunked answer announces no length, so the client can find the excess only by counting what
  // arrives.
  server.on("GET", "/streamed", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/zip", [&](std::size_t, httplib::DataSink& sink) {
      // Ends the stream at 64 MiB, so that a client that ignores the cap fails the checks instead
      // of reading for ever.
      if (sent >= (std::size_t{64} << 20)) {
        sink.done();
        return true;
      }
      sent += chunk.size();
      return sink.write(chunk.data(), chunk.size());
    });
  });
  Scratch scratch;
  const std::string cut(3 << 20, 'c');
  server.on("GET", "/cut", [&cut](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(cut.size(), "application/zip",
                             [&cut](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               // The length announced is 3 MiB, but the provider gives up at half
                               // of it, after 24 blocks of 65536 bytes, so the connection closes
                               // with 1.5 MiB still owed.
                               if (offset >= cut.size() / 2) return false;  // cut the line
                               return sink.write(cut.data() + offset, 65536);
                             });
  });
  // Turns each failure into text whose prefix tells its type. Handlers are tried in order, so
  // runtime_error stands last and takes what the two named types did not; it adds no prefix, which
  // is how going over the cap is told from a status or a transport failure.
  const auto failure = [&](const std::string& url) -> std::string {
    try {
      client->download(at(url), scratch.file(), 8 << 20);
    } catch (const HttpStatusError& e) {
      EXPECT_TRUE(scratch.read().empty()) << "an error page reached the file";
      return "status " + std::to_string(e.status()) + ": " + e.what();
    } catch (const TransportError& e) {
      return std::string("transport: ") + e.what();
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "no failure";
  };
  const std::string base = server.url();
  EXPECT_EQ(failure(base + "/missing"), "status 404: HTTP Error 404: Not Found");
  EXPECT_EQ(failure(base + "/empty-error"), "status 503: HTTP Error 503: Service Unavailable");
  const std::string over = "el archivo supera " + std::to_string(8 << 20) + " bytes";
  EXPECT_EQ(failure(base + "/announced"), over);
  EXPECT_TRUE(scratch.read().empty()) << "an announced length past the cap is read";
  EXPECT_EQ(failure(base + "/streamed"), over);
  EXPECT_LE(scratch.read().size(), std::size_t{8} << 20);
  // The bound is 32 MiB and not the cap of 8 because blocks waiting in socket buffers count as
  // sent although the client never read them.
  EXPECT_LT(sent.load(), std::size_t{32} << 20) << "the download went on past the cap";
  const std::string closed = failure(base + "/cut");
  // rfind from position 0 tests how the text starts; the rest of the message is left open.
  EXPECT_EQ(closed.rfind("transport: transfer closed", 0), 0u) << closed;
  const std::string refused =
      failure("http://127.0.0.1:" + std::to_string(test::unused_port()) + "/x");
  EXPECT_EQ(refused.rfind("transport: ", 0), 0u) << refused;
}

}  // namespace
}  // namespace tavlin
