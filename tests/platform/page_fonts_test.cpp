// The page's shorter font lists: reading and writing CSS family lists, the rules that keep
// the look (against a font system described by each case), and the lists the page really has.
#include "platform/linux/page_fonts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "support/temp_dir.h"

namespace tavlin {
namespace {

// Each row pairs a CSS text with the families read from it, and nullopt means the whole list is
// refused, not just the bad entry. In the expected families the second value marks a CSS keyword
// and the third a name written without quotes, so bare system-ui is {true, true} and quoted
// "serif" is {false, false}. Keywords match in any case and come back in lower case, as MONOSPACE
// shows.
TEST(PageFonts, ReadsPlainFamilyListsAndRefusesEverythingElse) {
  struct Case {
    std::string css;
    std::optional<std::vector<FontFamily>> families;
  };
  const std::vector<Case> cases = {
      {R"("Inter", system-ui, sans-serif)",
       std::vector<FontFamily>{
           {"Inter", false, false}, {"system-ui", true, true}, {"sans-serif", true, true}}},
      {R"(DejaVu Sans Mono , 'SF Mono',MONOSPACE)",
       std::vector<FontFamily>{{"DejaVu Sans Mono", false, true},
                               {"SF Mono", false, false},
                               {"monospace", true, true}}},
      // Quoted, a keyword is a family's name.
      {R"("serif")", std::vector<FontFamily>{{"serif", false, false}}},
      {R"(Noto Sans 日本語)", std::vector<FontFamily>{{"Noto Sans 日本語", false, true}}},
      {"", std::nullopt},
      {"Inter,", std::nullopt},
      {", serif", std::nullopt},
      {R"("Inter)", std::nullopt},
      {R"("In\"ter")", std::nullopt},
      {R"("A"; } body { color: red)", std::nullopt},
      {"var(--x)", std::nullopt},
      {"Dejavu  Sans", std::nullopt},
      {"a{b}", std::nullopt},
      {std::string(401, 'a'), std::nullopt},
      {"a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q", std::nullopt},
      {"\xff\xfe", std::nullopt},
  };
  // The text itself is the failure message, because the rows carry no description.
  for (const auto& c : cases) EXPECT_EQ(parse_font_list(c.css), c.families) << c.css;
}

// Unlike the reader, the writer gets families built by hand, so it has to check every name again.
// One name it can't write refuses the whole list.
TEST(PageFonts, WritesOnlyNamesThatCannotLeaveTheirString) {
  // The third value is left out here. DejaVu Sans therefore gets quotes, while sans-serif goes out
  // bare because its second value marks it as a keyword.
  EXPECT_EQ(css_font_list({{"DejaVu Sans", false}, {"sans-serif", true}}),
            R"("DejaVu Sans", sans-serif)");
  EXPECT_EQ(css_font_list({{"Noto Sans CJK JP", false}}), R"("Noto Sans CJK JP")");
  // The explicit length 3 keeps the zero byte in the name; built from the literal alone, the
  // string would end at "a". The last entry, \xc3, starts a two-byte UTF-8 character that never
  // ends.
  for (const std::string& bad : std::vector<std::string>{
           "", " Lead", "Trail ", "a\"b", "a'b", "a\\b", "a;b", "a{b", "a}b", "a<b", "a\nb",
           std::string("a\0b", 3), "\x7f", std::string(101, 'x'), "\xc3"}) {
    EXPECT_FALSE(safe_family_name(bad)) << bad;
    EXPECT_EQ(css_font_list({{bad, false}}), std::nullopt) << bad;
  }
  EXPECT_EQ(css_font_list({{"ui-monospace", true, true}}), std::nullopt);  // not a keyword we know
  // The same name passes once it is no longer marked as a keyword: it counts as a family read
  // without quotes and is written back that way.
  EXPECT_EQ(css_font_list({{"ui-monospace", false, true}, {"Menlo", false, true}}),
            "ui-monospace, Menlo");
  // A name written without quotes has nothing around it to hold the semicolon, so it must pass the
  // same check as a quoted one.
  EXPECT_EQ(css_font_list({{"a;b", false, true}}), std::nullopt);
  EXPECT_EQ(css_font_list({}), std::nullopt);
}

// A font system described by a case: the families it lists, and those WebKit takes when it
// asks (a generic name, or a family a strong alias answers).
class FakeFonts final : public FontLookup {
 public:
  FakeFonts(std::set<std::string> listed, std::set<std::string> taken)
      : listed_(std::move(listed)), taken_(std::move(taken)) {}
  // Weight and the last flag are ignored, so a family has one face here. A family in either set
  // gets a match, while installed() looks at the listed set alone; that difference lets a case
  // describe a strong alias.
  std::optional<FontMatch> match(const std::string& family, int, bool) override {
    if (!listed_.contains(family) && !taken_.contains(family)) return std::nullopt;
    return FontMatch{family, family + ".ttf"};
  }
  bool installed(const std::string& family) override { return listed_.contains(family); }

