// The palette: colour arithmetic with its truncation, both base tables, the presets, the
// graphite dark surfaces, get_theme's resolved tokens for every preset and for free and
// malformed accents, and the bridge's accent rule.
#include "bridge/theme.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/json_text.h"
#include "support/fixtures.h"

namespace tavlin {
namespace {

using Tokens = std::vector<std::pair<std::string, std::string>>;

// A list of pairs keeps the table's order, so an EXPECT_EQ on two of them fails on a moved token
// as well as on a changed value. The values are compared as text, which makes the case of the hex
// digits count.
Tokens tokens_of(const ordered_json& table) {
  Tokens out;
  for (const auto& [key, value] : table.items()) out.emplace_back(key, value.get<std::string>());
  return out;
}

std::vector<std::string> keys_of(const ordered_json& table) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : table.items()) keys.push_back(key);
  return keys;
}

// A blend moves each channel from the first colour towards the second by the share t, and cuts the
// fraction off at the end. Changing that to rounding would shift many of the computed values in
// the tables below by one.
TEST(Colours, ArithmeticTruncatesEachChannel) {
  struct Case {
    std::string got;
    const char* expected;
  };
  // The calls run while this array is being built, so one that throws ends the test before the
  // first comparison. Results are written in lower case whatever the input used: white lightened
  // comes back as "#ffffff". Darkening scales the channel: 255 * 0.84 = 214.2 gives d6.
  const Case cases[] = {
      // 19 + 236 * 0.07 = 35.52: truncated to 35, not rounded to 36.
      {_blend("#13142A", "#FFFFFF", 0.07), "#232438"},
      {_blend("#FFFFFF", "#0A0A0C", 0.5), "#848485"},
      {_blend("#000000", "#FFFFFF"), "#7f7f7f"},  // t defaults to 0.5
      {_blend("#16181C", "#2563EB", 0.2), "#192745"},
      {_blend("#16181c", "2563eb", 0.2), "#192745"},  // either case, "#" optional
      {_lighten("#2563EB", 0.08), "#366fec"},
      {_lighten("#000000"), "#262626"},  // f defaults to 0.15
      {_lighten("#FFFFFF", 0.5), "#ffffff"},
      {_darken("#FF5500", 0.16), "#d64700"},
      {_darken("#1D4ED8", 0.1), "#1a46c2"},
      {_darken("#FFFFFF"), "#d8d8d8"},  // f defaults to 0.15
      {_fmt(255.9, 0.99, 10.5), "#ff000a"},
      {_fmt(300.0, -4.0, 16.0), "#ff0010"},  // kept within one byte per channel
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(Colours, ParseReadsChannelsAndRefusesMalformedText) {
  // The channels come back as numbers in the order red, green, blue, and the next line gets the
  // same result without the "#" and in lower case.
  EXPECT_EQ(_parse("#1C6BF2"), (std::array<int, 3>{0x1C, 0x6B, 0xF2}));
  EXPECT_EQ(_parse("1c6bf2"), (std::array<int, 3>{0x1C, 0x6B, 0xF2}));
  // Several of these have the right length and fail on their content: "#+1+1+1" holds signs that a
  // general number reader would accept, "#12 456" a space, and the last one six bytes that are not
  // hex digits. "##123456" shows that at most one "#" is taken off.
  for (const char* bad : {"", "#", "#12", "#12345", "#1234567", "#GGGGGG", "#12 456", "#+1+1+1",
                          "##123456", "#\xC3\xBF\xC3\xBF\xC3\xBF"}) {
    EXPECT_THROW(_parse(bad), std::invalid_argument) << bad;
    EXPECT_FALSE(is_hex_color(bad)) << bad;
  }
  EXPECT_TRUE(is_hex_color("#ff5500"));
  // The two functions differ here on purpose of the test: _parse reads six digits without "#", but
  // is_hex_color asks for it. That is what keeps a bare "1C6BF2" from counting as a free accent in
  // get_theme.
  EXPECT_FALSE(is_hex_color("ff5500"));
}

TEST(Themes, BaseTablesResolveEveryToken) {
  struct Row {
    const char* token;
    const char* dark;
    const char* light;
  };
  // Some entries can be worked out with the cases above: the dark border "#232438" is the dark
  // bg_card blended 0.07 towards white, and the light text_muted "#848485" is white blended
  // halfway to "#0A0A0C". These are the tables before an accent or a contrast adjustment is
  // applied, so get_theme returns other values for some tokens.
  const Row rows[] = {
      {"name", "dark", "light"},
      {"bg_root", "#08091A", "#F7F7F9"},
      {"bg_sidebar", "#040510", "#FBFBFC"},
      {"bg_card", "#13142A", "#FFFFFF"},
      {"bg_card2", "#1A1B35", "#F7F7F8"},
      {"bg_input", "#0D0E20", "#FAFAFA"},
      {"bg_hover", "#1B1D3A", "#F2F2F4"},
      {"bg_active", "#0E1F47", "#EBF0FE"},
      {"border", "#232438", "#efefef"},
      {"border_strong", "#343447", "#e0e0e0"},
      {"border_hi", "#2a2b3f", "#FFFFFF"},
      {"border_focus", "#1C6BF2", "#1C6BF2"},
      {"border_accent", "#1C6BF2", "#1C6BF2"},
      {"text_primary", "#f5f5f6", "#0A0A0C"},
      {"text_secondary", "#9b9ca5", "#3A3A42"},
      {"text_muted", "#636372", "#848485"},
      {"text_accent", "#5490F5", "#1C6BF2"},
      {"accent", "#1C6BF2", "#1C6BF2"},
      {"accent_strong", "#1456CC", "#1456CC"},
      {"accent_hover", "#2E76F3", "#1456CC"},
      {"accent_dim", "#14214a", "#e8f0fd"},
      {"accent_glow", "#1C6BF2", "#1C6BF2"},
      {"success", "#10B981", "#10B981"},
      {"success_dim", "#122734", "#e2f6ef"},
      {"warning", "#F59E0B", "#F59E0B"},
      {"warning_dim", "#2e2426", "#fdf3e1"},
      {"danger", "#EF4444", "#EF4444"},
      {"danger_dim", "#29182c", "#fdecec"},
      {"info", "#06B6D4", "#06B6D4"},
      {"info_dim", "#11273e", "#e1f6f9"},
      {"btn_bg", "#1C6BF2", "#1C6BF2"},
      {"btn_fg", "#FFFFFF", "#FFFFFF"},
      {"btn_hover", "#2E76F3", "#1456CC"},
      {"btn_active", "#1456CC", "#124DB7"},
      {"btn2_bg", "#0D0E20", "#FAFAFA"},
      {"btn2_fg", "#f5f5f6", "#0A0A0C"},
      {"btn2_hover", "#1B1D3A", "#F2F2F4"},
      {"toggle_off", "#343447", "#e0e0e0"},
      {"toggle_on", "#1C6BF2", "#1C6BF2"},
      {"toggle_knob", "#FFFFFF", "#FFFFFF"},
      {"stat_bg", "#13142A", "#FFFFFF"},
      {"stat_num", "#3E81F3", "#1C6BF2"},
      {"scroll_bg", "#040510", "#F7F7F8"},
      {"scroll_thumb", "#343447", "#e0e0e0"},
  };
  Tokens dark;
  Tokens light;
  for (const Row& r : rows) {
    dark.emplace_back(r.token, r.dark);
    light.emplace_back(r.token, r.light);
  }
  // Guards the rows of this test: a row lost here together with its entry in both tables would
  // otherwise go unnoticed. A new base token raises this number, and also the 45 expected of
  // get_theme further down.
  ASSERT_EQ(dark.size(), 44u);
  EXPECT_EQ(keys_of(THEMES()), (std::vector<std::string>{"dark", "light"}));
  EXPECT_EQ(tokens_of(THEMES().at("dark")), dark);
  EXPECT_EQ(tokens_of(THEMES().at("light")), light);
}

TEST(Themes, PresetsCarryLabelSwatchAndBothModes) {
  struct Row {
    const char* key;
    const char* label;
    const char* swatch;
    const char* strong;
  };
  // The strong shade is listed once per preset because it is used twice: as accent_strong in dark
  // mode and as accent_hover in light mode.
  const Row rows[] = {{"blue", "Azul", "#2563EB", "#1D4ED8"},
                      {"violet", "Violeta", "#7C3AED", "#6D28D9"},
                      {"green", "Verde", "#10B981", "#059669"},
                      {"amber", "Ámbar", "#F59E0B", "#D97706"}};
  // These 13 tokens are the ones a preset replaces in a base table. Both modes must list them in
  // this same order.
  const std::vector<std::string> mode_tokens = {
      "accent",       "accent_strong", "accent_hover", "accent_dim", "accent_glow",
      "border_focus", "border_accent", "text_accent",  "btn_bg",     "btn_hover",
      "btn_active",   "toggle_on",     "stat_num"};
  // Has to stop the test on a mismatch: the iterator below advances once per row, and with fewer
  // than four presets it would be read past the end.
  ASSERT_EQ(ACCENT_PRESETS().size(), 4u);
  auto it = ACCENT_PRESETS().begin();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.key);
    // Stops at the first preset out of place, because the rows and the iterator move in step and
    // each later comparison would be made against the wrong preset.
    ASSERT_EQ(it.key(), r.key);
    const ordered_json& p = it.value();
    EXPECT_EQ(keys_of(p), (std::vector<std::string>{"label", "swatch", "dark", "light"}));
    EXPECT_EQ(p.at("label"), r.label);
    EXPECT_EQ(p.at("swatch"), r.swatch);
    EXPECT_EQ(keys_of(p.at("dark")), mode_tokens);
    EXPECT_EQ(keys_of(p.at("light")), mode_tokens);
    EXPECT_EQ(p.at("dark").at("accent_strong"), r.strong);
    EXPECT_EQ(p.at("light").at("accent_hover"), r.strong);
    ++it;
  }
}

