// The page's font lists made short for WebKitGTK: every family of a list that fontconfig has
// no font for costs a lookup at the page's first layout, so the window host leaves out the
// families this machine has no font of, and lets the page keep its own list in any doubt.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlin {

// One entry of a CSS font-family list: a family name (quoted or not in the text) or one of
// the generic keywords (serif, sans-serif, monospace, cursive, fantasy, system-ui).
struct FontFamily {
  std::string name;
  bool keyword = false;
  bool bare = false;  // written without quotes (a keyword always is)
  bool operator==(const FontFamily&) const = default;
};

// The families of a plain CSS list ("Inter", system-ui, sans-serif); nothing for a text that
// is not one (escapes, functions, empty entries, over 16 entries or 400 bytes).
std::optional<std::vector<FontFamily>> parse_font_list(std::string_view css);

// A family name that can stand in a CSS string as it is: 1 to 100 bytes of valid UTF-8
// without control characters, quotes, backslashes or the characters that end a rule.
bool safe_family_name(std::string_view name);

// The list as CSS, names quoted unless the page wrote them bare; nothing when a name is not
// safe to write.
std::optional<std::string> css_font_list(const std::vector<FontFamily>& families);

// What the font system answers WebKit for one family at one weight and slant.
struct FontMatch {
  std::string family;  // the font's own family name
  std::string face;    // the file, the face in it and how it is drawn: equal means identical
};
class FontLookup {
 public:
  virtual ~FontLookup() = default;
  // The font WebKit takes for `family` (a generic one such as "sans-serif" or "Sans" always
  // takes the best match, a named one only a font of that family); nothing when it goes on
  // to the list's next entry. `weight` is CSS's (100 to 900).
  virtual std::optional<FontMatch> match(const std::string& family, int weight, bool italic) = 0;
  // Whether the font system lists a font of that family (in doubt, true).
  virtual bool installed(const std::string& family) = 0;
};

// The list without the families this machine has no font of (fontconfig lists none and WebKit
// would pass over them; system-ui counts as one of these names): it draws as `list` does. Nothing
// when no family is left out, or when none would be left.
std::optional<std::vector<FontFamily>> shorter_font_list(const std::vector<FontFamily>& list,
                                                         FontLookup& fonts);

// fontconfig, asked as WebKitGTK asks it.
class FontconfigLookup final : public FontLookup {
 public:
  std::optional<FontMatch> match(const std::string& family, int weight, bool italic) override;
  bool installed(const std::string& family) override;
};

// The page's own lists (web/css/base.css's --font and --mono).
inline constexpr std::string_view PAGE_FONT_LIST = R"("Inter", system-ui, sans-serif)";
inline constexpr std::string_view PAGE_MONO_LIST =
    R"(ui-monospace, "SF Mono", "JetBrains Mono", "DejaVu Sans Mono", Menlo, Consolas, monospace)";

// The user style sheet that gives the page its shorter lists (":root { --font: ...; }"), empty
// when neither list gets shorter.
std::string page_font_sheet(FontLookup& fonts);

}  // namespace tavlin
