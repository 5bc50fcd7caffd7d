// The page's entry: the bootstrap, the theme and the language, navigation between the
// screens, the state poll, and each screen's wiring. The page holds no state the bridge does
// not hand it; it redraws from each answer.

import { BridgeError, call, early } from "./bridge.js";
import { $, errorText, guard, on, showOne, t, wireTruncationTips } from "./dom.js";
import { I18n } from "./i18n.js";
import { renderShortcuts, wireKeys } from "./keys.js";
import { refreshGrowth, wireGrowth } from "./screens/growth.js";
import { refreshHistory, renderHistory, renderHome, wireHome } from "./screens/home.js";
import { ProfileEditor, refreshProfiles, renderProfiles, wireProfiles } from "./screens/profiles.js";
import { SettingsEditor, followShortcutBinding, renderSettingsNav, wireSettings } from "./screens/settings.js";
import { refreshStats, renderStatsTiles, wireStats } from "./screens/stats.js";
import { checkWhatsNew, refreshUpdate, renderSupport, renderUpdate, wireSupport } from "./screens/support.js";
import { TemplateEditor, refreshPreview, refreshWatermark, renderTemplates, wireTemplates } from "./screens/templates.js";
import { renderTools, wireTools } from "./screens/tools.js";
import { startDrift } from "./drift.js";
import { S } from "./state.js";
import { Theme } from "./theme.js";

// ---- theme and language

export function applyTheme() {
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

export function translate() {
  document.documentElement.lang = I18n.lang();
  for (const n of document.querySelectorAll("[data-i18n]")) n.textContent = t(n.dataset.i18n);
  for (const n of document.querySelectorAll("[data-i18n-ph]")) n.placeholder = t(n.dataset.i18nPh);
  for (const n of document.querySelectorAll("[data-i18n-aria]")) n.setAttribute("aria-label", t(n.dataset.i18nAria));
  for (const n of document.querySelectorAll("[data-i18n-title]")) n.title = t(n.dataset.i18nTitle);
  renderShortcuts();
}

// Takes a bootstrap record in: the page keeps a copy of the configuration without the
// two X session cookies, and only whether they are set or must be entered again.
export function takeBoot(b) {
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
  S.desktop = b.desktop && typeof b.desktop === "object" ? b.desktop : null;
  if (b.update) S.update = b.update;
  if (b.watermark) S.cfg.remove_watermark = Boolean(b.watermark.remove);
  I18n.load(b.strings, cfg.language);
  S.editing = Math.min(S.editing, Math.max(0, S.profiles.profiles.length - 1));
  applyTheme();
  translate();
  renderAll();
}

export async function reboot() {
  takeBoot(await call("bootstrap"));
}

// When each step of the page's start came, in ms from its loading's start: the bridge writes
// them on a debug line beside the ready one.
function startSteps(marks) {
  const nav = performance.getEntriesByType("navigation")[0];
  const steps = nav ? { html: nav.responseEnd, parsed: nav.domInteractive, modules: nav.domContentLoadedEventStart } : {};
  return Object.assign(steps, marks, { ready: performance.now() });
}

// ---- navigation

export const SCREENS = ["home", "profiles", "templates", "settings", "stats", "growth", "tools", "support"];

export function screenEditor(name) {
  if (name === "profiles") return ProfileEditor;
  if (name === "templates") return TemplateEditor;
  if (name === "settings") return SettingsEditor;
  return null;
}

export async function show(name, opts = {}) {
  if (!SCREENS.includes(name)) name = "home";
  if (S.screen && S.screen !== name) {
    const ed = screenEditor(S.screen);
    if (ed && !(await guard(ed))) return false;
  }
  const from = S.screen;
  // Drawn before it is the screen in front: its editor takes the record's values, where in
  // front it would keep what it holds as the user's typing.
  drawScreen(name);
  S.screen = name;
  showOne(".screen", ".nav-item", "screen", name, "page");
  try {
    sessionStorage.setItem("tavlin.screen", name);
  } catch (e) {
    /* storage may be off */
  }
  if (!opts.keepScroll) $("main").scrollTop = 0;
  await onEnter(name);
  // Coming to a screen that shows the state live: fresh figures now, not at the next poll.
  if (from !== name && LIVE_SCREENS.includes(name) && document.body.classList.contains("ready")) pollSoon();
  return true;
}

export async function onEnter(name) {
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
  } else if (name === "profiles") {
    refreshProfiles();
  } else if (name === "home") {
    refreshHistory();
  }
}

// ---- polling the state

