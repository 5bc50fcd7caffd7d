// Updates, what's new, support tickets and feedback.

import { BridgeError, call } from "../bridge.js";
import { $, busy, fail, h, modal, on, resultText, t, toast } from "../dom.js";
import { show } from "../main.js";
import { setNow } from "./settings.js";
import { openUrl } from "./tools.js";
import { S } from "../state.js";

// ---- updates, what's new, support, feedback

export async function refreshUpdate() {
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

export function renderUpdate() {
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

export async function updateNow() {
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

export function updateLater() {
  try {
    if (S.update) sessionStorage.setItem("tavlin.update.later", S.update.version);
  } catch (e) {
    /* storage may be off */
  }
  $("update-banner").hidden = true;
}

export function releaseNode(rel) {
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
export async function showWhatsNew(always) {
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

// The very first run (no version seen yet) meets a welcome instead of the changelog.
export function showWelcome() {
  const closed = modal({
    title: t("welcome_title", { v: S.version }),
    text: t("welcome_text"),
    buttons: [{ label: t("welcome_go"), value: true, kind: "primary", cancel: true, submit: true }],
  })
    .then(() => call("mark_version_seen"))
    .catch(() => {});
  return { closed };
}

// `asked`: the whatsnew_state answer when it was already asked for.
export async function checkWhatsNew(asked = null) {
  try {
    const w = await (asked || call("whatsnew_state"));
    if (w.show && !String(w.seen || "").trim()) return showWelcome();
    if (w.show) return await showWhatsNew(false);
  } catch (e) {
    /* without the operation there is no notice */
  }
  return null;
}

export function renderSupport() {
  $("support-version").textContent = t("version_label", { v: S.version });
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

export async function sendTicket(ev) {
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

export async function sendFeedback(ev) {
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

export function wireSupport() {
    on("update-now", "click", updateNow);
    on("update-later", "click", updateLater);
    on("whatsnew-open", "click", () => showWhatsNew(true));
    on("ticket-form", "submit", sendTicket);
    on("fb-form", "submit", sendFeedback);
}