// Calls the surface step by itself, before contrast is adjusted. text_muted is "#737476" here,
// while the full dark/blue theme further down has "#969698".
TEST(Themes, DarkSurfacesForTheBlueAccent) {
  // bg_active and accent_dim are the card colour "#16181C" blended 0.2 towards the accent, the
  // same "#192745" as in the arithmetic cases. accent_line agrees with a blend of 0.4: red is 22 +
  // 15 * 0.4 = 28, which is 1c.
  const Tokens expected = {
      {"bg_root", "#0E1013"},    {"bg_sidebar", "#0A0B0D"},   {"bg_card", "#16181C"},
      {"bg_card2", "#1C1F24"},   {"bg_input", "#101216"},     {"bg_hover", "#20242B"},
      {"bg_active", "#192745"},  {"border", "#2a2c30"},       {"border_strong", "#3d3f42"},
      {"border_hi", "#313337"},  {"text_primary", "#f3f3f3"}, {"text_secondary", "#a1a2a4"},
      {"text_muted", "#737476"}, {"success_dim", "#152c29"},  {"warning_dim", "#322919"},
      {"danger_dim", "#2d1c20"}, {"info_dim", "#132c33"},     {"btn2_bg", "#101216"},
      {"btn2_fg", "#f3f3f3"},    {"btn2_hover", "#20242B"},   {"toggle_off", "#3b3c40"},
      {"stat_bg", "#16181C"},    {"scroll_bg", "#0A0B0D"},    {"scroll_thumb", "#3b3c40"},
      {"accent_dim", "#192745"}, {"accent_line", "#1c366e"}};
  EXPECT_EQ(tokens_of(_dark_surfaces("#2563EB")), expected);
}

