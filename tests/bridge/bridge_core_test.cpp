// The bridge core through its loopback transport: bootstrap of a fresh start, the settings
// editor's cleaning and conversion rules, engine control, cookies, counters and closing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "bridge/languages.h"
#include "bridge/theme.h"
#include "bridge_fixture.h"
#include "support/log_capture.h"

namespace tavlin::test {
namespace {

using Keys = std::vector<std::string>;

// The order counts: keys_of gives the names in the record's own order and the vectors are compared
// element by element. A key added to the engine's state, or moved within it, fails the bootstrap
// and cooldown tests until this list follows.
const Keys STATE_KEYS = {"running",
                         "executing",
                         "idle",
                         "status",
                         "status_key",
                         "status_args",
                         "session",
                         "total",
                         "active_profile_name",
                         "active_profile_counter",
                         "rotate_profiles",
                         "hotkey",
                         "cooling",
                         "cooldown_left",
                         "daily_remaining"};

// SetUp has already built the bridge on an empty data folder, so every value expected up to the
// first set_config is a default. The record as a whole is what the page starts from, so its key
// order is fixed here as well as its contents.
TEST_F(BridgeTest, FreshStartBootstrapsEveryRecordInOrder) {
  const ordered_json b = call("bootstrap");
  EXPECT_EQ(keys_of(b),
            (Keys{"version", "config", "accent_hex", "profiles", "templates", "strings",
                  "accent_presets", "state", "update", "watermark", "x_cookies", "desktop"}));
  // Written out, not taken from APP_VERSION, which the fixture hands to the Api. A version bump
  // has to change this line too.
  EXPECT_EQ(b["version"], "1.8.13");
  // What serves each facility: nothing on the tests' inert desktop, named as the log names
  // it and by the keys the page translates.
  EXPECT_EQ(b["desktop"], ordered_json::parse(R"({"input":"no disponible","shortcuts":
      "no disponible","keyboard":"no disponible","clipboard":"no disponible","title":
      "no disponible","keys":{"input":"none","shortcuts":"none","keyboard":"none","clipboard":
      "none","title":"none"},"trigger_command":
      "tavlin --trigger"})"));
  EXPECT_EQ(b["accent_hex"], ACCENT_PRESETS()["blue"]["swatch"]);
  EXPECT_EQ(b["profiles"],
            ordered_json::parse(R"([{"name":"Perfil 1","links":[],"link_index":0,"counter":0}])"));
  EXPECT_EQ(b["templates"], ordered_json::parse(R"({"templates":[""],"names":["Plantilla 1"],
      "groups":[""],"group_list":[""],"active_group":"","active":0,"rotate":false,"emoji_pool":[]})"));
  EXPECT_EQ(b["strings"], LANGS()["es"]);
  // The comparison above takes both sides from the same table and would still hold if a text were
  // dropped from it. The fixed count notices that, and must be changed along with the table.
  EXPECT_EQ(b["strings"].size(), 174u);
  EXPECT_EQ(keys_of(b["accent_presets"]), (Keys{"blue", "violet", "green", "amber"}));
  EXPECT_EQ(b["accent_presets"]["violet"], ACCENT_PRESETS()["violet"]["swatch"]);
  EXPECT_EQ(keys_of(b["state"]), STATE_KEYS);
  EXPECT_EQ(b["state"]["status"], "Tavlin listo");
  EXPECT_EQ(b["state"]["status_key"], "eng_ready");
  EXPECT_EQ(b["state"]["executing"], false);
  EXPECT_EQ(b["state"]["idle"], true);
  EXPECT_EQ(b["state"]["running"], false);
  EXPECT_EQ(b["state"]["active_profile_name"], "Perfil 1");
  // Null stands for no daily cap in force. With the cap enabled the same key holds a number, as
  // the test of counters by hand shows.
  EXPECT_TRUE(b["state"]["daily_remaining"].is_null());
  EXPECT_TRUE(b["update"].is_null());
  EXPECT_EQ(b["watermark"], ordered_json::parse(R"({"remove":false})"));
  // The two smaller calls must answer the very records that bootstrap embeds, so the page can
  // refresh one part without a second format.
  EXPECT_EQ(call("state"), b["state"]);
  EXPECT_EQ(call("watermark_state"), b["watermark"]);

  EXPECT_EQ(b["x_cookies"], ordered_json::parse(R"({"set": false, "reenter": false})"));

  // The configuration record is the file's, key for key and in order, but the cookies.
  call("set_config", ordered_json::array({ordered_json::object()}));
  // The empty change just sent is there for its side effect, since set_config saves even when
  // nothing is applied. The two cookie keys are then taken out because bootstrap leaves them out
  // of its config.
  ordered_json file = saved_config();
  file.erase("timeline_auth_token");
  file.erase("timeline_ct0");
  EXPECT_EQ(call("bootstrap")["config"], file);

  // This goes straight to the Api object, not through the transport. Before it bootstrap answers
  // null for update, and afterwards the record given here.
  api->set_update_info(
      {{"version", "1.9.0"}, {"url", "https://tavlin.example/Tavlin.zip"}, {"notes", "x"}});
  EXPECT_EQ(call("bootstrap")["update"]["version"], "1.9.0");
}

// The first argument is the time in milliseconds, the second an optional record of named steps. A
// good call logs and answers ok; a bad one must answer 400 and log no ready line at all.
TEST_F(BridgeTest, PageReadyLogsWhenThePageDrewItsFirstScreenAndRefusesOtherThanATime) {
  {
    test::LogCapture logs;
    // The time is cut, not rounded: 212.7 is logged as 212.
    EXPECT_EQ(call("page_ready", ordered_json::array({212.7})), ordered_json({{"ok", true}}));
    EXPECT_TRUE(logs.contains("Página lista (212 ms desde que empezó a cargar)"));
    EXPECT_FALSE(logs.contains("Pasos de la página"));
  }
  {  // The page's own steps, in its order, on a debug line.
    // The steps go on a debug line, so debug has to be on for this block. It is set back below
    // because the setting belongs to the process and would otherwise reach the tests that run
    // after this one.
    logging::set_debug(true);
    test::LogCapture logs;
    const ordered_json steps =
        ordered_json::parse(R"({"parsed": 12.4, "modules": 77, "ready": 183.6})");
    EXPECT_EQ(call("page_ready", ordered_json::array({183.6, steps})),
              ordered_json({{"ok", true}}));
    logging::set_debug(false);
    EXPECT_TRUE(logs.contains("Página lista (183 ms"));
    // The steps are rounded, unlike the time on the ready line: 12.4 becomes 12 and 183.6 becomes
    // 184, while the same 183.6 given as the first argument shows as 183.
    EXPECT_TRUE(logs.contains("Pasos de la página: parsed 12 ms · modules 77 ms · ready 184 ms"));
  }
  // Seventeen steps, 'a' to 'q', each well formed by itself, so only their number can be the
  // reason for the refusal.
  const ordered_json too_many = [] {
    ordered_json o = ordered_json::object();
    for (char c = 'a'; c <= 'q'; ++c) o[std::string(1, c)] = 1;
    return o;
  }();
  // Each row is a whole argument list. Braces build an array unless every element is a pair that
  // begins with text, so {10, {{"Ready", 1}}} is [10, {"Ready": 1}]. The first five rows spoil the
  // time: text, negative, too large, null, a list. The others keep a good time of 10 and spoil the
  // steps: not a record, too many, a name with a capital, a blank, no letters or 33 of them, and a
  // value that is negative, text or too large.
  const std::vector<ordered_json> bad_calls = {{"212"},
                                               {-1},
                                               {1e9},
                                               {nullptr},
                                               ordered_json::array({ordered_json::array()}),
                                               {10, "steps"},
                                               {10, ordered_json::array({1})},
                                               {10, too_many},
                                               {10, {{"Ready", 1}}},
                                               {10, {{"re ady", 1}}},
                                               {10, {{"", 1}}},
                                               {10, {{std::string(33, 'a'), 1}}},
                                               {10, {{"ready", -1}}},
                                               {10, {{"ready", "1"}}},
                                               {10, {{"ready", 1e9}}}};
  for (const ordered_json& bad : bad_calls) {
    // A new capture for each row, because the ready line was logged earlier in this test and must
    // not be found again here.
    test::LogCapture logs;
    // The client is used directly because the fixture's `call` hands back only the answer record,
    // and here the HTTP status is wanted.
    EXPECT_EQ(client->call("page_ready", bad).status, 400) << bad.dump();
    EXPECT_FALSE(logs.contains("Página lista")) << bad.dump();
  }
}

TEST_F(BridgeTest, StringsFollowTheLanguageWithSpanishForAnUnknownOne) {
  call("set_config", ordered_json::parse(R"([{"language": "de"}])"));
  ordered_json b = call("bootstrap");
  EXPECT_EQ(b["strings"], LANGS()["de"]);
  // Fewer than the Spanish table's 174, so the tables need not have the same size. Each count is
  // fixed separately.
  EXPECT_EQ(b["strings"].size(), 167u);
  // The editor keeps the language in force for one the loader would not read back.
  const ordered_json r = call("set_config", ordered_json::parse(R"([{"language": "xx"}])"));
  // The echo carries the value in force, not the one sent: "xx" was asked for, "de" stays and is
  // what the page is told.
  EXPECT_EQ(r["applied"], ordered_json::parse(R"({"language": "de"})"));
  EXPECT_EQ(saved_config()["language"], "de");
  // This writes past the settings editor, which would have kept "de". Bootstrap then reports the
  // stored "xx" unchanged, and only the choice of texts falls back to Spanish.
  pm->update([](AppConfig& c) { c.language = "xx"; });
  b = call("bootstrap");
  EXPECT_EQ(b["config"]["language"], "xx");
  EXPECT_EQ(b["strings"], LANGS()["es"]);
}

// One row of the table below. Its partial record is sent on its own to a freshly started bridge,
// so where a value is refused the expected echo shows the default.
struct SetConfigCase {
  const char* name;
  const char* partial;  // the argument
  const char* applied;  // the expected echo
  bool saved_as_echo;   // the file holds the echoed values
};

// Gives the list as JSON text: handles(2) is ["user_0","user_1"]. The names are lower case,
// without blanks or '@', so cleaning leaves them as they are and only the limit on the length of
// the list can shorten it.
std::string handles(int n, int from = 0) {
  ordered_json a = ordered_json::array();
  for (int i = from; i < from + n; ++i) a.push_back("user_" + std::to_string(i));
  return a.dump();
}

// The echo follows a few rules. A setting this call may not change, such as total_count, echoes
// its unchanged value; an unknown name is left out; cookies are never echoed. Conversion is
// lenient: " 12 " becomes 12, 7.9 is cut to 7, a null hotkey becomes an empty text, and the text
// "si" counts as true.
TEST_F(BridgeTest, SetConfigCleansConvertsAndEchoesTheValuesInForce) {
  // These strings must outlive `cases`, whose rows hold only the pointers from c_str(). Built
  // inside the table they would be gone before the loop reads them.
  const std::string sixty = handles(60);
  const std::string fifty = handles(50);
  const std::string sixty_partial = R"({"timeline_accounts": )" + sixty + "}";
  const std::string fifty_applied = R"({"timeline_accounts": )" + fifty + "}";
  const std::string keywords_partial = R"({"window_guard_keywords": )" + handles(45) + "}";
  const std::string keywords_applied = R"({"window_guard_keywords": )" + handles(40) + "}";
  // In the first row "@@Juan_Perez" loses both signs, "juan_perez" is dropped as the same handle
  // in other case, "con espacio" for its blank, the 21-letter name for its length, and "" and "@"
  // because nothing is left; the number 42 becomes "42". Only handles lose their duplicates:
  // "chrome" and "#A1B2C3" both stay twice. Keywords are trimmed and put in lower case, "ÁRBOL"
  // included, and accents in upper case. A value that is not a list becomes an empty one.
  const SetConfigCase cases[] = {
      {"handles", R"({"timeline_accounts": ["@@Juan_Perez", "juan_perez", "con espacio",
          "abcdefghijklmnopqrstu", "  @Otra ", "", "@", 42]})",
       R"({"timeline_accounts": ["Juan_Perez", "Otra", "42"]})", true},
      {"handles first 50", sixty_partial.c_str(), fifty_applied.c_str(), true},
      {"handles not a list", R"({"timeline_accounts": "juan"})", R"({"timeline_accounts": []})",
       true},
      {"keywords", R"({"window_guard_keywords": ["  Chrome ", "", "FIREFOX", "chrome", "ÁRBOL"]})",
       R"({"window_guard_keywords": ["chrome", "firefox", "chrome", "árbol"]})", true},
      {"keywords first 40", keywords_partial.c_str(), keywords_applied.c_str(), true},
      {"keywords not a list", R"({"window_guard_keywords": {"a": 1}})",
       R"({"window_guard_keywords": []})", true},
      {"accents", R"({"recent_accents": ["#a1b2c3", "red", "#12345", " #FFAA00 ", "#a1b2c3"]})",
       R"({"recent_accents": ["#A1B2C3", "#FFAA00", "#A1B2C3"]})", true},
      {"accents first 8",
       R"({"recent_accents": ["#000001","#000002","#000003","#000004","#000005","#000006",
           "#000007","#000008","#000009"]})",
       R"({"recent_accents": ["#000001","#000002","#000003","#000004","#000005","#000006",
           "#000007","#000008"]})",
       true},
      {"counter mode unknown", R"({"rt_counter_mode": "weekly"})",
       R"({"rt_counter_mode": "total"})", true},
      {"counter mode not text", R"({"rt_counter_mode": 1})", R"({"rt_counter_mode": "total"})",
       true},
      {"counter mode session", R"({"rt_counter_mode": "session"})",
       R"({"rt_counter_mode": "session"})", true},
      {"language unknown", R"({"language": "xx"})", R"({"language": "es"})", true},
      {"language not text", R"({"language": ["en"]})", R"({"language": "es"})", true},
      {"language", R"({"language": "pt"})", R"({"language": "pt"})", true},
      {"unsettable", R"({"total_count": 99, "profiles": [], "nope": 1})",
       R"({"total_count": 0, "profiles": [{"name":"Perfil 1","links":[],"link_index":0,"counter":0}]})",
       true},
      {"cookies never echoed", R"({"timeline_auth_token": "t", "timeline_ct0": "c"})", R"({})",
       false},
      {"watermark", R"({"remove_watermark": true})", R"({"remove_watermark": true})", true},
      {"integer text", R"({"rate_limit_max": " 12 ", "daily_cap": 7.9})",
       R"({"rate_limit_max": 12, "daily_cap": 7})", true},
      {"number text", R"({"sound_volume": "0.5", "cooldown_minutes": " 7.5 "})",
       R"({"sound_volume": 0.5, "cooldown_minutes": 7.5})", true},
      {"truth values", R"({"sound_enabled": "", "dm_mode": "si", "type_mode": 0})",
       R"({"sound_enabled": false, "dm_mode": true, "type_mode": false})", true},
      {"texts", R"({"theme": "light", "hotkey": null, "sound_mode": 5})",
       R"({"theme": "light", "hotkey": "", "sound_mode": "5"})", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected values are those of a start with defaults. Without this a setting left by one
    // case would show up in a later echo, as an unknown language keeps whichever one is in force.
    fresh_start();
    const ordered_json r =
        call("set_config", ordered_json::array({ordered_json::parse(c.partial)}));
    // The exact pair of keys also shows that accent_hex is absent, since no case changes the
    // accent preset.
    EXPECT_EQ(keys_of(r), (Keys{"ok", "applied"}));
    EXPECT_EQ(r["ok"], true);
    EXPECT_EQ(r["applied"], ordered_json::parse(c.applied));
    // Saved whatever was applied, as the next start reads it back.
    ASSERT_TRUE(std::filesystem::exists(config_path()));
    // Only the cookies case is false: its echo is empty, so there is nothing to hold against the
    // file.
    if (c.saved_as_echo) {
      const ordered_json file = saved_config();
      for (const auto& [k, v] : r["applied"].items()) EXPECT_EQ(file[k], v) << k;
    }
    // Checked after every case, though it matters most for the one that sends cookies. Those are
    // stored by set_x_cookies, and set_config must not be a second way in.
    EXPECT_EQ(pm->config()->timeline_auth_token.value, "");
    // The restart shows that the loader accepts what the editor wrote. A value cleaned one way
    // when set and another way when read back would differ here.
    restart();
    const ordered_json after = call("bootstrap")["config"];
    for (const auto& [k, v] : r["applied"].items()) EXPECT_EQ(after[k], v) << k;
  }
}

