// The X session cookies through the bridge on real key and configuration files: a key
// that goes missing for a while loses nothing, the page is told to enter them again, a
// backup never brings cookies in, and a cookie that cannot be sealed is never stored.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "bridge_fixture.h"
#include "support/log_capture.h"

namespace tavlin::test {
namespace {

namespace fs = std::filesystem;

class CookieTest : public BridgeTest {
 protected:
  fs::path key_file() const { return data_dir() / "secret.key"; }
  fs::path key_elsewhere() const { return data_dir() / "moved-away.key"; }
  std::string stored(const char* key) const { return saved_config()[key].get<std::string>(); }
  ordered_json cookie_state() { return call("bootstrap")["x_cookies"]; }
};

TEST_F(CookieTest, AKeyMissingForAWhileLosesNoCookie) {
  ASSERT_TRUE(call("set_x_cookies", {"auth-ñ-original", "ct0-original"})["ok"]);
  const std::string auth_sealed = stored("timeline_auth_token");
  const std::string ct0_sealed = stored("timeline_ct0");
  ASSERT_EQ(auth_sealed.rfind(SEALED_MARK, 0), 0u);
  EXPECT_EQ(cookie_state(), parse_json(R"({"set": true, "reenter": false})"));

  fs::rename(key_file(), key_elsewhere());
  LogCapture log;
  restart();
  EXPECT_EQ(cookie_state(), parse_json(R"({"set": false, "reenter": true})"));
  EXPECT_FALSE(call("bootstrap")["config"].contains("timeline_auth_token"));
  EXPECT_EQ(pm->config()->timeline_auth_token.value, "");
  // Any edit saves the file: the sealed texts stay exactly as they were, and no new key
  // is made over them.
  call("set_config", parse_json(R"([{"hotkey": "f9"}])"));
  call("profile_update", {0, "Editado", ordered_json::array()});
  EXPECT_EQ(saved_config()["hotkey"], "f9");
  EXPECT_EQ(stored("timeline_auth_token"), auth_sealed);
  EXPECT_EQ(stored("timeline_ct0"), ct0_sealed);
  EXPECT_FALSE(fs::exists(key_file()));
  std::size_t warnings = 0;
  for (const auto& line : log.lines()) {
    if (line.find("cookies de sesión guardadas no se pueden abrir") != std::string::npos) {
      ++warnings;
    }
  }
  EXPECT_EQ(warnings, 1u);

  fs::rename(key_elsewhere(), key_file());
  restart();
  EXPECT_EQ(cookie_state(), parse_json(R"({"set": true, "reenter": false})"));
  EXPECT_EQ(pm->config()->timeline_auth_token.value, "auth-ñ-original");
  EXPECT_EQ(pm->config()->timeline_ct0.value, "ct0-original");
  EXPECT_EQ(saved_config()["hotkey"], "f9");
}

TEST_F(CookieTest, NewCookiesEnteredWhileTheKeyIsMissingReplaceTheOldOnes) {
  ASSERT_TRUE(call("set_x_cookies", {"auth-old", "ct0-old"})["ok"]);
  fs::rename(key_file(), key_elsewhere());
  restart();
  ASSERT_TRUE(call("bootstrap")["x_cookies"]["reenter"]);
  // The user's own new values replace the old sealed ones: a new key may be made now.
  ASSERT_TRUE(call("set_x_cookies", {"auth-new", "ct0-new"})["ok"]);
  EXPECT_TRUE(fs::exists(key_file()));
  EXPECT_EQ(cookie_state(), parse_json(R"({"set": true, "reenter": false})"));
  restart();
  EXPECT_EQ(pm->config()->timeline_auth_token.value, "auth-new");
  EXPECT_EQ(test::read_file(config_path()).find("auth-new"), std::string::npos);
  // Clearing them needs no key at all.
  fs::remove(key_file());
  restart();
  ASSERT_TRUE(call("set_x_cookies", {"", ""})["ok"]);
  EXPECT_EQ(stored("timeline_auth_token"), "");
  EXPECT_EQ(cookie_state(), parse_json(R"({"set": false, "reenter": false})"));
}

TEST_F(CookieTest, ACookieThatCannotBeSealedIsNeverStored) {
  ASSERT_TRUE(call("set_x_cookies", {"auth-kept", "ct0-kept"})["ok"]);
  const std::string before = test::read_file(config_path());
  fs::rename(key_file(), key_elsewhere());
  struct Row {
    const char* what;
    std::function<bool(const fs::path&)> make;
  };
  const std::vector<Row> rows = {
      {"three bytes",
       [](const fs::path& f) {
         write_file(f, "abc");
         return true;
       }},
      {"a folder", [](const fs::path& f) { return fs::create_directory(f); }},
      {"a dangling link",
       [](const fs::path& f) { return make_symlink(f.parent_path() / "gone", f); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (!row.make(key_file())) continue;  // no links for this user here
    restart();  // the data folder has no Secret Service here: the key file is the only store
    const ordered_json r = call("set_x_cookies", {"auth-plain-secret", "ct0-plain-secret"});
    EXPECT_EQ(r["ok"], false);
    EXPECT_EQ(r["error"].get<std::string>().rfind("No se guardaron las cookies", 0), 0u) << r;
    const std::string file = test::read_file(config_path());
    EXPECT_EQ(file.find("plain-secret"), std::string::npos);
    EXPECT_EQ(file, before) << "nothing stored";
    EXPECT_EQ(pm->config()->timeline_auth_token.stored, parse_json(before)["timeline_auth_token"]);
    EXPECT_FALSE(fs::exists(data_dir() / "gone"));
    stop();
    fs::remove_all(key_file());
  }
}

}  // namespace
}  // namespace tavlin::test