TEST(Themes, AccentDependentTokensOfEveryPreset) {
  struct Row {
    const char* preset;
    const char* dark_hover;
    const char* dark_text_accent;
    const char* dark_stat_num;
    const char* dark_dim;
    const char* dark_line;
    const char* light_dim;
    const char* light_btn_active;
    const char* light_line;
  };
  // The blue row ties in with the arithmetic cases: dark_hover is the accent lightened by 0.08,
  // and light_btn_active is the strong shade "#1D4ED8" darkened by 0.1. Changing a preset's accent
  // therefore means working out its whole row again.
  const Row rows[] = {
      {"blue", "#366fec", "#638ff0", "#608df0", "#192745", "#1c366e", "#e9effd", "#1a46c2",
       "#b9cdf8"},
      {"violet", "#8649ee", "#a579f2", "#a578f2", "#2a1e45", "#3e256f", "#f1ebfd", "#6224c3",
       "#d5bff9"},
      {"green", "#23be8b", "#4bcaa0", "#33c393", "#143830", "#135844", "#e7f8f2", "#04875e",
       "#b2e8d6"},
      {"amber", "#f5a51e", "#f7b648", "#f6ac2f", "#423218", "#6f4d15", "#fef5e6", "#c36b05",
       "#fbdfb0"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.preset);
    const ordered_json dark = get_theme("dark", r.preset);
    EXPECT_EQ(dark.at("accent_hover"), r.dark_hover);
    // One expected value serves two tokens, here and for bg_active with accent_dim below: in the
    // dark theme each pair has to stay equal.
    EXPECT_EQ(dark.at("btn_hover"), r.dark_hover);
    EXPECT_EQ(dark.at("text_accent"), r.dark_text_accent);
    EXPECT_EQ(dark.at("stat_num"), r.dark_stat_num);
    EXPECT_EQ(dark.at("bg_active"), r.dark_dim);
    EXPECT_EQ(dark.at("accent_dim"), r.dark_dim);
    EXPECT_EQ(dark.at("accent_line"), r.dark_line);
    const ordered_json light = get_theme("light", r.preset);
    EXPECT_EQ(light.at("accent_dim"), r.light_dim);
    EXPECT_EQ(light.at("btn_active"), r.light_btn_active);
    EXPECT_EQ(light.at("accent_line"), r.light_line);
  }
}