 private:
  std::set<std::string> listed_, taken_;
};

// A quoted name stays if it is listed or taken. The keywords sans-serif, serif and monospace stay
// even when the fake has no font for them, but system-ui goes without one. Among unquoted names,
// Menlo is dropped when missing, while ui-monospace and -webkit-body are kept.
TEST(PageFonts, TheShorterListLeavesOutOnlyTheFamiliesWithNoFont) {
  struct Case {
    const char* what;
    std::string list;
    std::set<std::string> listed, taken;
    // Nothing is expected in two situations: no family was missing, so the list would not change,
    // or every family was missing, so no list would remain.
    std::optional<std::string> shorter;
  };
  const std::vector<Case> cases = {
      {"neither Inter nor a system-ui font; the generic family stays",
       R"("Inter", system-ui, sans-serif)",
       {"DejaVu Sans"},
       {"sans-serif"},
       "sans-serif"},
      {"a configuration that binds system-ui to a font strongly keeps it",
       R"("Inter", system-ui, sans-serif)",
       {"DejaVu Sans"},
       {"system-ui"},
       "system-ui, sans-serif"},
      {"Inter installed",
       R"("Inter", system-ui, sans-serif)",
       {"Inter"},
       {},
       R"("Inter", sans-serif)"},
      {"every family installed",
       R"("Inter", system-ui, sans-serif)",
       {"Inter", "system-ui"},
       {},
       std::nullopt},
      {"the mono list: the installed name, the keyword and what may be a keyword stay",
       R"(ui-monospace, "SF Mono", "JetBrains Mono", "DejaVu Sans Mono", Menlo, monospace)",
       {"DejaVu Sans Mono"},
       {},
       R"(ui-monospace, "DejaVu Sans Mono", monospace)"},
      {"a name fontconfig does not list but answers strongly stays",
       R"("Helvetica", "Inter", sans-serif)",
       {},
       {"Helvetica"},
       R"("Helvetica", sans-serif)"},
      {"WebKit's own names stay", R"(-webkit-body, "Inter", serif)", {}, {}, "-webkit-body, serif"},
      {"nothing left", R"("Inter", "Roboto")", {}, {}, std::nullopt},
      {"nothing missing", R"("DejaVu Sans", sans-serif)", {"DejaVu Sans"}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    FakeFonts fonts(c.listed, c.taken);
    const auto list = parse_font_list(c.list);
    // Fatal, because the list is dereferenced just below; a failure here also ends the test before
    // the remaining rows.
    ASSERT_TRUE(list) << c.what;
    const auto shorter = shorter_font_list(*list, fonts);
    // Comparing the written text rather than the families also checks that quoting survives:
    // "DejaVu Sans Mono" keeps its quotes and ui-monospace stays without them.
    EXPECT_EQ(shorter ? css_font_list(*shorter) : std::nullopt, c.shorter) << c.what;
  }
}

// The two lists are judged separately. With the monospace names installed but neither Inter nor
// system-ui, only --font is set.
TEST(PageFonts, TheSheetSetsOnlyTheListsThatGetShorter) {
  FakeFonts no_mono({"SF Mono", "JetBrains Mono", "DejaVu Sans Mono", "Menlo", "Consolas"}, {});
  // The !important makes this value win over the page's own ordinary --font declaration on :root,
  // whichever sheet comes later.
  EXPECT_EQ(page_font_sheet(no_mono), R"(:root { --font: sans-serif !important; })");
  FakeFonts everything(
      {"Inter", "system-ui", "SF Mono", "JetBrains Mono", "DejaVu Sans Mono", "Menlo", "Consolas"},
      {});
  // With nothing to shorten the sheet is an empty string, not a :root rule with no declarations.
  EXPECT_EQ(page_font_sheet(everything), "");
}

// The lists the window host shortens are the page's own: a change to base.css shows here.
TEST(PageFonts, TheListsAreThoseOfThePagesStyleSheet) {
  // The text needs a name of its own, since the match results below hold iterators into it.
  const std::string css =
      test::read_file(std::filesystem::path(TAVLIN_SOURCE_DIR) / "web" / "css" / "base.css");
  std::smatch m;
  // The capture runs from the first non-space after the colon to the next semicolon and is
  // compared exactly, so a change of spacing or quotes in base.css fails as well.
  ASSERT_TRUE(std::regex_search(css, m, std::regex(R"(--font:\s*([^;]+);)")));
  EXPECT_EQ(m[1].str(), PAGE_FONT_LIST);
  ASSERT_TRUE(std::regex_search(css, m, std::regex(R"(--mono:\s*([^;]+);)")));
  EXPECT_EQ(m[1].str(), PAGE_MONO_LIST);
}

// This machine's fontconfig, asked as WebKit asks it: a family with no font is neither
// listed nor taken, a generic one always gives a font, and a listed family is taken.
TEST(PageFonts, FontconfigPassesOverMissingFamiliesAndGivesTheGenericOnes) {
  FontconfigLookup fonts;
  EXPECT_FALSE(fonts.installed("No Such Family Anywhere"));
  EXPECT_EQ(fonts.match("No Such Family Anywhere", 400, false), std::nullopt);
  const auto sans = fonts.match("sans-serif", 400, false);
  ASSERT_TRUE(sans);
  // The generic name is resolved to a concrete family, which must then be listed under its own
  // name and, when asked for by that name, lead back to the same face.
  EXPECT_TRUE(fonts.installed(sans->family)) << sans->family;
  const auto named = fonts.match(sans->family, 400, false);
  ASSERT_TRUE(named);
  EXPECT_EQ(named->face, sans->face);
  // Only the weight differs from the request above, so a lookup that ignored it would return the
  // same face and fail below.
  const auto bold = fonts.match(sans->family, 700, false);
  ASSERT_TRUE(bold);
  EXPECT_NE(bold->face, sans->face) << "the bold face is another file or drawn bolder";
}

}  // namespace
}  // namespace tavlin
