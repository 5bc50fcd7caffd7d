/*
 * Checks base64 encoding and decoding against the same fixed pairs in both directions, then the
 * texts for which decoding gives nullopt instead of a partial result.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tavlin {
namespace {

std::vector<unsigned char> bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

TEST(Base64, StandardAlphabetWithPaddingBothWays) {
  struct row {
    const char* plain;
    const char* text;
  };
  // Lengths of one, two and three bytes cover both paddings and none. The bytes ff fe fd split
  // into 63, 63, 59 and 61, hence "//79".
  const row rows[] = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe\xfd", "//79"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(base64::encode(bytes(r.plain)), r.text);
    EXPECT_EQ(base64::decode(r.text), std::optional(bytes(r.plain)));
  }
}

TEST(Base64, TextThatIsNotBase64DecodesToNothing) {
  // In order: padding missing, padding short, a foreign character, a space that was not named as
  // skippable, the URL-safe alphabet, and data after the padding.
  for (const char* text : {"Zg", "Zg=", "Zm9v!", "Zm 9v", "-_-_", "Zm9vYg==Zg=="}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(base64::decode(text), std::nullopt);
  }
  // Characters the caller names are skipped anywhere.
  EXPECT_EQ(base64::decode("Zm 9v\nYg==\n", " \n"), std::optional(bytes("foob")));
  EXPECT_EQ(base64::decode(std::string_view(), " \n"), std::optional(bytes("")));
}

}  // namespace
}  // namespace tavlin
