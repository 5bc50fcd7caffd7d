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

// Feeds JSON records to AppConfig::from_dict and checks the fields it gives, the record that
// to_dict writes back, and the text made from that record. load() is the short way in: it parses a
// text and reads it with the shared store that has no keys. Tests that need sealing build their
// own store over a key file in a temporary folder. Records are ordered JSON, so key order counts
// in the checks on text and key lists. The two tests on text forms run python3 and compare with
// its output, so they need that interpreter.
const SecureStore& plain_store() {
  static const SecureStore s;  // no key store: nothing opens, older plain cookies stay plain
  return s;
}

// The text must be valid JSON, because a parse error is thrown before from_dict runs and is not
// one of the loader's own failures. Wrong shapes, such as a list at the top, do reach the loader.
AppConfig load(const std::string& text) {
  return AppConfig::from_dict(json::parse(text), plain_store());
}

// An empty object already gives one profile and one empty template, so the selections at index 0
// have something to point at.
TEST(AppConfig, FreshConfigurationHasEveryDefault) {
  const AppConfig c = load("{}");
  ASSERT_EQ(c.profiles.size(), 1u);
  EXPECT_EQ(c.profiles[0].name, "Perfil 1");
  EXPECT_TRUE(c.profiles[0].links.empty());
  EXPECT_EQ(c.templates, std::vector<std::string>{""});
  EXPECT_EQ(c._names_fixed(), std::vector<std::string>{"Plantilla 1"});
  EXPECT_EQ(c.groups_list(), std::vector<std::string>{""});
  const json d = c.to_dict();
  // The order is part of the check. A new stored field needs its name here, at the place where
  // to_dict writes it.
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
  // Collected in the order of the record, so the comparison fails for a missing key, an extra key
  // or a moved one.
  for (const auto& [k, v] : d.items()) keys.push_back(k);
  EXPECT_EQ(keys, expected_keys);
  // JSON numbers compare by value, so this would also pass for an integer 300. The text comparison
  // with Python is what settles how numbers are written.
  EXPECT_EQ(d["delay_after_paste_min"], 300.0);
  EXPECT_EQ(d["sound_frequency"], 800);
  EXPECT_EQ(d["hotkey"], "right_click");
  EXPECT_EQ(d["stats_daily_goal"], 20);
  // Comparing the dumped text also fixes the order of the profile's keys and shows that no others
  // are written.
  EXPECT_EQ(d["profiles"][0].dump(),
            R"({"name":"Perfil 1","links":[],"link_index":0,"counter":0})");
}

TEST(AppConfig, FileTextIsWhatPythonWritesForTheSameRecord) {
  AppConfig c = load("{}");
  c.profiles[0].name = "Perfil ñandú 🚀";
  c.profiles[0].links = {"https://x.com/a/status/1", "https://x.com/b/status/2"};
  // One string holds a line break, quotes, a backslash, a tab, a bare control character and an
  // emoji, so it exercises the escapes together with characters that must stay unescaped.
  c.templates = {"Hola {mundo|gente} 👋\n\"comillas\" \\ y\ttab \x01", "Ünïcödé — ok"};
  c.template_names = {"Primera"};
  c.delay_after_paste_min = 0.1;
  // Python switches to exponent form at this size and writes 1e+16, while 0.1 stays in plain
  // decimals. The writer must switch at the same point and use the same sign.
  c.rate_limit_window = 1e16;
  c.sound_volume = 0.333333333333;
  c.emoji_pool = {"🔥", "✨"};
  const std::string text = to_file_text(c.to_dict());
  test::TempDir dir;
  test::write_file(dir / "c.json", text);
  // Python reads our text and writes it again with two-space indents and without ASCII escapes.
  // Equal output means that a Python program saving the same record would leave the file
  // unchanged.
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

// Of P0 to P11 the first ten stay. The stored selection 11 then points past the end and becomes 0,
// not the last profile 9.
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
  // The single link is used when the list is missing or empty, and an empty single link adds
  // nothing. The index -3 arrives as text, is converted and is kept as it stands; it is brought
  // into range only when the link is read.
  const AppConfig c = load(R"({"profiles": [{"name": "a", "link": "https://x.com/u/status/9"},
                                            {"name": "b", "link": ""},
                                            {"name": "c", "links": [], "link": "L", "link_index": "-3"}]})");
  EXPECT_EQ(c.profiles[0].links, std::vector<std::string>{"https://x.com/u/status/9"});
  EXPECT_TRUE(c.profiles[1].links.empty());
  EXPECT_EQ(c.profiles[2].links, std::vector<std::string>{"L"});
  EXPECT_EQ(c.profiles[2].link_index, -3);
  EXPECT_EQ(c.profiles[2].link(), "L");  // any stored index selects an entry
}

