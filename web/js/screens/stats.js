// Statistics: the tiles, the charts, the goal and the streak, the CSV export.

import { BridgeError, call } from "../bridge.js";
import { $, busy, errorText, h, on, resultText, t, toast, undoToast } from "../dom.js";
import { I18n } from "../i18n.js";
import { setState } from "../main.js";
import { takeUndone } from "./profiles.js";
import { setNow } from "./settings.js";
import { S } from "../state.js";

// ---- Statistics

// The days the charts cover: 7, 30 or 90, kept for the next visit.
export const RANGES = [7, 30, 90];
const RANGE_KEY = "tavlin.stats_days";

export function statsDays() {
  try {
    const n = Number(localStorage.getItem(RANGE_KEY));
    return RANGES.includes(n) ? n : 30;
  } catch (e) {
    return 30;
  }
}

function setStatsDays(n) {
  try {
    localStorage.setItem(RANGE_KEY, String(n));
  } catch (e) {
    /* storage may be off: the choice lasts this page */
  }
}

export function renderRange() {
  const days = statsDays();
  for (const input of document.querySelectorAll('input[name="st-range"]')) input.checked = Number(input.value) === days;
  for (const n of document.querySelectorAll(".st-range-label")) n.textContent = t("st_range_days", { n: n.dataset.n });
  $("st-daily-title").textContent = t("st_daily_title", { n: days });
  $("st-hours-title").textContent = t("st_hours_title", { n: days });
  $("st-profiles-title").textContent = t("st_profiles_title", { n: days });
}

// The accumulated total is the configuration's counter (+1/−1 and resets move it); the
// recorded sends are the statistics' rows. When they differ, the screen says why.
let recorded = null;
function renderRecordedNote() {
  const st = S.state;
  $("st-recorded-note").hidden = !st || recorded == null || recorded === st.total;
}

export function renderStatsTiles() {
  const st = S.state;
  renderRange();
  if (!st) return;
  $("st-session").textContent = String(st.session);
  $("st-total").textContent = String(st.total);
  renderRecordedNote();
}

// A day of the series ("YYYY-MM-DD", local) as a date of the calendar.
export function dayOf(text) {
  const [y, m, d] = String(text).split("-").map(Number);
  return new Date(y, (m || 1) - 1, d || 1);
}

export function dayLabel(text) {
  return dayOf(text).toLocaleDateString(I18n.lang(), { weekday: "short", day: "numeric", month: "short" });
}

export function hourLabel(hour) {
  return t("hours", { h: String(hour).padStart(2, "0") });
}

// A chart too narrow to print every number over its bars keeps the numbers of its peak and
// of the current column; every number stays in its column's label and tooltip.
const DENSE_BELOW_PX = 20;
const denseWatch = typeof ResizeObserver === "function" ? new ResizeObserver((seen) => seen.forEach((e) => thin(e.target))) : null;

export function thin(box) {
  const n = box.childElementCount;
  box.classList.toggle("dense", n > 0 && box.clientWidth / n < DENSE_BELOW_PX);
}

// A column chart: one list item per value, its number above its bar and its tick below;
// the item's label carries the value in words for screen readers and the tooltip.
export function columns(box, items, max) {
  box.style.setProperty("--cols", String(items.length));
  box.replaceChildren(
    ...items.map((it) => {
      const share = max > 0 ? it.n / max : 0;
      const plot = h("span", { class: "col-plot" }, h("span", { class: "col-val", text: it.n > 0 ? String(it.n) : "" }),
        h("span", { class: "col-bar" }));
      plot.style.setProperty("--h", (share * 100).toFixed(1) + "%");
      return h("div", {
        class: "bar-col" + (it.n > 0 ? "" : " zero") + (it.current ? " current" : "") + (it.n > 0 && it.n === max ? " peak" : ""),
        role: "listitem",
        "data-key": it.key,
        "data-n": String(it.n),
        title: it.label,
        "aria-label": it.label,
      }, plot, h("span", { class: "col-tick", "aria-hidden": "true", text: it.tick }));
    }),
  );
  thin(box);
  if (denseWatch) denseWatch.observe(box);
}

