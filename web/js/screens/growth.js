// Growth: the promoted posts, who wrote them and how they began, their likes and replies after
// 1 h, 6 h and 24 h as numbers and as a small curve, the totals over them, sortable columns.

import { call } from "../bridge.js";
import { $, busy, h, on, resultText, t, toast } from "../dom.js";
import { I18n } from "../i18n.js";
import { fmtCount, openUrl } from "./tools.js";

// ---- Growth

export const MILESTONES = [["1h", 3600], ["6h", 21600], ["24h", 86400]];
export const GIVE_UP_S = 900;

// The answer last drawn and the column it is sorted by (null: the bridge's order, the latest
// reading first).
const G = { posts: null, sort: null, dir: 1 };

export function localTime(sec) {
  return new Date(sec * 1000).toLocaleString(I18n.lang(), { day: "numeric", month: "short", hour: "2-digit", minute: "2-digit" });
}

// The latest reading of a post (the last milestone that has one), or null.
export function latestReading(p) {
  for (let i = MILESTONES.length - 1; i >= 0; i--) {
    const rd = p.readings && p.readings[MILESTONES[i][0]];
    if (rd) return rd;
  }
  return null;
}

// What a milestone without a reading means: still to come ("pendiente") or missed ("—").
function missedOrDue(p, after) {
  // The reading job gives a milestone up a quarter of an hour after it passed.
  return Date.now() / 1000 < p.sent_at + after + GIVE_UP_S ? "pending" : "missed";
}

export function readingCell(p, label, after) {
  const rd = p.readings && p.readings[label];
  if (rd) {
    const likes = fmtCount(rd.likes);
    const replies = fmtCount(rd.replies);
    return h("td", { class: "reading", "data-m": label, title: localTime(rd.checked_at) },
      h("span", { class: "likes", "aria-hidden": "true", text: "♥ " + likes }),
      h("span", { class: "replies", "aria-hidden": "true", text: "💬 " + replies }),
      h("span", { class: "sr-only", text: t("growth_likes", { n: likes, count: rd.likes }) + " · " + t("growth_replies", { n: replies, count: rd.replies }) }));
  }
  const why = missedOrDue(p, after);
  return h("td", {
    class: "reading none " + why, "data-m": label,
    title: t(why === "pending" ? "growth_pending_tip" : "growth_missed_tip"),
    text: why === "pending" ? t("growth_pending") : "—",
  });
}

// The likes and replies over 1 h → 6 h → 24 h as two lines in one small chart, on one scale;
// a milestone without a reading leaves its point out.
const CURVE_W = 72;
const CURVE_H = 26;
export function curve(p) {
  const ns = "http://www.w3.org/2000/svg";
  const svg = document.createElementNS(ns, "svg");
  svg.setAttribute("viewBox", `0 0 ${CURVE_W} ${CURVE_H}`);
  svg.setAttribute("class", "curve");
  svg.setAttribute("role", "img");
  const series = ["likes", "replies"].map((key) =>
    MILESTONES.map(([label], i) => {
      const rd = p.readings && p.readings[label];
      return rd && rd[key] != null ? { i, n: rd[key] } : null;
    }).filter(Boolean));
  const max = Math.max(1, ...series.flat().map((pt) => pt.n));
  const x = (i) => 4 + (i * (CURVE_W - 8)) / (MILESTONES.length - 1);
  const y = (n) => CURVE_H - 3 - (n / max) * (CURVE_H - 6);
  for (const [k, pts] of series.entries()) {
    const cls = k === 0 ? "likes" : "replies";
    if (pts.length > 1) {
      const line = document.createElementNS(ns, "polyline");
      line.setAttribute("points", pts.map((pt) => `${x(pt.i).toFixed(1)},${y(pt.n).toFixed(1)}`).join(" "));
      line.setAttribute("class", cls);
      svg.append(line);
    }
    for (const pt of pts) {
      const dot = document.createElementNS(ns, "circle");
      dot.setAttribute("cx", x(pt.i).toFixed(1));
      dot.setAttribute("cy", y(pt.n).toFixed(1));
      dot.setAttribute("r", "2");
      dot.setAttribute("class", cls);
      svg.append(dot);
    }
  }
  const path = (key) => MILESTONES.map(([label]) => {
    const rd = p.readings && p.readings[label];
    return rd && rd[key] != null ? fmtCount(rd[key]) : "—";
  }).join(" → ");
  svg.setAttribute("aria-label", t("growth_curve", { likes: path("likes"), replies: path("replies") }));
  return svg;
}

// The post as people know it: its author and the start of its text, or its id while nothing
// read tells them.
function postCell(p) {
  const lines = [];
  if (p.handle) lines.push(h("span", { class: "post-handle", text: "@" + p.handle }));
  if (p.text) lines.push(h("span", { class: "post-text", text: p.text }));
  if (!p.text) lines.push(h("span", { class: "post-id mono", text: "status/" + p.tweet_id }));
  const tip = [p.handle ? "@" + p.handle : "", p.text || "", t("growth_open_tip"), p.url].filter(Boolean).join("\n");
  return h("td", { class: "post" }, h("button", {
    type: "button", class: "link-btn post-btn", title: tip, onclick: () => openUrl(p.url),
  }, lines));
}

