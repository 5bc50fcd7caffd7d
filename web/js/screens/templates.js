// Templates: folders, the editor, the preview, the check and the emoji rotation.

import { BridgeError, call } from "../bridge.js";
import { $, busy, fail, guard, h, icon, on, promptBox, resultText, t, toast, undoToast } from "../dom.js";
import { renderEngineFoot } from "./home.js";
import { takeUndone } from "./profiles.js";
import { setNow } from "./settings.js";
import { EMOJI_POOL, S } from "../state.js";
import { TextRules } from "../text_rules.js";

// ---- Templates

export function groupLabel(g) {
  return g === "" ? t("group_general") : g;
}

export function renderTemplates() {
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

export const TemplateEditor = {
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
  // The spintax warnings of what is typed, at once; the length comes with the preview.
  check() {
    const text = $("tpl-text").value;
    const kept = [...$("tpl-warnings").querySelectorAll("[data-over], [data-unknown]")];
    $("tpl-warnings").replaceChildren(
      ...TextRules.spintaxIssues(text).map((w) => h("li", { text: "⚠ " + t(w.key, { group: w.group }) })),
      ...kept,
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
    const checked = await busy($("tpl-save"), () => call("template_check", $("tpl-text").value));
    if (checked && checked.ok) showUnknown(checked.unknown || []);
    if (checked && checked.ok && (checked.unknown || []).length) {
      $("tpl-text").focus();
      toast(t("not_saved_flagged"), "warn");
      return false;
    }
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

export async function templateAdd() {
  if (!(await guard(TemplateEditor))) return;
  const r = await busy($("tpl-add"), () => call("template_add", S.tpl.active_group));
  if (!r) return;
  S.tpl = r;
  renderTemplates();
  TemplateEditor.fill(true);
  $("tpl-text").focus();
  refreshPreview();
}

export async function templateRemove() {
  const T = S.tpl;
  const i = TemplateEditor.index();
  if (T.templates.length <= 1) {
    toast(t("tpl_last"), "warn");
    return;
  }
  const r = await busy($("tpl-delete"), () => call("template_remove", i));
  if (!r) return;
  S.tpl = r;
  renderTemplates();
  TemplateEditor.fill(true);
  refreshPreview();
  undoToast(t("tpl_removed"), r.undo, templatesBack);
}

// Redraws the library from the records an undo answered.
function templatesBack(back) {
  takeUndone(back);
  renderTemplates();
  TemplateEditor.fill(true);
  refreshPreview();
}

export const sameName = (a, b) => a.toLowerCase() === b.toLowerCase();

export async function groupCreate() {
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

export async function groupRename(g) {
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

export async function groupDelete(g) {
  const T = S.tpl;
  if (T.group_list.length <= 1) {
    toast(t("group_last"), "warn");
    return;
  }
  const n = T.groups.filter((x) => x === g).length;
  const r = await busy(null, () => call("template_group_delete", g));
  if (!r) return;
  S.tpl = r;
  renderTemplates();
  TemplateEditor.fill(true);
  refreshPreview();
  undoToast(t("group_removed", { name: groupLabel(g), n }), r.undo, templatesBack);
}

// The preview and the length follow the editor: a pause in the typing composes the text as
// typed (not saved) the way a send would, and measures its longest variant with the footer.
// One length shows everywhere, "text + footer = total / 280"; an answer overtaken by a newer
// call is dropped.
const PREVIEW_PAUSE_MS = 250;
let previewTimer = 0;
let previewSeq = 0;

export function previewSoon() {
  clearTimeout(previewTimer);
  previewTimer = setTimeout(refreshPreview, PREVIEW_PAUSE_MS);
}

function editorText() {
  return TemplateEditor.index() >= 0 ? $("tpl-text").value : null;
}

// The words in braces that name no placeholder: a send would leave them as typed.
function showUnknown(words) {
  const box = $("tpl-warnings");
  const shown = box.querySelector("[data-unknown]");
  if (shown) shown.remove();
  if (words.length) box.append(h("li", { "data-unknown": "1", text: "⚠ " + t("tpl_unknown", { words: words.join(" ") }) }));
  if (words.length) $("tpl-text").setAttribute("aria-invalid", "true");
  else $("tpl-text").removeAttribute("aria-invalid");
}

function showLength(r) {
  const total = r.length;
  const text = Math.min(r.text_length ?? total, total);
  const label = t("chars_split", { text, footer: total - text, total });
  for (const id of ["tpl-count", "preview-count"]) {
    const c = $(id);
    c.textContent = label;
    c.classList.toggle("over", Boolean(r.over));
    c.title = r.over ? t("chars_over") : t("chars_split_hint");
  }
  showUnknown(r.unknown || []);
  const box = $("tpl-warnings");
  const shown = box.querySelector("[data-over]");
  if (r.over && !shown) box.append(h("li", { "data-over": "1", text: "⚠ " + t("chars_over") }));
  if (!r.over && shown) shown.remove();
}

export async function refreshPreview() {
  clearTimeout(previewTimer);
  const seq = ++previewSeq;
  const typed = editorText();
  try {
    const [p, check] = await Promise.all([
      typed === null ? call("preview_message") : call("preview_compose", typed),
      call("template_check", typed === null ? "" : typed),
    ]);
    if (seq !== previewSeq) return;
    S.preview = p;
    $("preview-text").textContent = p.text;
    $("preview-nolink").hidden = Boolean(p.has_link);
    if (check && check.ok) showLength(check);
  } catch (e) {
    if (seq === previewSeq) fail(e);
  }
}

export async function refreshWatermark() {
  $("wm-remove").checked = Boolean(S.cfg.remove_watermark);
  try {
    const w = await call("watermark_preview");
    $("wm-sample").textContent = w.text;
  } catch (e) {
    fail(e);
  }
}

export async function copyPreview() {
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

export function renderEmoji() {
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

export async function setPool(pool) {
  const r = await busy(null, () => call("emoji_set", pool));
  if (!r) return;
  S.tpl.emoji_pool = r.emoji_pool;
  renderEmoji();
}

export function emojiAdd(value) {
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

export async function emojiRemove(i) {
  const pool = (S.tpl.emoji_pool || []).slice();
  const [gone] = pool.splice(i, 1);
  const r = await busy(null, () => call("emoji_set", pool));
  if (!r) return;
  S.tpl.emoji_pool = r.emoji_pool;
  renderEmoji();
  undoToast(t("emoji_removed", { e: gone }), r.undo, (back) => {
    takeUndone(back);
    renderEmoji();
  });
}

export async function checkTemplate() {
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

export function wireTemplates() {
    on("tpl-text", "input", () => {
      TemplateEditor.check();
      $("tpl-check-result").hidden = true;
      previewSoon();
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
    on("tpl-check", "click", checkTemplate);
}
