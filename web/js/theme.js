// The theme tokens of the two themes and the accent presets, resolved as the bridge's theme
// module resolves them (one blending rule, channels truncated), with every text in colour
// moved until it stands out from its surfaces.

export const Theme = (() => {
  const parse = (h) => {
    const s = h.replace(/^#/, "");
    return [parseInt(s.slice(0, 2), 16), parseInt(s.slice(2, 4), 16), parseInt(s.slice(4, 6), 16)];
  };
  const fmt = (c) => "#" + c.map((v) => Math.trunc(v).toString(16).padStart(2, "0")).join("");
  const blend = (a, b, t = 0.5) => {
    const x = parse(a);
    const y = parse(b);
    return fmt(x.map((c, i) => c + (y[i] - c) * t));
  };
  const lighten = (h, f = 0.15) => fmt(parse(h).map((c) => Math.min(255, c + (255 - c) * f)));
  const darken = (h, f = 0.15) => {
    const k = 1 - f;
    return fmt(parse(h).map((c) => Math.max(0, c * k)));
  };
  const DARK_CARD = "#13142A";
  const WHITE = "#FFFFFF";
  const BLACK = "#000000";
  const SUCCESS = "#10B981";
  const WARNING = "#F59E0B";
  const DANGER = "#EF4444";
  const INFO = "#06B6D4";
  const card = DARK_CARD;
  const THEMES = {
    dark: {
      name: "dark", bg_root: "#08091A", bg_sidebar: "#040510", bg_card: "#13142A", bg_card2: "#1A1B35",
      bg_input: "#0D0E20", bg_hover: "#1B1D3A", bg_active: "#0E1F47",
      border: blend(card, WHITE, 0.07), border_strong: blend(card, WHITE, 0.14), border_hi: blend(card, WHITE, 0.1),
      border_focus: "#1C6BF2", border_accent: "#1C6BF2",
      text_primary: blend(card, WHITE, 0.96), text_secondary: blend(card, WHITE, 0.58), text_muted: blend(card, WHITE, 0.34),
      text_accent: "#5490F5", accent: "#1C6BF2", accent_strong: "#1456CC", accent_hover: "#2E76F3",
      accent_dim: blend(card, "#1C6BF2", 0.16), accent_glow: "#1C6BF2",
      success: SUCCESS, success_dim: blend(card, SUCCESS, 0.12), warning: WARNING, warning_dim: blend(card, WARNING, 0.12),
      danger: DANGER, danger_dim: blend(card, DANGER, 0.1), info: INFO, info_dim: blend(card, INFO, 0.12),
      btn_bg: "#1C6BF2", btn_fg: "#FFFFFF", btn_hover: "#2E76F3", btn_active: "#1456CC",
      btn2_bg: "#0D0E20", btn2_fg: blend(card, WHITE, 0.96), btn2_hover: "#1B1D3A",
      toggle_off: blend(card, WHITE, 0.14), toggle_on: "#1C6BF2", toggle_knob: "#FFFFFF",
      stat_bg: "#13142A", stat_num: "#3E81F3", scroll_bg: "#040510", scroll_thumb: blend(card, WHITE, 0.14),
    },
    light: {
      name: "light", bg_root: "#F7F7F9", bg_sidebar: "#FBFBFC", bg_card: "#FFFFFF", bg_card2: "#F7F7F8",
      bg_input: "#FAFAFA", bg_hover: "#F2F2F4", bg_active: "#EBF0FE",
      border: blend(WHITE, BLACK, 0.06), border_strong: blend(WHITE, BLACK, 0.12), border_hi: "#FFFFFF",
      border_focus: "#1C6BF2", border_accent: "#1C6BF2",
      text_primary: "#0A0A0C", text_secondary: "#3A3A42", text_muted: blend(WHITE, "#0A0A0C", 0.5),
      text_accent: "#1C6BF2", accent: "#1C6BF2", accent_strong: "#1456CC", accent_hover: "#1456CC",
      accent_dim: blend(WHITE, "#1C6BF2", 0.1), accent_glow: "#1C6BF2",
      success: SUCCESS, success_dim: blend(WHITE, SUCCESS, 0.12), warning: WARNING, warning_dim: blend(WHITE, WARNING, 0.12),
      danger: DANGER, danger_dim: blend(WHITE, DANGER, 0.1), info: INFO, info_dim: blend(WHITE, INFO, 0.12),
      btn_bg: "#1C6BF2", btn_fg: "#FFFFFF", btn_hover: "#1456CC", btn_active: "#124DB7",
      btn2_bg: "#FAFAFA", btn2_fg: "#0A0A0C", btn2_hover: "#F2F2F4",
      toggle_off: blend(WHITE, BLACK, 0.12), toggle_on: "#1C6BF2", toggle_knob: "#FFFFFF",
      stat_bg: "#FFFFFF", stat_num: "#1C6BF2", scroll_bg: "#F7F7F8", scroll_thumb: blend(WHITE, BLACK, 0.12),
    },
  };
  const PRESETS = {
    blue: ["#2563EB", "#1D4ED8"],
    violet: ["#7C3AED", "#6D28D9"],
    green: ["#10B981", "#059669"],
    amber: ["#F59E0B", "#D97706"],
  };
  function accentModes(a, s) {
    return {
      dark: {
        accent: a, accent_strong: s, accent_hover: lighten(a, 0.08), accent_dim: blend(DARK_CARD, a, 0.16),
        accent_glow: a, border_focus: a, border_accent: a, text_accent: lighten(a, 0.25), btn_bg: a,
        btn_hover: lighten(a, 0.08), btn_active: s, toggle_on: a, stat_num: lighten(a, 0.15),
      },
      light: {
        accent: a, accent_strong: s, accent_hover: s, accent_dim: blend(WHITE, a, 0.1), accent_glow: a,
        border_focus: a, border_accent: a, text_accent: a, btn_bg: a, btn_hover: s, btn_active: darken(s, 0.1),
        toggle_on: a, stat_num: a,
      },
    };
  }
  function darkSurfaces(a) {
    const sc = "#16181C";
    return {
      bg_root: "#0E1013", bg_sidebar: "#0A0B0D", bg_card: "#16181C", bg_card2: "#1C1F24", bg_input: "#101216",
      bg_hover: "#20242B", bg_active: blend(sc, a, 0.2), border: blend(sc, WHITE, 0.09),
      border_strong: blend(sc, WHITE, 0.17), border_hi: blend(sc, WHITE, 0.12), text_primary: blend(sc, WHITE, 0.95),
      text_secondary: blend(sc, WHITE, 0.6), text_muted: blend(sc, WHITE, 0.4), success_dim: blend(sc, SUCCESS, 0.13),
      warning_dim: blend(sc, WARNING, 0.13), danger_dim: blend(sc, DANGER, 0.11), info_dim: blend(sc, INFO, 0.13),
      btn2_bg: "#101216", btn2_fg: blend(sc, WHITE, 0.95), btn2_hover: "#20242B", toggle_off: blend(sc, WHITE, 0.16),
      stat_bg: "#16181C", scroll_bg: "#0A0B0D", scroll_thumb: blend(sc, WHITE, 0.16), accent_dim: blend(sc, a, 0.2),
      accent_line: blend(sc, a, 0.4),
    };
  }
  // WCAG relative luminance and contrast ratio.
  const luminance = (h) =>
    parse(h).map((c) => {
      const v = c / 255;
      return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
    }).reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
  const contrast = (a, b) => {
    const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (hi + 0.05) / (lo + 0.05);
  };
  const READABLE = 4.6; // 4.5:1 with a margin for the channels' truncation
  const ON_LIGHT = "#0A0A0C";
  // The colour moved toward black (light theme) or white (dark theme) in steps of 5 % until
  // it stands out from every surface it is written on.
  const readable = (fg, surfaces, toward) => {
    for (let k = 0; k <= 20; k++) {
      const c = k === 0 ? fg : blend(fg, toward, k * 0.05);
      if (surfaces.every((s) => contrast(c, s) >= READABLE)) return c;
    }
    return toward;
  };
  // Texts in colour keep 4.5:1 on the theme's surfaces, and a button's text is white or dark
  // by which stands out from its fill (a light accent takes dark text).
  function readableText(t) {
    const toward = t.name === "dark" ? WHITE : BLACK;
    const surfaces = [t.bg_root, t.bg_sidebar, t.bg_card, t.bg_card2, t.bg_input, t.bg_hover, t.bg_active, t.accent_dim];
    t.btn_fg = contrast(WHITE, t.btn_bg) >= READABLE ? WHITE : ON_LIGHT;
    for (const k of ["text_secondary", "text_muted", "text_accent", "stat_num"]) t[k] = readable(t[k], surfaces, toward);
    for (const k of ["success", "warning", "danger", "info"]) t[k] = readable(t[k], [...surfaces, t[k + "_dim"]], toward);
  }
  const isColour = (v) => typeof v === "string" && /^#[0-9A-Fa-f]{6}$/.test(v);
  // The full token set of a theme and an accent (a preset key or a "#RRGGBB" colour).
  function tokens(name, accent = "blue") {
    const base = Object.assign({}, THEMES[name] || THEMES.dark);
    const dark = base.name === "dark";
    let colour;
    if (isColour(accent)) {
      Object.assign(base, accentModes(accent, darken(accent, 0.16))[dark ? "dark" : "light"]);
      colour = accent;
    } else {
      const p = PRESETS[accent] || PRESETS.blue;
      Object.assign(base, accentModes(p[0], p[1])[dark ? "dark" : "light"]);
      colour = p[0];
    }
    if (dark) Object.assign(base, darkSurfaces(colour));
    else base.accent_line = blend(WHITE, colour, 0.32);
    readableText(base);
    return base;
  }
  return { tokens, parse, isColour, contrast, PRESETS: Object.keys(PRESETS) };
})();
