// The version feed and the changelog from a real HTTP server on loopback.
#include "update/update_check.h"

#include <gtest/gtest.h>

#include "net/http_client.h"
#include "support/loopback_server.h"

namespace tavlin {
namespace {

// Checks how a version feed value becomes three comparable numbers, when a newer release is
// offered, and how a changelog document is reduced to an array. The fixture points the settings at
// a loopback server, so each feed travels over HTTP before it is parsed and compared with 1.8.13.
// Bad documents, error statuses and a refused connection must end in an empty result, not an
// exception.
TEST(VersionTriple, ReadsThreeNumbersAndIgnoresTheRest) {
  // Surrounding blanks and lowercase v's are dropped, but a capital V is not, so V2.0 reads as
  // zeros. An empty part counts as 0, and a number too large for 64 bits stops at INT64_MAX.
  const std::vector<std::pair<ordered_json, VersionTriple>> rows = {
      {"1.2.3-beta", {1, 2, 3}},
      {"v1.9", {1, 9, 0}},
      {"1.8.13.7", {1, 8, 13}},
      {"", {0, 0, 0}},
      {"1..2", {1, 0, 2}},
      {"V2.0", {0, 0, 0}},
      {" vv3.1 ", {3, 1, 0}},
      {1.9, {1, 9, 0}},
      {2, {2, 0, 0}},
      {nullptr, {0, 0, 0}},
      {"99999999999999999999999.1", {INT64_MAX, 1, 0}},
  };
  for (const auto& [value, triple] : rows) EXPECT_EQ(_ver_tuple(value), triple) << value.dump();
}

class UpdateCheckTest : public ::testing::Test {
 protected:
  UpdateCheckTest() { settings.site_url = site.url(); }
  test::LoopbackServer site;
  Settings settings;
  const std::unique_ptr<HttpClient> client = make_http_client();
  // Bound to what client owns, so client has to be declared first.
  const HttpClient& http = *client;
};

TEST_F(UpdateCheckTest, OnlyANewerVersionIsOffered) {
  const std::string fallback = site.url() + "/#descarga";
  struct row {
    std::string feed;
    std::optional<std::string> record;
  };
  const std::vector<row> rows = {
      {R"({"version": "1.8.13"})", std::nullopt},
      {R"({"version": "1.8.12", "url": "https://e/x"})", std::nullopt},
      {R"({"version": "1.8.13.1"})", std::nullopt},
      {R"({"version": " 1.8.14 ", "url": "https://site/dl", "notes": "Mejoras"})",
       R"({"version":"1.8.14","url":"https://site/dl","notes":"Mejoras"})"},
      {R"({"version": "1.9", "url": ""})",
       R"({"version":"1.9","url":")" + fallback + R"(","notes":""})"},
      {R"({"version": "v2", "notes": null})",
       R"({"version":"v2","url":")" + fallback + R"(","notes":null})"},
      {R"({"version": "2.0.0-beta"})",
       R"({"version":"2.0.0-beta","url":")" + fallback + R"(","notes":""})"},
      {R"({"version": 2})", R"({"version":"2","url":")" + fallback + R"(","notes":""})"},
      {R"({"url": "https://x"})", std::nullopt},
      {R"(["1.9.0"])", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& r : rows) {
    site.reply("GET", "/version.json", test::Reply(200, r.feed));
    const auto got = check_for_update(settings, http, "1.8.13");
    if (r.record) {
      ASSERT_TRUE(got) << r.feed;
      EXPECT_EQ(got->dump(), *r.record);
    } else {
      EXPECT_FALSE(got) << r.feed;
    }
  }
  const auto req = site.requests().back();
  EXPECT_EQ(req.headers.find("User-Agent")->second, "Tavlin/1.8.13");
  EXPECT_EQ(req.headers.find("Cache-Control")->second, "no-cache");
  // The body names a newer version, so only the status can turn it down.
  site.reply("GET", "/version.json", test::Reply(404, R"({"version": "9.9.9"})"));
  EXPECT_FALSE(check_for_update(settings, http, "1.8.13"));
  // Nothing listens on this port, so the connection itself fails.
  settings.site_url = "http://127.0.0.1:" + std::to_string(test::unused_port());
  EXPECT_FALSE(check_for_update(settings, http, "1.8.13", 2));
}

TEST_F(UpdateCheckTest, ChangelogAsArrayOrReleasesMember) {
  // An object counts only when its releases member is an array; other shapes and undecodable bytes
  // give an empty array.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {R"([{"version": "1.8.13", "items": ["a"]}])", R"([{"version":"1.8.13","items":["a"]}])"},
      {R"({"releases": [{"version": "1.8.12"}], "x": 1})", R"([{"version":"1.8.12"}])"},
      {R"({"other": []})", "[]"},
      {R"({"releases": "no"})", "[]"},
      {"\xff garbage", "[]"},
  };
  for (const auto& [doc, expected] : rows) {
    site.reply("GET", "/changelog.json", test::Reply(200, doc));
    EXPECT_EQ(fetch_changelog(settings, http).dump(), expected) << doc;
  }
  EXPECT_EQ(site.requests().back().headers.find("User-Agent")->second, "Tavlin-changelog");
  site.reply("GET", "/changelog.json", test::Reply(500, "[]"));
  EXPECT_EQ(fetch_changelog(settings, http).dump(), "[]");
}

}  // namespace
}  // namespace tavlin