// Three ways of giving nothing: an empty record, null, and no argument at all. Each must answer
// the same empty echo.
TEST_F(BridgeTest, SetConfigWithNothingStillSaves) {
  for (const char* args : {R"([{}])", R"([null])", R"([])"}) {
    SCOPED_TRACE(args);
    // Removed first, so that the file found at the end can only have been written by this call.
    std::filesystem::remove(config_path());
    const ordered_json r = call("set_config", ordered_json::parse(args));
    EXPECT_EQ(r, ordered_json::parse(R"({"ok": true, "applied": {}})"));
    EXPECT_TRUE(std::filesystem::exists(config_path()));
  }
}

// A preset that is already a colour is answered as typed, letter case included, unlike
// recent_accents, which are put in upper case. A known name gives its swatch, and an unknown one
// the fixed colour in the last row.
TEST_F(BridgeTest, SetConfigAnswersTheAccentColour) {
  const std::pair<const char*, std::string> cases[] = {
      {"#abcDEF", "#abcDEF"},
      {"violet", ACCENT_PRESETS()["violet"]["swatch"].get<std::string>()},
      {"no-preset", "#1C6BF2"},
  };
  for (const auto& [preset, hex] : cases) {
    const ordered_json r = call("set_config", ordered_json::array({{{"accent_preset", preset}}}));
    EXPECT_EQ(r["accent_hex"], hex) << preset;
    EXPECT_EQ(call("bootstrap")["accent_hex"], hex) << preset;
  }
  // The colour is answered only when the change includes the accent preset.
  EXPECT_FALSE(
      call("set_config", ordered_json::parse(R"([{"theme": "light"}])")).contains("accent_hex"));
}

