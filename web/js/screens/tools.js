// X Tools: the tweet inspector, the media search, the session cookies and the extension.

import { call } from "../bridge.js";
import { $, busy, errorText, fail, h, on, resultText, t, toast, undoToast } from "../dom.js";
import { takeUndone } from "./profiles.js";
import { I18n } from "../i18n.js";
import { S } from "../state.js";

// ---- X Tools

// Like busy, but a failed call is told inside `out`, where the result would have been.
export async function inline(out, button, action) {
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
export function fmtDate(text) {
  const d = new Date(text || "");
  if (!text || Number.isNaN(d.getTime())) return text || "—";
  return d.toLocaleString(I18n.lang(), { dateStyle: "medium", timeStyle: "short" });
}

export function fmtCount(n) {
  return n == null ? "—" : Number(n).toLocaleString(I18n.lang());
}

export async function inspect(ev) {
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

export function accountsTyped() {
  return $("media-accounts").value.split(/[\s,;]+/).filter((s) => s !== "");
}

export async function openUrl(url) {
  try {
    const r = await call("open_url", url);
    if (!r.ok) toast(resultText(r), "error");
  } catch (e) {
    fail(e);
  }
}

export function mediaTile(row, m) {
  const img = h("img", { src: m.poster || m.url, alt: (row.text || "").slice(0, 80), loading: "lazy", decoding: "async" });
  img.addEventListener("error", () => img.classList.add("broken"), { once: true });
  return h("button", {
    type: "button",
    class: "tile",
    "data-post": row.url || "",
    title: row.text || "",
    "aria-label": "@" + row.screen_name + " · " + row.age + ((row.text && " · " + row.text.slice(0, 60)) || ""),
    onclick: () => openUrl(row.url),
  }, img,
  m.kind !== "photo" ? h("span", { class: "tile-badge", text: "▶ " + t("media_video") }) : null,
  h("span", { class: "tile-meta" }, h("span", { text: "♥ " + fmtCount(row.like_count) }), h("span", { text: row.age || "" })));
}

export async function mediaSearch(ev) {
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
          a.ok ? h("span", { class: "muted small media-count", text: t("media_tiles", { n: tiles.length }) + " · " + t("media_posts", { n: rows.filter((row) => (row.media || []).length).length }) }) : null,
          h("span", { class: "spacer" }),
          h("button", { type: "button", class: "btn small", text: t("media_open"), onclick: () => openMediaPage(a.account) })),
        a.ok
          ? tiles.length ? h("div", { class: "media-grid" }, tiles) : h("p", { class: "empty", text: t("media_none") })
          : h("p", { class: "notice error", role: "alert", text: a.error || "?" }));
    }),
  );
}

export async function openMediaPage(account) {
  try {
    const r = await call("open_media_page", account);
    if (!r.ok) toast(resultText(r), "error");
  } catch (e) {
    fail(e);
  }
}

export function renderCookies() {
  const key = S.cookiesSet ? "cookies_set" : S.cookiesReenter ? "cookies_reenter" : "cookies_none";
  $("cookie-state").textContent = t(key);
  $("cookie-state").className = "cookie-state " + (S.cookiesSet ? "on" : S.cookiesReenter ? "reenter" : "off");
}

export async function saveCookies(ev) {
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

export async function clearCookies() {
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
  undoToast(t("cookies_cleared"), r.undo, (back) => {
    takeUndone(back);
    renderCookies();
  });
}

export async function openExtension() {
  const msg = $("ext-msg");
  msg.textContent = "";
  const r = await busy($("ext-open"), () => call("open_extension_install"));
  if (!r) return;
  if (r.ok) msg.textContent = t("ext_opened", { path: r.path });
  else msg.textContent = r.error === "no encontrada" ? t("ext_missing") : resultText(r);
}

export function renderTools() {
  $("media-accounts").value = (S.cfg.timeline_accounts || []).join(", ");
  $("media-originals").checked = S.cfg.timeline_originals_only !== false;
  renderCookies();
}

export function wireTools() {
    on("insp-form", "submit", inspect);
    on("media-form", "submit", mediaSearch);
    on("cookie-form", "submit", saveCookies);
    on("ck-clear", "click", clearCookies);
    on("ext-open", "click", openExtension);
}