// The sort keys of the columns; a post without the value goes last either way.
const SORTS = {
  post: (p) => (p.handle || "") + "\u0000" + (p.text || p.tweet_id),
  sent: (p) => p.sent_at,
  "1h": (p) => (p.readings && p.readings["1h"] ? p.readings["1h"].likes : null),
  "6h": (p) => (p.readings && p.readings["6h"] ? p.readings["6h"].likes : null),
  "24h": (p) => (p.readings && p.readings["24h"] ? p.readings["24h"].likes : null),
};

export function sortedPosts(posts, sort, dir) {
  if (!sort || !SORTS[sort]) return posts;
  const key = SORTS[sort];
  return [...posts].sort((a, b) => {
    const x = key(a);
    const y = key(b);
    if (x == null || y == null) return x == null && y == null ? 0 : x == null ? 1 : -1;
    const c = typeof x === "string" ? x.localeCompare(y, I18n.lang()) : x - y;
    return c * dir;
  });
}

function headCell(key, label) {
  const on = G.sort === key;
  const sorted = on ? (G.dir > 0 ? "ascending" : "descending") : "none";
  return h("th", { "aria-sort": sorted, "data-sort": key, class: key === "post" ? "col-post" : "col-" + key },
    h("button", {
      type: "button", class: "sort-btn" + (on ? " on" : ""), title: t("growth_sort_tip"),
      onclick: () => {
        if (G.sort === key) G.dir = -G.dir;
        else {
          G.sort = key;
          G.dir = key === "post" ? 1 : -1;
        }
        drawGrowth();
      },
    }, h("span", { text: label }), h("span", { class: "sort-mark", "aria-hidden": "true", text: on ? (G.dir > 0 ? "▲" : "▼") : "" })));
}

// The totals over the posts: how many, how many read, and the likes and replies of each
// post's latest reading added up.
export function growthTotals(posts) {
  let likes = 0;
  let replies = 0;
  let read = 0;
  for (const p of posts) {
    const rd = latestReading(p);
    if (!rd) continue;
    read++;
    likes += rd.likes || 0;
    replies += rd.replies || 0;
  }
  return { posts: posts.length, read, likes, replies };
}

function renderTotals(posts) {
  const sum = growthTotals(posts);
  $("growth-total-posts").textContent = fmtCount(sum.posts);
  $("growth-total-read").textContent = t("growth_read_of", { n: sum.read, total: sum.posts });
  $("growth-total-likes").textContent = fmtCount(sum.likes);
  $("growth-total-replies").textContent = fmtCount(sum.replies);
}

function drawGrowth() {
  const list = $("growth-list");
  const posts = G.posts || [];
  $("growth-count").textContent = t("growth_count", { n: posts.length });
  renderTotals(posts);
  if (!posts.length) {
    list.replaceChildren(h("p", { class: "empty", text: t("growth_none") }));
    return;
  }
  const rows = sortedPosts(posts, G.sort, G.dir).map((p) =>
    h("tr", { "data-id": p.tweet_id },
      postCell(p),
      h("td", { class: "sent mono muted", text: localTime(p.sent_at) }),
      h("td", { class: "curve-cell" }, curve(p)),
      ...MILESTONES.map(([label, after]) => readingCell(p, label, after))),
  );
  list.replaceChildren(h("table", { class: "table growth" },
    h("thead", null, h("tr", null, headCell("post", t("growth_post")), headCell("sent", t("growth_sent")),
      h("th", { class: "col-curve", text: t("growth_curve_col") }),
      ...MILESTONES.map(([label]) => headCell(label, label.replace("h", " h"))))),
    h("tbody", null, rows)));
}

export function renderGrowth(r) {
  const list = $("growth-list");
  if (!r.ok) {
    G.posts = null;
    list.replaceChildren(h("p", { class: "notice error", role: "alert", text: resultText(r) }));
    $("growth-count").textContent = "";
    return;
  }
  G.posts = r.posts || [];
  drawGrowth();
}

// Reads the posts again; while the answer is on its way the card says "leyendo…". A refresh
// the user asked for ends in a toast.
export async function refreshGrowth(opts = {}) {
  const list = $("growth-list");
  list.setAttribute("aria-busy", "true");
  $("growth-count").textContent = t("growth_reading_now");
  const r = await busy($("growth-refresh"), () => call("growth_posts", 30, 200));
  list.removeAttribute("aria-busy");
  if (!r) {
    $("growth-count").textContent = G.posts ? t("growth_count", { n: G.posts.length }) : "";
    return;
  }
  renderGrowth(r);
  if (!opts.told) return;
  if (r.ok) toast(t("growth_refreshed", { n: (r.posts || []).length, read: growthTotals(r.posts || []).read }));
  else toast(resultText(r), "error");
}

export function wireGrowth() {
  on("growth-refresh", "click", () => refreshGrowth({ told: true }));
}