// As often as the screen in front needs the state: every second on the screens that count
// the sends or the cool-down down while the engine works, every five seconds for the side
// bar's engine light elsewhere, rarely while the page is hidden.
export const LIVE_SCREENS = ["home", "stats"];
export let pollTimer = 0;
export function pollDelay() {
  if (document.hidden) return 15000;
  const s = S.state;
  const working = s && (s.running || s.executing || s.cooling);
  return working && LIVE_SCREENS.includes(S.screen) ? 1000 : 5000;
}
export async function poll() {
  clearTimeout(pollTimer);
  try {
    setState(await call("state"));
    $("offline").hidden = true;
  } catch (e) {
    if (e instanceof BridgeError && e.offline) $("offline").hidden = false;
  }
  pollTimer = setTimeout(poll, pollDelay());
}
export function pollSoon() {
  clearTimeout(pollTimer);
  pollTimer = setTimeout(poll, 50);
}

export function setState(st) {
  if (!st || typeof st !== "object") return;
  const before = S.state;
  S.state = st;
  followShortcutBinding(st);
  // An idle poll answers what the page shows already: nothing to draw again (a redraw
  // repaints the window, which drawn in software is most of an idle poll's cost).
  if (before && JSON.stringify(before) === JSON.stringify(st)) return;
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

// ---- wiring

// What each screen draws from the bootstrap record, beyond what every state answer redraws.
const DRAW = {
  home: () => {},
  profiles: renderProfiles,
  templates: renderTemplates,
  settings: renderSettingsNav,
  stats: () => {},
  growth: () => {},
  tools: renderTools,
  support: renderSupport,
};
// The screens drawn from the latest bootstrap record. The one in front is drawn with the
// record; each other screen the first time it is opened after it.
const drawn = new Set();
// The screen the start opens, before any is shown.
let firstScreen = "home";

export function drawScreen(name) {
  if (drawn.has(name) || !(name in DRAW)) return;
  drawn.add(name);
  DRAW[name]();
}

export function renderAll() {
  // What shows whichever screen is in front: the side bar, the engine, the history, the
  // update banner.
  $("brand-version").textContent = "v" + S.version;
  renderHome();
  renderHistory();
  renderStatsTiles();
  renderUpdate();
  drawn.clear();
  drawScreen(S.screen || firstScreen);
  if (S.screen === "settings") SettingsEditor.open(S.card);
}

export function wire() {
  wireTruncationTips();
  wireKeys();
    for (const b of document.querySelectorAll(".nav-item")) b.addEventListener("click", () => show(b.dataset.screen));
    $("nav").addEventListener("keydown", (ev) => {
      if (ev.key !== "ArrowDown" && ev.key !== "ArrowUp") return;
      const items = [...document.querySelectorAll(".nav-item")];
      const i = items.indexOf(document.activeElement);
      if (i < 0) return;
      ev.preventDefault();
      items[(i + (ev.key === "ArrowDown" ? 1 : items.length - 1)) % items.length].focus();
    });
    wireHome();
    wireProfiles();
    wireTemplates();
    wireSettings();
    wireStats();
    wireGrowth();
    wireTools();
    wireSupport();

    document.addEventListener("visibilitychange", () => {
      if (!document.hidden) pollSoon();
    });
    window.addEventListener("beforeunload", (ev) => {
      const ed = screenEditor(S.screen);
      if (ed && ed.dirty()) ev.preventDefault();
    });
  }

export async function start() {
  wire();
  // Asked beside the bootstrap: the notice is decided as soon as the first screen is drawn.
  const whatsNew = early("whatsnew_state");
  whatsNew.catch(() => {});
  try {
    firstScreen = sessionStorage.getItem("tavlin.screen") || "home";
  } catch (e) {
    firstScreen = "home";
  }
  if (!SCREENS.includes(firstScreen)) firstScreen = "home";
  const marks = {};
  try {
    const boot = await early("bootstrap");
    marks.bootstrap = performance.now();
    takeBoot(boot);
    marks.drawn = performance.now();
  } catch (e) {
    document.body.classList.remove("booting");
    $("offline").hidden = false;
    $("offline").textContent = errorText(e);
    return;
  }
  document.body.classList.remove("booting");
  await show(firstScreen);
  marks.shown = performance.now();
  // Ready once the what's-new notice is decided (and open, when there is one).
  await checkWhatsNew(whatsNew);
  document.body.classList.add("ready");
  performance.mark("tavlin-ready");
  // The bridge writes it down, where the start-up is timed from outside the page.
  call("page_ready", performance.now(), startSteps(marks)).catch(() => {});
  pollTimer = setTimeout(poll, pollDelay());
  refreshUpdate();
  // The start-up update check may finish after the first answer.
  setTimeout(refreshUpdate, 4000);
  setTimeout(refreshUpdate, 30000);
  setInterval(refreshUpdate, 10 * 60 * 1000);
}

// One polling cycle (the state call and the redraw), for the page benchmark.
export async function pollOnce() {
  setState(await call("state"));
}

document.addEventListener("DOMContentLoaded", () => start());

// The background drifts only while Tavlin's window has the focus: once the user is back in
// the browser sending, the page sits still and costs no processor time.
if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", () => startDrift());
else startDrift();