export function renderDaily(r) {
  const days = r.days || [];
  const today = days.length ? days[days.length - 1].date : "";
  // About fifteen ticks whatever the range, the last one on today.
  const every = Math.max(1, Math.ceil(days.length / 15));
  columns($("st-daily"), days.map((d, i) => ({
    key: d.date,
    n: d.n,
    current: d.date === today,
    tick: (days.length - 1 - i) % every === 0 ? String(dayOf(d.date).getDate()) : "",
    label: t("st_bar_day", { date: dayLabel(d.date), n: d.n }),
  })), r.max);
  $("st-daily-sum").textContent = r.total > 0 ? t("st_sum", { n: r.total, max: r.max }) : t("st_no_sends");
}

export function renderHours(r) {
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

export function renderProfileBars(r) {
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

export function renderTotals(r) {
  $("st-today").textContent = String(r.today);
  $("st-week").textContent = String(r.week);
  $("st-all-time").textContent = String(r.all_time);
  recorded = r.all_time;
  renderRecordedNote();
  const vs = $("st-week-vs");
  let key = "st_week_same";
  if (r.prev_week === 0) key = r.week > 0 ? "st_week_first" : "st_week_same";
  else if (r.delta > 0) key = "st_week_up";
  else if (r.delta < 0) key = "st_week_down";
  vs.textContent = t(key, { pct: Math.abs(r.delta_pct || 0), prev: r.prev_week });
  vs.className = "stat-foot wrap" + (key === "st_week_up" ? " up" : key === "st_week_down" ? " down" : "");
}

export function goal() {
  const g = Math.trunc(Number(S.cfg.stats_daily_goal));
  return Number.isFinite(g) && g > 0 ? g : 20;
}

export function renderStreak(r) {
  const g = goal();
  $("st-streak").textContent = r.streak === 1 ? t("st_streak_day") : t("st_streak_days", { n: r.streak });
  $("st-goal-progress").textContent = t(r.today >= g ? "st_goal_done" : "st_goal_progress", { n: r.today, goal: g });
  $("st-goal-fill").style.setProperty("--w", Math.min(100, (100 * r.today) / g).toFixed(1) + "%");
  $("st-goal-fill").parentElement.classList.toggle("done", r.today >= g);
}

// Every series of the screen at once; a series that fails leaves the rest drawn and says
// why above the tiles.
// A refresh asked for while one is on its way runs once after it (the range may have changed).
export let statsInFlight = null;
let statsAgain = false;
export function refreshStats() {
  if (statsInFlight) {
    statsAgain = true;
    return statsInFlight;
  }
  statsInFlight = loadStats().finally(() => {
    statsInFlight = null;
    if (statsAgain) {
      statsAgain = false;
      refreshStats();
    }
  });
  return statsInFlight;
}
export async function loadStats() {
  if (document.activeElement !== $("st-goal")) $("st-goal").value = String(goal());
  const ask = (op, ...args) => call(op, ...args).catch((e) => ({ ok: false, error: errorText(e), thrown: e }));
  const days = statsDays();
  renderRange();
  const parts = await Promise.all([
    ask("stats_daily", days), ask("stats_hours", days), ask("stats_profiles", days), ask("stats_totals"), ask("stats_streak", goal()),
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

export async function saveGoal(ev) {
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
export async function exportCsv() {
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

// The session count starts over; the toast's "Deshacer" adds it back.
export async function resetSession() {
  const r = await busy($("stats-reset-session"), () => call("reset_session"));
  if (!r) return;
  setState(r);
  undoToast(t("status_reset_ses"), r.undo, takeUndone);
}

export function wireStats() {
    on("stats-reset-session", "click", resetSession);
    on("st-csv", "click", exportCsv);
    on("st-goal-form", "submit", saveGoal);
    on("st-range", "change", (ev) => {
      const n = Number(ev.target.value);
      if (!RANGES.includes(n)) return;
      setStatsDays(n);
      refreshStats();
    });
}
