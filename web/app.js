// A small page that proves the way to the bridge: it takes the token from the address
// fragment, boots from `bootstrap`, shows the state and starts or stops the engine.
"use strict";

const token = new URLSearchParams(location.hash.slice(1)).get("token") || "";

async function call(operation, ...args) {
  const res = await fetch("/api/" + encodeURIComponent(operation), {
    method: "POST",
    headers: { "Content-Type": "application/json", "X-Tavlin-Token": token },
    body: JSON.stringify(args),
  });
  const body = await res.json();
  if (!res.ok) throw new Error(body && body.error ? body.error : "HTTP " + res.status);
  return body;
}

function el(tag, text, cls) {
  const node = document.createElement(tag);
  if (text !== undefined) node.textContent = String(text);
  if (cls) node.className = cls;
  return node;
}

function row(label, value) {
  const tr = el("tr");
  tr.append(el("th", label), el("td", value));
  return tr;
}

function render(boot, state) {
  const app = document.getElementById("app");
  app.replaceChildren();
  app.append(el("h1", "Tavlin " + boot.version));
  const table = el("table", undefined, "state");
  table.append(
    row(I18n.t("engine_status"), state.status),
    row(I18n.t("trigger_key"), state.hotkey),
    row(I18n.t("stat_session"), state.session),
    row(I18n.t("stat_total"), state.total),
    row(I18n.t("stat_profile"), state.active_profile_name + " (" + state.active_profile_counter + ")"),
  );
  app.append(table);
  const button = el("button", state.running ? I18n.t("btn_stop") : I18n.t("btn_activate"));
  button.id = "toggle";
  button.addEventListener("click", async () => {
    try {
      render(boot, await call(state.running ? "engine_stop" : "engine_start"));
    } catch (e) {
      showError(e);
    }
  });
  app.append(button);
}

function showError(e) {
  const app = document.getElementById("app");
  app.append(el("p", e.message, "error"));
}

async function main() {
  try {
    const boot = await call("bootstrap");
    I18n.load(boot.strings);
    document.documentElement.style.setProperty("--accent", boot.accent_hex);
    render(boot, boot.state);
    setInterval(async () => {
      try {
        render(boot, await call("state"));
      } catch (e) {
        showError(e);
      }
    }, 1000);
  } catch (e) {
    showError(e);
  }
}

main();
