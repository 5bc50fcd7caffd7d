// The configuration record: defaults, the loader's conversions, checks and failures,
// the migration of the per-profile template layout, and the file form byte for byte.
#include "config/app_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "base/errors.h"
#include "base/json_text.h"
#include "base/utf8.h"
#include "config/secure_store.h"
#include "support/log_capture.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tavlin {
namespace {

using json = ordered_json;

const SecureStore& plain_store() {
  static const SecureStore s;  // no key store: nothing opens, older plain cookies stay plain
  return s;
}

AppConfig load(const std::string& text) {
  return AppConfig::from_dict(json::parse(text), plain_store());
}

TEST(AppConfig, FreshConfigurationHasEveryDefault) {
  const AppConfig c = load("{}");
  ASSERT_EQ(c.profiles.size(), 1u);
  EXPECT_EQ(c.profiles[0].name, "Perfil 1");
  EXPECT_TRUE(c.profiles[0].links.empty());
  EXPECT_EQ(c.templates, std::vector<std::string>{""});
  EXPECT_EQ(c._names_fixed(), std::vector<std::string>{"Plantilla 1"});
  EXPECT_EQ(c.groups_list(), std::vector<std::string>{""});
  const json d = c.to_dict();
  const std::vector<std::string> expected_keys = {"profiles",
                                                  "active_profile",
                                                  "rotate_profiles",
                                                  "templates",
                                                  "template_names",
                                                  "template_groups",
                                                  "tpl_active",
                                                  "rotate_templates",
                                                  "hotkey",
                                                  "suppress_mouse_hotkey",
                                                  "theme",
                                                  "bg_anim_enabled",
                                                  "delay_after_paste_min",
                                                  "delay_after_paste_max",
                                                  "backspace_interval_min",
                                                  "backspace_interval_max",
                                                  "delay_before_enter",
                                                  "type_mode",
                                                  "type_speed_min",
                                                  "type_speed_max",
                                                  "link_card_wait_ms",
                                                  "delete_link",
                                                  "remove_watermark",
                                                  "sound_enabled",
                                                  "sound_mode",
                                                  "sound_wav_path",
                                                  "sound_frequency",
                                                  "sound_duration_ms",
                                                  "sound_volume",
                                                  "total_count",
                                                  "rt_counter_mode",
                                                  "rate_limit_enabled",
                                                  "rate_limit_max",
                                                  "rate_limit_window",
                                                  "cooldown_enabled",
                                                  "cooldown_threshold",
                                                  "cooldown_minutes",
                                                  "schedule_enabled",
                                                  "schedule_start",
                                                  "schedule_end",
                                                  "min_interval_enabled",
                                                  "min_interval_seconds",
                                                  "dm_mode",
                                                  "dm_send_settle_ms",
                                                  "verify_clipboard",
                                                  "daily_cap_enabled",
                                                  "daily_cap",
                                                  "daily_count",
                                                  "daily_date",
                                                  "window_guard_enabled",
                                                  "window_guard_keywords",
                                                  "emoji_pool",
                                                  "timeline_accounts",
                                                  "timeline_originals_only",
                                                  "timeline_auth_token",
                                                  "timeline_ct0",
                                                  "accent_preset",
                                                  "recent_accents",
                                                  "language",
                                                  "testimonial_prompt_dismissed",
                                                  "stats_daily_goal"};
  std::vector<std::string> keys;
  for (const auto& [k, v] : d.items()) keys.push_back(k);
  EXPECT_EQ(keys, expected_keys);
  EXPECT_EQ(d["delay_after_paste_min"], 300.0);
  EXPECT_EQ(d["sound_frequency"], 800);
  EXPECT_EQ(d["hotkey"], "right_click");
  EXPECT_EQ(d["stats_daily_goal"], 20);
  EXPECT_EQ(d["profiles"][0].dump(),
            R"({"name":"Perfil 1","links":[],"link_index":0,"counter":0})");
}

TEST(AppConfig, FileTextIsWhatPythonWritesForTheSameRecord) {
  AppConfig c = load("{}");
  c.profiles[0].name = "Perfil ñandú 🚀";
  c.profiles[0].links = {"https://x.com/a/status/1", "https://x.com/b/status/2"};
  c.templates = {"Hola {mundo|gente} 👋\n\"comillas\" \\ y\ttab \x01", "Ünïcödé — ok"};
  c.template_names = {"Primera"};
  c.delay_after_paste_min = 0.1;
  c.rate_limit_window = 1e16;
  c.sound_volume = 0.333333333333;
  c.emoji_pool = {"🔥", "✨"};
  const std::string text = to_file_text(c.to_dict());
  test::TempDir dir;
  test::write_file(dir / "c.json", text);
  const auto py = test::run_command(
      "python3 -c 'import json,sys; sys.stdout.write(json.dumps(json.load(open(sys.argv[1], "
      "encoding=\"utf-8\")), indent=2, ensure_ascii=False))' " +
      test::shell_quote((dir / "c.json").string()));
  ASSERT_EQ(py.exit_code, 0);
  EXPECT_EQ(text, py.output);
}

TEST(AppConfig, CompactAsciiFormIsPythonsDefaultDump) {
  const json v =
      json::parse(R"({"b": [1, 2.5, true, null, "ñ😀\u0007\"/"], "a": {"x": -0.0, "y": 1e-7}})");
  test::TempDir dir;
  test::write_file(dir / "v.json", v.dump());
  const auto py = test::run_command(
      "python3 -c 'import json,sys; sys.stdout.write(json.dumps(json.load(open(sys.argv[1], "
      "encoding=\"utf-8\"))))' " +
      test::shell_quote((dir / "v.json").string()));
  ASSERT_EQ(py.exit_code, 0);
  EXPECT_EQ(to_compact_ascii(v), py.output);
}

