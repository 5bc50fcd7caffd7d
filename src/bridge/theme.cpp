/*
 * Builds the page's colour tokens as JSON, mixing "#RRGGBB" colours channel by channel. get_theme
 * copies a base theme, lays the accent's tokens over it, then the dark surfaces or the light
 * accent line, and finally corrects text colours for contrast. Later layers win, so their order is
 * part of the result. The base themes and accent presets are built once and shared read-only.
 */
#include "bridge/theme.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace tavlin {

namespace {

// Named colours of the palette.
constexpr std::string_view DARK_APP = "#08091A";
constexpr std::string_view DARK_CARD = "#13142A";
constexpr std::string_view WHITE = "#FFFFFF";
constexpr std::string_view BLACK = "#000000";
constexpr std::string_view SUCCESS = "#10B981";
constexpr std::string_view WARNING = "#F59E0B";
constexpr std::string_view DANGER = "#EF4444";
constexpr std::string_view INFO = "#06B6D4";

// The graphite surface card of the dark surfaces.
constexpr std::string_view SURFACE_CARD = "#16181C";

// The light theme's primary text, also the base of its muted text.
constexpr std::string_view LIGHT_TEXT = "#0A0A0C";

// The value 0 to 15 of a hex digit in either case; -1 marks any other character, which
// is_six_hex_digits relies on to reject a text before _parse computes with it.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_six_hex_digits(std::string_view digits) {
  return digits.size() == 6 &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return hex_digit(c) >= 0; });
}

int channel_byte(double value) {
  // Truncation toward zero is part of the palette's values; the clamp only keeps a factor
  // outside 0..1 from producing more than two digits.
  const auto truncated = static_cast<long long>(value);
  return static_cast<int>(std::clamp<long long>(truncated, 0, 255));
}

// Borders, muted texts and tints are solid colours premixed over the card. In get_theme the later
// layers replace most of these values: what stays from here is the name, the four status colours,
// btn_fg and toggle_knob, and of those the readability pass may still change the status colours
// and btn_fg.
ordered_json dark_base() {
  ordered_json t;
  t["name"] = "dark";
  t["bg_root"] = DARK_APP;
  t["bg_sidebar"] = "#040510";
  t["bg_card"] = DARK_CARD;
  t["bg_card2"] = "#1A1B35";
  t["bg_input"] = "#0D0E20";
  t["bg_hover"] = "#1B1D3A";
  t["bg_active"] = "#0E1F47";
  t["border"] = _blend(DARK_CARD, WHITE, 0.07);
  t["border_strong"] = _blend(DARK_CARD, WHITE, 0.14);
  t["border_hi"] = _blend(DARK_CARD, WHITE, 0.1);
  t["border_focus"] = "#1C6BF2";
  t["border_accent"] = "#1C6BF2";
  t["text_primary"] = _blend(DARK_CARD, WHITE, 0.96);
  t["text_secondary"] = _blend(DARK_CARD, WHITE, 0.58);
  t["text_muted"] = _blend(DARK_CARD, WHITE, 0.34);
  t["text_accent"] = "#5490F5";
  t["accent"] = "#1C6BF2";
  t["accent_strong"] = "#1456CC";
  t["accent_hover"] = "#2E76F3";
  t["accent_dim"] = _blend(DARK_CARD, "#1C6BF2", 0.16);
  t["accent_glow"] = "#1C6BF2";
  t["success"] = SUCCESS;
  t["success_dim"] = _blend(DARK_CARD, SUCCESS, 0.12);
  t["warning"] = WARNING;
  t["warning_dim"] = _blend(DARK_CARD, WARNING, 0.12);
  t["danger"] = DANGER;
  t["danger_dim"] = _blend(DARK_CARD, DANGER, 0.1);
  t["info"] = INFO;
  t["info_dim"] = _blend(DARK_CARD, INFO, 0.12);
  t["btn_bg"] = "#1C6BF2";
  t["btn_fg"] = WHITE;
  t["btn_hover"] = "#2E76F3";
  t["btn_active"] = "#1456CC";
  t["btn2_bg"] = "#0D0E20";
  t["btn2_fg"] = _blend(DARK_CARD, WHITE, 0.96);
  t["btn2_hover"] = "#1B1D3A";
  t["toggle_off"] = _blend(DARK_CARD, WHITE, 0.14);
  t["toggle_on"] = "#1C6BF2";
  t["toggle_knob"] = WHITE;
  t["stat_bg"] = DARK_CARD;
  t["stat_num"] = "#3E81F3";
  t["scroll_bg"] = "#040510";
  t["scroll_thumb"] = _blend(DARK_CARD, WHITE, 0.14);
  return t;
}