// A new trigger needs the hook installed again, which is done by stopping and starting the engine.
// A stopped engine must not be started by that, so the test goes through both states.
TEST_F(BridgeTest, ATriggerChangeRestartsARunningEngineOnly) {
  // Stopped: the new trigger is stored and nothing starts.
  call("set_config", ordered_json::parse(R"([{"hotkey": "f5"}])"));
  EXPECT_EQ(call("state")["running"], false);
  EXPECT_EQ(fake.hooks_installed(), 0);

  ordered_json s = call("engine_start");
  EXPECT_EQ(s["running"], true);
  EXPECT_EQ(s["status"], "✦ Tavlin activo  ·  tecla: f5");
  EXPECT_EQ(s["status_key"], "eng_active");
  EXPECT_EQ(s["status_args"], ordered_json::parse(R"({"hotkey": "f5"})"));
  call("set_config", ordered_json::parse(R"([{"hotkey": "f7"}])"));
  s = call("state");
  EXPECT_EQ(s["running"], true);
  EXPECT_EQ(s["hotkey"], "f7");
  EXPECT_EQ(s["status"], "✦ Tavlin activo  ·  tecla: f7");
  EXPECT_EQ(fake.hooks_installed(), 1);
  // With the count of one above, this fixes the order: the old hook is taken out before the new
  // one goes in. The other order would also end with one hook but would have had two for a moment.
  EXPECT_EQ(fake.max_hooks_at_once(), 1);
  EXPECT_TRUE(fake.press_key("f7"));
  // The press starts a send whose status lines would race the stop's.
  EXPECT_TRUE(eventually([&] { return call("state")["idle"].get<bool>(); }));

  s = call("engine_stop");
  EXPECT_EQ(s["running"], false);
  EXPECT_EQ(s["status"], "Detenido");
  EXPECT_EQ(s["status_key"], "eng_stopped");
  EXPECT_EQ(s["status_args"], ordered_json::object());
  EXPECT_EQ(fake.hooks_installed(), 0);
  // Also when it was not running.
  call("set_config", ordered_json::parse(R"([{"sound_enabled": false}])"));
  // Stopping an engine that is already stopped is no error and answers the same status.
  EXPECT_EQ(call("engine_stop")["status"], "Detenido");
}