TEST(AppConfig, ProfilesBeyondTheLimitAreDroppedAndSelectionFallsBack) {
  json r = json::object();
  r["profiles"] = json::array();
  for (int i = 0; i < 12; ++i) r["profiles"].push_back({{"name", "P" + std::to_string(i)}});
  r["active_profile"] = 11;
  const AppConfig c = AppConfig::from_dict(r, plain_store());
  ASSERT_EQ(c.profiles.size(), 10u);
  EXPECT_EQ(c.profiles[9].name, "P9");
  EXPECT_EQ(c.active_profile, 0);
}

TEST(AppConfig, ProfileLoaderTakesTheOlderSingleLink) {
  const AppConfig c = load(R"({"profiles": [{"name": "a", "link": "https://x.com/u/status/9"},
                                            {"name": "b", "link": ""},
                                            {"name": "c", "links": [], "link": "L", "link_index": "-3"}]})");
  EXPECT_EQ(c.profiles[0].links, std::vector<std::string>{"https://x.com/u/status/9"});
  EXPECT_TRUE(c.profiles[1].links.empty());
  EXPECT_EQ(c.profiles[2].links, std::vector<std::string>{"L"});
  EXPECT_EQ(c.profiles[2].link_index, -3);
  EXPECT_EQ(c.profiles[2].link(), "L");  // any stored index selects an entry
}

TEST(AppConfig, CurrentLinkUsesTheMathematicalModulo) {
  Profile p;
  p.links = {"a", "b", "c"};
  for (auto [index, link] : std::vector<std::pair<std::int64_t, std::string>>{
           {0, "a"}, {4, "b"}, {-1, "c"}, {-4, "c"}, {-3, "a"}}) {
    p.link_index = index;
    EXPECT_EQ(p.link(), link) << index;
  }
}

TEST(AppConfig, TemplateLibraryIsAlignedOnLoad) {
  struct row {
    const char* record;
    std::vector<std::string> templates, names, groups;
    std::int64_t tpl_active;
  };
  const std::vector<row> rows = {
      {R"({"templates": []})", {""}, {"Plantilla 1"}, {""}, 0},
      {R"({"templates": null})", {""}, {"Plantilla 1"}, {""}, 0},
      {R"({"templates": ["a","b","c"], "template_names": ["N"], "template_groups": ["g"]})",
       {"a", "b", "c"},
       {"N", "Plantilla 2", "Plantilla 3"},
       {"g", "", ""},
       0},
      {R"({"templates": ["a","b","c"], "template_names": ["1","2","3","4","5"], "tpl_active": 3})",
       {"a", "b", "c"},
       {"1", "2", "3"},
       {"", "", ""},
       0},
      {R"({"templates": ["a", 5, true, null], "tpl_active": "2"})",
       {"a", "5", "true", ""},
       {"Plantilla 1", "Plantilla 2", "Plantilla 3", "Plantilla 4"},
       {"", "", "", ""},
       2},
  };
  for (const auto& r : rows) {
    const AppConfig c = load(r.record);
    EXPECT_EQ(c.templates, r.templates) << r.record;
    EXPECT_EQ(c._names_fixed(), r.names) << r.record;
    EXPECT_EQ(c._groups_fixed(), r.groups) << r.record;
    EXPECT_EQ(c.tpl_active, r.tpl_active) << r.record;
  }
}