// No surface layer follows for the light theme, so the backgrounds, borders and status tints set
// here reach the page as they are; the accent layer replaces only the accent-coloured tokens. Note
// that bg_active is fixed and does not follow the chosen accent.
ordered_json light_base() {
  ordered_json t;
  t["name"] = "light";
  t["bg_root"] = "#F7F7F9";
  t["bg_sidebar"] = "#FBFBFC";
  t["bg_card"] = WHITE;
  t["bg_card2"] = "#F7F7F8";
  t["bg_input"] = "#FAFAFA";
  t["bg_hover"] = "#F2F2F4";
  t["bg_active"] = "#EBF0FE";
  t["border"] = _blend(WHITE, BLACK, 0.06);
  t["border_strong"] = _blend(WHITE, BLACK, 0.12);
  t["border_hi"] = WHITE;
  t["border_focus"] = "#1C6BF2";
  t["border_accent"] = "#1C6BF2";
  t["text_primary"] = LIGHT_TEXT;
  t["text_secondary"] = "#3A3A42";
  // Halfway from white to the text colour is #848485, a starting value that make_text_readable
  // darkens until it has enough contrast.
  t["text_muted"] = _blend(WHITE, LIGHT_TEXT, 0.5);
  t["text_accent"] = "#1C6BF2";
  t["accent"] = "#1C6BF2";
  t["accent_strong"] = "#1456CC";
  t["accent_hover"] = "#1456CC";
  t["accent_dim"] = _blend(WHITE, "#1C6BF2", 0.1);
  t["accent_glow"] = "#1C6BF2";
  t["success"] = SUCCESS;
  t["success_dim"] = _blend(WHITE, SUCCESS, 0.12);
  t["warning"] = WARNING;
  t["warning_dim"] = _blend(WHITE, WARNING, 0.12);
  t["danger"] = DANGER;
  t["danger_dim"] = _blend(WHITE, DANGER, 0.1);
  t["info"] = INFO;
  t["info_dim"] = _blend(WHITE, INFO, 0.12);
  t["btn_bg"] = "#1C6BF2";
  t["btn_fg"] = WHITE;
  t["btn_hover"] = "#1456CC";
  t["btn_active"] = "#124DB7";
  t["btn2_bg"] = "#FAFAFA";
  t["btn2_fg"] = LIGHT_TEXT;
  t["btn2_hover"] = "#F2F2F4";
  t["toggle_off"] = _blend(WHITE, BLACK, 0.12);
  t["toggle_on"] = "#1C6BF2";
  t["toggle_knob"] = WHITE;
  t["stat_bg"] = WHITE;
  t["stat_num"] = "#1C6BF2";
  t["scroll_bg"] = "#F7F7F8";
  t["scroll_thumb"] = _blend(WHITE, BLACK, 0.12);
  return t;
}

// Lays every entry of `over` onto `base`: existing tokens keep their place, new ones are
// appended.
void lay_over(ordered_json& base, const ordered_json& over) {
  for (const auto& [key, value] : over.items()) base[key] = value;
}

// 4.5:1 with a margin for the channels' truncation.
constexpr double READABLE = 4.6;
// The dark text a light fill takes.
constexpr std::string_view ON_LIGHT = "#0A0A0C";

// The relative luminance as WCAG defines it: each channel is made linear, then weighted. The
// weights add up to 1, so black gives 0 and white 1. Channel values up to 10 take the linear
// branch (10 / 255 is about 0.0392), and 11 upward the power curve.
double luminance(std::string_view hex) {
  static constexpr std::array<double, 3> WEIGHTS = {0.2126, 0.7152, 0.0722};
  const auto c = _parse(hex);
  double sum = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    const double v = c[i] / 255.0;
    sum += WEIGHTS[i] * (v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
  }
  return sum;
}

