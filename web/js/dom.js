// Small helpers of the page: elements, icons, labels, messages, busy buttons, the modal
// dialog and the unsaved-changes guard.

import { BridgeError, call } from "./bridge.js";
import { I18n } from "./i18n.js";

export const t = (k, v) => I18n.t(k, v);
export const $ = (id) => document.getElementById(id);

// ---- small helpers

export function h(tag, props, ...children) {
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

export const ICONS = {
  edit: "M4 20h4L19 9l-4-4L4 16zM13.5 6.5l4 4",
  trash: "M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13M10 11v6M14 11v6",
};
export function icon(name) {
  const ns = "http://www.w3.org/2000/svg";
  const svg = document.createElementNS(ns, "svg");
  svg.setAttribute("viewBox", "0 0 24 24");
  svg.setAttribute("aria-hidden", "true");
  const p = document.createElementNS(ns, "path");
  p.setAttribute("d", ICONS[name]);
  svg.append(p);
  return svg;
}

export function hotkeyLabel(id) {
  if (/^f\d{1,2}$/.test(id)) return id.toUpperCase();
  const k = "hk_" + id;
  return I18n.raw(k) || String(id || "").toUpperCase();
}

export function errorText(e) {
  if (e instanceof BridgeError && e.unavailable) return t("unavailable");
  return t("call_failed", { error: (e && e.message) || String(e) });
}

// A result record with ok false: its error text, or the cancel message.
export function resultText(r) {
  if (r && r.cancel) return t("cancelled");
  return t("call_failed", { error: (r && r.error) || "?" });
}

// The corners a toast may take, in order of preference: the first that covers no primary or
// danger button in view wins (the bottom right holds most screens' save buttons).
const TOAST_PLACES = ["bottom-right", "top-right", "bottom-left", "top-left"];

function overlaps(a, b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

export function placeToasts(box) {
  const buttons = [...document.querySelectorAll(".btn.primary, .btn.danger")]
    .filter((b) => b.offsetParent !== null && !b.closest("#toasts"))
    .map((b) => b.getBoundingClientRect())
    .filter((r) => r.width > 0 && r.bottom > 0 && r.top < innerHeight);
  for (const place of TOAST_PLACES) {
    box.dataset.place = place;
    const r = box.getBoundingClientRect();
    if (!buttons.some((b) => overlaps(r, b))) return place;
  }
  box.dataset.place = TOAST_PLACES[0];
  return TOAST_PLACES[0];
}

export function toast(text, kind = "ok") {
  const box = $("toasts");
  const n = h("div", { class: "toast " + kind, text });
  box.append(n);
  placeToasts(box);
  setTimeout(() => n.classList.add("leaving"), 3200);
  setTimeout(() => {
    n.remove();
    if (box.childElementCount) placeToasts(box);
  }, 3600);
}

// How long a delete or a reset can be undone from its toast.
export const UNDO_MS = 6000;

// The toast of a delete or a reset, with "Deshacer" for UNDO_MS: the button asks the bridge
// to put back what the answer numbered `undoId`, and `back` redraws from the records the
// bridge answers. The bridge keeps only the last one, so a new undo toast closes the one
// before it. Without a number (nothing was removed) it is a plain toast.
let closeLastUndo = () => {};
export function undoToast(text, undoId, back) {
  closeLastUndo();
  if (!Number.isInteger(undoId)) {
    toast(text);
    return;
  }
  const box = $("toasts");
  const button = h("button", { type: "button", class: "toast-undo", text: t("undo") });
  const n = h("div", { class: "toast ok undo", role: "status" }, h("span", { text }), button);
  let closed = false;
  const close = () => {
    if (closed) return;
    closed = true;
    clearTimeout(timer);
    n.classList.add("leaving");
    setTimeout(() => {
      n.remove();
      if (box.childElementCount) placeToasts(box);
    }, 400);
  };
  const timer = setTimeout(close, UNDO_MS);
  closeLastUndo = close;
  button.addEventListener("click", async () => {
    clearTimeout(timer);
    button.disabled = true;
    try {
      const r = await call("undo", undoId);
      if (r && r.ok) {
        await back(r);
        toast(t("undone"));
      } else {
        const why = { gone: t("undo_gone"), full: t("undo_full") };
        toast((r && why[r.reason]) || resultText(r), "warn");
      }
    } catch (e) {
      fail(e);
    }
    close();
  });
  box.append(n);
  placeToasts(box);
}

// A name cut short with an ellipsis shows in full as its tooltip: the title is set when the
// pointer reaches it, from the text it holds then, and dropped once it fits again.
export function wireTruncationTips() {
  document.addEventListener("pointerover", (ev) => {
    for (let n = ev.target instanceof Element ? ev.target : null; n && n !== document.body; n = n.parentElement) {
      if (getComputedStyle(n).textOverflow !== "ellipsis") continue;
      const cut = n.scrollWidth > n.clientWidth + 1;
      if (cut && (!n.title || n.dataset.tip === "auto")) {
        n.title = n.textContent.trim();
        n.dataset.tip = "auto";
      } else if (!cut && n.dataset.tip === "auto") {
        n.removeAttribute("title");
        delete n.dataset.tip;
      }
      return;
    }
  });
}

export function fail(e) {
  if (e instanceof BridgeError && e.offline) {
    $("offline").hidden = false;
    return;
  }
  toast(errorText(e), "error");
}

// Runs an action with its button marked busy; failures end in a message.
export async function busy(button, action) {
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

// Shows the one section whose data-`key` is `name` and marks its navigation button current
// (`current` is the aria-current value: "page" for screens, "true" within a screen).
export function showOne(sections, buttons, key, name, current) {
  for (const sec of document.querySelectorAll(sections)) sec.hidden = sec.dataset[key] !== name;
  for (const b of document.querySelectorAll(buttons)) {
    const on = b.dataset[key] === name;
    b.classList.toggle("active", on);
    if (on) b.setAttribute("aria-current", current);
    else b.removeAttribute("aria-current");
  }
}

export function sameList(a, b) {
  return a.length === b.length && a.every((x, i) => x === b[i]);
}

export function lines(text) {
  return String(text)
    .split(/\r?\n/)
    .map((s) => s.trim())
    .filter((s) => s !== "");
}

// ---- the modal dialog

export function modal({ title, text, input, extra, buttons }) {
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

export const promptBox = (title, label, value, okLabel) =>
  modal({
    title,
    input: { label, value },
    buttons: [
      { label: t("cancel"), value: null, cancel: true, kind: "ghost" },
      { label: okLabel || t("save"), value: "input", kind: "primary", submit: true },
    ],
  });

export function unsavedBox() {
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
export async function guard(editor) {
  if (!editor.dirty()) return true;
  const choice = await unsavedBox();
  if (choice === "apply") return (await editor.apply()) !== false;
  if (choice === "discard") {
    editor.discard();
    return true;
  }
  return false;
}

export function on(id, event, fn) {
  $(id).addEventListener(event, fn);
}