TEST(AppConfig, ViewsPadAndCutInMemory) {
  AppConfig c;
  c.templates = {"a", "b", "c"};
  c.template_names = {};
  c.template_groups = {"x", "", "x", "y", "z"};
  EXPECT_EQ(c._names_fixed(),
            (std::vector<std::string>{"Plantilla 1", "Plantilla 2", "Plantilla 3"}));
  EXPECT_EQ(c.groups_list(), (std::vector<std::string>{"x", ""}));
  c.tpl_active = 4;
  EXPECT_EQ(c.selected_template(), "b");
  const json d = c.to_dict();
  EXPECT_EQ(d["template_groups"].size(), 3u);
  EXPECT_EQ(d["template_names"].size(), 3u);
}

TEST(AppConfig, CheckedFieldsAreCleaned) {
  const AppConfig c = load(R"({
    "language": "xx", "rt_counter_mode": "Session",
    "recent_accents": [" #a1b2c3 ", "red", "#12345", "#FFFFFF"],
    "window_guard_keywords": ["  X.COM  ", "   ", "Twitter", 7],
    "emoji_pool": ["🔥", "  ", " ✨ "],
    "timeline_accounts": ["@@NASA ", "   ", "@@", "plain"],
    "session_count": 40})");
  EXPECT_EQ(c.language, "es");
  EXPECT_EQ(c.rt_counter_mode, "total");
  EXPECT_EQ(c.recent_accents, (std::vector<std::string>{"#A1B2C3", "#FFFFFF"}));
  EXPECT_EQ(c.window_guard_keywords, (std::vector<std::string>{"x.com", "twitter", "7"}));
  EXPECT_EQ(c.emoji_pool, (std::vector<std::string>{"🔥", " ✨ "}));
  EXPECT_EQ(c.timeline_accounts, (std::vector<std::string>{"NASA", "", "plain"}));
  EXPECT_EQ(c.session_count, 0);
  EXPECT_FALSE(c.to_dict().contains("session_count"));

  json twelve = json::object();
  twelve["recent_accents"] = json::array();
  for (int i = 0; i < 12; ++i)
    twelve["recent_accents"].push_back("#00000" + std::to_string(i % 10));
  EXPECT_EQ(AppConfig::from_dict(twelve, plain_store()).recent_accents.size(), 8u);
}

TEST(AppConfig, KeywordsAreLowerCasedBeyondAscii) {
  const AppConfig c = load(R"({"window_guard_keywords": ["\u00a0ÉCOLE ΣΟΦΊΑ\u3000"]})");
  EXPECT_EQ(c.window_guard_keywords, std::vector<std::string>{"école σοφία"});
}

TEST(AppConfig, ConversionsFollowTheLoaderRules) {
  struct row {
    const char* value;
    bool truth;
    std::optional<std::int64_t> integer;
    std::optional<double> number;
  };
  const std::vector<row> rows = {
      {"true", true, 1, 1.0},
      {"false", false, 0, 0.0},
      {"null", false, std::nullopt, std::nullopt},
      {"0", false, 0, 0.0},
      {"-7.9", true, -7, -7.9},
      {"\"\"", false, std::nullopt, std::nullopt},
      {"\"false\"", true, std::nullopt, std::nullopt},
      {"\" 42 \"", true, 42, 42.0},
      {"\"+5\"", true, 5, 5.0},
      {"\" -12 \"", true, -12, -12.0},
      {"\"--12\"", true, std::nullopt, std::nullopt},
      {"\"-99999999999999999999\"", true, std::numeric_limits<std::int64_t>::min(), -1e20},
      {"\"4.0\"", true, std::nullopt, 4.0},
      {"\"1e3\"", true, std::nullopt, 1000.0},
      {"\"abc\"", true, std::nullopt, std::nullopt},
      {"\"nan\"", true, std::nullopt, std::nullopt},
      {"\"inf\"", true, std::nullopt, std::nullopt},
      {"\"0x10\"", true, std::nullopt, std::nullopt},
      {"[]", false, std::nullopt, std::nullopt},
      {"[0]", true, std::nullopt, std::nullopt},
      {"{}", false, std::nullopt, std::nullopt},
      {"1e300", true, std::numeric_limits<std::int64_t>::max(), 1e300},
  };
  for (const auto& r : rows) {
    const json v = json::parse(r.value);
    EXPECT_EQ(to_truth(v), r.truth) << r.value;
    if (r.integer) {
      EXPECT_EQ(to_integer(v, "k"), *r.integer) << r.value;
    } else {
      EXPECT_THROW(to_integer(v, "k"), ConfigError) << r.value;
    }
    if (r.number) {
      EXPECT_DOUBLE_EQ(to_number(v, "k"), *r.number) << r.value;
    } else {
      EXPECT_THROW(to_number(v, "k"), ConfigError) << r.value;
    }
  }
}