// The colour moved toward `toward` in steps of 5 % until it stands out from every surface.
std::string readable(const std::string& fg, const std::vector<std::string>& surfaces,
                     std::string_view toward) {
  // Step 0 tests the colour untouched, so one that is already readable keeps its exact text. Each
  // step blends from the original `fg`, not from the previous step, so truncation does not build
  // up.
  for (int k = 0; k <= 20; ++k) {
    const std::string c = k == 0 ? fg : _blend(fg, toward, k * 0.05);
    if (std::all_of(surfaces.begin(), surfaces.end(),
                    [&](const std::string& s) { return _contrast(c, s) >= READABLE; })) {
      return c;
    }
  }
  // Step 20 has already tried `toward` itself; when even that misses the ratio on some surface, it
  // is still the answer.
  return std::string(toward);
}

// Texts in colour keep 4.5:1 on the theme's surfaces; a button's text is white or dark by
// which stands out from its fill, so a light accent takes dark text.
void make_text_readable(ordered_json& t) {
  const auto tok = [&t](const char* k) { return t.at(k).get<std::string>(); };
  const std::string_view toward = t.at("name") == "dark" ? WHITE : BLACK;
  // The surfaces are read from the finished tokens, accent_dim included, so one text colour has to
  // work on the plain backgrounds and on the accent tint alike.
  std::vector<std::string> surfaces;
  for (const char* k : {"bg_root", "bg_sidebar", "bg_card", "bg_card2", "bg_input", "bg_hover",
                        "bg_active", "accent_dim"}) {
    surfaces.push_back(tok(k));
  }
  // White is kept if it reaches the ratio. On the amber #F59E0B it gets only about 2.1, so that
  // button takes the dark text.
  t["btn_fg"] = _contrast(WHITE, tok("btn_bg")) >= READABLE ? WHITE : ON_LIGHT;
  for (const char* k : {"text_secondary", "text_muted", "text_accent", "stat_num"}) {
    t[k] = readable(tok(k), surfaces, toward);
  }
  for (const std::string k : {"success", "warning", "danger", "info"}) {
    // A fresh copy for each status colour: it must also stand out from its own tint, but not from
    // the tints of the other three.
    std::vector<std::string> under = surfaces;
    under.push_back(tok((k + "_dim").c_str()));
    t[k] = readable(tok(k.c_str()), under, toward);
  }
}

}  // namespace

// The leading '#' is optional and either case is accepted; a short form such as "#abc" throws
// std::invalid_argument. "#1C6BF2" gives 28, 107 and 242, the first from 1 * 16 + 12.
std::array<int, 3> _parse(std::string_view hex) {
  std::string_view digits = hex;
  if (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
  if (!is_six_hex_digits(digits)) {
    throw std::invalid_argument("not a #RRGGBB colour: " + std::string(hex));
  }
  std::array<int, 3> channels{};
  for (std::size_t i = 0; i < 3; ++i) {
    channels[i] = hex_digit(digits[2 * i]) * 16 + hex_digit(digits[2 * i + 1]);
  }
  return channels;
}

// Writes lower-case digits, while the literals in the palette are upper case, so equal colours may
// differ as texts. channel_byte keeps the value within 0 to 255, so both halves index DIGITS
// within its 16 digits: 35.52 becomes 35 and is written "23".
std::string _fmt(double r, double g, double b) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out = "#";
  for (const double value : {r, g, b}) {
    const auto byte = static_cast<unsigned>(channel_byte(value));
    out += DIGITS[byte >> 4];
    out += DIGITS[byte & 0xFu];
  }
  return out;
}

// Moves each channel of `hex1` the fraction `t` of the way to `hex2`: 0 gives the first colour, 1
// the second. #13142A toward white by 0.07 gives 35.52, 36.45 and 56.91, truncated to "#232438".
std::string _blend(std::string_view hex1, std::string_view hex2, double t) {
  const auto a = _parse(hex1);
  const auto b = _parse(hex2);
  std::array<double, 3> c{};
  for (std::size_t i = 0; i < 3; ++i) c[i] = a[i] + (b[i] - a[i]) * t;
  return _fmt(c[0], c[1], c[2]);
}

// Covers the fraction `f` of what each channel lacks to 255, so 0 changes nothing and 1 gives
// white. #1C6BF2 by 0.08 gives "#2e76f3", the same colour as the dark base's accent_hover.
std::string _lighten(std::string_view h, double f) {
  const auto a = _parse(h);
  std::array<double, 3> c{};
  for (std::size_t i = 0; i < 3; ++i) c[i] = std::min(255.0, a[i] + (255 - a[i]) * f);
  return _fmt(c[0], c[1], c[2]);
}

