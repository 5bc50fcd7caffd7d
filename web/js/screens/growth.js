// Growth: the promoted posts and their readings after 1 h, 6 h and 24 h.

import { call } from "../bridge.js";
import { $, busy, h, on, resultText, t } from "../dom.js";
import { I18n } from "../i18n.js";
import { fmtCount, openUrl } from "./tools.js";

// ---- Growth

export const MILESTONES = [["1h", 3600], ["6h", 21600], ["24h", 86400]];
export const GIVE_UP_S = 900;

export function localTime(sec) {
  return new Date(sec * 1000).toLocaleString(I18n.lang(), { day: "numeric", month: "short", hour: "2-digit", minute: "2-digit" });
}

export function readingCell(p, label, after) {
  const rd = p.readings && p.readings[label];
  if (rd) {
    const likes = rd.likes == null ? "—" : fmtCount(rd.likes);
    const replies = rd.replies == null ? "—" : fmtCount(rd.replies);
    return h("td", { class: "reading", "data-m": label, title: localTime(rd.checked_at) },
      h("span", { class: "likes", text: "♥ " + likes }), h("span", { class: "replies", text: "💬 " + replies }),
      h("span", { class: "sr-only", text: t("growth_likes", { n: likes, count: rd.likes }) + " · " + t("growth_replies", { n: replies, count: rd.replies }) }));
  }
  // The reading job gives a milestone up a quarter of an hour after it passed.
  const due = Date.now() / 1000 < p.sent_at + after + GIVE_UP_S;
  return h("td", { class: "reading none", "data-m": label, text: due ? t("growth_pending") : "—" });
}

export function renderGrowth(r) {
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

export async function refreshGrowth() {
  const r = await busy($("growth-refresh"), () => call("growth_posts", 30, 200));
  if (r) renderGrowth(r);
}

export function wireGrowth() {
    on("growth-refresh", "click", refreshGrowth);
}
