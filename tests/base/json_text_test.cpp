// Reading outside JSON: bad text and deep nesting are refused before any recursion.
#include "base/json_text.h"

#include <gtest/gtest.h>

namespace tavlin {
namespace {

TEST(JsonText, DeepNestingIsRefusedAndStringsDoNotCount) {
  EXPECT_THROW(parse_json(std::string(100000, '[') + std::string(100000, ']')),
               ordered_json::parse_error);
  EXPECT_NO_THROW(parse_json(std::string(200, '[') + std::string(200, ']')));
  // Brackets inside texts are not nesting.
  EXPECT_NO_THROW(parse_json("{\"t\": \"" + std::string(10000, '[') + "\\\"\"}"));
  EXPECT_THROW(parse_json("{\"t\": \"\xff\"}"), ordered_json::parse_error);
  EXPECT_THROW(parse_json("{\"a\": 1"), ordered_json::parse_error);
}

TEST(JsonText, FileFormRepairsInvalidText) {
  ordered_json v = {{"k", std::string("a\xff")}};
  EXPECT_EQ(to_file_text(v), "{\n  \"k\": \"a\xef\xbf\xbd\"\n}");
}

}  // namespace
}  // namespace tavlin
