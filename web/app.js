// The page: every screen of the Tavlin window, fed by the bridge over the loopback transport
// (POST /api/<operation> with the positional arguments as a JSON list, the token from the
// address fragment in X-Tavlin-Token). The page holds no state the bridge does not hand it;
// it redraws from each answer.
"use strict";

// ---- text rules shared with the composer ------------------------------------------------

const TextRules = (() => {
  const TCO_LEN = 23;
  // Python's str.isspace(): the white space that ends a web address.
  function isSpace(cp) {
    return (
      (cp >= 0x09 && cp <= 0x0d) ||
      (cp >= 0x1c && cp <= 0x20) ||
      cp === 0x85 ||
      cp === 0xa0 ||
      cp === 0x1680 ||
      (cp >= 0x2000 && cp <= 0x200a) ||
      cp === 0x2028 ||
      cp === 0x2029 ||
      cp === 0x202f ||
      cp === 0x205f ||
      cp === 0x3000
    );
  }
  const LETTER_OR_NUMBER = /[\p{L}\p{N}]/u;
  function isWordOrDot(cp) {
    if (cp < 0x80) {
      return (
        (cp >= 0x61 && cp <= 0x7a) ||
        (cp >= 0x41 && cp <= 0x5a) ||
        (cp >= 0x30 && cp <= 0x39) ||
        cp === 0x5f ||
        cp === 0x2e
      );
    }
    return LETTER_OR_NUMBER.test(String.fromCodePoint(cp));
  }
  const lower = (cp) => (cp >= 0x41 && cp <= 0x5a ? cp + 0x20 : cp);
  function startsWith(cps, i, word) {
    if (word.length > cps.length - i) return false;
    for (let k = 0; k < word.length; k++) {
      if (lower(cps[i + k]) !== lower(word.charCodeAt(k))) return false;
    }
    return true;
  }
  function nonSpaceRun(cps, i) {
    while (i < cps.length && !isSpace(cps[i])) i++;
    return i;
  }
  function addressAt(cps, i, prev, hosts) {
    if (startsWith(cps, i, "http")) {
      let j = i + 4;
      if (j < cps.length && lower(cps[j]) === 0x73) j++;
      if (startsWith(cps, j, "://")) {
        const end = nonSpaceRun(cps, j + 3);
        if (end > j + 3) return end;
      }
    }
    if (isWordOrDot(prev)) return -1;
    if (startsWith(cps, i, "www.")) return nonSpaceRun(cps, i + 4);
    for (const host of hosts) {
      if (host && startsWith(cps, i, host) && i + host.length < cps.length && cps[i + host.length] === 0x2f) {
        return nonSpaceRun(cps, i + host.length + 1);
      }
    }
    return -1;
  }

  // The length of a text as X counts it: the same rule as the composer's tco_len. Web
  // addresses, found left to right, count 23 each; every other code point counts 1, or 2
  // above U+FFFF. An address starts with "http://" or "https://" and at least one non-space
  // code point, or (not after a letter, number, "_" or ".") with "www." or one of the X web
  // hosts followed by "/"; it runs to the next white space. ASCII case is ignored.
  function tcoLen(text, hosts = ["x.com", "twitter.com"]) {
    const cps = Array.from(String(text), (c) => c.codePointAt(0));
    let weight = 0;
    let prev = 0;
    let i = 0;
    while (i < cps.length) {
      const cp = cps[i];
      if (cp < 0x80) {
        const end = addressAt(cps, i, prev, hosts);
        if (end >= 0) {
          weight += TCO_LEN;
          i = end;
          prev = 0;
          continue;
        }
        weight += 1;
      } else {
        weight += cp > 0xffff ? 2 : 1;
      }
      prev = cp;
      i++;
    }
    return weight;
  }

  const isBlank = (s) => Array.from(s).every((c) => isSpace(c.codePointAt(0)));

  // The template's spintax problems, each once, in the order found, as
  // {key, group}: a surplus "}", an unclosed "{", an empty "{}", an empty option.
  function spintaxIssues(text) {
    const s = String(text);
    const out = [];
    const seen = new Set();
    const record = (key, group) => {
      const id = key + "\u0000" + (group || "");
      if (!seen.has(id)) {
        seen.add(id);
        out.push({ key, group });
      }
    };
    let depth = 0;
    for (const c of s) {
      if (c === "{") depth++;
      else if (c === "}" && --depth < 0) {
        record("sp_extra_close");
        break;
      }
    }
    if (depth > 0) record("sp_unclosed");
    let i = 0;
    while ((i = s.indexOf("{", i)) !== -1) {
      let next = -1;
      for (let k = i + 1; k < s.length; k++) {
        if (s[k] === "{" || s[k] === "}") {
          next = k;
          break;
        }
      }
      if (next === -1) break;
      if (s[next] === "{") {
        i = next;
        continue;
      }
      const inner = s.slice(i + 1, next);
      if (isBlank(inner)) record("sp_empty_group");
      else if (inner.includes("|") && inner.split("|").some(isBlank)) record("sp_empty_option", inner);
      i = next + 1;
    }
    return out;
  }

  // The longest message a template can give: each spintax group, innermost first, replaced
  // by its option with the largest X length (the first among equals).
  const GROUP = /\{([^{}]*\|[^{}]*)\}/;
  function longestVariant(text, hosts) {
    let s = String(text);
    for (let it = 0; it < 50; it++) {
      const m = GROUP.exec(s);
      if (!m) break;
      const options = m[1].split("|");
      let best = options[0];
      for (const o of options.slice(1)) if (tcoLen(o, hosts) > tcoLen(best, hosts)) best = o;
      s = s.slice(0, m.index) + best + s.slice(m.index + m[0].length);
    }
    return s;
  }

  // What the placeholders become, for counting: the link, the next number, an emoji,
  // a date and time and a four-digit random number.
  function fillForCount(text, link, counter) {
    return text.replace(/\{([A-Za-z]+)\}/g, (m, word) => {
      switch (word.toUpperCase()) {
        case "LINK":
          return link;
        case "RT":
          return String(counter);
        case "EMOJI":
          return "🔥";
        case "DATA":
        case "DATE":
        case "DATUM":
        case "FECHA":
          return "00/00/0000";
        case "ORA":
        case "HORA":
        case "TIME":
        case "ZEIT":
        case "HEURE":
          return "00:00";
        case "RANDOM":
        case "ZUFALL":
        case "CASUALE":
        case "ALEATOIRE":
        case "ALEATORIO":
          return "9999";
        default:
          return m;
      }
    });
  }

  // The link as the bridge stores it: trimmed, cut at "?" and "#", trimmed, no trailing "/".
  function cleanLink(u) {
    let s = String(u == null ? "" : u).trim();
    const q = s.indexOf("?");
    if (q !== -1) s = s.slice(0, q);
    const h = s.indexOf("#");
    if (h !== -1) s = s.slice(0, h);
    s = s.trim();
    while (s.endsWith("/")) s = s.slice(0, -1);
    return s;
  }

  return { tcoLen, spintaxIssues, longestVariant, fillForCount, cleanLink };
})();

// ---- theme tokens -----------------------------------------------------------------------

const Theme = (() => {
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
    return base;
  }
  return { tokens, parse, isColour, PRESETS: Object.keys(PRESETS) };
})();

// ---- the bridge -------------------------------------------------------------------------

class BridgeError extends Error {
  constructor(message, status) {
    super(message);
    this.status = status;
    // An operation this program does not offer (yet).
    this.unavailable = status === 404;
    this.offline = status === 0;
  }
}

const Bridge = (() => {
  const token = new URLSearchParams(location.hash.slice(1)).get("token") || "";
  async function call(operation, ...args) {
    let res;
    try {
      res = await fetch("/api/" + encodeURIComponent(operation), {
        method: "POST",
        headers: { "Content-Type": "application/json", "X-Tavlin-Token": token },
        body: JSON.stringify(args),
        cache: "no-store",
      });
    } catch (e) {
      throw new BridgeError(String((e && e.message) || e), 0);
    }
    let body = null;
    try {
      body = await res.json();
    } catch (e) {
      body = null;
    }
    if (!res.ok) {
      const text = body && typeof body.error === "string" ? body.error : "HTTP " + res.status;
      throw new BridgeError(text, res.status);
    }
    return body;
  }
  return { call };
})();

// ---- the application --------------------------------------------------------------------

