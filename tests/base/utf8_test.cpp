// UTF-8 handling of free text.
#include "base/utf8.h"

#include <gtest/gtest.h>

#include "base/errors.h"

namespace tavlin {
namespace {

TEST(Utf8, DecodingRepairsInvalidBytes) {
  const std::string bad =
      "a\xff"
      "b\xe2\x82"
      "c\xed\xa0\x80"
      "d\xf0\x9f\x98\x80";
  EXPECT_FALSE(utf8::is_valid(bad));
  const std::string fixed = utf8::repair(bad);
  EXPECT_TRUE(utf8::is_valid(fixed));
  EXPECT_EQ(utf8::decode(fixed), (std::u32string{U'a', 0xFFFD, U'b', 0xFFFD, 0xFFFD, U'c', 0xFFFD,
                                                 0xFFFD, 0xFFFD, U'd', 0x1F600}));
  EXPECT_EQ(utf8::length("ñ😀"), 2u);
  EXPECT_EQ(utf8::encode(utf8::decode("ñandú 🚀")), "ñandú 🚀");
}

TEST(Utf8, TrimAndLowerAreUnicodeAware) {
  EXPECT_EQ(utf8::trim("\u3000\u00a0 hola mundo \t\u2029"), "hola mundo");
  EXPECT_EQ(utf8::trim("   "), "");
  EXPECT_TRUE(utf8::is_blank(" \u200a\n"));
  EXPECT_FALSE(utf8::is_blank(" \u200b"));  // a zero-width space is not white space
  EXPECT_EQ(utf8::to_lower("ÀÉÎ ÕÜ Straße ΣΑ Я X.COM"), "àéî õü straße σα я x.com");
}

}  // namespace
}  // namespace tavlin

namespace tavlin {
namespace {

TEST(ErrorText, IsCutToAFewHundredCharactersNeverInsideOne) {
  for (const std::string ch : {"a", "ñ", "—", "🔥"}) {
    SCOPED_TRACE(ch);
    std::string whole;
    for (std::size_t i = 0; i < MAX_ERROR_CHARS; ++i) whole += ch;
    EXPECT_EQ(error_text(whole), whole);  // at the bound: as it is
    const std::string cut = error_text(whole + ch + "b");
    EXPECT_EQ(cut, whole + "…");
    // Eight megabytes of one character, as a parse error may quote an answer.
    std::string huge;
    while (huge.size() < 8u * 1024 * 1024) huge += ch;
    EXPECT_EQ(error_text(huge), whole + "…");
  }
  EXPECT_EQ(error_text("a\xff"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");  // repaired, never passed on broken
}

}  // namespace
}  // namespace tavlin
