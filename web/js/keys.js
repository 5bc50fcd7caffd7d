// The page's keyboard: Ctrl+S saves the screen in front, Ctrl+1…8 open the screens in the
// navigation's order, Ctrl+Enter starts or stops the engine; and the trigger taken from the
// key or the mouse button the user presses.

import { $, hotkeyLabel, t, toast } from "./dom.js";
import { SCREENS, screenEditor, show } from "./main.js";
import { engineToggle } from "./screens/home.js";
import { S } from "./state.js";

// The save button of each screen with an editor: a save in flight leaves it busy (disabled).
const SAVE_BUTTONS = { profiles: "pe-save", templates: "tpl-save", settings: "set-save" };

export const SHORTCUTS = { save: "Control+S", engine: "Control+Enter", screen: (n) => "Control+" + n };

let capturing = null; // the trigger capture's end, while it listens

async function saveInFront() {
  const ed = screenEditor(S.screen);
  const button = $(SAVE_BUTTONS[S.screen] || "");
  if (!ed || !button) return;
  if (!ed.dirty()) {
    toast(t("kb_nothing_to_save"), "warn");
    return;
  }
  if (button.disabled) return;
  await ed.apply();
}

function onShortcut(ev) {
  if (capturing || !ev.ctrlKey || ev.altKey || ev.metaKey || ev.repeat) return;
  if (document.querySelector("dialog[open]")) return;
  if (!ev.shiftKey && (ev.key === "s" || ev.key === "S" || ev.code === "KeyS")) {
    ev.preventDefault();
    saveInFront();
  } else if (!ev.shiftKey && /^Digit[1-8]$/.test(ev.code)) {
    ev.preventDefault();
    show(SCREENS[Number(ev.code.slice(5)) - 1]);
  } else if (!ev.shiftKey && ev.key === "Enter") {
    ev.preventDefault();
    engineToggle();
  }
}

// The shortcuts named where they act: in the tooltips and for assistive technology.
function labelShortcuts() {
  document.querySelectorAll(".nav-item").forEach((b) => {
    const n = SCREENS.indexOf(b.dataset.screen) + 1;
    if (n > 0) b.setAttribute("aria-keyshortcuts", SHORTCUTS.screen(n));
  });
  for (const id of Object.values(SAVE_BUTTONS)) $(id).setAttribute("aria-keyshortcuts", SHORTCUTS.save);
  $("engine-toggle").setAttribute("aria-keyshortcuts", SHORTCUTS.engine);
}

export function renderShortcuts() {
  document.querySelectorAll(".nav-item").forEach((b) => {
    const n = SCREENS.indexOf(b.dataset.screen) + 1;
    if (n > 0) b.title = `${b.textContent.trim()} (Ctrl+${n})`;
  });
  for (const id of Object.values(SAVE_BUTTONS)) $(id).title = t("kb_save", { keys: "Ctrl+S" });
  $("engine-toggle").title = t("kb_engine", { keys: "Ctrl+Enter" });
}

// ---- the trigger, set by pressing it

// The trigger a key or a mouse button stands for, among the ones the engine listens to.
const KEY_TRIGGERS = { Insert: "insert", Pause: "pause", NumLock: "num_lock", ScrollLock: "scroll_lock" };
const BUTTON_TRIGGERS = { 2: "right_click", 3: "button_side1", 4: "button_side2" };

export function triggerOfKey(ev) {
  if (/^F([1-9]|1[0-2])$/.test(ev.code)) return ev.code.toLowerCase();
  return KEY_TRIGGERS[ev.code] || KEY_TRIGGERS[ev.key] || null;
}

export const triggerOfButton = (button) => BUTTON_TRIGGERS[button] || null;

// Listens for the next key or mouse button: a trigger the engine knows is put in the
// trigger field (saved with the card, as a choice from the list is); Escape or a left click
// ends the listening; any other key says which ones can be used. Without `buttons` (on
// Wayland, where no mouse button reaches Tavlin) a mouse button is refused with the reason.
export function captureTrigger({ button, msg, select, changed, buttons = true }) {
  if (capturing) capturing(null);
  const label = button.textContent;
  msg.hidden = true;
  const take = (id) => {
    select.value = id;
    changed();
    msg.textContent = t("hk_capture_set", { name: hotkeyLabel(id) });
    msg.className = "hint small ok";
    msg.hidden = false;
  };
  const onKey = (ev) => {
    ev.preventDefault();
    ev.stopPropagation();
    if (ev.key === "Escape") return end(null);
    if (["Control", "Shift", "Alt", "Meta", "AltGraph"].includes(ev.key)) return;
    const id = triggerOfKey(ev);
    if (id) return end(id);
    warn(t(buttons ? "hk_capture_bad" : "hk_capture_bad_key", { key: ev.key.length === 1 ? ev.key.toUpperCase() : ev.key }));
  };
  const warn = (text) => {
    msg.textContent = text;
    msg.className = "hint small warn";
    msg.hidden = false;
  };
  const onButton = (ev) => {
    ev.preventDefault();
    ev.stopPropagation();
    const id = triggerOfButton(ev.button);
    if (id && !buttons) return warn(t("hk_capture_no_mouse"));
    end(id);
  };
  const swallow = (ev) => {
    ev.preventDefault();
    ev.stopPropagation();
  };
  const end = (id) => {
    window.removeEventListener("keydown", onKey, true);
    window.removeEventListener("mousedown", onButton, true);
    window.removeEventListener("contextmenu", swallow, true);
    window.removeEventListener("auxclick", swallow, true);
    // The click that follows the button's mousedown must not reach the page either.
    setTimeout(() => window.removeEventListener("click", swallow, true), 0);
    button.textContent = label;
    button.classList.remove("listening");
    button.setAttribute("aria-pressed", "false");
    capturing = null;
    if (id) take(id);
  };
  capturing = end;
  // After the click that started it has gone by; the button says so once it listens.
  setTimeout(() => {
    if (capturing !== end) return;
    button.textContent = t(buttons ? "hk_capture_wait" : "hk_capture_wait_key");
    button.classList.add("listening");
    button.setAttribute("aria-pressed", "true");
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("mousedown", onButton, true);
    window.addEventListener("contextmenu", swallow, true);
    window.addEventListener("auxclick", swallow, true);
    window.addEventListener("click", swallow, true);
  }, 0);
}

export function wireKeys() {
  document.addEventListener("keydown", onShortcut);
  labelShortcuts();
}