// The whole dark/blue set: seven tokens from the dark base, the accent tokens, then the
// graphite surfaces over both; accent_line comes last.
TEST(Themes, DarkBlueIsResolvedWhole) {
  // accent_line is new to the base table and so lands at the end, while tokens that are
  // overwritten keep the place they had. The computed values are in lower case and the ones copied
  // from a table mostly in upper case, and both are compared as written.
  const Tokens expected = {{"name", "dark"},
                           {"bg_root", "#0E1013"},
                           {"bg_sidebar", "#0A0B0D"},
                           {"bg_card", "#16181C"},
                           {"bg_card2", "#1C1F24"},
                           {"bg_input", "#101216"},
                           {"bg_hover", "#20242B"},
                           {"bg_active", "#192745"},
                           {"border", "#2a2c30"},
                           {"border_strong", "#3d3f42"},
                           {"border_hi", "#313337"},
                           {"border_focus", "#2563EB"},
                           {"border_accent", "#2563EB"},
                           {"text_primary", "#f3f3f3"},
                           {"text_secondary", "#a1a2a4"},
                           {"text_muted", "#969698"},
                           {"text_accent", "#638ff0"},
                           {"accent", "#2563EB"},
                           {"accent_strong", "#1D4ED8"},
                           {"accent_hover", "#366fec"},
                           {"accent_dim", "#192745"},
                           {"accent_glow", "#2563EB"},
                           {"success", "#10B981"},
                           {"success_dim", "#152c29"},
                           {"warning", "#F59E0B"},
                           {"warning_dim", "#322919"},
                           {"danger", "#f16060"},
                           {"danger_dim", "#2d1c20"},
                           {"info", "#06B6D4"},
                           {"info_dim", "#132c33"},
                           {"btn_bg", "#2563EB"},
                           {"btn_fg", "#FFFFFF"},
                           {"btn_hover", "#366fec"},
                           {"btn_active", "#1D4ED8"},
                           {"btn2_bg", "#101216"},
                           {"btn2_fg", "#f3f3f3"},
                           {"btn2_hover", "#20242B"},
                           {"toggle_off", "#3b3c40"},
                           {"toggle_on", "#2563EB"},
                           {"toggle_knob", "#FFFFFF"},
                           {"stat_bg", "#16181C"},
                           {"stat_num", "#608df0"},
                           {"scroll_bg", "#0A0B0D"},
                           {"scroll_thumb", "#3b3c40"},
                           {"accent_line", "#1c366e"}};
  EXPECT_EQ(tokens_of(get_theme("dark", "blue")), expected);
  // The second argument may be left out; this pins what a caller then gets.
  EXPECT_EQ(get_theme("dark"), get_theme("dark", "blue"));  // blue by default
}

