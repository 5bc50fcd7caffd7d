// The reference palette: the dark and light token tables, the accent presets the user picks
// from, and get_theme, which resolves a full token set. The bridge sends the presets' swatches
// and the configured accent colour (_accent_hex) to the page.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/hex_colour.h"
#include "base/json_text.h"

namespace tavlin {

// What the accent rule answers for a text that is neither a colour nor a preset key.
inline constexpr std::string_view DEFAULT_ACCENT_HEX = "#1C6BF2";

// Colour arithmetic. Channels are computed in double precision and truncated toward zero
// (never rounded) when written; computed colours are lower-case "#rrggbb".

// The three channels of "#RRGGBB" (the "#" is optional, digits in either case). Throws
// std::invalid_argument for anything else.
std::array<int, 3> _parse(std::string_view hex);
// "#rrggbb" from three channels, each truncated toward zero and kept within 0..255.
std::string _fmt(double r, double g, double b);
// hex2 laid with opacity t over the background hex1: c1 + (c2 - c1) * t per channel.
std::string _blend(std::string_view hex1, std::string_view hex2, double t = 0.5);
// min(255, c + (255 - c) * f) per channel.
std::string _lighten(std::string_view h, double f = 0.15);
// max(0, c * (1 - f)) per channel, 1 - f taken first.
std::string _darken(std::string_view h, double f = 0.15);

// The contrast ratio of two "#RRGGBB" colours (1 to 21), by their relative luminance.
double _contrast(std::string_view hex1, std::string_view hex2);

// The 13 accent tokens of each theme from an accent and its strong variant:
// {"dark": {...}, "light": {...}}.
ordered_json _accent_modes(std::string_view accent, std::string_view strong);

// The graphite surface set (26 tokens) that replaces the dark theme's surfaces, with the
// accent kept for interactive parts (bg_active, accent_dim, accent_line).
ordered_json _dark_surfaces(std::string_view accent);

// An accent preset record: label, swatch, dark and light.
ordered_json _preset(std::string_view label, std::string_view accent, std::string_view strong);

// Theme name -> base token table ("dark", "light"; 44 tokens each, in the same order).
const ordered_json& THEMES();

// Preset key -> preset record, in the order "blue", "violet", "green", "amber".
const ordered_json& ACCENT_PRESETS();

// The complete token set (45 tokens: those of THEMES plus accent_line) for a theme name and
// an accent. An unknown theme name gives the dark theme. `accent` is a preset key or a colour
// "#RRGGBB"; an unknown key gives the "blue" preset. A text that begins with "#" but is not a
// well-formed "#RRGGBB" colour (a hand-edited configuration can hold one) is treated like an
// unknown key and gives the "blue" preset, so no malformed colour reaches the tokens. Last,
// every text in colour (secondary, muted, accent, statistic, success, warning, danger, info) is
// moved toward white (dark theme) or black (light) in 5 % steps until it has 4.6:1 on every
// surface, and btn_fg is white or #0A0A0C by which stands out from the button's fill.
ordered_json get_theme(std::string_view name, std::string_view accent = "blue");

// The accent rule of the bridge: a text beginning with "#" is returned unchanged, a preset key
// gives that preset's swatch, anything else gives DEFAULT_ACCENT_HEX.
std::string _accent_hex(std::string_view accent_preset);

}  // namespace tavlin
