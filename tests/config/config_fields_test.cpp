// The field table: its order and columns, the numeric ranges as the loader applies them (a
// stored value outside its field's range reads as the field's default with one warning
// line, a value inside is kept), the two paths' cleaning, and the page's copy of the defaults.
#include "config/config_fields.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "base/errors.h"
#include "config/secure_store.h"
#include "support/log_capture.h"
#include "support/setting_ranges.h"
#include "support/temp_dir.h"

namespace tavlin {
namespace {

using json = ordered_json;

// Checks the configuration's field table from two sides. Some tests walk the table and compare its
// order, lookup, editable flags and ranges with what the configuration writes, with the web page's
// defaults and with fixed lists. The others push JSON values through a single field, by load_field
// and edit_field, or through a whole record, by AppConfig::from_dict, and read the outcome mostly
// in its written form from to_dict. Each case starts from a fresh AppConfig, so what the tests
// share is this one constant store, built on first use, and the range rows of the support header.
const SecureStore& plain_store() {
  static const SecureStore store;
  return store;
}

TEST(ConfigFields, EveryNumericFieldHasARangeHoldingItsDefaultAndRowsAtItsEnds) {
  const AppConfig defaults;
  std::set<std::string> with_rows;
  // These same rows drive the loader's range test below, so a numeric field without rows here
  // would have its limits untested.
  for (const auto& row : test::setting_range_rows()) with_rows.insert(row.key);
  std::size_t numeric = 0;
  for (const ConfigField& field : config_fields()) {
    const std::string key(field.key);
    if (const auto* f = std::get_if<IntegerField>(&field.rule)) {
      EXPECT_TRUE(f->range.holds(defaults.*f->member)) << key;
      // The two running counts are excused from having rows; their limits are covered by the test
      // on counts near overflow.
      const bool count = key == "total_count" || key == "daily_count";
      EXPECT_TRUE(count || with_rows.count(key) != 0) << key;
      ++numeric;
    } else if (const auto* n = std::get_if<NumberField>(&field.rule)) {
      EXPECT_TRUE(n->range.holds(defaults.*n->member)) << key;
      EXPECT_TRUE(with_rows.count(key) != 0) << key;
      ++numeric;
    }
  }
  // The total includes the two counts. It also keeps the loop from passing with nothing checked,
  // so a new numeric field needs this number raised as well as its range rows.
  EXPECT_EQ(numeric, 23u);
}

// The record writer walks the table, so the table is the file's key order; the explicit
// fields are the profiles, the template library and the cookies.
TEST(ConfigFields, TheTableIsTheFileInOrderWithItsExplicitFields) {
  // The JSON type keeps keys in insertion order, so walking this object gives the order in which
  // the writer put them.
  const json written = AppConfig{}.to_dict();
  std::vector<std::string> file_keys;
  for (const auto& [k, v] : written.items()) file_keys.push_back(k);
  std::vector<std::string> table_keys;
  std::vector<std::string> explicit_keys;
  for (const ConfigField& field : config_fields()) {
    table_keys.emplace_back(field.key);
    if (std::holds_alternative<ExplicitField>(field.rule)) explicit_keys.emplace_back(field.key);
    // Comparing addresses asks the lookup for the table's own entry, not an equal copy. It also
    // catches a repeated key, since one lookup result cannot match two entries.
    EXPECT_EQ(find_config_field(field.key), &field);
  }
  // Equal vectors mean the same keys in the same order, so a field missing from either side, or
  // moved, fails here.
  EXPECT_EQ(table_keys, file_keys);
  EXPECT_EQ(explicit_keys,
            (std::vector<std::string>{"profiles", "active_profile", "templates", "template_names",
                                      "template_groups", "tpl_active", "timeline_auth_token",
                                      "timeline_ct0"}));
  EXPECT_EQ(find_config_field("session_count"), nullptr);
}

TEST(ConfigFields, TheSettingsEditorSetsTheFieldsOfTheSettingsList) {
  // A sorted set makes the comparison below independent of table order; the order itself is
  // checked by the test above.
  std::set<std::string> settable;
  for (const ConfigField& field : config_fields()) {
    if (field.settable) settable.emplace(field.key);
  }
  const std::set<std::string> expected = {"accent_preset",
                                          "backspace_interval_max",
                                          "backspace_interval_min",
                                          "bg_anim_enabled",
                                          "cooldown_enabled",
                                          "cooldown_minutes",
                                          "cooldown_threshold",
                                          "daily_cap",
                                          "daily_cap_enabled",
                                          "delay_after_paste_max",
                                          "delay_after_paste_min",
                                          "delay_before_enter",
                                          "delete_link",
                                          "dm_mode",
                                          "dm_send_settle_ms",
                                          "hotkey",
                                          "language",
                                          "link_card_wait_ms",
                                          "min_interval_enabled",
                                          "min_interval_seconds",
                                          "rate_limit_enabled",
                                          "rate_limit_max",
                                          "rate_limit_window",
                                          "recent_accents",
                                          "remove_watermark",
                                          "rotate_profiles",
                                          "rotate_templates",
                                          "rt_counter_mode",
                                          "schedule_enabled",
                                          "schedule_end",
                                          "schedule_start",
                                          "sound_duration_ms",
                                          "sound_enabled",
                                          "sound_frequency",
                                          "sound_mode",
                                          "sound_volume",
                                          "sound_wav_path",
                                          "stats_daily_goal",
                                          "suppress_mouse_hotkey",
                                          "testimonial_prompt_dismissed",
                                          "theme",
                                          "timeline_accounts",
                                          "timeline_originals_only",
                                          "type_mode",
                                          "type_speed_max",
                                          "type_speed_min",
                                          "verify_clipboard",
                                          "window_guard_enabled",
                                          "window_guard_keywords"};
  EXPECT_EQ(settable.size(), 49u);
  EXPECT_EQ(settable, expected);
  // A field the editor may not set is refused by the table itself.
  AppConfig c;
  // 5 is a sound integer, so what refuses it is the field not being settable, not the value.
  EXPECT_THROW(edit_field(*find_config_field("total_count"), json(5), c), ConfigError);
  EXPECT_THROW(edit_field(*find_config_field("profiles"), json::array(), c), ConfigError);
  // A refused edit must leave the configuration as it was, here with the count still at its
  // default.
  EXPECT_EQ(c.total_count, 0);
}

// One value through both paths: where the file and the editor are cleaned differently the
// table says so, and every other field reads the same from either.
TEST(ConfigFields, TheFileAndTheEditorCleanAsTheTableSays) {
  struct row {
    const char* key;
    const char* value;      // JSON
    const char* from_file;  // the field as loaded, or nullptr when the record is refused
    const char* edited;     // the field after the edit, or nullptr when the edit is refused
  };
  // The rows where the two columns differ show the split between the paths. A daily_cap of 0 is
  // out of range: the file reads it as 400, the editor refuses it. Null keywords are refused from
  // the file but clear the list in the editor. For accounts, both paths strip the leading @ signs
  // and drop "nasa" as a repeat of "NASA" whatever its case, yet only the editor drops "bad
  // handle!". Keywords are trimmed and lowercased without removing repeats, so "chrome" stays
  // twice.
  const row rows[] = {
      {"language", R"("xx")", R"("es")", R"("es")"},
      {"language", R"("it")", R"("it")", R"("it")"},
      {"rt_counter_mode", "1", R"("total")", R"("total")"},
      {"theme", "5", R"("5")", R"("5")"},
      {"hotkey", "null", R"("")", R"("")"},
      {"daily_cap", R"(" 12 ")", "12", "12"},
      {"daily_cap", "0", "400", nullptr},
      {"sound_volume", "2", "1.0", nullptr},
      {"sound_volume", R"("loud")", nullptr, nullptr},
      {"dm_mode", R"("si")", "true", "true"},
      {"window_guard_keywords", "null", nullptr, "[]"},
      {"window_guard_keywords", R"([" Chrome ", "", "chrome"])", R"(["chrome", "chrome"])",
       R"(["chrome", "chrome"])"},
      {"timeline_accounts", R"(["@@NASA", "nasa", "bad handle!"])", R"(["NASA", "bad handle!"])",
       R"(["NASA"])"},
      {"timeline_accounts", R"("NASA")", nullptr, "[]"},
      {"recent_accents", R"(["#a1b2c3", "red"])", R"(["#A1B2C3"])", R"(["#A1B2C3"])"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.key) + " = " + r.value);
    const ConfigField& field = *find_config_field(r.key);
    const json value = json::parse(r.value);
    AppConfig loaded;
    if (r.from_file != nullptr) {
      load_field(field, value, loaded);
      // Comparing the written form lets one table of JSON texts serve fields of every type.
      EXPECT_EQ(loaded.to_dict()[r.key], json::parse(r.from_file));
    } else {
      EXPECT_THROW(load_field(field, value, loaded), ConfigError);
    }
    // A second fresh configuration keeps the loaded value from standing in for an edit that did
    // nothing.
    AppConfig edited;
    if (r.edited != nullptr) {
      (void)edit_field(field, value, edited);
      EXPECT_EQ(edited.to_dict()[r.key], json::parse(r.edited));
    } else {
      EXPECT_THROW(edit_field(field, value, edited), ConfigError);
    }
  }
}

// The page's "defaults" button restores these values; they are the configuration's own.
TEST(ConfigFields, ThePageDefaultsAreTheConfigurationDefaults) {
  const std::string page = test::read_file(std::string(TAVLIN_SOURCE_DIR) + "/web/js/state.js");
  const std::string opening = "export const DEFAULTS = {";
  const auto begin = page.find(opening);
  ASSERT_NE(begin, std::string::npos);
  // The first "};" after the opening ends the object, so a value containing that pair would cut it
  // short. The slice below runs from the opening's last character, its brace, through this closing
  // brace, hence the 1 taken from the start and the 2 added to the length.
  const auto end = page.find("};", begin);
  ASSERT_NE(end, std::string::npos);
  // The object literal as JSON: its bare keys quoted, its trailing comma dropped.
  const std::string literal =
      page.substr(begin + opening.size() - 1, end - begin - opening.size() + 2);
  // The inner replacement turns daily_cap: 400 into "daily_cap": 400, and the outer one removes a
  // comma before the closing brace. The first also matches a word and colon inside a text value,
  // and JSON takes neither single quotes nor comments, so the page's object has to stay plain.
  const std::string as_json = std::regex_replace(
      std::regex_replace(literal, std::regex(R"(([A-Za-z_][A-Za-z0-9_]*):)"), "\"$1\":"),
      std::regex(R"(,\s*\})"), "}");
  json page_defaults;
  ASSERT_NO_THROW(page_defaults = json::parse(as_json)) << as_json;
  // A floor, not an exact count: it catches a literal that was cut short while letting the page
  // leave some fields out.
  EXPECT_GE(page_defaults.size(), 30u);
  const json defaults = AppConfig{}.to_dict();
  // The check runs from the page to the table. A settable field the page omits is not reported,
  // but a page key that is unknown, not settable or different in value is.
  for (const auto& [key, value] : page_defaults.items()) {
    const ConfigField* field = find_config_field(key);
    ASSERT_NE(field, nullptr) << key;
    EXPECT_TRUE(field->settable) << key;
    // JSON numbers compare by value across integer and floating types, so a 1 on the page equals a
    // 1.0 in the configuration.
    EXPECT_EQ(value, defaults[key]) << key;
  }
}

TEST(ConfigFields, TheLoaderReadsAValueOutsideItsRangeAsTheDefaultWithOneWarning) {
  const json defaults = AppConfig{}.to_dict();
  for (const auto& row : test::setting_range_rows()) {
    SCOPED_TRACE(std::string(row.key) + " = " + row.value);
    // A new capture for each row makes the line counts below belong to that row alone.
    test::LogCapture log;
    // The record holds a single key, so any warning comes from this value; absent fields must take
    // their defaults silently.
    const json record = json::parse("{\"" + std::string(row.key) + "\": " + row.value + "}");
    const json loaded = AppConfig::from_dict(record, plain_store()).to_dict();
    if (row.in_range) {
      EXPECT_EQ(loaded[row.key], json::parse(row.value));
      EXPECT_TRUE(log.lines().empty());
    } else {
      EXPECT_EQ(loaded[row.key], defaults[row.key]);
      // This has to stop the test on failure, because the message below reads the first captured
      // line.
      ASSERT_EQ(log.lines().size(), 1u);
      EXPECT_TRUE(
          log.contains("[WARNING] tavlin.config: Valor fuera de rango en la configuración: " +
                       std::string(row.key) + ": debe estar entre"))
          << log.lines()[0];
    }
    // Every other field keeps its default.
    json others = loaded;
    // With the tested key removed from both sides, the rest must match exactly, so one bad value
    // cannot disturb its neighbours.
    others.erase(row.key);
    json default_others = defaults;
    default_others.erase(row.key);
    EXPECT_EQ(others, default_others);
  }
}

TEST(ConfigFields, CountsThatAddingOneCouldOverflowReadAsZero) {
  struct row {
    const char* record;
    std::int64_t total, daily, counter, link_index;
    std::size_t warnings;
  };
  // The second row has four bad counts, so four zeros and four warnings. In the third, 1e300 is
  // too large for the integer type and becomes 0 with one warning, while a counter of
  // 1000000000000000 is kept and the absent counts stay silent. A link_index of -3 is kept,
  // although a negative counter is not.
  const row rows[] = {
      {R"({"total_count": 7, "daily_count": 3, "profiles": [{"counter": 2, "link_index": -3}]})", 7,
       3, 2, -3, 0},
      {R"({"total_count": 9223372036854775807, "daily_count": -1,
           "profiles": [{"counter": -5, "link_index": 9223372036854775807}]})",
       0, 0, 0, 0, 4},
      {R"({"total_count": 1e300, "profiles": [{"counter": 1000000000000000}]})", 0, 0,
       1000000000000000, 0, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.record);
    test::LogCapture log;
    const AppConfig c = AppConfig::from_dict(json::parse(r.record), plain_store());
    EXPECT_EQ(c.total_count, r.total);
    EXPECT_EQ(c.daily_count, r.daily);
    EXPECT_EQ(c.profiles[0].counter, r.counter);
    EXPECT_EQ(c.profiles[0].link_index, r.link_index);
    EXPECT_EQ(log.lines().size(), r.warnings);
  }
}

TEST(ConfigFields, TheRefusalNamesTheFieldItsRangeAndTheValue) {
  // std::get throws if the field has another kind of rule, so this line also pins daily_cap as an
  // integer field.
  const auto& daily_cap = std::get<IntegerField>(find_config_field("daily_cap")->rule);
  EXPECT_EQ(range_refusal("daily_cap", daily_cap.range, INT64_MIN),
            "daily_cap: debe estar entre 1 y 100000 (no -9223372036854775808)");
  const auto& cooldown = std::get<NumberField>(find_config_field("cooldown_minutes")->rule);
  // Whole bounds print without decimals, 1440 and not 1440.0, and a huge value keeps its short
  // exponent form.
  EXPECT_EQ(range_refusal("cooldown_minutes", cooldown.range, 1e308),
            "cooldown_minutes: debe estar entre 0.5 y 1440 (no 1e+308)");
  EXPECT_TRUE(std::holds_alternative<TextField>(find_config_field("theme")->rule));
  EXPECT_EQ(find_config_field("nope"), nullptr);
}

}  // namespace
}  // namespace tavlin