const App = (() => {
  const t = (k, v) => I18n.t(k, v);
  const $ = (id) => document.getElementById(id);
  const call = Bridge.call;

  const MAX_PROFILES = 10;
  const HOTKEYS = ["right_click", "button_side1", "button_side2", "f1", "f2", "f3", "f4", "f5", "f6", "f7",
    "f8", "f9", "f10", "f11", "f12", "insert", "pause", "num_lock", "scroll_lock"];
  const EMOJI_POOL = ["🔥", "🚀", "💪", "✨", "🙌", "💯", "⚡", "🎯", "👏", "😎", "🤝", "📈", "🏆", "💥", "✅", "👀"];
  const ACCENT_NAMES = {
    blue: ["Azul", "Blue", "Azul", "Bleu", "Blau", "Blu"],
    violet: ["Violeta", "Violet", "Violeta", "Violet", "Violett", "Viola"],
    green: ["Verde", "Green", "Verde", "Vert", "Grün", "Verde"],
    amber: ["Ámbar", "Amber", "Âmbar", "Ambre", "Bernstein", "Ambra"],
  };
  const BS_PRESETS = [
    ["bs_preset_slow", 10, 20],
    ["bs_preset_normal", 2, 8],
    ["bs_preset_fast", 1, 4],
    ["bs_preset_ultra", 0.5, 2],
    ["bs_preset_instant", 0, 0],
  ];
  // The configuration's defaults for the settable fields the settings cards edit.
  const DEFAULTS = {
    hotkey: "right_click", suppress_mouse_hotkey: true, rt_counter_mode: "total",
    delay_after_paste_min: 300, delay_after_paste_max: 600, delay_before_enter: 100, link_card_wait_ms: 0,
    delete_link: true, verify_clipboard: true, dm_mode: false, dm_send_settle_ms: 350,
    type_mode: false, type_speed_min: 18, type_speed_max: 65,
    backspace_interval_min: 2, backspace_interval_max: 8,
    sound_enabled: true, sound_mode: "beep", sound_frequency: 800, sound_duration_ms: 120, sound_volume: 1,
    sound_wav_path: "",
    rate_limit_enabled: false, rate_limit_max: 10, rate_limit_window: 60, daily_cap_enabled: false, daily_cap: 400,
    cooldown_enabled: false, cooldown_threshold: 20, cooldown_minutes: 5,
    schedule_enabled: false, schedule_start: 8, schedule_end: 23,
    min_interval_enabled: false, min_interval_seconds: 4,
    window_guard_enabled: false, window_guard_keywords: [],
  };
  const FEEDBACK_PROMPT_AFTER = 50;

  const S = {
    version: "",
    cfg: {},
    presets: {},
    state: null,
    profiles: { profiles: [], active: 0, rotate: false },
    tpl: null,
    history: [],
    screen: null,
    editing: 0,
    card: "hotkey",
    cookiesSet: false,
    cookiesReenter: false,
    update: null,
    updateSupported: null,
    rating: 0,
    preview: null,
  };

  // ---- small helpers

  function h(tag, props, ...children) {
    const node = document.createElement(tag);
    if (props) {
      for (const [k, v] of Object.entries(props)) {
        if (v == null || v === false) continue;
        if (k === "class") node.className = v;
        else if (k === "text") node.textContent = v;
        else if (k.startsWith("on")) node.addEventListener(k.slice(2), v);
        else if (k in node && typeof v !== "string") node[k] = v;
        else node.setAttribute(k, v === true ? "" : String(v));
      }
    }
    for (const c of children.flat()) {
      if (c == null || c === false) continue;
      node.append(c instanceof Node ? c : document.createTextNode(String(c)));
    }
    return node;
  }

  const ICONS = {
    edit: "M4 20h4L19 9l-4-4L4 16zM13.5 6.5l4 4",
    trash: "M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13M10 11v6M14 11v6",
  };
  function icon(name) {
    const ns = "http://www.w3.org/2000/svg";
    const svg = document.createElementNS(ns, "svg");
    svg.setAttribute("viewBox", "0 0 24 24");
    svg.setAttribute("aria-hidden", "true");
    const p = document.createElementNS(ns, "path");
    p.setAttribute("d", ICONS[name]);
    svg.append(p);
    return svg;
  }

  function hotkeyLabel(id) {
    if (/^f\d{1,2}$/.test(id)) return id.toUpperCase();
    const k = "hk_" + id;
    return I18n.raw(k) || String(id || "").toUpperCase();
  }

  function errorText(e) {
    if (e instanceof BridgeError && e.unavailable) return t("unavailable");
    return t("call_failed", { error: (e && e.message) || String(e) });
  }

  // A result record with ok false: its error text, or the cancel message.
  function resultText(r) {
    if (r && r.cancel) return t("cancelled");
    return t("call_failed", { error: (r && r.error) || "?" });
  }

  function toast(text, kind = "ok") {
    const box = $("toasts");
    const n = h("div", { class: "toast " + kind, text });
    box.append(n);
    setTimeout(() => n.classList.add("leaving"), 3200);
    setTimeout(() => n.remove(), 3600);
  }

  function fail(e) {
    if (e instanceof BridgeError && e.offline) {
      $("offline").hidden = false;
      return;
    }
    toast(errorText(e), "error");
  }

  // Runs an action with its button marked busy; failures end in a message.
  async function busy(button, action) {
    if (button) {
      button.disabled = true;
      button.classList.add("busy");
    }
    try {
      return await action();
    } catch (e) {
      fail(e);
      return undefined;
    } finally {
      if (button) {
        button.disabled = false;
        button.classList.remove("busy");
      }
    }
  }

  function sameList(a, b) {
    return a.length === b.length && a.every((x, i) => x === b[i]);
  }

  function lines(text) {
    return String(text)
      .split(/\r?\n/)
      .map((s) => s.trim())
      .filter((s) => s !== "");
  }

  // ---- the modal dialog

  function modal({ title, text, input, extra, buttons }) {
    const dlg = $("modal");
    $("modal-title").textContent = title || "";
    $("modal-text").textContent = text || "";
    $("modal-text").hidden = !text;
    const field = $("modal-field");
    field.hidden = !input;
    if (input) {
      $("modal-input-label").textContent = input.label;
      $("modal-input").value = input.value || "";
    }
    $("modal-extra").replaceChildren(...(extra ? [extra] : []));
    const row = $("modal-buttons");
    row.replaceChildren();
    return new Promise((resolve) => {
      let done = false;
      const finish = (value) => {
        if (done) return;
        done = true;
        dlg.removeEventListener("cancel", onCancel);
        if (dlg.open) dlg.close();
        resolve(value);
      };
      const onCancel = (ev) => {
        ev.preventDefault();
        finish(buttons.find((b) => b.cancel)?.value ?? null);
      };
      dlg.addEventListener("cancel", onCancel);
      for (const b of buttons) {
        row.append(
          h("button", {
            type: b.submit ? "submit" : "button",
            class: "btn " + (b.kind || ""),
            text: b.label,
            onclick: (ev) => {
              ev.preventDefault();
              finish(b.value === "input" ? $("modal-input").value : b.value);
            },
          }),
        );
      }
      dlg.showModal();
      if (input) {
        $("modal-input").focus();
        $("modal-input").select();
      } else {
        const primary = row.querySelector(".primary, .danger") || row.lastChild;
        if (primary) primary.focus();
      }
    });
  }

  const confirmBox = (text, label, danger = true) =>
    modal({
      title: t("confirm"),
      text,
      buttons: [
        { label: t("cancel"), value: false, cancel: true, kind: "ghost" },
        { label: label || t("confirm"), value: true, kind: danger ? "danger" : "primary", submit: true },
      ],
    });

  const promptBox = (title, label, value, okLabel) =>
    modal({
      title,
      input: { label, value },
      buttons: [
        { label: t("cancel"), value: null, cancel: true, kind: "ghost" },
        { label: okLabel || t("save"), value: "input", kind: "primary", submit: true },
      ],
    });

  function unsavedBox() {
    const [msg] = I18n.raw("unsaved_confirm_msg").split("\n\n");
    return modal({
      title: t("unsaved_msg"),
      text: msg,
      buttons: [
        { label: t("stay"), value: "stay", cancel: true, kind: "ghost" },
        { label: t("btn_discard_changes"), value: "discard" },
        { label: t("btn_apply_changes"), value: "apply", kind: "primary", submit: true },
      ],
    });
  }

  // Asks what to do with unsaved changes of `editor` ({dirty, apply, discard}); true
  // when the page may move on.
  async function guard(editor) {
    if (!editor.dirty()) return true;
    const choice = await unsavedBox();
    if (choice === "apply") return (await editor.apply()) !== false;
    if (choice === "discard") {
      editor.discard();
      return true;
    }
    return false;
  }

  // ---- theme and language

  function applyTheme() {
    const theme = S.cfg.theme === "light" ? "light" : "dark";
    const accent = S.cfg.accent_preset || "blue";
    const tok = Theme.tokens(theme, accent);
    const root = document.documentElement;
    for (const [k, v] of Object.entries(tok)) {
      if (k !== "name") root.style.setProperty("--" + k.replace(/_/g, "-"), v);
    }
    root.style.setProperty("--accent-rgb", Theme.parse(tok.accent).join(", "));
    root.dataset.theme = theme;
    document.body.classList.toggle("no-anim", S.cfg.bg_anim_enabled === false);
    $("theme-toggle-text").textContent = theme === "dark" ? t("light_mode") : t("dark_mode");
    $("theme-toggle").setAttribute("aria-label", $("theme-toggle-text").textContent);
  }

  function translate() {
    document.documentElement.lang = I18n.lang();
    for (const n of document.querySelectorAll("[data-i18n]")) n.textContent = t(n.dataset.i18n);
    for (const n of document.querySelectorAll("[data-i18n-ph]")) n.placeholder = t(n.dataset.i18nPh);
    for (const n of document.querySelectorAll("[data-i18n-aria]")) n.setAttribute("aria-label", t(n.dataset.i18nAria));
    for (const n of document.querySelectorAll("[data-i18n-title]")) n.title = t(n.dataset.i18nTitle);
  }

  // Takes a bootstrap record in: the page keeps a copy of the configuration without the
  // two X session cookies, and only whether they are set or must be entered again.
  function takeBoot(b) {
    const cfg = b.config && typeof b.config === "object" ? b.config : {};
    const cookies = b.x_cookies && typeof b.x_cookies === "object" ? b.x_cookies : {};
    S.cookiesSet = Boolean(cookies.set);
    S.cookiesReenter = Boolean(cookies.reenter);
    delete cfg.timeline_auth_token;
    delete cfg.timeline_ct0;
    b.config = null;
    S.version = String(b.version || "");
    S.cfg = cfg;
    S.presets = b.accent_presets || {};
    S.profiles = { profiles: b.profiles || [], active: cfg.active_profile || 0, rotate: Boolean(cfg.rotate_profiles) };
    S.tpl = b.templates || null;
    S.state = b.state || null;
    if (b.update) S.update = b.update;
    if (b.watermark) S.cfg.remove_watermark = Boolean(b.watermark.remove);
    I18n.load(b.strings, cfg.language);
    S.editing = Math.min(S.editing, Math.max(0, S.profiles.profiles.length - 1));
    applyTheme();
    translate();
    renderAll();
  }

  async function reboot() {
    takeBoot(await call("bootstrap"));
  }

  // ---- navigation

  const SCREENS = ["home", "profiles", "templates", "settings", "stats", "growth", "tools", "support"];

  function screenEditor(name) {
    if (name === "profiles") return ProfileEditor;
    if (name === "templates") return TemplateEditor;
    if (name === "settings") return SettingsEditor;
    return null;
  }

  async function show(name, opts = {}) {
    if (!SCREENS.includes(name)) name = "home";
    if (S.screen && S.screen !== name) {
      const ed = screenEditor(S.screen);
      if (ed && !(await guard(ed))) return false;
    }
    S.screen = name;
    for (const sec of document.querySelectorAll(".screen")) sec.hidden = sec.dataset.screen !== name;
    for (const b of document.querySelectorAll(".nav-item")) {
      const on = b.dataset.screen === name;
      b.classList.toggle("active", on);
      if (on) b.setAttribute("aria-current", "page");
      else b.removeAttribute("aria-current");
    }
    try {
      sessionStorage.setItem("tavlin.screen", name);
    } catch (e) {
      /* storage may be off */
    }
    if (!opts.keepScroll) $("main").scrollTop = 0;
    await onEnter(name);
    return true;
  }

  async function onEnter(name) {
    if (name === "templates") {
      refreshPreview();
      refreshWatermark();
    } else if (name === "stats") {
      refreshStats();
      refreshHistory();
    } else if (name === "growth") {
      refreshGrowth();
    } else if (name === "settings") {
      SettingsEditor.open(S.card);
    } else if (name === "home") {
      refreshHistory();
    }
  }

  // ---- polling the state

  let pollTimer = 0;
  function pollDelay() {
    if (document.hidden) return 15000;
    const s = S.state;
    return s && (s.running || s.executing || s.cooling) ? 1000 : 5000;
  }
  async function poll() {
    clearTimeout(pollTimer);
    try {
      setState(await call("state"));
      $("offline").hidden = true;
    } catch (e) {
      if (e instanceof BridgeError && e.offline) $("offline").hidden = false;
    }
    pollTimer = setTimeout(poll, pollDelay());
  }
  function pollSoon() {
    clearTimeout(pollTimer);
    pollTimer = setTimeout(poll, 50);
  }

  function setState(st) {
    if (!st || typeof st !== "object") return;
    const before = S.state;
    S.state = st;
    const counted = !before || before.total !== st.total || before.session !== st.session ||
      before.active_profile_counter !== st.active_profile_counter;
    const sendEnded = before && before.executing && !st.executing;
    renderHome();
    renderStatsTiles();
    if (counted || sendEnded) {
      refreshHistory();
      if (S.screen === "stats") refreshStats();
      if (S.screen === "profiles" && counted) refreshProfiles();
    }
  }

  // ---- Home

  function statusKind(text) {
    const c = Array.from(text || "")[0] || "";
    if (c === "✦") return "ok";
    if (c === "⟳") return "busy";
    if (c === "✗") return "error";
    if (c === "❄") return "cool";
    if (c === "⚠" || c === "⏰" || c === "🚫" || c === "⏳") return "warn";
    return "plain";
  }

  function clock(sec) {
    const s = Math.max(0, Math.trunc(sec || 0));
    return String(Math.floor(s / 60)).padStart(2, "0") + ":" + String(s % 60).padStart(2, "0");
  }

  function renderHome() {
    const st = S.state;
    if (!st) return;
    const pill = $("engine-pill");
    let pillKey = "engine_off";
    let pillClass = "pill";
    if (st.executing) [pillKey, pillClass] = ["engine_busy", "pill busy"];
    else if (st.cooling) [pillKey, pillClass] = ["engine_cooling", "pill cool"];
    else if (st.running) [pillKey, pillClass] = ["engine_on", "pill on"];
    pill.textContent = t(pillKey);
    pill.className = pillClass;
    $("engine-card").classList.toggle("running", Boolean(st.running));
    const line = $("status-line");
    line.textContent = st.status || "";
    line.className = "status-line " + statusKind(st.status);
    const toggle = $("engine-toggle");
    toggle.textContent = st.running ? t("btn_stop") : t("btn_activate");
    toggle.classList.toggle("primary", !st.running);
    toggle.classList.toggle("stop", Boolean(st.running));
    toggle.setAttribute("aria-pressed", st.running ? "true" : "false");
    $("trigger-label").textContent = hotkeyLabel(st.hotkey);
    $("cooldown-box").hidden = !st.cooling;
    $("cooldown-left").textContent = clock(st.cooldown_left);
    const daily = st.daily_remaining;
    $("daily-box").hidden = daily == null;
    $("daily-left").textContent = daily == null ? "" : String(daily);
    $("stat-session").textContent = String(st.session);
    $("stat-total").textContent = String(st.total);
    $("stat-profile").textContent = String(st.active_profile_counter);
    $("stat-profile-name").textContent = st.active_profile_name || "—";
    $("mini-engine").className = "mini-engine " + (st.running ? "on" : "off");
    $("mini-engine-text").textContent = t(st.running ? "engine_on" : "engine_off");
    $("fb-prompt").hidden = Boolean(S.cfg.testimonial_prompt_dismissed) || st.total < FEEDBACK_PROMPT_AFTER;
    renderEngineFoot();
  }

  // What paces the sends: the limits that are on, each as a short chip.
  function renderEngineFoot() {
    const st = S.state;
    const c = S.cfg;
    if (!st) return;
    const p = S.profiles.profiles[S.profiles.active];
    $("eng-profile").textContent = (st.active_profile_name || "—") + (p ? " · " + t("links_count", { n: p.links.length }) : "") +
      (st.rotate_profiles ? " · ↻" : "");
    const T = S.tpl;
    const i = T ? Math.min(Math.max(0, T.active), T.templates.length - 1) : -1;
    $("eng-template").textContent = i >= 0 ? T.names[i] + " · " + groupLabel(T.groups[i]) + (T.rotate ? " · ↻" : "") : "—";
    const limits = [];
    if (c.rate_limit_enabled) limits.push(t("rl_card") + " " + c.rate_limit_max + "/" + c.rate_limit_window + " s");
    if (c.cooldown_enabled) limits.push(t("cd_card") + " " + c.cooldown_threshold + " → " + c.cooldown_minutes + " min");
    if (c.schedule_enabled) limits.push(t("sch_card") + " " + String(c.schedule_start).padStart(2, "0") + "–" + String(c.schedule_end).padStart(2, "0"));
    if (c.min_interval_enabled) limits.push(t("mi_card") + " " + c.min_interval_seconds + " s");
    if (c.daily_cap_enabled) limits.push(t("dc_max") + " " + c.daily_cap);
    if (c.window_guard_enabled) limits.push(t("wg_card"));
    $("eng-limits").replaceChildren(
      ...(limits.length ? limits.map((x) => h("span", { class: "chip small", text: x })) : [h("span", { class: "muted", text: t("pacing_none") })]),
    );
  }

  function historyTable(list, limit) {
    if (!list.length) return h("p", { class: "empty", text: t("no_execs") });
    const rows = list.slice(0, limit).map((e) =>
      h("tr", null, h("td", { class: "mono muted", text: e.ts }), h("td", { class: "ellipsis", text: e.profile }),
        h("td", { class: "msg", text: e.text })),
    );
    return h("table", { class: "table" },
      h("thead", null, h("tr", null, h("th", { text: t("col_time") }), h("th", { text: t("col_profile") }),
        h("th", { text: t("col_message") }))),
      h("tbody", null, rows));
  }

  function renderHistory() {
    const list = S.history;
    $("home-history").replaceChildren(historyTable(list, 8));
    $("st-history").replaceChildren(historyTable(list, 50));
    const last = list[0];
    $("last-send").replaceChildren(
      last
        ? h("div", null, h("div", { class: "last-meta" }, h("span", { class: "mono", text: last.ts }),
          h("span", { class: "dotsep", text: "·" }), h("span", { text: last.profile })),
        h("p", { class: "last-text", text: last.text }))
        : h("p", { class: "empty", text: t("no_execs") }),
    );
  }

  let historyInFlight = false;
  async function refreshHistory() {
    if (historyInFlight) return;
    historyInFlight = true;
    try {
      const list = await call("history");
      S.history = Array.isArray(list) ? list : [];
      renderHistory();
    } catch (e) {
      if (!(e instanceof BridgeError && e.offline)) fail(e);
    } finally {
      historyInFlight = false;
    }
  }

  // ---- Profiles

  function refreshProfiles() {
    return call("profiles").then((r) => {
      S.profiles = r;
      renderProfiles();
    }, fail);
  }

  function renderProfiles() {
    const { profiles, active } = S.profiles;
    const list = $("profile-list");
    list.replaceChildren(
      ...profiles.map((p, i) =>
        h("li", null,
          h("button", {
            type: "button",
            class: "list-item" + (i === S.editing ? " selected" : ""),
            "aria-current": i === S.editing ? "true" : null,
            onclick: () => ProfileEditor.select(i),
          },
          h("span", { class: "avatar", "aria-hidden": "true", text: (Array.from(p.name.trim())[0] || "·").toUpperCase() }),
          h("span", { class: "li-main" }, h("span", { class: "li-title", text: p.name || "—" }),
            h("span", { class: "li-sub", text: t("links_count", { n: p.links.length }) })),
          i === active ? h("span", { class: "pill on tiny", text: t("profile_active") }) : null,
          h("span", { class: "li-count mono", text: String(p.counter) })),
        ),
      ),
    );
    $("profiles-count").textContent = t("profiles_count", { n: profiles.length });
    $("profile-add").disabled = profiles.length >= MAX_PROFILES;
    $("profile-limit").hidden = profiles.length < MAX_PROFILES;
    $("profile-rotate").checked = Boolean(S.profiles.rotate);
    ProfileEditor.fill(false);
    renderEngineFoot();
  }

  const ProfileEditor = {
    current() {
      return S.profiles.profiles[S.editing];
    },
    // Refills the editor; keeps what the user typed unless `force`.
    fill(force = true) {
      const p = this.current();
      if (!p) return;
      if (force || !this.dirty()) {
        $("pe-name").value = p.name;
        $("pe-links").value = p.links.join("\n");
      }
      $("pe-title").textContent = p.name || "—";
      const links = p.links;
      $("pe-current-link").textContent = links.length ? links[p.link_index % links.length] : t("no_link");
      $("pe-counter").textContent = String(p.counter);
      $("pe-active").hidden = S.editing !== S.profiles.active;
      $("pe-use").disabled = S.editing === S.profiles.active;
      $("pe-delete").disabled = S.profiles.profiles.length <= 1;
      this.mark();
    },
    typedLinks() {
      return lines($("pe-links").value).map(TextRules.cleanLink).filter((s) => s !== "");
    },
    dirty() {
      const p = this.current();
      if (!p || S.screen !== "profiles") return false;
      return $("pe-name").value !== p.name || !sameList(this.typedLinks(), p.links);
    },
    mark() {
      $("pe-unsaved").hidden = !this.dirty();
    },
    async apply() {
      const r = await busy($("pe-save"), () =>
        call("profile_update", S.editing, $("pe-name").value, lines($("pe-links").value)),
      );
      if (!r) return false;
      S.profiles = r;
      renderProfiles();
      this.fill(true);
      toast(t("status_saved_profile"));
      pollSoon();
      return true;
    },
    discard() {
      this.fill(true);
    },
    async select(i) {
      if (i === S.editing) return;
      if (!(await guard(this))) return;
      S.editing = i;
      renderProfiles();
      this.fill(true);
    },
  };

  async function profileAdd() {
    if (S.profiles.profiles.length >= MAX_PROFILES) {
      toast(t("max_profiles_reached"), "warn");
      return;
    }
    if (!(await guard(ProfileEditor))) return;
    const before = S.profiles.profiles.length;
    const r = await busy($("profile-add"), () => call("profile_add"));
    if (!r) return;
    S.profiles = r;
    if (r.profiles.length > before) {
      S.editing = r.profiles.length - 1;
      toast(t("profile_added"));
    } else {
      toast(t("max_profiles_reached"), "warn");
    }
    renderProfiles();
    ProfileEditor.fill(true);
    $("pe-name").focus();
  }

  async function profileRemove() {
    const p = ProfileEditor.current();
    if (!p || S.profiles.profiles.length <= 1) return;
    if (!(await confirmBox(t("confirm_delete_profile", { name: p.name }), t("btn_delete_profile")))) return;
    const r = await busy($("pe-delete"), () => call("profile_remove", S.editing));
    if (!r) return;
    S.profiles = r;
    S.editing = Math.min(S.editing, r.profiles.length - 1);
    renderProfiles();
    ProfileEditor.fill(true);
    toast(t("profile_removed"));
    pollSoon();
  }

  async function exportBackup() {
    const r = await busy($("backup-export"), () => call("export_config"));
    if (!r) return;
    if (r.ok) toast(t("backup_exported"));
    else toast(resultText(r), r.cancel ? "warn" : "error");
  }

  async function importBackup() {
    const r = await busy($("backup-import"), () => call("import_config"));
    if (!r) return;
    if (r.ok && r.boot) {
      takeBoot(r.boot);
      toast(t("backup_imported"));
    } else if (r.error === "invalid") toast(t("backup_invalid"), "error");
    else toast(resultText(r), r.cancel ? "warn" : "error");
  }

  // ---- Templates

  function groupLabel(g) {
    return g === "" ? t("group_general") : g;
  }

  function renderTemplates() {
    const T = S.tpl;
    if (!T) return;
    const box = $("folders");
    box.replaceChildren(
      ...T.group_list.map((g) => {
        const members = T.groups.map((gg, i) => (gg === g ? i : -1)).filter((i) => i >= 0);
        const open = g === T.active_group;
        return h("div", { class: "folder" + (open ? " open" : "") },
          h("div", { class: "folder-head" },
            h("button", {
              type: "button",
              class: "folder-btn",
              "aria-expanded": open ? "true" : "false",
              onclick: () => TemplateEditor.switchGroup(g),
            },
            h("span", { class: "folder-icon", "aria-hidden": "true" }),
            h("span", { class: "li-title", text: groupLabel(g) }),
            h("span", { class: "li-count mono", text: String(members.length) })),
            open ? h("button", { type: "button", class: "icon-btn", title: t("rename"), "aria-label": t("group_rename_title") + ": " + groupLabel(g), onclick: () => groupRename(g) }, icon("edit")) : null,
            open ? h("button", { type: "button", class: "icon-btn danger", title: t("delete"), "aria-label": t("delete") + ": " + groupLabel(g), onclick: () => groupDelete(g) }, icon("trash")) : null),
          open ? h("ul", { class: "folder-items" },
            members.map((i) =>
              h("li", null, h("button", {
                type: "button",
                class: "tpl-item" + (i === T.active ? " selected" : ""),
                "aria-current": i === T.active ? "true" : null,
                onclick: () => TemplateEditor.select(i),
              }, h("span", { class: "li-title", text: T.names[i] }),
              h("span", { class: "li-sub", text: T.templates[i].trim() ? T.templates[i].slice(0, 60) : t("tpl_empty") }))))) : null);
      }),
    );
    $("tpl-rotate").checked = Boolean(T.rotate);
    renderEmoji();
    renderEngineFoot();
    TemplateEditor.fill(false);
  }

  const TemplateEditor = {
    index() {
      const T = S.tpl;
      if (!T || !T.templates.length) return -1;
      return Math.min(Math.max(0, T.active), T.templates.length - 1);
    },
    fill(force = true) {
      const T = S.tpl;
      const i = this.index();
      if (i < 0) return;
      if (force || !this.dirty()) {
        $("tpl-name").value = T.names[i];
        $("tpl-text").value = T.templates[i];
        $("tpl-check-result").hidden = true;
      }
      $("tpl-heading").textContent = T.names[i];
      $("tpl-folder").textContent = groupLabel(T.groups[i]);
      $("tpl-delete").disabled = T.templates.length <= 1;
      this.check();
    },
    // The counter and the spintax warnings of what is typed.
    check() {
      const text = $("tpl-text").value;
      const p = S.profiles.profiles[S.profiles.active] || { links: [], link_index: 0 };
      const link = p.links.length ? p.links[p.link_index % p.links.length] : "";
      const st = S.state || { total: 0, session: 0 };
      const next = (S.cfg.rt_counter_mode === "session" ? st.session : st.total) + 1;
      const n = TextRules.tcoLen(TextRules.fillForCount(TextRules.longestVariant(text), link, next));
      const c = $("tpl-count");
      c.textContent = t("chars_count", { n });
      c.classList.toggle("over", n > 280);
      c.title = n > 280 ? t("chars_over") : "";
      $("tpl-warnings").replaceChildren(
        ...TextRules.spintaxIssues(text).map((w) => h("li", { text: "⚠ " + t(w.key, { group: w.group }) })),
        ...(n > 280 ? [h("li", { text: "⚠ " + t("chars_over") })] : []),
      );
      $("tpl-unsaved").hidden = !this.dirty();
    },
    dirty() {
      const T = S.tpl;
      const i = this.index();
      if (i < 0 || S.screen !== "templates") return false;
      return $("tpl-text").value !== T.templates[i] || $("tpl-name").value.trim() !== T.names[i];
    },
    async apply() {
      const i = this.index();
      const r = await busy($("tpl-save"), () => call("template_save", i, $("tpl-text").value, $("tpl-name").value));
      if (!r) return false;
      S.tpl = r;
      renderTemplates();
      this.fill(true);
      toast(t("status_saved_template"));
      refreshPreview();
      return true;
    },
    discard() {
      this.fill(true);
    },
    async take(op, ...args) {
      if (!(await guard(this))) return;
      const r = await busy(null, () => call(op, ...args));
      if (!r) return;
      S.tpl = r;
      renderTemplates();
      this.fill(true);
      refreshPreview();
    },
    select(i) {
      if (i === this.index()) return;
      return this.take("template_select", i);
    },
    switchGroup(g) {
      if (g === S.tpl.active_group) return;
      return this.take("template_group_switch", g);
    },
  };

  async function templateAdd() {
    if (!(await guard(TemplateEditor))) return;
    const r = await busy($("tpl-add"), () => call("template_add", S.tpl.active_group));
    if (!r) return;
    S.tpl = r;
    renderTemplates();
    TemplateEditor.fill(true);
    $("tpl-text").focus();
    refreshPreview();
  }

  async function templateRemove() {
    const T = S.tpl;
    const i = TemplateEditor.index();
    if (T.templates.length <= 1) {
      toast(t("tpl_last"), "warn");
      return;
    }
    if (!(await confirmBox(t("confirm_delete_template", { name: T.names[i] }), t("tpl_delete")))) return;
    const r = await busy($("tpl-delete"), () => call("template_remove", i));
    if (!r) return;
    S.tpl = r;
    renderTemplates();
    TemplateEditor.fill(true);
    refreshPreview();
  }

  const sameName = (a, b) => a.toLowerCase() === b.toLowerCase();

  async function groupCreate() {
    if (!(await guard(TemplateEditor))) return;
    const name = await promptBox(t("group_new_title"), t("group_name"), "", t("create"));
    if (name == null || !name.trim()) return;
    const existed = S.tpl.group_list.some((g) => sameName(g, name.trim()));
    const r = await busy($("group-new"), () => call("template_group_create", name));
    if (!r) return;
    S.tpl = r;
    renderTemplates();
    TemplateEditor.fill(true);
    refreshPreview();
    if (existed) toast(t("group_exists"), "warn");
  }

  async function groupRename(g) {
    if (!(await guard(TemplateEditor))) return;
    const name = await promptBox(t("group_rename_title"), t("group_name"), g, t("rename"));
    if (name == null) return;
    const wanted = name.trim();
    if (!wanted || wanted === g) return;
    const r = await busy(null, () => call("template_group_rename", g, name));
    if (!r) return;
    S.tpl = r;
    renderTemplates();
    if (!r.group_list.includes(wanted)) toast(t("group_exists"), "warn");
  }

  async function groupDelete(g) {
    const T = S.tpl;
    if (T.group_list.length <= 1) {
      toast(t("group_last"), "warn");
      return;
    }
    const n = T.groups.filter((x) => x === g).length;
    if (!(await confirmBox(t("confirm_delete_group", { name: groupLabel(g), n }), t("delete")))) return;
    const r = await busy(null, () => call("template_group_delete", g));
    if (!r) return;
    S.tpl = r;
    renderTemplates();
    TemplateEditor.fill(true);
    refreshPreview();
  }

  async function refreshPreview() {
    try {
      const p = await call("preview_message");
      S.preview = p;
      $("preview-text").textContent = p.text;
      const n = TextRules.tcoLen(p.text);
      $("preview-count").textContent = t("chars_preview", { n });
      $("preview-count").classList.toggle("over", n > 280);
      $("preview-nolink").hidden = Boolean(p.has_link);
    } catch (e) {
      fail(e);
    }
  }

  async function refreshWatermark() {
    $("wm-remove").checked = Boolean(S.cfg.remove_watermark);
    try {
      const w = await call("watermark_preview");
      $("wm-sample").textContent = w.text;
    } catch (e) {
      fail(e);
    }
  }

  async function copyPreview() {
    const text = S.preview ? S.preview.text : "";
    await busy($("preview-copy"), async () => {
      let ok = false;
      try {
        const r = await call("clipboard_set", text);
        ok = Boolean(r && r.ok);
      } catch (e) {
        if (!(e instanceof BridgeError && e.unavailable)) throw e;
      }
      if (!ok && navigator.clipboard) {
        await navigator.clipboard.writeText(text);
        ok = true;
      }
      toast(ok ? t("copied") : t("unavailable"), ok ? "ok" : "error");
    });
  }

  function renderEmoji() {
    const pool = (S.tpl && S.tpl.emoji_pool) || [];
    $("emoji-list").replaceChildren(
      ...(pool.length
        ? pool.map((e, i) =>
          h("span", { class: "chip" }, h("span", { class: "emoji", text: e }),
            h("button", { type: "button", class: "chip-x", "aria-label": t("emoji_remove", { e }), text: "×", onclick: () => emojiRemove(i) })))
        : [h("p", { class: "empty", text: t("emoji_empty_msg") })]),
    );
    $("emoji-quick").replaceChildren(
      ...EMOJI_POOL.map((e) => h("button", { type: "button", class: "emoji-btn", text: e, "aria-label": e, onclick: () => emojiAdd(e) })),
    );
  }

  async function setPool(pool) {
    const r = await busy(null, () => call("emoji_set", pool));
    if (!r) return;
    S.tpl.emoji_pool = r.emoji_pool;
    renderEmoji();
  }

  function emojiAdd(value) {
    const e = String(value).trim();
    const msg = $("emoji-msg");
    msg.hidden = true;
    if (!e) return;
    const pool = S.tpl.emoji_pool || [];
    if (pool.includes(e)) {
      msg.textContent = t("emoji_dup_msg");
      msg.hidden = false;
      return;
    }
    $("emoji-new").value = "";
    return setPool([...pool, e]);
  }

  function emojiRemove(i) {
    const pool = (S.tpl.emoji_pool || []).slice();
    pool.splice(i, 1);
    return setPool(pool);
  }

  // ---- Settings

  const CARDS = ["hotkey", "timing", "typing", "backspace", "sound", "ratelimit", "cooldown", "schedule", "interval",
    "guard", "appearance", "accent", "language", "wheel"];

  const cardForm = (name) => document.querySelector(`.settings-card[data-card="${name}"]`);

  function readField(el) {
    switch (el.dataset.type) {
      case "bool":
        return el.checked;
      case "int":
        return el.value === "" ? NaN : Math.trunc(Number(el.value));
      case "num":
        return el.value === "" ? NaN : Number(el.value);
      case "lines":
        return lines(el.value);
      default:
        return el.value;
    }
  }

  function writeField(el, v) {
    switch (el.dataset.type) {
      case "bool":
        el.checked = Boolean(v);
        break;
      case "radio":
        el.checked = el.value === v;
        break;
      case "lines":
        el.value = (Array.isArray(v) ? v : []).join("\n");
        break;
      default:
        el.value = v == null ? "" : String(v);
    }
  }

  // The values a card shows, key by key.
  function cardValues(name) {
    const out = {};
    for (const el of cardForm(name).querySelectorAll("[data-key]")) {
      if (el.dataset.type === "radio") {
        if (el.checked) out[el.dataset.key] = el.value;
        else if (!(el.dataset.key in out)) out[el.dataset.key] = undefined;
      } else out[el.dataset.key] = readField(el);
    }
    return out;
  }

  const SettingsEditor = {
    open(name) {
      if (!CARDS.includes(name)) name = "hotkey";
      S.card = name;
      for (const f of document.querySelectorAll(".settings-card")) f.hidden = f.dataset.card !== name;
      for (const b of document.querySelectorAll("#settings-nav button")) {
        const on = b.dataset.card === name;
        b.classList.toggle("active", on);
        if (on) b.setAttribute("aria-current", "true");
        else b.removeAttribute("aria-current");
      }
      this.fill(name);
      $("settings-foot").hidden = cardForm(name).dataset.instant === "1";
      if (name === "wheel") loadWheel();
    },
    fill(name) {
      for (const el of cardForm(name).querySelectorAll("[data-key]")) writeField(el, S.cfg[el.dataset.key]);
      this.changed();
    },
    changes() {
      const form = cardForm(S.card);
      if (!form || form.dataset.instant === "1") return {};
      const vals = cardValues(S.card);
      const out = {};
      for (const [k, v] of Object.entries(vals)) {
        if (v === undefined) continue;
        if (JSON.stringify(v) !== JSON.stringify(S.cfg[k])) out[k] = v;
      }
      return out;
    },
    dirty() {
      return S.screen === "settings" && Object.keys(this.changes()).length > 0;
    },
    changed() {
      const dirty = this.dirty();
      $("set-unsaved").hidden = !dirty;
      $("set-save").disabled = !dirty;
      $("set-discard").disabled = !dirty;
      const vol = $("set-vol");
      $("set-vol-out").textContent = Math.round(Number(vol.value) * 100) + "%";
      const min = Number($("set-bsmin").value);
      const max = Number($("set-bsmax").value);
      for (const b of $("bs-presets").children) {
        const on = Number(b.dataset.min) === min && Number(b.dataset.max) === max;
        b.classList.toggle("active", on);
        b.setAttribute("aria-pressed", on ? "true" : "false");
      }
    },
    async apply() {
      const form = cardForm(S.card);
      if (!form.reportValidity()) return false;
      const partial = this.changes();
      if (Object.values(partial).some((v) => typeof v === "number" && !Number.isFinite(v))) return false;
      const r = await busy($("set-save"), () => call("set_config", partial));
      if (!r) return false;
      Object.assign(S.cfg, r.applied || {});
      this.fill(S.card);
      renderEngineFoot();
      toast(t("status_saved_settings"));
      if ("hotkey" in partial || "rt_counter_mode" in partial) pollSoon();
      return true;
    },
    discard() {
      this.fill(S.card);
    },
    async select(name) {
      if (name === S.card) return;
      if (!(await guard(this))) return;
      this.open(name);
    },
    defaults() {
      for (const el of cardForm(S.card).querySelectorAll("[data-key]")) {
        if (el.dataset.key in DEFAULTS) writeField(el, DEFAULTS[el.dataset.key]);
      }
      this.changed();
    },
  };

  // Settings that take effect at once (theme, animation, accent, language).
  async function setNow(partial) {
    try {
      const r = await call("set_config", partial);
      Object.assign(S.cfg, r.applied || {});
      applyTheme();
      renderAccent();
      SettingsEditor.fill(S.card);
      return r;
    } catch (e) {
      fail(e);
      return null;
    }
  }

  function renderSettingsNav() {
    $("settings-nav").replaceChildren(
      ...CARDS.map((c) =>
        h("button", { type: "button", "data-card": c, class: c === S.card ? "active" : "", onclick: () => SettingsEditor.select(c), text: t(cardForm(c).dataset.title) }),
      ),
    );
    $("set-hotkey").replaceChildren(...HOTKEYS.map((k) => h("option", { value: k, text: hotkeyLabel(k) })));
    for (const sel of document.querySelectorAll("select.hours")) {
      sel.replaceChildren(...Array.from({ length: 24 }, (_, i) => h("option", { value: String(i), text: t("hours", { h: String(i).padStart(2, "0") }) })));
    }
    $("set-lang").replaceChildren(...I18n.LANGS.map((l) => h("option", { value: l, text: I18n.LANG_NAMES[l] })));
    $("set-lang").value = I18n.lang();
    $("bs-presets").replaceChildren(
      ...BS_PRESETS.map(([key, min, max]) =>
        h("button", {
          type: "button",
          "data-min": String(min),
          "data-max": String(max),
          text: t(key),
          title: `${min}–${max} ms`,
          onclick: () => {
            $("set-bsmin").value = String(min);
            $("set-bsmax").value = String(max);
            SettingsEditor.changed();
          },
        }),
      ),
    );
    renderAccent();
  }

  function accentName(key) {
    const row = ACCENT_NAMES[key];
    return row ? row[I18n.LANGS.indexOf(I18n.lang())] || row[0] : key;
  }

  function swatch(value, colour, label, current) {
    const on = current === value;
    const b = h("button", {
      type: "button",
      role: "radio",
      class: "swatch" + (on ? " active" : ""),
      "aria-checked": on ? "true" : "false",
      "aria-label": label,
      title: label,
      onclick: () => setAccent(value),
    });
    b.style.setProperty("--swatch", colour);
    return b;
  }

  function renderAccent() {
    const cur = S.cfg.accent_preset || "blue";
    $("accent-presets").replaceChildren(
      ...Object.entries(S.presets).map(([k, c]) => swatch(k, c, t("accent_pick", { name: accentName(k) }), cur)),
    );
    const recent = Array.isArray(S.cfg.recent_accents) ? S.cfg.recent_accents : [];
    $("accent-recent").replaceChildren(
      ...(recent.length ? recent.map((c) => swatch(c, c, c, cur)) : [h("span", { class: "muted small", text: "—" })]),
    );
    if (Theme.isColour(cur)) $("accent-custom").value = cur.toLowerCase();
  }

  async function setAccent(value) {
    const partial = { accent_preset: value };
    if (Theme.isColour(value)) {
      const up = value.toUpperCase();
      const recent = (S.cfg.recent_accents || []).filter((c) => c.toUpperCase() !== up);
      partial.accent_preset = up;
      partial.recent_accents = [up, ...recent].slice(0, 8);
    }
    await setNow(partial);
  }

  async function setLanguage(code) {
    const r = await setNow({ language: code });
    if (!r) return;
    try {
      await reboot();
    } catch (e) {
      fail(e);
    }
  }

  async function toggleTheme() {
    await setNow({ theme: S.cfg.theme === "light" ? "dark" : "light" });
  }

  async function loadWheel() {
    const input = $("wheel-lines");
    const msg = $("wheel-msg");
    msg.textContent = "";
    try {
      const r = await call("wheel_lines");
      input.value = String(r.lines);
      input.disabled = !r.supported;
      $("wheel-apply").disabled = !r.supported;
      if (!r.supported) msg.textContent = t("wheel_unsupported");
    } catch (e) {
      input.disabled = true;
      $("wheel-apply").disabled = true;
      msg.textContent = errorText(e);
    }
  }

  async function applyWheel() {
    const r = await busy($("wheel-apply"), () => call("set_wheel_lines", Math.trunc(Number($("wheel-lines").value))));
    if (!r) return;
    $("wheel-lines").value = String(r.lines);
    if (r.error) $("wheel-msg").textContent = t("call_failed", { error: r.error });
    else toast(t("wheel_set", { n: r.lines }));
  }

  // ---- Statistics

  function renderStatsTiles() {
    const st = S.state;
    if (!st) return;
    $("st-session").textContent = String(st.session);
    $("st-total").textContent = String(st.total);
  }

  // A day of the series ("YYYY-MM-DD", local) as a date of the calendar.
  function dayOf(text) {
    const [y, m, d] = String(text).split("-").map(Number);
    return new Date(y, (m || 1) - 1, d || 1);
  }

  function dayLabel(text) {
    return dayOf(text).toLocaleDateString(I18n.lang(), { weekday: "short", day: "numeric", month: "short" });
  }

  function hourLabel(hour) {
    return t("hours", { h: String(hour).padStart(2, "0") });
  }

  // A column chart: one list item per value, its number above its bar and its tick below;
  // the item's label carries the value in words for screen readers and the tooltip.
  function columns(box, items, max) {
    box.style.setProperty("--cols", String(items.length));
    box.replaceChildren(
      ...items.map((it) => {
        const share = max > 0 ? it.n / max : 0;
        const plot = h("span", { class: "col-plot" }, h("span", { class: "col-val", text: it.n > 0 ? String(it.n) : "" }),
          h("span", { class: "col-bar" }));
        plot.style.setProperty("--h", (share * 100).toFixed(1) + "%");
        return h("div", {
          class: "col" + (it.n > 0 ? "" : " zero") + (it.current ? " current" : ""),
          role: "listitem",
          "data-key": it.key,
          "data-n": String(it.n),
          title: it.label,
          "aria-label": it.label,
        }, plot, h("span", { class: "col-tick", "aria-hidden": "true", text: it.tick }));
      }),
    );
  }

  function renderDaily(r) {
    const days = r.days || [];
    const today = days.length ? days[days.length - 1].date : "";
    columns($("st-daily"), days.map((d, i) => ({
      key: d.date,
      n: d.n,
      current: d.date === today,
      tick: i % 2 === (days.length - 1) % 2 ? String(dayOf(d.date).getDate()) : "",
      label: t("st_bar_day", { date: dayLabel(d.date), n: d.n }),
    })), r.max);
    $("st-daily-sum").textContent = r.total > 0 ? t("st_sum", { n: r.total, max: r.max }) : t("st_no_sends");
  }

  function renderHours(r) {
    const hours = r.hours || [];
    const now = new Date().getHours();
    columns($("st-hours"), hours.map((n, hour) => ({
      key: String(hour),
      n,
      current: hour === now,
      tick: hour % 3 === 0 ? String(hour).padStart(2, "0") : "",
      label: t("st_bar_hour", { h: hourLabel(hour), n }),
    })), r.max);
    const peak = r.max > 0 ? hours.indexOf(r.max) : -1;
    $("st-hours-peak").textContent = peak >= 0 ? t("st_peak", { h: hourLabel(peak) }) : "";
  }

  function renderProfileBars(r) {
    const list = r.profiles || [];
    const max = Math.max(1, ...list.map((p) => p.n));
    $("st-by-profile").replaceChildren(
      ...(list.length ? list.map((p) => {
        const bar = h("span", { class: "bar-fill" });
        bar.style.setProperty("--w", ((100 * p.n) / max).toFixed(1) + "%");
        const name = p.profile === "—" || p.profile === "" ? t("st_no_profile") : p.profile;
        return h("li", { "data-profile": p.profile, "data-n": String(p.n) },
          h("div", { class: "bar-head" }, h("span", { class: "ellipsis", text: name }), h("span", { class: "mono", text: String(p.n) })),
          h("span", { class: "bar", "aria-hidden": "true" }, bar));
      }) : [h("li", { class: "empty", text: t("st_no_sends") })]),
    );
  }

  function renderTotals(r) {
    $("st-today").textContent = String(r.today);
    $("st-week").textContent = String(r.week);
    $("st-all-time").textContent = String(r.all_time);
    const vs = $("st-week-vs");
    let key = "st_week_same";
    if (r.prev_week === 0) key = r.week > 0 ? "st_week_first" : "st_week_same";
    else if (r.delta > 0) key = "st_week_up";
    else if (r.delta < 0) key = "st_week_down";
    vs.textContent = t(key, { pct: Math.abs(r.delta_pct || 0), prev: r.prev_week });
    vs.className = "stat-foot wrap" + (key === "st_week_up" ? " up" : key === "st_week_down" ? " down" : "");
  }

  function goal() {
    const g = Math.trunc(Number(S.cfg.stats_daily_goal));
    return Number.isFinite(g) && g > 0 ? g : 20;
  }

  function renderStreak(r) {
    const g = goal();
    $("st-streak").textContent = r.streak === 1 ? t("st_streak_day") : t("st_streak_days", { n: r.streak });
    $("st-goal-progress").textContent = t(r.today >= g ? "st_goal_done" : "st_goal_progress", { n: r.today, goal: g });
    $("st-goal-fill").style.setProperty("--w", Math.min(100, (100 * r.today) / g).toFixed(1) + "%");
    $("st-goal-fill").parentElement.classList.toggle("done", r.today >= g);
  }

  // Every series of the screen at once; a series that fails leaves the rest drawn and says
  // why above the tiles.
  let statsInFlight = null;
  function refreshStats() {
    if (!statsInFlight) {
      statsInFlight = loadStats().finally(() => {
        statsInFlight = null;
      });
    }
    return statsInFlight;
  }
  async function loadStats() {
    if (document.activeElement !== $("st-goal")) $("st-goal").value = String(goal());
    const ask = (op, ...args) => call(op, ...args).catch((e) => ({ ok: false, error: errorText(e), thrown: e }));
    const parts = await Promise.all([
      ask("stats_daily", 30), ask("stats_hours", 30), ask("stats_profiles", 30), ask("stats_totals"), ask("stats_streak", goal()),
    ]);
    const draw = [renderDaily, renderHours, renderProfileBars, renderTotals, renderStreak];
    const failed = parts.find((r) => !r || !r.ok);
    parts.forEach((r, i) => r && r.ok && draw[i](r));
    const err = $("st-error");
    err.hidden = !failed;
    if (failed) {
      if (failed.thrown instanceof BridgeError && failed.thrown.offline) $("offline").hidden = false;
      err.textContent = failed.thrown ? failed.error : t("call_failed", { error: failed.error || "?" });
    }
  }

  async function saveGoal(ev) {
    ev.preventDefault();
    const v = Number($("st-goal").value);
    if (!Number.isInteger(v) || v < 1 || v > 10000) {
      toast(t("st_goal_bad"), "warn");
      return;
    }
    const r = await busy($("st-goal-save"), () => setNow({ stats_daily_goal: v }));
    if (!r) return;
    toast(t("st_goal_saved", { n: goal() }));
    refreshStats();
  }

  // The send rows as CSV: where the save dialog says, or (the page in a browser) a
  // download the browser saves.
  async function exportCsv() {
    const r = await busy($("st-csv"), () => call("stats_export"));
    if (!r) return;
    if (!r.ok) {
      toast(resultText(r), r.cancel ? "warn" : "error");
      return;
    }
    if (typeof r.csv === "string") {
      const url = URL.createObjectURL(new Blob([r.csv], { type: "text/csv;charset=utf-8" }));
      const a = h("a", { href: url, download: r.name || "tavlin.csv", hidden: true });
      document.body.append(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(url), 10000);
    }
    toast(t("st_csv_done", { n: r.rows }));
  }

  // ---- Growth

  const MILESTONES = [["1h", 3600], ["6h", 21600], ["24h", 86400]];
  const GIVE_UP_S = 900;

  function localTime(sec) {
    return new Date(sec * 1000).toLocaleString(I18n.lang(), { day: "numeric", month: "short", hour: "2-digit", minute: "2-digit" });
  }

  function readingCell(p, label, after) {
    const rd = p.readings && p.readings[label];
    if (rd) {
      const likes = rd.likes == null ? "—" : fmtCount(rd.likes);
      const replies = rd.replies == null ? "—" : fmtCount(rd.replies);
      return h("td", { class: "reading", "data-m": label, title: localTime(rd.checked_at) },
        h("span", { class: "likes", text: "♥ " + likes }), h("span", { class: "replies", text: "💬 " + replies }),
        h("span", { class: "sr-only", text: t("growth_reading", { likes, replies }) }));
    }
    // The reading job gives a milestone up a quarter of an hour after it passed.
    const due = Date.now() / 1000 < p.sent_at + after + GIVE_UP_S;
    return h("td", { class: "reading none", "data-m": label, text: due ? t("growth_pending") : "—" });
  }

  function renderGrowth(r) {
    const list = $("growth-list");
    if (!r.ok) {
      list.replaceChildren(h("p", { class: "notice error", role: "alert", text: resultText(r) }));
      $("growth-count").textContent = "";
      return;
    }
    const posts = r.posts || [];
    $("growth-count").textContent = t("growth_count", { n: posts.length });
    if (!posts.length) {
      list.replaceChildren(h("p", { class: "empty", text: t("growth_none") }));
      return;
    }
    const rows = posts.map((p) =>
      h("tr", { "data-id": p.tweet_id },
        h("td", { class: "post" }, h("button", {
          type: "button", class: "link-btn mono", title: t("growth_open_tip") + "\n" + p.url, text: "status/" + p.tweet_id,
          onclick: () => openUrl(p.url),
        })),
        h("td", { class: "mono muted", text: localTime(p.sent_at) }),
        ...MILESTONES.map(([label, after]) => readingCell(p, label, after))),
    );
    list.replaceChildren(h("table", { class: "table growth" },
      h("thead", null, h("tr", null, h("th", { text: t("growth_post") }), h("th", { text: t("growth_sent") }),
        ...MILESTONES.map(([label]) => h("th", { text: label.replace("h", " h") })))),
      h("tbody", null, rows)));
  }

  async function refreshGrowth() {
    const r = await busy($("growth-refresh"), () => call("growth_posts", 30, 200));
    if (r) renderGrowth(r);
  }

  // ---- Checks in the settings and the editor

  function soundMsg(text, kind) {
    const m = $("snd-msg");
    m.textContent = text;
    m.className = "form-msg" + (kind ? " " + kind : "");
    clearTimeout(soundMsg.timer);
    if (text) soundMsg.timer = setTimeout(() => soundMsg("", ""), 2500);
  }

  async function testSound(kind) {
    const values = cardValues("sound");
    const vol = Number.isFinite(values.sound_volume) ? values.sound_volume : null;
    let r;
    if (kind === "beep") {
      const freq = Number.isFinite(values.sound_frequency) ? values.sound_frequency : null;
      const dur = Number.isFinite(values.sound_duration_ms) ? values.sound_duration_ms : null;
      r = await busy($("snd-test-beep"), () => call("sound_test_beep", freq, dur, vol));
    } else {
      const path = String(values.sound_wav_path || "").trim();
      if (!path) {
        soundMsg(t("snd_no_wav"), "warn");
        return;
      }
      r = await busy($("snd-test-wav"), () => call("sound_test_wav", path, vol));
    }
    if (!r) return;
    if (r.ok) soundMsg(t("snd_playing"), "ok");
    else soundMsg(r.error || "?", "error");
  }

  async function probeGuard() {
    const button = $("wg-probe");
    const wait = $("wg-probe-wait");
    const out = $("wg-probe-result");
    const DELAY = 3;
    let left = DELAY;
    wait.textContent = t("wg_probe_wait", { n: left });
    const tick = setInterval(() => {
      left = Math.max(0, left - 1);
      wait.textContent = t("wg_probe_wait", { n: left });
    }, 1000);
    let r;
    try {
      r = await busy(button, () => call("window_guard_probe", DELAY));
    } finally {
      clearInterval(tick);
      wait.textContent = "";
    }
    if (!r) return;
    out.hidden = false;
    if (!r.ok) {
      out.className = "probe-result error";
      out.replaceChildren(h("p", { text: r.error || "?" }));
      return;
    }
    out.className = "probe-result " + (r.accepted ? "ok" : "error");
    const list = (r.keywords || []).join(", ");
    out.replaceChildren(
      h("div", { class: "label", text: t("wg_probe_title") }),
      h("p", { class: "probe-title mono", text: r.title || "—" }),
      h("p", { class: "probe-verdict", text: t(r.accepted ? "wg_probe_yes" : "wg_probe_no") }),
      h("p", { class: "hint small", text: t(r.default_keywords ? "wg_probe_defaults" : "wg_probe_saved", { list }) }),
      ...(r.guard_enabled ? [] : [h("p", { class: "hint small warn", text: t("wg_probe_off") })]),
    );
  }

  async function checkTemplate() {
    const out = $("tpl-check-result");
    const r = await busy($("tpl-check"), () => call("template_check", $("tpl-text").value));
    if (!r) return;
    out.hidden = false;
    if (!r.ok) {
      out.className = "check-result error";
      out.replaceChildren(h("p", { text: resultText(r) }));
      return;
    }
    out.className = "check-result " + (r.over || r.issues.length ? "error" : "ok");
    out.replaceChildren(
      h("p", { class: "check-verdict", text: t(r.over ? "tpl_check_over" : "tpl_check_ok", { n: r.length }) }),
      ...(r.issues.length ? [h("ul", { class: "warnings" }, ...r.issues.map((m) => h("li", { text: "⚠ " + m })))] : []),
      h("div", { class: "label", text: t("tpl_check_longest") }),
      h("div", { class: "preview small", text: r.message }),
      h("p", { class: "hint small", text: t("tpl_check_unsaved") }),
    );
  }

  // ---- X Tools

  // Like busy, but a failed call is told inside `out`, where the result would have been.
  async function inline(out, button, action) {
    button.disabled = true;
    button.classList.add("busy");
    try {
      return await action();
    } catch (e) {
      out.replaceChildren(h("p", { class: "notice error", role: "alert", text: errorText(e) }));
      return undefined;
    } finally {
      button.disabled = false;
      button.classList.remove("busy");
    }
  }

  // X's creation time as a local date and time, or as sent when it does not read as a date.
  function fmtDate(text) {
    const d = new Date(text || "");
    if (!text || Number.isNaN(d.getTime())) return text || "—";
    return d.toLocaleString(I18n.lang(), { dateStyle: "medium", timeStyle: "short" });
  }

  function fmtCount(n) {
    return n == null ? "—" : Number(n).toLocaleString(I18n.lang());
  }

  async function inspect(ev) {
    ev.preventDefault();
    const url = $("insp-url").value.trim();
    const out = $("insp-result");
    if (!url) return;
    out.replaceChildren(h("p", { class: "muted", text: t("busy") }));
    const r = await inline(out, $("insp-go"), () => call("tweet_inspect", url));
    if (!r) return;
    if (!r.ok) {
      out.replaceChildren(h("p", { class: "notice error", role: "alert", text: r.error || "?" }));
      return;
    }
    const d = r.data || {};
    out.replaceChildren(
      h("div", { class: "tweet" },
        h("div", { class: "tweet-head" }, h("strong", { text: d.author || "?" }), h("span", { class: "muted", text: "@" + (d.screen_name || "?") })),
        h("p", { class: "tweet-text", text: d.text || "" }),
        h("div", { class: "tweet-stats" },
          h("div", null, h("span", { class: "stat-num small", text: fmtCount(d.like_count) }), h("span", { class: "label", text: t("insp_likes") })),
          h("div", null, h("span", { class: "stat-num small", text: fmtCount(d.reply_count) }), h("span", { class: "label", text: t("insp_replies") })),
          h("div", null, h("span", { class: "small", title: d.created_at || "", text: fmtDate(d.created_at) }), h("span", { class: "label", text: t("insp_created") }))),
        h("div", { class: "mono muted small", text: "ID " + (d.id || "") })),
    );
  }

  function accountsTyped() {
    return $("media-accounts").value.split(/[\s,;]+/).filter((s) => s !== "");
  }

  async function openUrl(url) {
    try {
      const r = await call("open_url", url);
      if (!r.ok) toast(resultText(r), "error");
    } catch (e) {
      fail(e);
    }
  }

  function mediaTile(row, m) {
    const img = h("img", { src: m.poster || m.url, alt: (row.text || "").slice(0, 80), loading: "lazy", decoding: "async" });
    img.addEventListener("error", () => img.classList.add("broken"), { once: true });
    return h("button", {
      type: "button",
      class: "tile",
      title: row.text || "",
      "aria-label": "@" + row.screen_name + " · " + row.age + ((row.text && " · " + row.text.slice(0, 60)) || ""),
      onclick: () => openUrl(row.url),
    }, img,
    m.kind !== "photo" ? h("span", { class: "tile-badge", text: "▶ " + t("media_video") }) : null,
    h("span", { class: "tile-meta" }, h("span", { text: "♥ " + fmtCount(row.like_count) }), h("span", { text: row.age || "" })));
  }

  async function mediaSearch(ev) {
    ev.preventDefault();
    const accounts = accountsTyped();
    const out = $("media-result");
    if (!accounts.length) {
      out.replaceChildren(h("p", { class: "hint warn", text: t("media_need_account") }));
      return;
    }
    out.replaceChildren(h("p", { class: "muted", text: t("busy") }));
    const r = await inline(out, $("media-go"), () => call("media_search", accounts, $("media-originals").checked));
    if (!r) return;
    const results = Array.isArray(r.accounts) ? r.accounts : [];
    S.cfg.timeline_accounts = results.map((a) => a.account);
    S.cfg.timeline_originals_only = $("media-originals").checked;
    out.replaceChildren(
      ...results.map((a) => {
        const rows = a.ok ? a.rows || [] : [];
        const tiles = rows.flatMap((row) => (row.media || []).map((m) => mediaTile(row, m)));
        return h("section", { class: "account" },
          h("div", { class: "account-head" },
            h("h3", { text: "@" + a.account }),
            a.ok ? h("span", { class: "muted small", text: t("media_count", { n: rows.length }) }) : null,
            h("span", { class: "spacer" }),
            h("button", { type: "button", class: "btn small", text: t("media_open"), onclick: () => openMediaPage(a.account) })),
          a.ok
            ? tiles.length ? h("div", { class: "media-grid" }, tiles) : h("p", { class: "empty", text: t("media_none") })
            : h("p", { class: "notice error", role: "alert", text: a.error || "?" }));
      }),
    );
  }

  async function openMediaPage(account) {
    try {
      const r = await call("open_media_page", account);
      if (!r.ok) toast(resultText(r), "error");
    } catch (e) {
      fail(e);
    }
  }

  function renderCookies() {
    const key = S.cookiesSet ? "cookies_set" : S.cookiesReenter ? "cookies_reenter" : "cookies_none";
    $("cookie-state").textContent = t(key);
    $("cookie-state").className = "cookie-state " + (S.cookiesSet ? "on" : S.cookiesReenter ? "reenter" : "off");
  }

  async function saveCookies(ev) {
    ev.preventDefault();
    const auth = $("ck-auth");
    const ct0 = $("ck-ct0");
    const a = auth.value;
    const c = ct0.value;
    // The fields are emptied before the answer: the page keeps nothing of them.
    auth.value = "";
    ct0.value = "";
    const r = await busy($("ck-save"), () => call("set_x_cookies", a, c));
    if (!r) return;
    if (!r.ok) {
      toast(resultText(r), "error");
      return;
    }
    S.cookiesSet = a.trim() !== "" && c.trim() !== "";
    S.cookiesReenter = false;
    renderCookies();
    toast(t(S.cookiesSet ? "cookies_saved" : "cookies_cleared"));
  }

  async function clearCookies() {
    $("ck-auth").value = "";
    $("ck-ct0").value = "";
    const r = await busy($("ck-clear"), () => call("set_x_cookies", "", ""));
    if (!r) return;
    if (!r.ok) {
      toast(resultText(r), "error");
      return;
    }
    S.cookiesSet = false;
    S.cookiesReenter = false;
    renderCookies();
    toast(t("cookies_cleared"));
  }

  async function openExtension() {
    const msg = $("ext-msg");
    msg.textContent = "";
    const r = await busy($("ext-open"), () => call("open_extension_install"));
    if (!r) return;
    if (r.ok) msg.textContent = t("ext_opened", { path: r.path });
    else msg.textContent = r.error === "no encontrada" ? t("ext_missing") : resultText(r);
  }

  function renderTools() {
    $("media-accounts").value = (S.cfg.timeline_accounts || []).join(", ");
    $("media-originals").checked = S.cfg.timeline_originals_only !== false;
    renderCookies();
  }

  // ---- updates, what's new, support, feedback

  async function refreshUpdate() {
    try {
      const u = await call("update_state");
      S.updateSupported = Boolean(u.supported);
      S.update = u.available ? { version: u.version, url: u.url, notes: u.notes } : S.update;
    } catch (e) {
      if (!(e instanceof BridgeError && e.unavailable)) return;
      // Without the update operations the bootstrap still carries the update record.
      try {
        const b = await call("bootstrap");
        if (b && b.update) S.update = b.update;
      } catch (e2) {
        return;
      }
    }
    renderUpdate();
  }

  function renderUpdate() {
    const u = S.update;
    let dismissed = "";
    try {
      dismissed = sessionStorage.getItem("tavlin.update.later") || "";
    } catch (e) {
      dismissed = "";
    }
    const banner = $("update-banner");
    banner.hidden = !u || !u.version || dismissed === u.version;
    if (banner.hidden) return;
    banner.setAttribute("aria-label", t("upd_available", { v: u.version }));
    $("update-title").textContent = t("upd_available", { v: u.version });
    $("update-notes").textContent = u.notes || "";
    $("update-now").textContent = S.updateSupported === false ? t("upd_get") : t("upd_now");
  }

  async function updateNow() {
    const u = S.update;
    if (!u) return;
    if (S.updateSupported === false) {
      await openUrl(u.url);
      return;
    }
    const btn = $("update-now");
    const r = await busy(btn, () => call("update_apply"));
    if (!r) return;
    if (r.ok) {
      $("update-title").textContent = t("upd_working");
      $("update-notes").textContent = "";
      btn.hidden = true;
      $("update-later").hidden = true;
    } else {
      toast(resultText(r), "error");
    }
  }

  function updateLater() {
    try {
      if (S.update) sessionStorage.setItem("tavlin.update.later", S.update.version);
    } catch (e) {
      /* storage may be off */
    }
    $("update-banner").hidden = true;
  }

  function releaseNode(rel) {
    if (!rel || typeof rel !== "object") return h("li", { text: String(rel) });
    const items = Object.values(rel).find((v) => Array.isArray(v)) || [];
    const head = [rel.version, rel.date].filter(Boolean).join(" · ");
    return h("li", { class: "release" },
      h("div", { class: "release-head" }, h("strong", { text: rel.title || rel.version || "" }), h("span", { class: "muted small", text: head })),
      items.length ? h("ul", null, items.map((x) => h("li", { text: typeof x === "string" ? x : x && (x.text || x.title) ? x.text || x.title : JSON.stringify(x) }))) : null,
      typeof rel.notes === "string" ? h("p", { class: "hint", text: rel.notes }) : null);
  }

  // Opens the what's-new notice; answers {closed} (a promise of its closing) once it is open,
  // or null when there is nothing to show.
  async function showWhatsNew(always) {
    let releases = [];
    try {
      const c = await call("changelog");
      releases = Array.isArray(c.releases) ? c.releases : [];
    } catch (e) {
      if (always) fail(e);
      return null;
    }
    if (!releases.length && !always) {
      call("mark_version_seen").catch(() => {});
      return null;
    }
    const extra = releases.length
      ? h("ul", { class: "releases" }, releases.slice(0, 6).map(releaseNode))
      : h("p", { class: "empty", text: t("wn_empty") });
    const closed = modal({ title: t("wn_title", { v: S.version }), extra, buttons: [{ label: t("wn_close"), value: true, kind: "primary", cancel: true, submit: true }] })
      .then(() => call("mark_version_seen"))
      .catch(() => {});
    return { closed };
  }

  async function checkWhatsNew() {
    try {
      const w = await call("whatsnew_state");
      if (w.show) return await showWhatsNew(false);
    } catch (e) {
      /* without the operation there is no notice */
    }
    return null;
  }

  function renderSupport() {
    $("support-version").textContent = t("version_label", { v: S.version });
    $("brand-version").textContent = "v" + S.version;
    const box = $("fb-stars");
    const legend = box.querySelector("legend");
    box.replaceChildren(legend,
      h("div", { class: "star-row" },
        [1, 2, 3, 4, 5].map((n) =>
          h("label", { class: "star" + (n <= S.rating ? " on" : "") },
            h("input", { type: "radio", name: "rating", value: String(n), checked: n === S.rating, class: "sr-only", onchange: () => { S.rating = n; renderSupport(); box.querySelector(`input[value="${n}"]`).focus(); } }),
            h("span", { "aria-hidden": "true", text: "★" }),
            h("span", { class: "sr-only", text: t("fb_star", { n }) })))));
  }

  async function sendTicket(ev) {
    ev.preventDefault();
    const msg = $("tk-msg");
    msg.textContent = "";
    msg.className = "form-msg";
    const r = await busy($("tk-send"), () => call("submit_ticket", $("tk-subject").value, $("tk-message").value, $("tk-email").value));
    if (!r) return;
    if (r.ok) {
      $("tk-subject").value = "";
      $("tk-message").value = "";
      msg.textContent = t("sup_sent");
      msg.classList.add("ok");
    } else {
      msg.textContent = r.error || "?";
      msg.classList.add("error");
    }
  }

  async function sendFeedback(ev) {
    ev.preventDefault();
    const msg = $("fb-msg");
    msg.className = "form-msg";
    if (S.rating < 1) {
      msg.textContent = t("fb_need_rating");
      msg.classList.add("error");
      return;
    }
    msg.textContent = "";
    const r = await busy($("fb-send"), () =>
      call("submit_testimonial", S.rating, $("fb-message").value, $("fb-email").value, $("fb-contact").checked),
    );
    if (!r) return;
    if (r.ok) {
      $("fb-message").value = "";
      S.rating = 0;
      renderSupport();
      msg.textContent = t("fb_sent");
      msg.classList.add("ok");
      if (!S.cfg.testimonial_prompt_dismissed) setNow({ testimonial_prompt_dismissed: true });
    } else {
      msg.textContent = r.error || "?";
      msg.classList.add("error");
    }
  }

  // ---- wiring

  function renderAll() {
    renderSettingsNav();
    renderHome();
    renderHistory();
    renderProfiles();
    renderTemplates();
    renderStatsTiles();
    renderTools();
    renderSupport();
    renderUpdate();
    if (S.screen === "settings") SettingsEditor.open(S.card);
  }

  function on(id, event, fn) {
    $(id).addEventListener(event, fn);
  }

  async function engineToggle() {
    const running = S.state && S.state.running;
    const r = await busy($("engine-toggle"), () => call(running ? "engine_stop" : "engine_start"));
    if (!r) return;
    setState(r);
    if (running) toast(t("status_stopped"));
    pollSoon();
  }

  async function stateOp(op, button, okText) {
    const r = await busy(button, () => call(op));
    if (!r) return;
    setState(r);
    if (okText) toast(okText);
  }

  function wire() {
    for (const b of document.querySelectorAll(".nav-item")) b.addEventListener("click", () => show(b.dataset.screen));
    $("nav").addEventListener("keydown", (ev) => {
      if (ev.key !== "ArrowDown" && ev.key !== "ArrowUp") return;
      const items = [...document.querySelectorAll(".nav-item")];
      const i = items.indexOf(document.activeElement);
      if (i < 0) return;
      ev.preventDefault();
      items[(i + (ev.key === "ArrowDown" ? 1 : items.length - 1)) % items.length].focus();
    });
    on("theme-toggle", "click", toggleTheme);
    on("engine-toggle", "click", engineToggle);
    on("trigger-change", "click", async () => {
      S.card = "hotkey";
      await show("settings");
      $("set-hotkey").focus();
    });
    on("cooldown-cancel", "click", () => stateOp("cooldown_cancel", $("cooldown-cancel")));
    on("rt-subtract", "click", () => stateOp("rt_subtract", $("rt-subtract")));
    on("rt-add", "click", () => stateOp("rt_add", $("rt-add")));
    on("fb-prompt-go", "click", () => show("support"));
    on("fb-prompt-dismiss", "click", async () => {
      await setNow({ testimonial_prompt_dismissed: true });
      renderHome();
    });

    on("profile-add", "click", profileAdd);
    on("profile-rotate", "change", async (ev) => {
      const r = await setNow({ rotate_profiles: ev.target.checked });
      if (r) S.profiles.rotate = Boolean(S.cfg.rotate_profiles);
      pollSoon();
    });
    on("pe-name", "input", () => ProfileEditor.mark());
    on("pe-links", "input", () => ProfileEditor.mark());
    on("pe-save", "click", () => ProfileEditor.apply());
    on("pe-delete", "click", profileRemove);
    on("pe-use", "click", async () => {
      if (!(await guard(ProfileEditor))) return;
      const r = await busy($("pe-use"), () => call("profile_switch", S.editing));
      if (!r) return;
      setState(r);
      await refreshProfiles();
    });
    on("pe-reset", "click", async () => {
      const r = await busy($("pe-reset"), () => call("profile_reset_counter", S.editing));
      if (!r) return;
      S.profiles = r;
      renderProfiles();
      toast(t("status_reset_cnt"));
      pollSoon();
    });
    const addLink = () => {
      const link = TextRules.cleanLink($("pe-link-new").value);
      if (!link) return;
      const cur = $("pe-links").value.replace(/\s+$/, "");
      $("pe-links").value = cur ? cur + "\n" + link : link;
      $("pe-link-new").value = "";
      ProfileEditor.mark();
      $("pe-link-new").focus();
    };
    on("pe-link-add", "click", addLink);
    on("pe-link-new", "keydown", (ev) => {
      if (ev.key === "Enter") {
        ev.preventDefault();
        addLink();
      }
    });
    on("pe-import-txt", "click", () => $("pe-import-file").click());
    on("pe-import-file", "change", async (ev) => {
      const file = ev.target.files && ev.target.files[0];
      ev.target.value = "";
      if (!file) return;
      const found = lines(await file.text()).map(TextRules.cleanLink).filter((s) => s !== "");
      if (!found.length) return;
      const cur = $("pe-links").value.replace(/\s+$/, "");
      $("pe-links").value = (cur ? cur + "\n" : "") + found.join("\n");
      ProfileEditor.mark();
      toast(t("links_imported", { n: found.length }));
    });
    on("backup-export", "click", exportBackup);
    on("backup-import", "click", importBackup);

    on("tpl-text", "input", () => {
      TemplateEditor.check();
      $("tpl-check-result").hidden = true;
    });
    on("tpl-name", "input", () => TemplateEditor.check());
    on("tpl-save", "click", () => TemplateEditor.apply());
    on("tpl-delete", "click", templateRemove);
    on("tpl-add", "click", templateAdd);
    on("group-new", "click", groupCreate);
    on("tpl-rotate", "change", async (ev) => {
      const on_ = ev.target.checked;
      const r = await busy(null, () => call("template_set_rotate", on_));
      if (r && r.ok) S.tpl.rotate = on_;
      else ev.target.checked = Boolean(S.tpl.rotate);
    });
    on("preview-refresh", "click", refreshPreview);
    on("preview-copy", "click", copyPreview);
    on("wm-remove", "change", async (ev) => {
      await setNow({ remove_watermark: ev.target.checked });
      refreshPreview();
    });
    on("emoji-add", "click", () => emojiAdd($("emoji-new").value));
    on("emoji-new", "keydown", (ev) => {
      if (ev.key === "Enter") {
        ev.preventDefault();
        emojiAdd($("emoji-new").value);
      }
    });

    for (const form of document.querySelectorAll(".settings-card")) {
      form.addEventListener("submit", (ev) => ev.preventDefault());
      if (form.dataset.instant === "1") continue;
      form.addEventListener("input", () => SettingsEditor.changed());
      form.addEventListener("change", () => SettingsEditor.changed());
    }
    on("set-save", "click", () => SettingsEditor.apply());
    on("set-discard", "click", () => SettingsEditor.discard());
    on("set-defaults", "click", () => SettingsEditor.defaults());
    for (const r of document.querySelectorAll('input[name="theme"]')) r.addEventListener("change", () => setNow({ theme: r.value }));
    cardForm("appearance").querySelector('[data-key="bg_anim_enabled"]').addEventListener("change", (ev) => setNow({ bg_anim_enabled: ev.target.checked }));
    on("accent-custom", "change", (ev) => setAccent(ev.target.value.toUpperCase()));
    on("set-lang", "change", (ev) => setLanguage(ev.target.value));
    on("wheel-apply", "click", applyWheel);

    on("stats-reset-session", "click", () => stateOp("reset_session", $("stats-reset-session"), t("status_reset_ses")));
    on("st-csv", "click", exportCsv);
    on("st-goal-form", "submit", saveGoal);
    on("growth-refresh", "click", refreshGrowth);
    on("snd-test-beep", "click", () => testSound("beep"));
    on("snd-test-wav", "click", () => testSound("wav"));
    on("wg-probe", "click", probeGuard);
    on("tpl-check", "click", checkTemplate);

    on("insp-form", "submit", inspect);
    on("media-form", "submit", mediaSearch);
    on("cookie-form", "submit", saveCookies);
    on("ck-clear", "click", clearCookies);
    on("ext-open", "click", openExtension);

    on("update-now", "click", updateNow);
    on("update-later", "click", updateLater);
    on("whatsnew-open", "click", () => showWhatsNew(true));
    on("ticket-form", "submit", sendTicket);
    on("fb-form", "submit", sendFeedback);

    document.addEventListener("visibilitychange", () => {
      if (!document.hidden) pollSoon();
    });
    window.addEventListener("beforeunload", (ev) => {
      const ed = screenEditor(S.screen);
      if (ed && ed.dirty()) ev.preventDefault();
    });
  }

  async function start() {
    wire();
    try {
      await reboot();
    } catch (e) {
      document.body.classList.remove("booting");
      $("offline").hidden = false;
      $("offline").textContent = errorText(e);
      return;
    }
    document.body.classList.remove("booting");
    let first = "home";
    try {
      first = sessionStorage.getItem("tavlin.screen") || "home";
    } catch (e) {
      first = "home";
    }
    await show(first);
    // Ready once the what's-new notice is decided (and open, when there is one).
    await checkWhatsNew();
    document.body.classList.add("ready");
    performance.mark("tavlin-ready");
    pollTimer = setTimeout(poll, pollDelay());
    refreshUpdate();
    // The start-up update check may finish after the first answer.
    setTimeout(refreshUpdate, 4000);
    setTimeout(refreshUpdate, 30000);
    setInterval(refreshUpdate, 10 * 60 * 1000);
  }

  // One polling cycle (the state call and the redraw), for the page benchmark.
  async function pollOnce() {
    setState(await call("state"));
  }

  return { start, show, pollOnce };
})();

document.addEventListener("DOMContentLoaded", () => App.start());

// The background drifts only while Tavlin's window has the focus: once the user is back in
// the browser sending, the page sits still and costs no processor time.
(() => {
  const still = () =>
    document.body && document.body.classList.toggle("bg-paused", document.hidden || !document.hasFocus());
  window.addEventListener("focus", still);
  window.addEventListener("blur", still);
  document.addEventListener("visibilitychange", still);
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", still);
  else still();
})();