// Light keeps every base entry but the 13 accent tokens; accent_line is added last; the
// texts in colour are darkened until they read on the light surfaces, and the amber button
// takes dark text.
TEST(Themes, LightAmberIsResolvedWhole) {
  // Starting from the base table means that a change to a light entry not listed below needs no
  // edit here. It also fixes the order, as the loop replaces values in place.
  Tokens expected = tokens_of(THEMES().at("light"));
  // Nineteen entries: the 13 accent tokens and six that follow from contrast, namely text_muted,
  // btn_fg, success, warning, danger and info. warning ends at the same "#935e06" as text_accent
  // because both start from "#F59E0B"; 245 * 0.6 = 147 gives the 93.
  const std::map<std::string, std::string> accent = {
      {"accent", "#F59E0B"},        {"accent_strong", "#D97706"}, {"accent_hover", "#D97706"},
      {"accent_dim", "#fef5e6"},    {"accent_glow", "#F59E0B"},   {"border_focus", "#F59E0B"},
      {"border_accent", "#F59E0B"}, {"text_accent", "#935e06"},   {"btn_bg", "#F59E0B"},
      {"btn_hover", "#D97706"},     {"btn_active", "#c36b05"},    {"toggle_on", "#F59E0B"},
      {"stat_num", "#935e06"},      {"text_muted", "#69696a"},    {"btn_fg", "#0A0A0C"},
      {"success", "#0a7853"},       {"warning", "#935e06"},       {"danger", "#bf3636"},
      {"info", "#037689"}};
  for (auto& [key, value] : expected) {
    if (const auto found = accent.find(key); found != accent.end()) value = found->second;
  }
  expected.emplace_back("accent_line", "#fbdfb0");
  const Tokens got = tokens_of(get_theme("light", "amber"));
  EXPECT_EQ(got, expected);
  // Light surfaces stay as in the base table, whereas the dark theme swaps bg_root for its
  // graphite one.
  EXPECT_EQ(get_theme("light", "amber").at("bg_root"), "#F7F7F9");
}

TEST(Themes, FreeAccentIsUsedAsGiven) {
  const ordered_json dark = get_theme("dark", "#FF5500");
  // The 44 base tokens and accent_line, the same count as for a preset.
  EXPECT_EQ(dark.size(), 45u);
  EXPECT_EQ(dark.at("accent"), "#FF5500");
  // A free colour brings no strong shade of its own, so one is derived: the accent darkened by
  // 0.16, 85 * 0.84 = 71.4 giving 47 for green. The light btn_active below is that shade darkened
  // again by 0.1: 214 * 0.9 = 192.6 gives c0.
  EXPECT_EQ(dark.at("accent_strong"), "#d64700");
  EXPECT_EQ(dark.at("accent_hover"), "#ff6214");
  EXPECT_EQ(dark.at("text_accent"), "#ff7f3f");
  EXPECT_EQ(dark.at("stat_num"), "#ff6e26");
  EXPECT_EQ(dark.at("bg_active"), "#442416");
  EXPECT_EQ(dark.at("accent_line"), "#733010");

  const ordered_json light = get_theme("light", "#FF5500");
  EXPECT_EQ(light.at("accent"), "#FF5500");
  EXPECT_EQ(light.at("accent_dim"), "#ffeee5");
  EXPECT_EQ(light.at("btn_active"), "#c03f00");
  EXPECT_EQ(light.at("accent_line"), "#ffc8ad");

  // The accent is passed through as text and not parsed and written again, so the user's letter
  // case survives.
  EXPECT_EQ(get_theme("dark", "#ff5500").at("accent"), "#ff5500");  // case as given
}