TEST(AppConfig, UnconvertibleRecordsFailWholeWithTheRefusedValue) {
  const std::vector<std::pair<const char*, const char*>> rows = {
      {"[]", "objeto"},
      {"\"text\"", "objeto"},
      {R"({"profiles": null})", "profiles"},
      {R"({"profiles": {"name": "a"}})", "profiles"},
      {R"({"profiles": [{"name": "a"}, 3]})", "profiles"},
      {R"({"profiles": [{"links": null}]})", "links"},
      {R"({"templates": ["a"], "template_names": null})", "template_names"},
      {R"({"templates": ["a"], "template_groups": null})", "template_groups"},
      {R"({"templates": "abc"})", "templates"},
      {R"({"window_guard_keywords": null})", "window_guard_keywords"},
      {R"({"emoji_pool": "🔥"})", "emoji_pool"},
      {R"({"timeline_accounts": {"a": 1}})", "timeline_accounts"},
      {R"({"recent_accents": null})", "recent_accents"},
      {R"({"sound_frequency": "loud"})", "sound_frequency"},
      {R"({"daily_cap": null})", "daily_cap"},
      {R"({"sound_volume": [1]})", "sound_volume"},
      {R"({"profiles": [{"counter": "1.5"}]})", "counter"},
  };
  for (const auto& [record, named] : rows) {
    try {
      load(record);
      ADD_FAILURE() << "loaded " << record;
    } catch (const ConfigError& e) {
      EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << record << ": " << e.what();
    }
  }
}

TEST(AppConfig, RefusedValueIsQuotedWithWholeCharacters) {
  // The quote of the refused value is cut to 80 bytes; a cut through a character would make
  // the message invalid UTF-8, which no JSON answer of the bridge can carry.
  for (const std::string ch : {"ñ", "—", "🔥"}) {
    for (std::size_t pad = 74; pad <= 80; ++pad) {
      const std::string value = std::string(pad, 'a') + ch + ch + "fin";
      try {
        (void)to_integer(json(value), "sound_frequency");
        ADD_FAILURE() << value;
      } catch (const ConfigError& e) {
        EXPECT_TRUE(utf8::is_valid(e.what())) << ch << " after " << pad;
        EXPECT_NE(std::string(e.what()).find("sound_frequency"), std::string::npos);
      }
    }
  }
}