// The remainder operator of C++ keeps the sign, so -4 % 3 is -1 and would index before the list.
// The mathematical modulo gives 2, which is "c"; likewise -1 gives "c" and -3 gives "a".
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
  // Names and groups follow the number of templates: missing ones are filled with a numbered name
  // or an empty group, and surplus ones are cut. A selection of 3 among three templates is past
  // the end and becomes 0, while the text "2" among four is converted and kept. Scalars in the
  // template list turn into text, and null into an empty template.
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
  // Built directly, without the loader, so the lists really have different lengths here and the
  // views have to align them on each reading.
  AppConfig c;
  c.templates = {"a", "b", "c"};
  c.template_names = {};
  c.template_groups = {"x", "", "x", "y", "z"};
  EXPECT_EQ(c._names_fixed(),
            (std::vector<std::string>{"Plantilla 1", "Plantilla 2", "Plantilla 3"}));
  // The groups are first cut to the three templates, leaving x, empty, x, and then listed once
  // each in order of appearance. Groups y and z belong to no template and do not show.
  EXPECT_EQ(c.groups_list(), (std::vector<std::string>{"x", ""}));
  c.tpl_active = 4;
  // In memory the selection wraps where the loader would reset it: 4 modulo 3 is 1, which is "b".
  EXPECT_EQ(c.selected_template(), "b");
  const json d = c.to_dict();
  EXPECT_EQ(d["template_groups"].size(), 3u);
  EXPECT_EQ(d["template_names"].size(), 3u);
}

// Each list has its own cleaning. Accent colours are trimmed, upper-cased and need six digits;
// keywords are trimmed and lower-cased; accounts lose spaces and leading @ signs. Emoji entries
// are dropped when blank but otherwise keep their spaces, so " ✨ " stays whole.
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
  EXPECT_EQ(c.timeline_accounts, (std::vector<std::string>{"NASA", "plain"}));
  // The session counter is neither read from a record nor written to one, so the stored 40 has no
  // effect.
  EXPECT_EQ(c.session_count, 0);
  EXPECT_FALSE(c.to_dict().contains("session_count"));

  // Twelve entries with ten different colours, since the last digit starts again after 9. The
  // limit of eight is therefore reached whether or not repeats are counted.
  json twelve = json::object();
  twelve["recent_accents"] = json::array();
  for (int i = 0; i < 12; ++i)
    twelve["recent_accents"].push_back("#00000" + std::to_string(i % 10));
  EXPECT_EQ(AppConfig::from_dict(twelve, plain_store()).recent_accents.size(), 8u);
}

