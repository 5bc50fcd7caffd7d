// Build settings: defaults, settings.json beside the program, then the environment.
#include "base/settings.h"

#include <gtest/gtest.h>

#include <map>

#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tavlin {
namespace {

// Stands in for the process environment: nullptr means unset, as with getenv. The closure owns the
// map, and the pointers it returns point into that map, so they must not be used after the lookup
// is gone.
EnvLookup env_of(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> const char* {
    const auto it = values.find(name);
    return it == values.end() ? nullptr : it->second.c_str();
  };
}

TEST(Settings, DefaultsArePublicHostsXsPublicBearerAndEmptySecrets) {
  // Neither the file nor the variables exist, so each value below is a built-in default.
  const Settings s = load_settings("/nonexistent/settings.json", env_of({}));
  EXPECT_EQ(s.x_web_host, "x.com");
  EXPECT_EQ(s.x_former_web_host, "twitter.com");
  EXPECT_EQ(s.x_syndication_cdn_url, "https://cdn.syndication.twimg.com");
  EXPECT_EQ(s.site_url, "https://tavlin.example");
  EXPECT_EQ(s.site_host(), "tavlin.example");
  EXPECT_EQ(
      s.x_web_bearer,
      "AAAAAAAAAAAAAAAAAAAAANRILgAAAAAAnNwIzUejRCOuH5E6I8xnZz4puTs%3D1Zv7ttfk8LF81IUq16cHjhLTvJu4"
      "FA33AGWWjCpTnA");
  EXPECT_EQ(s.x_web_bearer.size(), 104u);
  EXPECT_TRUE(s.backend_key.empty());
  EXPECT_TRUE(s.update_public_key.empty());
  EXPECT_EQ(s.ui, "window");
}

TEST(Settings, FileThenEnvironmentOverride) {
  test::TempDir dir;
  test::write_file(dir / "settings.json",
                   R"({"tavlin_site_url": "http://127.0.0.1:8123", "tavlin_x_web_host": "x.test",
                       "tavlin_backend_key": "k-from-file", "tavlin_ui": "browser"})");
  // The web host is set in both places and the environment wins: "x.test" gives way to
  // "localhost". The site URL and the key are in the file alone and stay as they are there.
  const Settings s = load_settings(
      dir / "settings.json", env_of({{"TAVLIN_X_WEB_HOST", "localhost"}, {"TAVLIN_UI", "none"}}));
  EXPECT_EQ(s.site_url, "http://127.0.0.1:8123");
  // The port is part of the host.
  EXPECT_EQ(s.site_host(), "127.0.0.1:8123");
  EXPECT_EQ(s.x_web_host, "localhost");
  EXPECT_EQ(s.backend_key, "k-from-file");
  EXPECT_EQ(s.ui, "none");
}

TEST(Settings, ValuesThatDoNotFitAreRefusedWithoutLoggingThem) {
  test::TempDir dir;
  // A number where a text is expected; it is refused like a malformed URL.
  test::write_file(dir / "settings.json", R"({"tavlin_x_web_url": 5})");
  test::LogCapture log;
  const Settings s =
      load_settings(dir / "settings.json", env_of({{"TAVLIN_SITE_URL", "ftp://site"},
                                                   {"TAVLIN_X_WEB_HOST", "https://x.com/path"},
                                                   {"TAVLIN_UI", "tray"},
                                                   {"TAVLIN_BACKEND_URL", "https://user@evil/"},
                                                   {"TAVLIN_X_SYNDICATION_URL", "https://"}}));
  // A refused value leaves the default in place, and loading goes on with the other settings.
  EXPECT_EQ(s.site_url, "https://tavlin.example");
  EXPECT_EQ(s.x_web_host, "x.com");
  EXPECT_EQ(s.ui, "window");
  EXPECT_EQ(s.x_web_url, "https://x.com");
  // A user name before the host is refused, and the default here is empty.
  EXPECT_TRUE(s.backend_url.empty());
  EXPECT_EQ(s.x_syndication_url, "https://syndication.twitter.com");
  // One warning for the file's number and one for each of the five variables.
  EXPECT_EQ(log.count("inválido"), 6u);
  EXPECT_FALSE(log.contains("ftp://site"));
}

TEST(Settings, BaseUrls) {
  // A path with a final slash, a port and a bracketed IPv6 address are all accepted.
  for (const char* good :
       {"http://127.0.0.1:5000", "https://x.com", "https://a.b/c/", "http://[::1]:80"}) {
    EXPECT_TRUE(is_base_url(good)) << good;
  }
  // Refused are a missing scheme or host, a space in the host, and schemes other than http and
  // https.
  for (const char* bad :
       {"", "x.com", "https://", "https://a b", "javascript:alert(1)", "file:///etc"}) {
    EXPECT_FALSE(is_base_url(bad)) << bad;
  }
}

}  // namespace
}  // namespace tavlin
