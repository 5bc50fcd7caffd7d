// Settings: the cards of the configuration, the accent, the language, the sound test and the
// window guard's probe.

import { call } from "../bridge.js";
import { $, busy, errorText, fail, guard, h, hotkeyLabel, lines, on, showOne, t, toast } from "../dom.js";
import { I18n } from "../i18n.js";
import { captureTrigger } from "../keys.js";
import { applyTheme, pollSoon, reboot } from "../main.js";
import { markStep, renderEngineFoot } from "./home.js";
import { ACCENT_NAMES, BS_PRESETS, DEFAULTS, HOTKEYS, S } from "../state.js";
import { Theme } from "../theme.js";

// ---- Settings

export const CARDS = ["hotkey", "timing", "typing", "backspace", "sound", "ratelimit", "cooldown", "schedule", "interval",
  "guard", "appearance", "accent", "language", "wheel"];

export const cardForm = (name) => document.querySelector(`.settings-card[data-card="${name}"]`);

export function readField(el) {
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

export function writeField(el, v) {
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
export function cardValues(name) {
  const out = {};
  for (const el of cardForm(name).querySelectorAll("[data-key]")) {
    if (el.dataset.type === "radio") {
      if (el.checked) out[el.dataset.key] = el.value;
      else if (!(el.dataset.key in out)) out[el.dataset.key] = undefined;
    } else out[el.dataset.key] = readField(el);
  }
  return out;
}

export const SettingsEditor = {
  open(name) {
    if (!CARDS.includes(name)) name = "hotkey";
    S.card = name;
    showOne(".settings-card", "#settings-nav button", "card", name, "true");
    this.fill(name);
    $("settings-foot").hidden = cardForm(name).dataset.instant === "1";
    if (name === "wheel") loadWheel();
  },
  fill(name) {
    if (name === "hotkey") renderTriggerChoices();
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
  // Each minimum above its maximum in the card in front is flagged beside the pair; false
  // while there is one.
  flagRanges() {
    const form = cardForm(S.card);
    let ok = true;
    for (const min of form ? form.querySelectorAll('[data-key$="_min"]') : []) {
      const max = form.querySelector(`[data-key="${min.dataset.key.replace(/_min$/, "_max")}"]`);
      if (!max) continue;
      const bad = Number.isFinite(readField(min)) && Number.isFinite(readField(max)) && readField(min) > readField(max);
      const field = max.closest(".field") || max;
      let flag = field.nextElementSibling;
      if (!flag || !flag.classList.contains("range-flag")) flag = null;
      if (bad && !flag) {
        flag = h("p", { class: "form-msg error range-flag", role: "alert" });
        field.after(flag);
      }
      if (flag) {
        flag.hidden = !bad;
        flag.textContent = bad ? t("range_bad", { min: readField(min), max: readField(max) }) : "";
      }
      for (const el of [min, max]) {
        if (bad) el.setAttribute("aria-invalid", "true");
        else el.removeAttribute("aria-invalid");
      }
      ok = ok && !bad;
    }
    return ok;
  },
  changed() {
    this.flagRanges();
    renderSwayBinding();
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
    if (!this.flagRanges()) {
      toast(t("not_saved_flagged"), "warn");
      return false;
    }
    const partial = this.changes();
    if (Object.values(partial).some((v) => typeof v === "number" && !Number.isFinite(v))) return false;
    const r = await busy($("set-save"), () => call("set_config", partial));
    if (!r) return false;
    Object.assign(S.cfg, r.applied || {});
    this.fill(S.card);
    renderEngineFoot();
    toast(t("status_saved_settings"));
    if (S.card === "hotkey") markStep("trigger");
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
    // The default mouse button does not reach Tavlin on Wayland: the key of sway's example.
    if (S.card === "hotkey" && onWayland() && MOUSE_TRIGGERS.includes(DEFAULTS.hotkey)) $("set-hotkey").value = WAYLAND_DEFAULT_TRIGGER;
    this.changed();
  },
};

// Settings that take effect at once (theme, animation, accent, language).
export async function setNow(partial) {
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

export function renderSettingsNav() {
  $("settings-nav").replaceChildren(
    ...CARDS.map((c) =>
      h("button", { type: "button", "data-card": c, class: c === S.card ? "active" : "", onclick: () => SettingsEditor.select(c), text: t(cardForm(c).dataset.title) }),
    ),
  );
  renderTriggerChoices();
  renderDesktop();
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

// The backends the core names in Spanish words, by their keys; the other keys name a
// system ("X11 (XInput2)", "data-control"), shown as the core writes it.
const BACKEND_WORDS = {
  none: "desk_none",
  virtual_keyboard: "desk_virtual_keyboard",
  windows_hooks: "desk_windows_hooks",
  portal_remote_desktop: "desk_portal_remote_desktop",
  portal_global_shortcuts: "desk_portal_global_shortcuts",
};
// A program before the keys sent the words alone.
const OLD_WORDS = { "no disponible": "none", "teclado virtual": "virtual_keyboard", "portal RemoteDesktop": "portal_remote_desktop" };
// A program before the shortcuts had a key of their own named them after the input.
const OLD_SHORTCUTS_SUFFIX = " · portal de atajos";

// The key of the backend serving `facility` ("input", "keyboard", "clipboard", "title"),
// or "" when the answer names it by no key this page knows.
export function backendKey(d, facility) {
  const keys = d && d.keys && typeof d.keys === "object" ? d.keys : null;
  if (keys && typeof keys[facility] === "string") return keys[facility];
  return (d && OLD_WORDS[d[facility]]) || "";
}

function backendName(d, facility) {
  const word = BACKEND_WORDS[backendKey(d, facility)];
  return word ? t(word) : String(d[facility] || "—");
}

// Whether the trigger key is bound through the desktop portal's GlobalShortcuts as a shortcut
// of Tavlin's: the desktop then needs no shortcut of its own for it. Where the program tells
// how the binding stands, only a key the portal has bound counts: one pending, refused or
// let go needs the desktop's shortcut (an older program tells nothing of it).
export function portalShortcuts() {
  const d = S.desktop;
  if (!d) return false;
  if (typeof d.shortcut_binding === "string" && d.shortcut_binding !== "bound") return false;
  if (d.keys && typeof d.keys === "object" && typeof d.keys.shortcuts === "string") return d.keys.shortcuts === "portal_global_shortcuts";
  return String(d.input || "").endsWith(OLD_SHORTCUTS_SUFFIX);
}

// A state answer that tells the portal's binding otherwise than the page shows it: the
// trigger card drawn again, with or without the desktop's shortcut.
export function followShortcutBinding(st) {
  const d = S.desktop;
  if (!d || typeof st.shortcut_binding !== "string" || st.shortcut_binding === d.shortcut_binding) return;
  d.shortcut_binding = st.shortcut_binding;
  // The list drawn again keeps the trigger the user has chosen and not yet saved.
  const chosen = $("set-hotkey").value;
  renderTriggerChoices();
  $("set-hotkey").value = chosen;
  renderDesktop();
  renderSwayBinding();
}

// The global input, with the portal's shortcuts beside it where they serve the trigger.
function inputName(d) {
  const name = backendName(d, "input");
  if (!portalShortcuts()) return name;
  const base = name.endsWith(OLD_SHORTCUTS_SUFFIX) ? name.slice(0, -OLD_SHORTCUTS_SUFFIX.length) : name;
  return `${base} · ${t("desk_portal_global_shortcuts")}`;
}

// Whether the desktop's global input is a Wayland one: the trigger is then a shortcut of the
// desktop running `tavlin --trigger`, and no mouse button reaches Tavlin.
export function onWayland() {
  const d = S.desktop;
  if (!d) return false;
  const key = backendKey(d, "input");
  return key ? key === "wayland" : String(d.input || "").startsWith("Wayland");
}

export const MOUSE_TRIGGERS = ["right_click", "button_side1", "button_side2"];
export const WAYLAND_DEFAULT_TRIGGER = "f8";
export const TRIGGER_COMMAND = "tavlin --trigger";
// sway's name of each key trigger, for the binding line.
const SWAY_KEYS = { insert: "Insert", pause: "Pause", num_lock: "Num_Lock", scroll_lock: "Scroll_Lock" };

// The command that presses this program's trigger, as the bootstrap gives it (the program's
// full path when PATH does not find it by name); an older program's answer has none.
export function triggerCommand() {
  const c = S.desktop && S.desktop.trigger_command;
  return typeof c === "string" && c.trim() ? c : TRIGGER_COMMAND;
}

export function swayBinding(hotkey) {
  const key = /^f\d{1,2}$/.test(hotkey) ? hotkey.toUpperCase() : SWAY_KEYS[hotkey] || WAYLAND_DEFAULT_TRIGGER.toUpperCase();
  return `bindsym ${key} exec ${triggerCommand()}`;
}

// The trigger list: on Wayland only keys, and a saved mouse button, which stays as it was
// saved (an X11 session uses it), named for what it is and not offered to be chosen.
export function renderTriggerChoices() {
  const wayland = onWayland();
  const saved = String(S.cfg.hotkey || "");
  const savedMouse = wayland && MOUSE_TRIGGERS.includes(saved);
  const options = HOTKEYS.filter((k) => !wayland || !MOUSE_TRIGGERS.includes(k)).map((k) => h("option", { value: k, text: hotkeyLabel(k) }));
  if (savedMouse) options.unshift(h("option", { value: saved, disabled: true, text: t("hk_mouse_option", { name: hotkeyLabel(saved) }) }));
  $("set-hotkey").replaceChildren(...options);
  const keysNote = $("hk-wayland-keys");
  keysNote.hidden = !wayland;
  // Kept in its data-i18n, which a change of language reads again.
  keysNote.dataset.i18n = portalShortcuts() ? "hk_wayland_keys_portal" : "hk_wayland_keys";
  keysNote.textContent = t(keysNote.dataset.i18n);
  const note = $("hk-wayland-mouse");
  note.hidden = !savedMouse;
  note.textContent = savedMouse ? t("hk_wayland_saved_mouse", { name: hotkeyLabel(saved) }) : "";
  // The side button is withheld from other programs only where Tavlin sees it.
  $("hk-suppress-row").hidden = wayland;
}

// What serves each facility on this desktop, as the bootstrap tells it; on Wayland the
// shortcut the user binds on the desktop with the command it runs, and the guard's note
// where no title can be read.
export function renderDesktop() {
  const d = S.desktop;
  const box = $("desktop-facilities");
  box.hidden = !d;
  $("wg-unavailable").hidden = !d || backendKey(d, "title") !== "none";
  if (!d) {
    box.replaceChildren();
    return;
  }
  const row = (key, facility) =>
    h("li", {}, h("span", { class: "label", text: t(key) + ": " }), h("span", { text: facility === "input" ? inputName(d) : backendName(d, facility) }));
  const parts = [
    h("div", { class: "label", text: t("desk_title") }),
    h("ul", { class: "facility-list" }, row("desk_input", "input"), row("desk_keyboard", "keyboard"), row("desk_clipboard", "clipboard"), row("desk_title_read", "title")),
  ];
  // Where the portal binds the trigger key, no shortcut of the desktop is needed for it.
  if (onWayland() && !portalShortcuts()) {
    parts.push(
      h("div", { class: "wayland-binding", id: "desk-wayland" },
        h("p", { class: "hint small", text: t("desk_wayland_hint") }),
        h("p", { class: "mono", id: "desk-command", text: triggerCommand() }),
        h("ul", { class: "binding-list hint small" },
          h("li", { text: t("desk_bind_gnome") }),
          h("li", { text: t("desk_bind_kde") }),
          h("li", {}, h("span", { text: t("desk_bind_sway") + " " }), h("code", { class: "mono", id: "desk-sway", text: swayBinding(S.cfg.hotkey) })),
        ),
      ),
    );
  }
  box.replaceChildren(...parts);
}

// The sway line names the key in the trigger field, saved or not.
function renderSwayBinding() {
  const line = $("desk-sway");
  if (line) line.textContent = swayBinding($("set-hotkey").value || S.cfg.hotkey);
}

export function accentName(key) {
  const row = ACCENT_NAMES[key];
  return row ? row[I18n.LANGS.indexOf(I18n.lang())] || row[0] : key;
}

export function swatch(value, colour, label, current) {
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

export function renderAccent() {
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

export async function setAccent(value) {
  const partial = { accent_preset: value };
  if (Theme.isColour(value)) {
    const up = value.toUpperCase();
    const recent = (S.cfg.recent_accents || []).filter((c) => c.toUpperCase() !== up);
    partial.accent_preset = up;
    partial.recent_accents = [up, ...recent].slice(0, 8);
  }
  await setNow(partial);
}

export async function setLanguage(code) {
  const r = await setNow({ language: code });
  if (!r) return;
  try {
    await reboot();
  } catch (e) {
    fail(e);
  }
}

export async function toggleTheme() {
  await setNow({ theme: S.cfg.theme === "light" ? "dark" : "light" });
}

export async function loadWheel() {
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

export async function applyWheel() {
  const r = await busy($("wheel-apply"), () => call("set_wheel_lines", Math.trunc(Number($("wheel-lines").value))));
  if (!r) return;
  $("wheel-lines").value = String(r.lines);
  if (r.error) $("wheel-msg").textContent = t("call_failed", { error: r.error });
  else toast(t("wheel_set", { n: r.lines }));
}

export function soundMsg(text, kind) {
  const m = $("snd-msg");
  m.textContent = text;
  m.className = "form-msg" + (kind ? " " + kind : "");
  clearTimeout(soundMsg.timer);
  if (text) soundMsg.timer = setTimeout(() => soundMsg("", ""), 2500);
}

export async function testSound(kind) {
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

export async function probeGuard() {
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

export function wireSettings() {
    on("theme-toggle", "click", toggleTheme);
    for (const form of document.querySelectorAll(".settings-card")) {
      form.addEventListener("submit", (ev) => ev.preventDefault());
      if (form.dataset.instant === "1") continue;
      form.addEventListener("input", () => SettingsEditor.changed());
      form.addEventListener("change", () => SettingsEditor.changed());
    }
    on("set-save", "click", () => SettingsEditor.apply());
    on("set-discard", "click", () => SettingsEditor.discard());
    on("set-defaults", "click", () => SettingsEditor.defaults());
    on("hk-capture", "click", () =>
      captureTrigger({ button: $("hk-capture"), msg: $("hk-capture-msg"), select: $("set-hotkey"), changed: () => SettingsEditor.changed(), buttons: !onWayland() }));
    for (const r of document.querySelectorAll('input[name="theme"]')) r.addEventListener("change", () => setNow({ theme: r.value }));
    cardForm("appearance").querySelector('[data-key="bg_anim_enabled"]').addEventListener("change", (ev) => setNow({ bg_anim_enabled: ev.target.checked }));
    on("accent-custom", "change", (ev) => setAccent(ev.target.value.toUpperCase()));
    on("set-lang", "change", (ev) => setLanguage(ev.target.value));
    on("wheel-apply", "click", applyWheel);
    on("snd-test-beep", "click", () => testSound("beep"));
    on("snd-test-wav", "click", () => testSound("wav"));
    on("wg-probe", "click", probeGuard);
}
