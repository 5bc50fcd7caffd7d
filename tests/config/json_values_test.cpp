// The conversions every configuration value is read with, and the refusal they throw.
#include "config/json_values.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "base/errors.h"
#include "base/utf8.h"

namespace tavlin {
namespace {

using json = ordered_json;

// Runs JSON values through to_truth, to_integer and to_number, then checks the text of a refusal
// and the writing of text lists. The conversions are tested side by side because they disagree on
// purpose: a value may be true and still be refused as a number. Refusals arrive as ConfigError,
// whose message names the key passed in.
TEST(JsonValues, ConversionsFollowTheLoaderRules) {
  struct row {
    const char* value;
    bool truth;
    std::optional<std::int64_t> integer;
    std::optional<double> number;
  };
  // Fractions are cut toward zero, so -7.9 gives -7, and integers too large are held at the type's
  // limits. The text "4.0" is a number but not an integer, and "false" is true because it is not
  // empty.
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

TEST(JsonValues, RefusedValueIsQuotedWithWholeCharacters) {
  // The quote of the refused value is cut to 80 bytes; a cut through a character would make
  // the message invalid UTF-8, which no JSON answer of the bridge can carry.
  for (const std::string ch : {"ñ", "—", "🔥"}) {
    // Sliding the padding moves the cut across the characters: with 78 letters before a four-byte
    // one, byte 80 falls in its middle.
    for (std::size_t pad = 74; pad <= 80; ++pad) {
      const std::string value = std::string(pad, 'a') + ch + ch + "fin";
      try {
        (void)to_integer(json(value), "sound_frequency");
        // Without this, a value accepted by mistake would pass unnoticed.
        ADD_FAILURE() << value;
      } catch (const ConfigError& e) {
        EXPECT_TRUE(utf8::is_valid(e.what())) << ch << " after " << pad;
        EXPECT_NE(std::string(e.what()).find("sound_frequency"), std::string::npos);
      }
    }
  }
}

// An empty list must give [] and not null, and empty texts keep their place.
TEST(JsonValues, TextListsAreWrittenAsTheyAre) {
  EXPECT_EQ(texts_json({}).dump(), "[]");
  EXPECT_EQ(texts_json({"a", "", "ñ"}).dump(), R"(["a","","ñ"])");
}

}  // namespace
}  // namespace tavlin