// Scales each channel by 1 - f, so 1 gives black. #1456CC by 0.1 gives "#124db7", the same colour
// as the light base's btn_active.
std::string _darken(std::string_view h, double f) {
  const auto a = _parse(h);
  const double keep = 1 - f;
  std::array<double, 3> c{};
  for (std::size_t i = 0; i < 3; ++i) c[i] = std::max(0.0, a[i] * keep);
  return _fmt(c[0], c[1], c[2]);
}

// Derives the tokens that follow the accent, for both modes. Dark mode lightens the accent for
// hover, texts and numbers; light mode uses `strong` for hover and darkens it for the pressed
// button. text_accent and stat_num are starting values that make_text_readable may still move.
ordered_json _accent_modes(std::string_view accent, std::string_view strong) {
  const std::string a(accent);
  const std::string s(strong);
  ordered_json dark;
  dark["accent"] = a;
  dark["accent_strong"] = s;
  dark["accent_hover"] = _lighten(a, 0.08);
  // In get_theme this tint gives way to the one _dark_surfaces mixes over its own card.
  dark["accent_dim"] = _blend(DARK_CARD, a, 0.16);
  dark["accent_glow"] = a;
  dark["border_focus"] = a;
  dark["border_accent"] = a;
  dark["text_accent"] = _lighten(a, 0.25);
  dark["btn_bg"] = a;
  dark["btn_hover"] = _lighten(a, 0.08);
  dark["btn_active"] = s;
  dark["toggle_on"] = a;
  dark["stat_num"] = _lighten(a, 0.15);

  ordered_json light;
  light["accent"] = a;
  light["accent_strong"] = s;
  light["accent_hover"] = s;
  light["accent_dim"] = _blend(WHITE, a, 0.1);
  light["accent_glow"] = a;
  light["border_focus"] = a;
  light["border_accent"] = a;
  light["text_accent"] = a;
  light["btn_bg"] = a;
  light["btn_hover"] = s;
  light["btn_active"] = _darken(s, 0.1);
  light["toggle_on"] = a;
  light["stat_num"] = a;

  ordered_json modes;
  modes["dark"] = std::move(dark);
  modes["light"] = std::move(light);
  return modes;
}

// The last layer of a dark theme. Its mixes start from SURFACE_CARD instead of the base's card, so
// the status tints and borders are given again here to match. It leaves out the status colours
// themselves, which come from the base.
ordered_json _dark_surfaces(std::string_view accent) {
  const std::string a(accent);
  ordered_json t;
  t["bg_root"] = "#0E1013";
  t["bg_sidebar"] = "#0A0B0D";
  t["bg_card"] = SURFACE_CARD;
  t["bg_card2"] = "#1C1F24";
  t["bg_input"] = "#101216";
  t["bg_hover"] = "#20242B";
  t["bg_active"] = _blend(SURFACE_CARD, a, 0.2);
  t["border"] = _blend(SURFACE_CARD, WHITE, 0.09);
  t["border_strong"] = _blend(SURFACE_CARD, WHITE, 0.17);
  t["border_hi"] = _blend(SURFACE_CARD, WHITE, 0.12);
  t["text_primary"] = _blend(SURFACE_CARD, WHITE, 0.95);
  t["text_secondary"] = _blend(SURFACE_CARD, WHITE, 0.6);
  t["text_muted"] = _blend(SURFACE_CARD, WHITE, 0.4);
  t["success_dim"] = _blend(SURFACE_CARD, SUCCESS, 0.13);
  t["warning_dim"] = _blend(SURFACE_CARD, WARNING, 0.13);
  t["danger_dim"] = _blend(SURFACE_CARD, DANGER, 0.11);
  t["info_dim"] = _blend(SURFACE_CARD, INFO, 0.13);
  t["btn2_bg"] = "#101216";
  t["btn2_fg"] = _blend(SURFACE_CARD, WHITE, 0.95);
  t["btn2_hover"] = "#20242B";
  t["toggle_off"] = _blend(SURFACE_CARD, WHITE, 0.16);
  t["stat_bg"] = SURFACE_CARD;
  t["scroll_bg"] = "#0A0B0D";
  t["scroll_thumb"] = _blend(SURFACE_CARD, WHITE, 0.16);
  t["accent_dim"] = _blend(SURFACE_CARD, a, 0.2);
  // Neither the base themes nor the accent modes hold this token, so it is appended; get_theme
  // adds the light counterpart itself.
  t["accent_line"] = _blend(SURFACE_CARD, a, 0.4);
  return t;
}

