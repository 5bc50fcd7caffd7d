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

// The bridge's answers are written as nlohmann writes them, byte for byte, whatever the texts
// hold: escapes, control characters, DEL, non-ASCII, invalid UTF-8, nesting and numbers.
TEST(JsonText, CompactTextIsNlohmannsCompactForm) {
  std::string csv = "fecha,perfil\r\n";
  for (int i = 0; i < 3000; ++i)
    csv += "2026-03-30 10:00:0" + std::to_string(i % 10) + ",\"a\"\"b\"\r\n";
  const ordered_json cases[] = {
      nullptr,
      ordered_json::object(),
      ordered_json::array(),
      "",
      "plain",
      "quote \" backslash \\ slash /",
      std::string("controls \b\f\n\r\t \x01\x1f \x7f") + std::string(1, '\0') + "end",
      "Ñandú ✨ 𝄞 — \xef\xbf\xbd",
      std::string("bad \xff \xc3( \xe2\x82 \xed\xa0\x80 \xf4\x90\x80\x80 end"),
      csv,
      {{"ok", true}, {"rows", 3000}, {"name", "tavlin-envios.csv"}, {"csv", csv}},
      {{"k\"ey", {1, -2, 3.5, 1e300, 0.1, nullptr, false, "x\ny"}},
       {"\xff", {{"nested", ordered_json::array({ordered_json::object()})}}}},
  };
  for (const auto& v : cases) {
    EXPECT_EQ(to_compact_text(v), v.dump(-1, ' ', false, ordered_json::error_handler_t::replace))
        << v.dump(-1, ' ', true, ordered_json::error_handler_t::replace).substr(0, 200);
  }
}

}  // namespace
}  // namespace tavlin