// The lists the settings editor cleans and bounds are read from a file with the same
// counts: a hand-edited or older file never holds more than the editor would let it.
TEST(AppConfig, TheLoaderBoundsTheListsAsTheEditorDoes) {
  const auto names = [](const char* stem, int n) {
    json list = json::array();
    for (int i = 0; i < n; ++i) list.push_back(stem + std::to_string(i));
    return list;
  };
  struct row {
    const char* key;
    json stored;
    std::vector<std::string> loaded;
    // The exact number of log lines expected for the row, so an unrelated message makes it fail
    // too.
    std::size_t warnings;
  };
  std::vector<std::string> forty;
  for (int i = 0; i < 40; ++i) forty.push_back("kw" + std::to_string(i));
  std::vector<std::string> fifty;
  for (int i = 0; i < 50; ++i) fifty.push_back("user_" + std::to_string(i));
  json accounts = names("user_", 50);
  // These two come first and settle the spelling of their accounts. The list then has 53 entries:
  // USER_3, user_0, the fifty plain names, two of which are repeats, and user_50. That makes 51
  // different accounts, so user_50 falls out and one warning is due.
  accounts.insert(accounts.begin(), {"@USER_3", "  @@user_0 "});
  accounts.push_back("user_50");
  std::vector<std::string> accounts_loaded = {"USER_3", "user_0"};
  for (int i = 1; i < 50; ++i) {
    if (i != 3) accounts_loaded.push_back("user_" + std::to_string(i));
  }
  const row rows[] = {
      {"window_guard_keywords", names("KW", 45), forty, 1},
      {"window_guard_keywords", names("kw", 40), forty, 0},
      {"timeline_accounts", names("user_", 60), fifty, 1},
      {"timeline_accounts", names("user_", 50), fifty, 0},
      // The first spelling of each, ignoring case; the repeats do not count toward the 50.
      {"timeline_accounts", accounts, accounts_loaded, 1},
      // Not checked as handles: the media search stores accounts as the user typed them.
      {"timeline_accounts", json{"@bad handle!", "@", " @ ", "ok"}, {"bad handle!", "ok"}, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.key) + " = " + r.stored.dump().substr(0, 60));
    // Made anew for each row, so the count of lines starts at zero.
    test::LogCapture log;
    json record = json::object();
    record[r.key] = r.stored;
    // Read back through to_dict, which lets one loop reach each list by its key.
    const json loaded = AppConfig::from_dict(record, plain_store()).to_dict();
    std::vector<std::string> got;
    for (const auto& v : loaded[r.key]) got.push_back(v.get<std::string>());
    EXPECT_EQ(got, r.loaded);
    EXPECT_EQ(log.lines().size(), r.warnings);
    // In the rows that warn, the loaded size equals the limit, so the same number, 40 or 50, must
    // appear in the message.
    if (r.warnings != 0) {
      EXPECT_TRUE(log.contains(std::string("[WARNING] tavlin.config: La configuración tiene más "
                                           "de ") +
                               std::to_string(r.loaded.size()) + " entradas en " + r.key))
          << log.lines()[0];
    }
  }
}

TEST(AppConfig, KeywordsAreLowerCasedBeyondAscii) {
  // The JSON parser turns the escapes into a no-break space and an ideographic space, so trimming
  // has to know Unicode spaces, and lower-casing has to cover accented and Greek letters.
  const AppConfig c = load(R"({"window_guard_keywords": ["\u00a0ÉCOLE ΣΟΦΊΑ\u3000"]})");
  EXPECT_EQ(c.window_guard_keywords, std::vector<std::string>{"école σοφία"});
}

