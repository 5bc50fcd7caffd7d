// HTML character references: the named table and the text rules against python3's
// html.unescape (which follows the HTML5 tokenizer), and the numeric cases where a
// browser keeps characters that python drops.
#include "x/html_entities.h"

#include <gtest/gtest.h>

#include "base/json_text.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tavlin {
namespace {

// python3's html.unescape of each text; the texts travel through a file as JSON.
std::vector<std::string> python_unescape(const std::vector<std::string>& texts) {
  test::TempDir dir;
  test::write_file(dir / "in.json", ordered_json(texts).dump());
  const std::string script =
      "import html, json, sys\n"
      "texts = json.load(open(sys.argv[1], encoding='utf-8'))\n"
      "print(json.dumps([html.unescape(t) for t in texts]))\n";
  const auto r = test::run_command("python3 -c " + test::shell_quote(script) + " " +
                                   test::shell_quote((dir / "in.json").string()));
  EXPECT_EQ(r.exit_code, 0);
  return ordered_json::parse(r.output).get<std::vector<std::string>>();
}

TEST(HtmlEntities, EveryNamedReferenceAsPythonReadsIt) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < named_reference_count(); ++i) {
    const std::string name(named_references()[i].name);
    texts.push_back("&" + name);
    texts.push_back("a&" + name + "b;");  // followed by more name characters
    texts.push_back("&" + name + " &" + name + "&");
  }
  const auto expected = python_unescape(texts);
  ASSERT_EQ(expected.size(), texts.size());
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (html_unescape(texts[i]) != expected[i] && ++wrong < 10) {
      ADD_FAILURE() << texts[i] << " gave " << html_unescape(texts[i]) << ", python "
                    << expected[i];
    }
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(named_reference_count(), 2231u);
}

TEST(HtmlEntities, TextRulesAsPythonReadsThem) {
  const std::vector<std::string> texts = {
      "Tom &amp; Jerry",
      "&amp;amp;",
      "&lt;b&gt;bold&lt;/b&gt;",
      "&ampx",
      "&notit; &notin;",
      "&copy2026",
      "&Copy",
      "&unknown;",
      "& alone",
      "&;",
      "&&amp;",
      "&#",
      "&#;",
      "&#x;",
      "&#xZ",
      "&#65;&#x42;&#X43",
      "&#0065;",
      "&#x1F680;",
      "&#128640",
      "&#0;",
      "&#x110000;",
      "&#99999999999999999999;",
      "&#xD800;",
      "&#xDFFF;",
      "&#128;&#x9F;&#x81;",
      "&#13;",
      "&CounterClockwiseContourIntegral;",
      "&CounterClockwiseContourIntegral",
      "ñ&eacute;🚀&nbsp;x",
      "&amp",
      "&lt",
      "text\n&quot;quoted&quot;",
      "&#x0000000000000041;",
      "&AMP;&AMP",
  };
  const auto expected = python_unescape(texts);
  ASSERT_EQ(expected.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(html_unescape(texts[i]), expected[i]) << texts[i];
  }
}

TEST(HtmlEntities, NumericReferencesKeepWhatABrowserKeeps) {
  // Python drops these code points; a browser reports a parse error and keeps them.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a&#1;b",
       "a\x01"
       "b"},
      {"&#x7F;", "\x7F"},
      {"&#xFDD0;", "\xEF\xB7\x90"},
      {"&#xFFFF;", "\xEF\xBF\xBF"},
      {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(html_unescape(text), expected) << text;
}

}  // namespace
}  // namespace tavlin
