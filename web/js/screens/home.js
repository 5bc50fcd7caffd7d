// Home: the engine card, the counters, the last sends and the feedback prompt.

import { BridgeError, call } from "../bridge.js";
import { $, busy, fail, h, hotkeyLabel, on, t, toast } from "../dom.js";
import { pollSoon, setState, show } from "../main.js";
import { setNow } from "./settings.js";
import { groupLabel } from "./templates.js";
import { I18n } from "../i18n.js";
import { DEFAULTS, FEEDBACK_PROMPT_AFTER, S } from "../state.js";

// ---- Home

export function statusKind(text) {
  const c = Array.from(text || "")[0] || "";
  if (c === "✦") return "ok";
  if (c === "⟳") return "busy";
  if (c === "✗") return "error";
  if (c === "❄") return "cool";
  if (c === "⚠" || c === "⏰" || c === "🚫" || c === "⏳") return "warn";
  return "plain";
}

// The state record's status line in the page's language: its key and arguments through the
// page's table (a trigger name shown as its label, the input backend's name translated); the
// bridge's Spanish text as it came when the page does not know the key, and always in Spanish.
export function statusText(st) {
  const key = st && st.status_key;
  if (!key || I18n.lang() === "es" || !I18n.has(key)) return (st && st.status) || "";
  const args = { ...(st.status_args || {}) };
  if (args.hotkey) args.hotkey = hotkeyLabel(args.hotkey);
  const input = /^Entrada global \((.+)\)$/.exec(args.input || "");
  if (input) args.input = t("eng_input_global", { system: input[1] });
  return t(key, args);
}

export function clock(sec) {
  const s = Math.max(0, Math.trunc(sec || 0));
  return String(Math.floor(s / 60)).padStart(2, "0") + ":" + String(s % 60).padStart(2, "0");
}

export function renderHome() {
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
  line.textContent = statusText(st);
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
  renderFirstSteps();
}