TEST(AppConfig, UnconvertibleRecordsFailWholeWithTheRefusedValue) {
  // Each record is paired with a word that the message must contain: the refused key, or "objeto"
  // when the top level is not an object. Null is refused for names and groups, although a null
  // template list loads as the default. The text "1.5" is no integer, so a counter does not round
  // it.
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

TEST(AppConfig, MigrationMergesPerProfileTemplates) {
  // The blank template is skipped and the second "A" is merged with the first. The active profile
  // is the first one, whose selection 2 was "B"; in the merged list "B" stands at 1, so the index
  // has to be translated. Rotation is taken over although just the second profile had it on.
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
  // Ten empty profiles bring the total to thirteen, so the one with "late" lies beyond the ten
  // that load. Templates must be gathered before the profiles are cut.
  for (int i = 0; i < 10; ++i) r["profiles"].push_back(json::object());
  r["profiles"].push_back({{"templates", {"late"}}});
  c = AppConfig::from_dict(r, plain_store());
  EXPECT_EQ(c.templates, (std::vector<std::string>{"old", "x", "y", "late"}));
  // A blank stored name gives way to a number taken from the place in the merged list, so "x" is
  // the second, not the first. A usable name is trimmed: " Ye " becomes "Ye".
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
  // A fixed seed makes the draws the same on each run, so the tolerance below cannot fail by
  // chance now and then.
  std::mt19937_64 rng(7);
  std::map<std::string, int> seen;
  const int draws = 30000;
  for (int i = 0; i < draws; ++i) ++seen[c.active_template(rng)];
  // This check has to come before the loop below, because reading a missing text with seen[t]
  // would add it to the map. Three texts mean that neither the blank template nor the one from
  // group h was drawn.
  EXPECT_EQ(seen.size(), 3u);
  for (const char* t : {"a", "b", "c"}) {
    EXPECT_NEAR(seen[t], draws / 3.0, draws / 30.0) << t;  // within 10 % of an even share
  }
  // A group with one non-blank template gives the selected template every time.
  c.template_groups = {"g", "k", "k", "m", "h"};
  c.tpl_active = 2;
  // Group k holds "b" and the selected blank. With a single non-blank text there is nothing to
  // rotate, so the selection itself comes back, blank as it is, and not "b".
  for (int i = 0; i < 50; ++i) EXPECT_EQ(c.active_template(rng), "  ");
  c.rotate_templates = false;
  c.tpl_active = 0;
  EXPECT_EQ(c.active_template(rng), "a");
}

TEST(AppConfig, PlainCookiesLoadAndAreWrittenProtected) {
  test::TempDir dir;
  // This store has a key file to seal with, unlike plain_store(), so cookies read in plain form
  // are trimmed and leave to_dict sealed.
  const SecureStore sealed({std::make_shared<FileKeyStore>(dir / "secret.key")});
  const AppConfig c = AppConfig::from_dict(
      json::parse(R"({"timeline_auth_token": "  tok123 ", "timeline_ct0": "ct0-ñ"})"), sealed);
  EXPECT_EQ(c.timeline_auth_token.value, "tok123");
  EXPECT_EQ(c.timeline_ct0.value, "ct0-ñ");
  const json d = c.to_dict();
  const std::string stored = d["timeline_auth_token"];
  // Searching backwards from position 0 can match only at the start, so this is a test for the
  // prefix.
  EXPECT_EQ(stored.rfind(SEALED_MARK, 0), 0u);
  // Looks through the whole file text, so the token must not turn up under another key either.
  EXPECT_EQ(to_file_text(d).find("tok123"), std::string::npos);
  const AppConfig again = AppConfig::from_dict(d, sealed);
  EXPECT_EQ(again.timeline_auth_token.value, "tok123");
  EXPECT_EQ(again.timeline_ct0.value, "ct0-ñ");
  // Written again as they were read: a save does not seal anew.
  EXPECT_EQ(again.to_dict(), d);
}

TEST(AppConfig, CookiesThatDoNotOpenAreKeptAsTheyAreAndNoKeyIsMadeForPlainOnes) {
  test::TempDir dir;
  // Sealed under a different key file, so the value has the right form but the store used below
  // cannot open it.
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
  // The absent key file shows that nothing was sealed on this path, while the plain cookie is
  // still usable in memory.
  EXPECT_FALSE(std::filesystem::exists(dir / "secret.key"));
  // The unreadable value is written back unchanged, so a save does not destroy it and it can be
  // opened once its key is available.
  EXPECT_EQ(c.to_dict()["timeline_auth_token"], foreign);
  EXPECT_TRUE(log.contains("no se pueden abrir con las claves disponibles"));
  // The Windows form is kept the same way.
  const AppConfig w =
      AppConfig::from_dict(json{{"timeline_auth_token", "dpapi:AQAAANCM"}}, plain_store());
  // The prefix is enough to recognise a sealed value, even for a store without keys, so the text
  // is not mistaken for a plain cookie and used as one.
  EXPECT_TRUE(w.timeline_auth_token.unreadable());
  EXPECT_EQ(w.to_dict()["timeline_auth_token"], "dpapi:AQAAANCM");
}

TEST(AppConfig, AnEnteredCookieIsSealedOrRefused) {
  test::TempDir dir;
  const SecureStore sealed({std::make_shared<FileKeyStore>(dir / "secret.key")});
  // The spaces around the input are removed before sealing, so the stored form opens to the
  // trimmed text.
  const auto c = SessionCookie::entered("  auth  ", sealed);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->value, "auth");
  EXPECT_EQ(sealed.open(c->stored), "auth");
  // Blank input clears the cookie and needs no key, so it gives an empty cookie even here. The
  // next line shows the other outcome: real input that cannot be sealed gives no cookie at all,
  // instead of one kept in plain form.
  EXPECT_EQ(SessionCookie::entered(" ", plain_store()), SessionCookie{});
  EXPECT_EQ(SessionCookie::entered("auth", plain_store()), std::nullopt);
}

}  // namespace
}  // namespace tavlin
