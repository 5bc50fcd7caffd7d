// The loopback transport's guards: token, Host, Origin, body limit, internal operations,
// argument counts and types; the page's files with their policy and no way out of the web
// folder; concurrent calls; the cache-busted start page.
#include <gtest/gtest.h>

#include <filesystem>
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
      {"reset bad index", "/api/profile_reset_counter", "[42]", with_token(), 500},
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
  std::filesystem::create_symlink(dir / "secreto.txt", web_dir() / "enlace.txt");
  std::filesystem::create_directories(web_dir() / "sub");
  for (const char* path : {"/../config.json", "/%2e%2e/secreto.txt", "/sub/../../secreto.txt",
                           "/./index.html", "//etc/passwd", "/enlace.txt", "/sub", "/sub/",
                           "/nada.js", "/..%2fsecreto.txt", "/sub%5c..%5c..%5csecreto.txt"}) {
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

TEST(PrepareIndex, VersionsEveryResourceAddressAndFallsBackToTheSource) {
  TempDir dir;
  write_file(dir / "index.html",
             "<link href=\"style.css\"><link href=\"style.css\">\n<script src=\"i18n.js\"></script>"
             "<script src=\"app.js\"></script><script src='app.js'></script> href=\"style.css?x\"");
  const auto page = _prepare_index(dir.path(), "1.8.13");
  EXPECT_EQ(page, dir / "_index_runtime.html");
  EXPECT_EQ(read_file(page),
            "<link href=\"style.css?v=1.8.13\"><link href=\"style.css?v=1.8.13\">\n"
            "<script src=\"i18n.js?v=1.8.13\"></script><script src=\"app.js?v=1.8.13\"></script>"
            "<script src='app.js'></script> href=\"style.css?x\"");

  TempDir empty;
  LogCapture logs;
  EXPECT_EQ(_prepare_index(empty.path(), "1.8.13"), empty / "index.html");
  EXPECT_TRUE(logs.contains("No se pudo generar el index con cache-bust; uso el original"));
  EXPECT_FALSE(std::filesystem::exists(empty / "_index_runtime.html"));
}

TEST(RuntimeFileTest, IsTheUsersAloneAndGoesAway) {
  TempDir dir;
  EnvGuard tz{"TZ", std::string("UTC")};
  // A server needs a bridge: the smallest one on inert parts.
  auto clock = std::make_shared<VirtualClock>();
  auto secure = std::make_shared<SecureStore>();
  auto pm = std::make_shared<ProfileManager>(dir / "config.json", secure, clock, 1);
  auto sound = std::make_shared<SoundManager>([pm] { return pm->config(); },
                                              std::make_shared<SilentPlayer>());
  FakeDesktop fake;
  auto engine = std::make_shared<MacroEngine>(pm, sound, nullptr, nullptr, nullptr, fake.desktop(),
                                              Settings{}, clock, 1);
  auto api =
      std::make_shared<Api>(ApiParts{pm, engine, sound, secure, nullptr, nullptr, clock}, "1.8.13");
  HttpBridge server(api, dir.path(), dir / "index.html");
  write_file(dir / "runtime.json", "old");
  std::filesystem::permissions(dir / "runtime.json", std::filesystem::perms::all);
  {
    RuntimeFile rt(dir / "runtime.json", server);
    const auto perms = std::filesystem::status(rt.path()).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const ordered_json r = parse_json(read_file(rt.path()));
    EXPECT_EQ(keys_of(r), (std::vector<std::string>{"url", "port", "token"}));
    EXPECT_EQ(r["port"], server.port());
    EXPECT_EQ(r["token"], server.token());
    EXPECT_EQ(r["token"].get<std::string>().size(), 64u);
    EXPECT_EQ(r["url"], server.origin() + "/#token=" + server.token());
    // The token unlocks the bridge; on_closing leaves a bridge without stores intact.
    BridgeClient c(server.port(), server.token());
    EXPECT_EQ(c.ok("state")["status"], "Tavlin listo");
    api->on_closing();
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "runtime.json"));
  EXPECT_NE(HttpBridge(api, dir.path(), dir / "index.html").token(), server.token());
}

}  // namespace
}  // namespace tavlin::test
