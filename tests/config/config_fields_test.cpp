// The numeric ranges as the loader applies them: a stored value outside its field's range
// reads as the field's default with one warning line, a value inside is kept.
#include "config/config_fields.h"

#include <gtest/gtest.h>

#include <set>

#include "config/secure_store.h"
#include "support/log_capture.h"
#include "support/setting_ranges.h"

namespace tavlin {
namespace {

using json = ordered_json;

const SecureStore& plain_store() {
  static const SecureStore store;
  return store;
}

TEST(ConfigFields, EveryNumericFieldHasARangeHoldingItsDefaultAndRowsAtItsEnds) {
  const AppConfig defaults;
  std::set<std::string> with_rows;
  for (const auto& row : test::setting_range_rows()) with_rows.insert(row.key);
  for (const IntegerRule& rule : integer_rules()) {
    EXPECT_TRUE(rule.holds(defaults.*rule.member)) << rule.key;
    const bool count = rule.key == "total_count" || rule.key == "daily_count";
    EXPECT_TRUE(count || with_rows.count(std::string(rule.key)) != 0) << rule.key;
  }
  for (const NumberRule& rule : number_rules()) {
    EXPECT_TRUE(rule.holds(defaults.*rule.member)) << rule.key;
    EXPECT_TRUE(with_rows.count(std::string(rule.key)) != 0) << rule.key;
  }
}

TEST(ConfigFields, TheLoaderReadsAValueOutsideItsRangeAsTheDefaultWithOneWarning) {
  const json defaults = AppConfig{}.to_dict();
  for (const auto& row : test::setting_range_rows()) {
    SCOPED_TRACE(std::string(row.key) + " = " + row.value);
    test::LogCapture log;
    const json record = json::parse("{\"" + std::string(row.key) + "\": " + row.value + "}");
    const json loaded = AppConfig::from_dict(record, plain_store()).to_dict();
    if (row.in_range) {
      EXPECT_EQ(loaded[row.key], json::parse(row.value));
      EXPECT_TRUE(log.lines().empty());
    } else {
      EXPECT_EQ(loaded[row.key], defaults[row.key]);
      ASSERT_EQ(log.lines().size(), 1u);
      EXPECT_TRUE(
          log.contains("[WARNING] tavlin.config: Valor fuera de rango en la configuración: " +
                       std::string(row.key) + ": debe estar entre"))
          << log.lines()[0];
    }
    // Every other field keeps its default.
    json others = loaded;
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
  EXPECT_EQ(range_refusal(*find_integer_rule("daily_cap"), INT64_MIN),
            "daily_cap: debe estar entre 1 y 100000 (no -9223372036854775808)");
  EXPECT_EQ(range_refusal(*find_number_rule("cooldown_minutes"), 1e308),
            "cooldown_minutes: debe estar entre 0.5 y 1440 (no 1e+308)");
  EXPECT_EQ(find_integer_rule("theme"), nullptr);
  EXPECT_EQ(find_number_rule("daily_cap"), nullptr);
}

}  // namespace
}  // namespace tavlin