TEST_F(BridgeTest, ARateLimitChangeAppliesToTheRunningEngine) {
  // With one message allowed in 600 seconds, and six clicks that move the virtual clock one second
  // each, the whole test stays within a single window. No refusal can lift because time has
  // passed.
  call("set_config", ordered_json::parse(R"([{"remove_watermark": true, "sound_enabled": false,
      "rate_limit_enabled": true, "rate_limit_max": 1, "rate_limit_window": 600}])"));
  call("profile_update", ordered_json::parse(R"([0, "Principal", ["https://x.com/a/status/1"]])"));
  call("template_save", ordered_json::parse(R"([0, "Mirá {LINK}", ""])"));
  call("engine_start");
  // A right click runs the gate on the clicking thread: admitted (the engine busy until the
  // message is sent) or refused when it returns; the state says when nothing more follows.
  const auto click = [&] {
    clock->advance(1.0);
    EXPECT_TRUE(fake.click(MouseButton::right));
    EXPECT_TRUE(eventually([&] { return call("state")["idle"].get<bool>(); }));
    // The messages sent so far in the whole test, not by this click. A refused click therefore
    // shows as the same number twice.
    return fake.sent().size();
  };
  // The first click is admitted and the second refused, which uses up the limit of one before it
  // is changed.
  EXPECT_EQ(click(), 1u);
  EXPECT_EQ(click(), 1u);
  EXPECT_EQ(call("state")["status"], "⚠ Límite de velocidad alcanzado");
  call("set_config", ordered_json::parse(R"([{"rate_limit_max": 3}])"));
  EXPECT_EQ(call("state")["running"], true);
  EXPECT_EQ(click(), 2u);  // three a window now, and the new limiter's window is empty
  EXPECT_EQ(click(), 3u);
  EXPECT_EQ(click(), 4u);
  EXPECT_EQ(click(), 4u);
  EXPECT_EQ(call("state")["status"], "⚠ Límite de velocidad alcanzado");
}

// The page's test send answers what it composed and what the box held at Enter; the box got
// it, and the counters, the history and both stores stay as they were.
TEST_F(BridgeTest, ATestSendAnswersWhatItSentAndCountsNothing) {
  // delete_link is on so that the composed text and the text in the box differ, and the answer has
  // to report each one correctly: the link is composed but gone by Enter, together with the blank
  // before it.
  call("set_config", ordered_json::parse(R"([{"remove_watermark": true, "sound_enabled": false,
      "delete_link": true}])"));
  call("profile_update", ordered_json::parse(R"([0, "Principal", ["https://x.com/a/status/1"]])"));
  call("template_save", ordered_json::parse(R"([0, "Probando {LINK}", ""])"));
  const auto r = call("test_send");
  EXPECT_EQ(r, (ordered_json{{"ok", true},
                             {"composed", "Probando https://x.com/a/status/1"},
                             {"in_box", "Probando"}}));
  EXPECT_EQ(fake.sent(), std::vector<std::string>{"Probando"});
  const auto s = call("state");
  EXPECT_EQ(s["total"], 0);
  EXPECT_EQ(s["session"], 0);
  // A test send needs no running engine and does not leave one running.
  EXPECT_EQ(s["running"], false);
  EXPECT_EQ(s["status"], "✓ Envío de prueba hecho — no se contó ni se registró");
  EXPECT_EQ(call("history"), ordered_json::array());
  EXPECT_EQ(stats->totals().all_time, 0);
  EXPECT_TRUE(growth->recent_actions_with_tweet_id(0, 10).empty());
}

TEST_F(BridgeTest, CooldownCancelAndSessionResetAnswerTheState) {
  call("rt_add");
  call("rt_add");
  // Two hand counts raise the session and the total alike; the reset clears the session and leaves
  // the total at 2.
  ordered_json s = call("reset_session");
  EXPECT_EQ(s["session"], 0);
  EXPECT_EQ(s["total"], 2);
  s = call("cooldown_cancel");
  EXPECT_EQ(keys_of(s), STATE_KEYS);
  EXPECT_EQ(s["cooling"], false);
  EXPECT_EQ(s["running"], true);  // cancelling restarts a stopped engine
  EXPECT_EQ(s["status"], "✦ Cooldown cancelado — motor activo");
}

TEST_F(BridgeTest, CookiesAreTrimmedStoredProtectedAndCleared) {
  // The blanks, tab and newline around each value are what pasting tends to bring along.
  EXPECT_EQ(call("set_x_cookies", ordered_json::parse(R"(["  tok-123 ", "\tct0-abc\n"])")),
            ordered_json::parse(R"({"ok": true})"));
  EXPECT_EQ(pm->config()->timeline_auth_token.value, "tok-123");
  EXPECT_EQ(pm->config()->timeline_ct0.value, "ct0-abc");
  const ordered_json file = saved_config();
  // rfind with position 0 can match only at the start, so this asks whether the stored text begins
  // with the mark.
  EXPECT_EQ(file["timeline_auth_token"].get<std::string>().rfind(SEALED_MARK, 0), 0u);
  EXPECT_EQ(secure->open(file["timeline_ct0"]), "ct0-abc");
  // The raw text of the whole file is searched, so the plain token may not appear in any other
  // field either.
  EXPECT_EQ(read_file(config_path()).find("tok-123"), std::string::npos);
  // The page learns only that they are kept, not even their protected form.
  const ordered_json boot = call("bootstrap");
  EXPECT_FALSE(boot["config"].contains("timeline_auth_token"));
  EXPECT_FALSE(boot["config"].contains("timeline_ct0"));
  EXPECT_EQ(boot["x_cookies"], ordered_json::parse(R"({"set": true, "reenter": false})"));
  // The restart builds a new SecureStore over the same secret.key file, so the stored form must
  // open with the key kept on disk and not only with the one in memory.
  restart();
  EXPECT_EQ(pm->config()->timeline_auth_token.value, "tok-123");

  // Null and a value of blanks both clear a cookie, the second because trimming leaves nothing.
  call("set_x_cookies", ordered_json::parse(R"([null, "   "])"));
  // Compared with a default SessionCookie and not just by its value, so nothing else of the old
  // cookie may stay behind in the record.
  EXPECT_EQ(pm->config()->timeline_auth_token, SessionCookie{});
  EXPECT_EQ(pm->config()->timeline_ct0, SessionCookie{});
  EXPECT_EQ(saved_config()["timeline_ct0"], "");
  EXPECT_EQ(call("bootstrap")["x_cookies"],
            ordered_json::parse(R"({"set": false, "reenter": false})"));
}

// A cap of 5 with 3 counted leaves 2, and taking one back leaves 3. The total, the session, the
// profile's counter and the day's count all move together on a count made by hand.
TEST_F(BridgeTest, CountersByHandAndTheDailyCap) {
  call("set_config", ordered_json::parse(R"([{"daily_cap_enabled": true, "daily_cap": 5}])"));
  for (int i = 0; i < 3; ++i) call("rt_add");
  ordered_json s = call("state");
  EXPECT_EQ(s["total"], 3);
  EXPECT_EQ(s["session"], 3);
  EXPECT_EQ(s["active_profile_counter"], 3);
  EXPECT_EQ(s["daily_remaining"], 2);
  // Each hand-made send is on disk at once, not at the fifth.
  EXPECT_EQ(saved_config()["total_count"], 3);
  EXPECT_EQ(saved_config()["daily_count"], 3);

  s = call("rt_subtract");
  EXPECT_EQ(s["total"], 2);
  EXPECT_EQ(s["active_profile_counter"], 2);
  EXPECT_EQ(s["daily_remaining"], 3);
  EXPECT_EQ(saved_config()["total_count"], 2);

  EXPECT_EQ(call("profile_counters"), ordered_json::parse(R"([{"name":"Perfil 1","counter":2}])"));
  call("profile_reset_counter", ordered_json::parse("[0]"));
  // The total is still 2, but the active profile's counter is 0, so the whole subtraction is
  // refused. Lowering only the total would let the two drift apart.
  s = call("rt_subtract");  // nothing to take back from a counter at 0
  EXPECT_EQ(s["total"], 2);
  EXPECT_EQ(s["active_profile_counter"], 0);
  EXPECT_EQ(saved_config()["profiles"][0]["counter"], 0);
}

TEST_F(BridgeTest, ClosingFlushesPendingCountsAndClosesTheStores) {
  call("set_config",
       ordered_json::parse(R"([{"remove_watermark": true, "sound_enabled": false}])"));
  call("profile_update", ordered_json::parse(R"([0, "Principal", ["https://x.com/a/status/1"]])"));
  call("template_save", ordered_json::parse(R"([0, "Mirá {LINK}", ""])"));
  call("engine_start");
  // Two real sends through the engine: counted in memory, the file waits for the fifth.
  for (int i = 1; i <= 2; ++i) {
    clock->advance(1.0);
    ASSERT_TRUE(fake.click(MouseButton::right));
    // Both conditions are needed before the next click: the history has the new entry, and the
    // engine has finished the run that made it.
    ASSERT_TRUE(eventually([&] {
      return call("history").size() == static_cast<std::size_t>(i) &&
             !call("state")["executing"].get<bool>();
    }));
  }
  const ordered_json h = call("history");
  EXPECT_EQ(keys_of(h[0]), (Keys{"ts", "profile", "text"}));
  EXPECT_EQ(h[0]["profile"], "Principal");
  EXPECT_EQ(call("state")["total"], 2);
  // Two in memory and none on disk is the state that closing has to deal with. Were the file
  // already up to date, the checks after on_closing would prove nothing.
  EXPECT_EQ(saved_config()["total_count"], 0);

  // Closing writes the pending counts, stops the engine and closes both stores. Without the write
  // these two sends would be lost at exit.
  api->on_closing();
  EXPECT_EQ(saved_config()["total_count"], 2);
  EXPECT_EQ(saved_config()["profiles"][0]["counter"], 2);
  EXPECT_FALSE(engine->is_running());
  EXPECT_FALSE(stats->is_open());
  EXPECT_FALSE(growth->is_open());
  api->on_closing();  // a second close finds everything closed and still ends
}

// The bridge takes its services from whoever builds it; one left out is refused at
// construction, not met later as a call that fails.
TEST_F(BridgeTest, ABridgeWithoutItsServicesIsRefused) {
  // A complete set of parts, which the cases copy. Each copy then lacks exactly one service, so
  // the exception can have no other cause.
  const ApiParts whole =
      with_inert_services(ApiParts{pm, engine, sound, secure, stats, growth, clock}, data_dir());
  const std::vector<std::pair<const char*, std::function<void(ApiParts&)>>> missing = {
      {"desktop services", [](ApiParts& p) { p.desktop_services = nullptr; }},
      {"mouse settings", [](ApiParts& p) { p.mouse = nullptr; }},
      {"updater", [](ApiParts& p) { p.updater = nullptr; }},
      {"process exit", [](ApiParts& p) { p.process_exit = nullptr; }},
      {"profile manager", [](ApiParts& p) { p.pm = nullptr; }},
      {"clock", [](ApiParts& p) { p.clock = nullptr; }},
  };
  for (const auto& [name, take] : missing) {
    ApiParts parts = whole;
    take(parts);
    EXPECT_THROW(Api(std::move(parts), APP_VERSION), std::invalid_argument) << name;
  }
  // The clipboard, the settings and the window title may be absent.
  ApiParts parts = whole;
  parts.clipboard = nullptr;
  parts.settings = nullptr;
  parts.window_title = nullptr;
  // All three are taken away at once, so construction must not depend on one of them standing in
  // for another.
  EXPECT_NO_THROW(Api(std::move(parts), APP_VERSION));
}

}  // namespace
}  // namespace tavlin::test