ordered_json _preset(std::string_view label, std::string_view accent, std::string_view strong) {
  ordered_json modes = _accent_modes(accent, strong);
  ordered_json p;
  p["label"] = label;
  // The swatch keeps the plain accent, which get_theme reads back to tint the surfaces and
  // _accent_hex returns for a preset key.
  p["swatch"] = accent;
  p["dark"] = std::move(modes["dark"]);
  p["light"] = std::move(modes["light"]);
  return p;
}

const ordered_json& THEMES() {
  // Built on the first call, and C++ makes that initialisation thread-safe. Callers share the one
  // object, so get_theme changes a copy.
  static const ordered_json themes = [] {
    ordered_json t;
    t["dark"] = dark_base();
    t["light"] = light_base();
    return t;
  }();
  return themes;
}

const ordered_json& ACCENT_PRESETS() {
  static const ordered_json presets = [] {
    // get_theme falls back on "blue" through at(), which throws if that key is missing, so it has
    // to stay whatever other presets change.
    ordered_json p;
    p["blue"] = _preset("Azul", "#2563EB", "#1D4ED8");
    p["violet"] = _preset("Violeta", "#7C3AED", "#6D28D9");
    p["green"] = _preset("Verde", "#10B981", "#059669");
    p["amber"] = _preset("Ámbar", "#F59E0B", "#D97706");
    return p;
  }();
  return presets;
}

ordered_json get_theme(std::string_view name, std::string_view accent) {
  const ordered_json& themes = THEMES();
  const auto found = themes.find(std::string(name));
  // An unknown name takes the dark theme. The mode is then read from the tokens rather than from
  // `name`, so the fallback also gets the dark accent and surfaces.
  ordered_json tokens = found != themes.end() ? *found : themes.at("dark");
  const bool dark = tokens.at("name") == "dark";
  const char* mode = dark ? "dark" : "light";

  std::string accent_color;
  if (is_hex_color(accent)) {
    accent_color = std::string(accent);
    // A custom colour brings no strong shade, so one is made 16 % darker: #FF8000 gives "#d66b00".
    lay_over(tokens, _accent_modes(accent_color, _darken(accent_color, 0.16)).at(mode));
  } else {
    // Unknown keys (older colour keys no longer offered among them) and malformed "#…"
    // texts take the blue preset.
    const ordered_json& presets = ACCENT_PRESETS();
    const auto preset = presets.find(std::string(accent));
    const ordered_json& chosen = preset != presets.end() ? *preset : presets.at("blue");
    lay_over(tokens, chosen.at(mode));
    accent_color = chosen.at("swatch").get<std::string>();
  }

  if (dark) {
    // Must follow the accent layer: both set accent_dim, and the later one stays.
    lay_over(tokens, _dark_surfaces(accent_color));
  } else {
    tokens["accent_line"] = _blend(WHITE, accent_color, 0.32);
  }
  // Last, because it measures texts against the final surfaces and button fill; a layer laid on
  // afterwards could undo the contrast.
  make_text_readable(tokens);
  return tokens;
}

// The WCAG ratio, the same in either argument order: 1 for equal colours and 1.05 / 0.05 = 21 for
// black and white. The added 0.05 also keeps the divisor above zero for black.
double _contrast(std::string_view hex1, std::string_view hex2) {
  const double a = luminance(hex1);
  const double b = luminance(hex2);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// A text starting with '#' comes back unchanged, a preset key gives its swatch, and anything else,
// the empty text included, gives DEFAULT_ACCENT_HEX.
std::string _accent_hex(std::string_view accent_preset) {
  if (!accent_preset.empty() && accent_preset.front() == '#') return std::string(accent_preset);
  const ordered_json& presets = ACCENT_PRESETS();
  const auto preset = presets.find(std::string(accent_preset));
  if (preset != presets.end()) return preset->at("swatch").get<std::string>();
  return std::string(DEFAULT_ACCENT_HEX);
}

}  // namespace tavlin