TEST(Themes, UnknownNamesAndKeysFallBack) {
  const ordered_json dark_blue = get_theme("dark", "blue");
  // Names are matched exactly: "Light" with a capital is unknown and gives the dark theme.
  for (const char* name : {"", "Light", "midnight", "dark "}) {
    EXPECT_EQ(get_theme(name, "blue"), dark_blue) << name;
  }
  // The two fallbacks are independent: an unknown theme name keeps the violet accent, and in the
  // loop below an unknown accent keeps the light theme.
  EXPECT_EQ(get_theme("nope", "violet"), get_theme("dark", "violet"));
  // "1C6BF2" is a readable colour but has no "#", so it is looked up as a preset name and not
  // found. The last entry is "ámbar" in UTF-8, which is not the key amber.
  for (const char* key : {"", "red", "BLUE", "1C6BF2", "\xC3\xA1mbar"}) {
    EXPECT_EQ(get_theme("dark", key), dark_blue) << key;
    EXPECT_EQ(get_theme("light", key), get_theme("light", "blue")) << key;
  }
}

// A hand-edited configuration can hold any text after "#"; the theme treats it like an
// unknown key (the blue preset), never as a colour.
TEST(Themes, MalformedColourAccentGivesTheBluePreset) {
  // Seven of these begin like a colour yet have the wrong length or hold other characters, and
  // "#abc" shows that the three-digit CSS form is not expanded. The one with bytes from FF to FA
  // is not even valid UTF-8, which must not matter.
  for (const char* accent : {"#", "#12", "#GGGGGG", "#1234567", "#12345", "# 12345",
                             "#\xC3\xBF\xC3\xBF\xC3\xBF", "#\xFF\xFE\xFD\xFC\xFB\xFA", "#abc"}) {
    SCOPED_TRACE(accent);
    ordered_json dark;
    // _parse throws on such text, so get_theme has to sort it out before any arithmetic. The
    // variable is declared outside the macro because the comparison after it needs the value.
    ASSERT_NO_THROW(dark = get_theme("dark", accent));
    EXPECT_EQ(dark, get_theme("dark", "blue"));
    EXPECT_EQ(get_theme("light", accent), get_theme("light", "blue"));
  }
}

TEST(Contrast, RatioOfKnownPairs) {
  // The ratio is (lighter + 0.05) / (darker + 0.05) on relative luminance, so white on black gives
  // 1.05 / 0.05 = 21, the highest value there is, and a colour on itself gives 1.
  EXPECT_DOUBLE_EQ(_contrast("#FFFFFF", "#000000"), 21.0);
  EXPECT_DOUBLE_EQ(_contrast("#777777", "#777777"), 1.0);
  // About 2.54 is well below the 4.5 asked for below, so a button filled with the green preset's
  // swatch cannot carry white text.
  EXPECT_NEAR(_contrast("#FFFFFF", "#10B981"), 2.54, 0.01);
  // The order of the arguments does not matter, so callers may pass text and surface either way
  // round.
  EXPECT_DOUBLE_EQ(_contrast("#2563EB", "#FFFFFF"), _contrast("#FFFFFF", "#2563EB"));
}