TEST(AppConfig, MigrationMergesPerProfileTemplates) {
  const AppConfig c = load(R"({"profiles": [
      {"name": "uno", "templates": ["A", "", "B"], "template_names": ["N"], "tpl_active": 2},
      {"name": "dos", "templates": ["A", "C"], "rotate_templates": true}]})");
  EXPECT_EQ(c.templates, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(c._names_fixed(), (std::vector<std::string>{"N", "Plantilla 2", "Plantilla 3"}));
  EXPECT_EQ(c._groups_fixed(), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(c.tpl_active, 1);
  EXPECT_TRUE(c.rotate_templates);
}

TEST(AppConfig, MigrationEdgeCases) {
  // All blank: one empty template.
  AppConfig c = load(R"({"profiles": [{"templates": ["  ", ""]}, {"template": ""}]})");
  EXPECT_EQ(c.templates, std::vector<std::string>{""});
  EXPECT_EQ(c._names_fixed(), std::vector<std::string>{"Plantilla 1"});
  EXPECT_EQ(c.tpl_active, 0);
  // The oldest single template, a blank stored name, an unconvertible selection, and a
  // profile beyond the ten that load still gives its templates.
  json r = json::object();
  r["active_profile"] = 1;
  r["profiles"] = json::array();
  r["profiles"].push_back({{"template", "old"}});
  r["profiles"].push_back(
      {{"templates", {"x", "y"}}, {"template_names", {" ", " Ye "}}, {"tpl_active", "nope"}});
  for (int i = 0; i < 10; ++i) r["profiles"].push_back(json::object());
  r["profiles"].push_back({{"templates", {"late"}}});
  c = AppConfig::from_dict(r, plain_store());
  EXPECT_EQ(c.templates, (std::vector<std::string>{"old", "x", "y", "late"}));
  EXPECT_EQ(c._names_fixed(),
            (std::vector<std::string>{"Plantilla 1", "Plantilla 2", "Ye", "Plantilla 4"}));
  EXPECT_EQ(c.tpl_active, 1);  // "x": position 0 of the active profile
  EXPECT_EQ(c.profiles.size(), 10u);
}

TEST(AppConfig, RotationPicksEvenlyWithinTheSelectedGroupOnly) {
  AppConfig c;
  c.templates = {"a", "b", "  ", "c", "other"};
  c.template_groups = {"g", "g", "g", "g", "h"};
  c.rotate_templates = true;
  c.tpl_active = 2;  // the blank one: rotation still draws from the group's non-blank texts
  std::mt19937_64 rng(7);
  std::map<std::string, int> seen;
  const int draws = 30000;
  for (int i = 0; i < draws; ++i) ++seen[c.active_template(rng)];
  EXPECT_EQ(seen.size(), 3u);
  for (const char* t : {"a", "b", "c"}) {
    EXPECT_NEAR(seen[t], draws / 3.0, draws / 30.0) << t;  // within 10 % of an even share
  }
  // A group with one non-blank template gives the selected template every time.
  c.template_groups = {"g", "k", "k", "m", "h"};
  c.tpl_active = 2;
  for (int i = 0; i < 50; ++i) EXPECT_EQ(c.active_template(rng), "  ");
  c.rotate_templates = false;
  c.tpl_active = 0;
  EXPECT_EQ(c.active_template(rng), "a");
}

TEST(AppConfig, PlainCookiesLoadAndAreWrittenProtected) {
  test::TempDir dir;
  const SecureStore sealed({std::make_shared<FileKeyStore>(dir / "secret.key")});
  const AppConfig c = AppConfig::from_dict(
      json::parse(R"({"timeline_auth_token": "  tok123 ", "timeline_ct0": "ct0-ñ"})"), sealed);
  EXPECT_EQ(c.timeline_auth_token.value, "tok123");
  EXPECT_EQ(c.timeline_ct0.value, "ct0-ñ");
  const json d = c.to_dict();
  const std::string stored = d["timeline_auth_token"];
  EXPECT_EQ(stored.rfind(SEALED_MARK, 0), 0u);
  EXPECT_EQ(to_file_text(d).find("tok123"), std::string::npos);
  const AppConfig again = AppConfig::from_dict(d, sealed);
  EXPECT_EQ(again.timeline_auth_token.value, "tok123");
  EXPECT_EQ(again.timeline_ct0.value, "ct0-ñ");
  // Written again as they were read: a save does not seal anew.
  EXPECT_EQ(again.to_dict(), d);
}

TEST(AppConfig, CookiesThatDoNotOpenAreKeptAsTheyAreAndNoKeyIsMadeForPlainOnes) {
  test::TempDir dir;
  const std::string foreign =
      *SecureStore({std::make_shared<FileKeyStore>(dir / "other.key")}).seal("tok", true);
  test::LogCapture log;
  // A sealed value waits for its key; the plain one beside it is not sealed under a key
  // made now, which would leave two keys where the user knows of one.
  const SecureStore here({std::make_shared<FileKeyStore>(dir / "secret.key")});
  const AppConfig c = AppConfig::from_dict(
      json{{"timeline_auth_token", foreign}, {"timeline_ct0", "ct0-plain"}}, here);
  EXPECT_TRUE(c.timeline_auth_token.unreadable());
  EXPECT_EQ(c.timeline_auth_token.stored, foreign);
  EXPECT_EQ(c.timeline_ct0.value, "ct0-plain");
  EXPECT_FALSE(std::filesystem::exists(dir / "secret.key"));
  EXPECT_EQ(c.to_dict()["timeline_auth_token"], foreign);
  EXPECT_TRUE(log.contains("no se pueden abrir con las claves disponibles"));
  // The Windows form is kept the same way.
  const AppConfig w =
      AppConfig::from_dict(json{{"timeline_auth_token", "dpapi:AQAAANCM"}}, plain_store());
  EXPECT_TRUE(w.timeline_auth_token.unreadable());
  EXPECT_EQ(w.to_dict()["timeline_auth_token"], "dpapi:AQAAANCM");
}

TEST(AppConfig, AnEnteredCookieIsSealedOrRefused) {
  test::TempDir dir;
  const SecureStore sealed({std::make_shared<FileKeyStore>(dir / "secret.key")});
  const auto c = SessionCookie::entered("  auth  ", sealed);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->value, "auth");
  EXPECT_EQ(sealed.open(c->stored), "auth");
  EXPECT_EQ(SessionCookie::entered(" ", plain_store()), SessionCookie{});
  EXPECT_EQ(SessionCookie::entered("auth", plain_store()), std::nullopt);
}

}  // namespace
}  // namespace tavlin