// What paces the sends: the limits that are on, each as a short chip.
export function renderEngineFoot() {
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

export function historyTable(list, limit) {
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

export function renderHistory() {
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

export let historyInFlight = false;
export async function refreshHistory() {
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

// What a start would lack, each with the screen that mends it: a link in the active profile,
// and a text in the template the next send takes (any of its folder's when they rotate).
export function startMissing() {
  const missing = [];
  const p = S.profiles.profiles[S.profiles.active];
  if (!p || !(p.links || []).some((l) => String(l).trim() !== "")) {
    missing.push({ key: "missing_link", name: p ? p.name : "—", screen: "profiles" });
  }
  const T = S.tpl;
  const texts = !T ? [] : T.rotate ? T.templates.filter((_, i) => (T.groups[i] ?? "") === T.active_group) : [T.templates[T.active]];
  if (!texts.some((x) => String(x || "").trim() !== "")) {
    missing.push({ key: "missing_template", name: (T && T.names[T.active]) || "—", screen: "templates" });
  }
  return missing;
}

function renderMissing(missing) {
  const box = $("engine-missing");
  box.hidden = missing.length === 0;
  box.replaceChildren(...(missing.length ? [
    h("p", { class: "label", text: t("missing_title") }),
    h("ul", { class: "missing-list" }, missing.map((m) =>
      h("li", { "data-missing": m.screen }, h("span", { text: t(m.key, { name: m.name }) }), " ",
        h("button", { type: "button", class: "link-btn", text: t("go_fix"), onclick: () => show(m.screen) })))),
  ] : []));
}

// The first steps, kept on Home until all are done once: a profile with a link, a template
// with text, the trigger chosen, a first send.
const STEPS_KEY = "tavlin.first_steps";

function stepsSeen() {
  try {
    return JSON.parse(localStorage.getItem(STEPS_KEY) || "{}") || {};
  } catch (e) {
    return {};
  }
}

export function markStep(name) {
  try {
    localStorage.setItem(STEPS_KEY, JSON.stringify({ ...stepsSeen(), [name]: true }));
  } catch (e) {
    /* storage may be off: the step then counts from what the bridge tells */
  }
  renderFirstSteps();
}

export function renderFirstSteps() {
  const st = S.state;
  if (!st) return;
  const seen = stepsSeen();
  const missing = startMissing().map((m) => m.screen);
  const steps = [
    ["fs_link", !missing.includes("profiles"), "profiles"],
    ["fs_template", !missing.includes("templates"), "templates"],
    ["fs_trigger", Boolean(seen.trigger) || (st.hotkey && st.hotkey !== DEFAULTS.hotkey), "settings"],
    ["fs_send", Boolean(seen.test_send) || st.total > 0, null],
  ];
  const all = steps.every(([, done]) => done);
  if (all && !seen.all) markStepsDone();
  $("first-steps").hidden = all || Boolean(seen.all);
  $("first-steps-list").replaceChildren(...steps.map(([key, done, screen]) =>
    h("li", { class: "step" + (done ? " done" : ""), "data-step": key },
      h("span", { class: "step-mark", "aria-hidden": "true", text: done ? "✓" : "○" }),
      h("span", { class: "step-text", text: t(key) }),
      h("span", { class: "sr-only", text: t(done ? "fs_done" : "fs_todo") }),
      !done && screen ? h("button", { type: "button", class: "link-btn", text: t("go_fix"), onclick: () => goStep(screen) }) : null)));
  if (!$("engine-missing").hidden) renderMissing(startMissing());
}

function markStepsDone() {
  try {
    localStorage.setItem(STEPS_KEY, JSON.stringify({ ...stepsSeen(), all: true }));
  } catch (e) {
    /* storage may be off */
  }
}

// ---- the test send into the scratch box

// What Enter sent from the scratch box since the test began, as X's reply box would send it:
// Enter sends and empties the box, Shift+Enter is a new line.
let arrived = [];

function scratchKey(ev) {
  if (ev.key !== "Enter" || ev.shiftKey || ev.isComposing) return;
  ev.preventDefault();
  const box = ev.currentTarget;
  if (box.value.trim() === "") return;
  arrived.push(box.value);
  box.value = "";
  const shown = $("scratch-arrived");
  shown.textContent = arrived[arrived.length - 1];
  shown.hidden = false;
}

function scratchSays(text, kind) {
  const out = $("scratch-result");
  out.textContent = text;
  out.className = "scratch-result" + (kind ? " " + kind : "");
}

const sameText = (a, b) => a.replace(/\r\n?/g, "\n") === b.replace(/\r\n?/g, "\n");

export async function testSend() {
  const missing = startMissing();
  renderMissing(missing);
  if (missing.length) {
    toast(t("start_refused"), "warn");
    return;
  }
  const box = $("scratch-box");
  box.value = "";
  arrived = [];
  $("scratch-arrived").hidden = true;
  box.focus();
  scratchSays(t("scratch_sending"), "");
  const r = await busy($("scratch-go"), () => call("test_send"));
  box.focus();
  pollSoon();
  if (!r) {
    scratchSays("", "");
    return;
  }
  if (!r.ok) {
    scratchSays(t("scratch_failed", { error: r.error || "?" }), "error");
    return;
  }
  // The Enter that sent the box may still be on its way through the desktop.
  for (let i = 0; i < 20 && !arrived.length; i++) await new Promise((done) => setTimeout(done, 50));
  const got = arrived.length ? arrived[0] : null;
  if (got === null) scratchSays(t("scratch_none"), "error");
  else if (!sameText(got, r.in_box)) scratchSays(t("scratch_differs"), "error");
  else {
    const ok = t("scratch_ok", { n: Array.from(got).length });
    scratchSays(ok, "ok");
    markStep("test_send");
    // The last step done, the card with the box goes: the result stays in a toast.
    if ($("first-steps").hidden) toast(ok);
  }
}

async function goStep(screen) {
  if (screen === "settings") S.card = "hotkey";
  await show(screen);
}

export async function engineToggle() {
  const running = S.state && S.state.running;
  if (!running) {
    // Decided on the profiles as the bridge has them now, not as the page last drew them.
    try {
      S.profiles = await call("profiles");
    } catch (e) {
      /* the page's copy decides */
    }
    const missing = startMissing();
    renderMissing(missing);
    if (missing.length) {
      toast(t("start_refused"), "warn");
      return;
    }
  }
  const r = await busy($("engine-toggle"), () => call(running ? "engine_stop" : "engine_start"));
  if (!r) return;
  setState(r);
  if (running) toast(t("status_stopped"));
  pollSoon();
}

export async function stateOp(op, button, okText) {
  const r = await busy(button, () => call(op));
  if (!r) return;
  setState(r);
  if (okText) toast(okText);
}

export function wireHome() {
    on("engine-toggle", "click", engineToggle);
    on("scratch-go", "click", testSend);
    on("scratch-box", "keydown", scratchKey);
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
}