// Every text in colour reads on every surface of its theme (4.5:1), and a button's text on
// its fill, for both themes with each preset and free colours light and dark.
TEST(Contrast, EveryTextReadsInBothThemesWithEveryAccent) {
  // bg_active and accent_dim are on the list because they can be tinted by the accent: a coloured
  // text has to read on a tint of its own colour too.
  const char* surfaces[] = {"bg_root",  "bg_sidebar", "bg_card",   "bg_card2",
                            "bg_input", "bg_hover",   "bg_active", "accent_dim"};
  const char* texts[] = {"text_primary", "text_secondary", "text_muted", "text_accent", "stat_num",
                         "success",      "warning",        "danger",     "info",        "btn2_fg"};
  for (const char* theme : {"dark", "light"}) {
    // The free colours reach the extremes: white gives no contrast of its own on the light
    // surfaces, and the deep "#3A1F8C" very little on the dark ones, so both make the adjustment
    // of text_accent and stat_num work hardest.
    for (const char* accent :
         {"blue", "violet", "green", "amber", "#FFD400", "#3A1F8C", "#FF5500", "#FFFFFF"}) {
      SCOPED_TRACE(std::string(theme) + " " + accent);
      const ordered_json t = get_theme(theme, accent);
      const auto at = [&t](const char* k) { return t.at(k).get<std::string>(); };
      for (const char* text : texts) {
        for (const char* surface : surfaces) {
          // Ten texts on eight surfaces, for two themes and eight accents, make 1280 pairs. A new
          // surface or text token is covered once its name is added to the arrays above.
          EXPECT_GE(_contrast(at(text), at(surface)), 4.5) << text << " on " << surface;
        }
      }
      EXPECT_GE(_contrast(at("btn_fg"), at("btn_bg")), 4.5);
    }
  }
  // A ratio alone does not say which text colour was picked, so one accent of each kind is pinned:
  // near-black on the bright yellow, white on the deep violet.
  EXPECT_EQ(get_theme("light", "#FFD400").at("btn_fg"), "#0A0A0C");
  EXPECT_EQ(get_theme("dark", "#3A1F8C").at("btn_fg"), "#FFFFFF");
}

TEST(AccentRule, ColourTextPresetKeyOrDefault) {
  struct Case {
    const char* accent_preset;
    const char* expected;
  };
  // The default "#1C6BF2" is the accent of the base tables and not the blue preset's "#2563EB". An
  // unknown key such as "red" therefore gives one colour here and another in get_theme, which
  // falls back to the blue preset.
  const Case cases[] = {
      {"blue", "#2563EB"},
      {"violet", "#7C3AED"},
      {"green", "#10B981"},
      {"amber", "#F59E0B"},
      {"#FF5500", "#FF5500"},
      {"#ff5500", "#ff5500"},
      {"red", "#1C6BF2"},
      {"", "#1C6BF2"},
      {"Blue", "#1C6BF2"},
      // Returned unchanged, as the rule says: the colour is the page's to draw.
      {"#12", "#12"},
      {"#", "#"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(_accent_hex(c.accent_preset), c.expected) << c.accent_preset;
}

// The page resolves the tokens itself (web/js/theme.js); its test reads the same cases.
TEST(Themes, TheCasesThePageSharesResolveAlike) {
  const ordered_json doc = parse_json(test::fixture("data/theme_cases.json"));
  // Without a lower bound, an empty or shortened list in the fixture would let the loop pass
  // without comparing anything.
  ASSERT_GE(doc.at("cases").size(), 9u);
  for (const auto& c : doc.at("cases")) {
    const auto theme = c.at("theme").get<std::string>();
    const auto accent = c.at("accent").get<std::string>();
    const ordered_json got = get_theme(theme, accent);
    // A case may name just some of the tokens, and the others are not compared. A token that
    // get_theme does not return reads as "(none)", which shows up as a failed comparison and lets
    // the remaining cases run.
    for (const auto& [key, want] : c.at("tokens").items())
      EXPECT_EQ(got.value(key, std::string("(none)")), want.get<std::string>())
          << theme << "/" << accent << " " << key;
  }
}

}  // namespace
}  // namespace tavlin
