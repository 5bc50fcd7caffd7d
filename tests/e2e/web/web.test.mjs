// The page in a real Chromium against the real headless program, with loopback fakes for X,
// the maker's site and the backend. Each test opens its own browser context; the program and
// its data folder are shared, so what one test saved is there for a reload.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import * as H from "./harness.mjs";
import { seed, storesPlan } from "./seed.mjs";

// The page's own modules are reached through its entry, at the very address the page loaded
// it from ("app.js?v=…"): the bundle holds the instances the page runs, and importing a
// module's own file would start a second copy beside them.
let fakes;
let app;
let browser;
// Operations this program does not offer yet, as the page met them (404).
const unavailable = new Set();

before(async () => {
  fakes = await H.startFakes({ siteVersion: "9.9.9" });
  app = await H.startProgram({ fakes });
  browser = await H.launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (onSway.app) await onSway.app.stop();
  if (onSway.sway) await onSway.sway.stop();
  if (app) await app.stop();
  if (fakes) fakes.close();
  if (unavailable.size) console.log("# operations not offered by the program yet:", [...unavailable].sort().join(", "));
});

// Opens the page; `check` asserts at the end that nothing went wrong but calls of operations
// the program lacks (recorded, and told by the page as "not available").
async function open(t, opts = {}) {
  const o = await H.openPage(opts.browser || browser, opts.app || app, opts);
  await H.closeDialogs(o.page);
  t.after(async () => o.context.close());
  // `axeRan`: axe-core measures with inline styles, which the page's policy refuses; those
  // refusals (and only those) are axe's, not the page's.
  o.check = async ({ axeRan = false } = {}) => {
    for (const f of o.failedCalls) if (f.status === 404) unavailable.add(f.op);
    const axeStyle = (text) => axeRan && /^Applying inline style violates/.test(text);
    const problems = o.problems.filter(
      (p) => !(p.kind === "console" && /status of 404/.test(p.text) && o.failedCalls.some((f) => f.status === 404 && p.url.endsWith("/api/" + f.op))) &&
        !(p.kind === "console" && axeStyle(p.text)),
    );
    assert.deepEqual(problems, [], "console errors or page errors");
    const csp = await o.page.evaluate(() => window.__cspViolations);
    assert.deepEqual(csp.filter((v) => !(axeRan && v.directive === "style-src-attr")), [], "content security policy violations");
    assert.deepEqual(o.failedCalls.filter((f) => f.status !== 404), [], "failed bridge calls");
  };
  return o;
}

const nav = (page, screen) => page.click(`.nav-item[data-screen="${screen}"]`);
const toastText = (page) => page.locator(".toast").last().textContent();

async function offered(op) {
  const r = await app.call(op);
  return r.status !== 404;
}

test("the counter, the spintax checks and the theme follow the program's rules", async (t) => {
  const { page, check } = await open(t);
  const table = JSON.parse(fs.readFileSync(path.join(H.ROOT, "tests/data/tco_len_cases.json"), "utf8"));
  const got = await page.evaluate(
    async ({ cases, hosts }) => {
      const { TextRules } = await import("/js/text_rules.js");
      return cases.map((c) => TextRules.tcoLen(c.text, hosts));
    },
    { cases: table.cases, hosts: [table.x_web_host, table.x_former_web_host] },
  );
  assert.ok(table.cases.length > 20);
  table.cases.forEach((c, i) => assert.equal(got[i], c.expected, `tco_len of ${JSON.stringify(c.text)} (${c.note})`));

  const spintax = [
    ["{Hola|Buenas} {LINK}", []],
    ["{a|b", ["sp_unclosed"]],
    ["a} {b|c}", ["sp_extra_close"]],
    ["{} y {  }", ["sp_empty_group"]],
    ["{a||b} {c| }", ["sp_empty_option", "sp_empty_option"]],
    ["{a|{b|}}", ["sp_empty_option"]],
  ];
  const issues = await page.evaluate(async (cases) => {
    const { TextRules } = await import("/js/text_rules.js");
    return cases.map(([text]) => TextRules.spintaxIssues(text).map((i) => i.key));
  }, spintax);
  spintax.forEach(([text, want], i) => assert.deepEqual(issues[i], want, text));
  assert.equal(await page.evaluate(async () => (await import("/js/text_rules.js")).TextRules.longestVariant("{a|bbb|cc} {x|https://x.com/a}")), "bbb https://x.com/a");

  // The resolved tokens of the presets in both themes, a free colour and unknown names: the
  // cases the bridge's theme test holds too.
  const themes = JSON.parse(fs.readFileSync(path.join(H.ROOT, "tests/data/theme_cases.json"), "utf8")).cases;
  assert.ok(themes.length >= 9);
  for (const { theme: name, accent, tokens: want } of themes) {
    const tok = await page.evaluate(async ([n, a]) => (await import("/js/theme.js")).Theme.tokens(n, a), [name, accent]);
    for (const [k, v] of Object.entries(want)) assert.equal(tok[k], v, `${name}/${accent} ${k}`);
    assert.equal(Object.keys(tok).length, 45);
  }
  await check();
});

test("every screen opens, labelled, with no inline script and no console errors", async (t) => {
  const { page, check } = await open(t);
  const res = await page.request.get(app.url.split("#")[0]);
  assert.match(res.headers()["content-security-policy"] || "", /script-src 'self'/);
  const html = await res.text();
  assert.match(html, /src="app\.js\?v=[\d.]+"/, "the start page carries the version in its script addresses");
  // The page asks for its scripts and its style sheet as one bundle each, under the versioned
  // addresses: no module graph and no @import round before the first paint.
  const asked = await page.evaluate(() => performance.getEntriesByType("resource")
    .map((r) => new URL(r.name)).filter((u) => /\.(js|css)$/.test(u.pathname)).map((u) => u.pathname + u.search).sort());
  assert.deepEqual(asked, ["/app.js?v=" + html.match(/app\.js\?v=([\d.]+)/)[1], "/js/early.js", "/style.css?v=" + html.match(/style\.css\?v=([\d.]+)/)[1]]);
  for (const theme of ["dark", "light"]) {
    await page.evaluate(async (th) => {
      if (document.documentElement.dataset.theme !== th) document.getElementById("theme-toggle").click();
    }, theme);
    await page.waitForFunction((th) => document.documentElement.dataset.theme === th, theme);
    for (const screen of ["home", "profiles", "templates", "settings", "stats", "growth", "tools", "support"]) {
      await nav(page, screen);
      const sec = page.locator(`#screen-${screen}`);
      await sec.waitFor({ state: "visible" });
      assert.ok((await sec.locator("h1").textContent()).trim().length > 0, `${screen} has a title`);
      assert.equal(await page.locator(".screen:not([hidden])").count(), 1);
    }
  }
  const audit = await page.evaluate(() => {
    const inline = [...document.querySelectorAll("script")].filter((s) => !s.src).length;
    const handlers = [...document.querySelectorAll("*")].filter((el) => [...el.attributes].some((a) => /^on/i.test(a.name))).length;
    const unlabelled = [...document.querySelectorAll("input, select, textarea, button")]
      .filter((el) => el.type !== "hidden" && !(el.type === "file"))
      .filter((el) => {
        const name = (el.labels && [...el.labels].map((l) => l.textContent).join("").trim()) ||
          el.getAttribute("aria-label") || el.getAttribute("aria-labelledby") || el.getAttribute("placeholder") ||
          (el.tagName === "BUTTON" && el.textContent.trim()) || (el.closest("label") && el.closest("label").textContent.trim());
        return !name;
      })
      .map((el) => el.id || el.outerHTML.slice(0, 80));
    return { inline, handlers, unlabelled };
  });
  assert.deepEqual(audit, { inline: 0, handlers: 0, unlabelled: [] });
  // Keyboard: the first Tab stops reach the navigation, and Enter opens a screen.
  await nav(page, "home");
  await page.locator('.nav-item[data-screen="stats"]').focus();
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Enter");
  await page.locator("#screen-growth").waitFor({ state: "visible" });
  await app.call("set_config", { theme: "dark" });
  await check();
});

// axe-core on every screen and every settings card, in both themes with the four accents
// and free colours (a light one, a dark one): no serious or critical fault, and every text
// stands out from its background (4.5:1, large text 3:1). Every rule runs with the default
// accent; the contrast rule with the others.
test("every screen passes axe-core in both themes with every accent: text contrast included", async (t) => {
  const own = await H.startProgram({ fakes, appdata: H.seededFolder(storesPlan()) });
  t.after(() => own.stop());
  await seed(own);
  const { page, check } = await open(t, { app: own });
  // The cards are listed where a user sees them: a screen is drawn when it is first opened.
  await nav(page, "settings");
  const cardKeys = await page.$$eval("#settings-nav button[data-card]", (l) => l.map((b) => b.dataset.card));
  assert.ok(cardKeys.length >= 10, "the settings cards are listed");
  const faults = [];
  for (const theme of ["dark", "light"]) {
    for (const accent of ["blue", "violet", "green", "amber", "#FFD400", "#3A1F8C"]) {
      await own.call("set_config", { theme, accent_preset: accent, bg_anim_enabled: false });
      await page.reload();
      await page.waitForSelector("body.ready");
      await H.closeDialogs(page);
      const rules = accent === "blue" ? null : ["color-contrast"];
      for (const screen of ["home", "profiles", "templates", "settings", "stats", "growth", "tools", "support"]) {
        await nav(page, screen);
        await page.locator(`#screen-${screen}`).waitFor({ state: "visible" });
        if (screen === "growth") await page.waitForSelector("#growth-list table");
        for (const f of await H.axeFaults(page, rules)) faults.push(`${theme} ${accent} ${screen}: ${f}`);
      }
      await nav(page, "settings");
      for (const card of cardKeys) {
        await page.click(`#settings-nav button[data-card="${card}"]`);
        for (const f of await H.axeFaults(page, rules)) faults.push(`${theme} ${accent} settings/${card}: ${f}`);
      }
    }
  }
  assert.deepEqual([...new Set(faults)], []);
  await check({ axeRan: true });
});

test("the home screen drives the engine and the counters", async (t) => {
  const { page, check } = await open(t);
  const total = Number(await page.textContent("#stat-total"));
  await page.click("#rt-add");
  await page.waitForFunction((n) => document.getElementById("stat-total").textContent === String(n + 1), total);
  await page.click("#rt-subtract");
  await page.waitForFunction((n) => document.getElementById("stat-total").textContent === String(n), total);
  await page.click("#engine-toggle");
  const st = (await app.call("state")).body;
  await page.waitForFunction((s) => document.getElementById("status-line").textContent === s, st.status);
  if (st.running) {
    await page.click("#engine-toggle");
    await page.waitForFunction(() => document.getElementById("status-line").textContent === "Detenido");
  }
  assert.equal(await page.textContent("#trigger-label"), "Clic derecho");
  await check();
});

test("profiles: edits, limits and the unsaved-changes prompt hold across a reload", async (t) => {
  const { page, check } = await open(t);
  await nav(page, "profiles");
  await page.fill("#pe-name", "Cuenta de prueba");
  await page.fill("#pe-links", "  https://x.com/a/status/1?s=20  \n\nhttps://x.com/a/status/2/#top");
  await page.fill("#pe-link-new", "https://x.com/a/status/3/?t=1");
  await page.click("#pe-link-add");
  await page.click("#pe-save");
  await page.waitForFunction(() => document.getElementById("pe-unsaved").hidden);
  assert.equal(await toastText(page), "✓ Perfil guardado");

  // A change left behind prompts; "Descartar" drops it.
  await page.fill("#pe-name", "no guardar");
  await nav(page, "home");
  await page.waitForSelector("dialog#modal[open]");
  await page.click('#modal-buttons button:has-text("Descartar cambios")');
  await page.locator("#screen-home").waitFor({ state: "visible" });

  await page.reload();
  await page.waitForSelector("body.ready");
  await H.closeDialogs(page);
  await nav(page, "profiles");
  assert.equal(await page.inputValue("#pe-name"), "Cuenta de prueba");
  assert.equal(await page.inputValue("#pe-links"), "https://x.com/a/status/1\nhttps://x.com/a/status/2\nhttps://x.com/a/status/3");

  // Up to ten profiles; the tenth leaves the add button off and says why.
  while ((await page.locator("#profile-list li").count()) < 10) {
    const n = await page.locator("#profile-list li").count();
    await page.click("#profile-add");
    await page.waitForFunction((k) => document.querySelectorAll("#profile-list li").length === k + 1, n);
  }
  assert.ok(await page.isDisabled("#profile-add"));
  assert.ok(await page.isVisible("#profile-limit"));
  assert.equal(await page.textContent("#profile-limit"), "⚠ Llegaste al máximo de perfiles");

  // Removing asks nothing: the toast's "Deshacer" puts the profile back, in its place.
  await page.click("#profile-list li:last-child button");
  const name = await page.inputValue("#pe-name");
  await page.click("#pe-delete");
  await page.waitForFunction(() => document.querySelectorAll("#profile-list li").length === 9);
  assert.equal(await page.locator("dialog#modal[open]").count(), 0);
  await page.click(".toast.undo .toast-undo");
  await page.waitForFunction(() => document.querySelectorAll("#profile-list li").length === 10);
  assert.equal(await page.inputValue("#pe-name"), name);
  assert.equal(await page.textContent("#profile-list li:last-child .li-title"), name);
  await page.click("#pe-delete");
  await page.waitForFunction(() => document.querySelectorAll("#profile-list li").length === 9);
  const boot = (await app.call("bootstrap")).body;
  assert.equal(boot.profiles.length, 9);
  assert.equal(boot.profiles[0].name, "Cuenta de prueba");
  await check();
});

test("templates and folders: editing, warnings and the counter hold across a reload", async (t) => {
  const { page, check } = await open(t);
  await nav(page, "templates");
  await page.fill("#tpl-name", "Saludo");
  await page.fill("#tpl-text", "{Hola|Buenas https://x.com/a 🔥");
  await page.waitForSelector("#tpl-warnings li");
  assert.match(await page.textContent("#tpl-warnings"), /Falta cerrar una llave/);
  await page.fill("#tpl-text", "{Hola|Buenas} https://x.com/a 🔥");
  assert.equal(await page.locator("#tpl-warnings li").count(), 0);
  // One length, from the bridge after a pause in the typing: the longest variant ("Buenas" +
  // blank + 23 + blank + 2) plus the footer, the same in the editor and in the preview.
  await page.waitForFunction(() => /^33 \+ \d+ de firma = \d+ \/ 280$/.test(document.getElementById("tpl-count").textContent));
  const [, footer, total] = (await page.textContent("#tpl-count")).match(/^33 \+ (\d+) de firma = (\d+) \/ 280$/);
  assert.equal(Number(total), 33 + Number(footer));
  assert.ok(Number(footer) > 0, "the footer is on by default");
  assert.equal(await page.textContent("#preview-count"), await page.textContent("#tpl-count"));
  // The preview follows the unsaved text, composed with the active profile's link.
  await page.waitForFunction(() => /^(Hola|Buenas) https:\/\/x\.com\/a 🔥/.test(document.getElementById("preview-text").textContent));
  await page.click("#tpl-save");
  await page.waitForFunction(() => document.getElementById("tpl-unsaved").hidden);
  await page.waitForFunction(() => /https:\/\/x\.com\/a/.test(document.getElementById("preview-text").textContent));

  // A new folder with its first template; a name that exists in other case only switches.
  await page.click("#group-new");
  await page.fill("#modal-input", "Respuestas");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => document.getElementById("tpl-folder").textContent === "Respuestas");
  await page.fill("#tpl-text", "Gracias {EMOJI}");
  await page.click("#tpl-save");
  await page.waitForFunction(() => document.getElementById("tpl-unsaved").hidden);
  await page.click("#group-new");
  await page.fill("#modal-input", "  respuestas ");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => [...document.querySelectorAll(".toast")].some((n) => /Ya existe/.test(n.textContent)));
  // Rename the open folder.
  await page.click(".folder.open .icon-btn:not(.danger)");
  await page.fill("#modal-input", "Agradecer");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => document.getElementById("tpl-folder").textContent === "Agradecer");
  await page.click("#tpl-add");
  await page.waitForFunction(() => document.querySelectorAll(".folder.open .tpl-item").length === 2);

  await page.reload();
  await page.waitForSelector("body.ready");
  await H.closeDialogs(page);
  await nav(page, "templates");
  const folders = await page.locator(".folder .folder-btn .li-title").allTextContents();
  assert.deepEqual(folders, ["General", "Agradecer"]);
  await page.click('.folder-btn:has-text("General")');
  await page.waitForFunction(() => document.getElementById("tpl-name").value === "Saludo");
  assert.equal(await page.inputValue("#tpl-text"), "{Hola|Buenas} https://x.com/a 🔥");

  // Deleting a folder takes its templates.
  await page.click('.folder-btn:has-text("Agradecer")');
  await page.waitForFunction(() => document.getElementById("tpl-folder").textContent === "Agradecer");
  await page.click(".folder.open .icon-btn.danger");
  await page.waitForFunction(() => document.querySelectorAll(".folder").length === 1);
  assert.equal(await page.locator("dialog#modal[open]").count(), 0);
  const tpl = (await app.call("bootstrap")).body.templates;
  assert.deepEqual(tpl.group_list, [""]);
  assert.deepEqual(tpl.templates, ["{Hola|Buenas} https://x.com/a 🔥"]);

  // The emoji pool: added, refused twice, removed.
  await page.fill("#emoji-new", "🦊");
  await page.click("#emoji-add");
  await page.waitForSelector('#emoji-list .chip:has-text("🦊")');
  await page.fill("#emoji-new", "🦊");
  await page.click("#emoji-add");
  assert.equal(await page.textContent("#emoji-msg"), "Ese emoji ya está en la rotación");
  assert.deepEqual((await app.call("bootstrap")).body.templates.emoji_pool, ["🦊"]);
  await check();
});

test("settings: the trigger card tells what serves each facility here, the guard card when no title can be read", async (t) => {
  const { page, check } = await open(t);
  const desktop = (await app.call("bootstrap")).body.desktop;
  assert.deepEqual(desktop, {
    input: "no disponible", shortcuts: "no disponible", keyboard: "no disponible", clipboard: "no disponible", title: "no disponible",
    keys: { input: "none", shortcuts: "none", keyboard: "none", clipboard: "none", title: "none" },
    trigger_command: `${H.findProgram()} --trigger`,
  });
  await nav(page, "settings");
  await page.click('#settings-nav button[data-card="hotkey"]');
  const rows = await page.$$eval("#desktop-facilities li", (ls) => ls.map((l) => l.textContent));
  assert.deepEqual(rows, [
    "Entrada global: no disponible",
    "Teclado: no disponible",
    "Portapapeles: no disponible",
    "Título de la ventana: no disponible",
  ]);
  // Not a Wayland session: no shortcut to bind, and every trigger offered.
  assert.equal(await page.$("#desktop-facilities .mono"), null);
  assert.equal(await page.$$eval("#set-hotkey option:not([disabled])", (os) => os.length), 19);
  assert.ok(await page.isVisible("#hk-suppress-row"));
  await page.click('#settings-nav button[data-card="guard"]');
  assert.ok(await page.isVisible("#wg-unavailable"));
  await check();

  // An older program's answer names the backends by their Spanish words alone: still
  // translated, and a Wayland input still known by its name (the language switched as the
  // language card does, which asks for the bootstrap again).
  await page.route("**/api/bootstrap", async (route) => {
    const res = await route.fetch();
    const b = await res.json();
    b.desktop = { input: "Wayland (sway)", keyboard: "teclado virtual", clipboard: "data-control", title: "no disponible" };
    await route.fulfill({ response: res, json: b });
  });
  t.after(() => app.call("set_config", { language: "es" }));
  await page.evaluate(async () => (await import(document.querySelector("script[src^='app.js']").src)).setLanguage("de"));
  await page.click('#settings-nav button[data-card="hotkey"]');
  assert.deepEqual(await page.$$eval("#desktop-facilities .facility-list li", (ls) => ls.map((l) => l.textContent)), [
    "Globale Eingabe: Wayland (sway)", "Tastatur: virtuelle Tastatur", "Zwischenablage: data-control", "Fenstertitel: nicht verfügbar",
  ]);
  assert.equal(await page.textContent("#desk-command"), "tavlin --trigger");
  assert.equal(await page.$$eval("#set-hotkey option:not([disabled])", (os) => os.length), 16);
  await page.click('#settings-nav button[data-card="guard"]');
  assert.ok(await page.isVisible("#wg-unavailable"));
});

// The desktops whose portals serve Tavlin, as their programs answer (the KDE and GNOME suites
// check those answers against the real desktops): the portals' names in the page's language,
// and the desktop's shortcut asked for only where the trigger needs one.
const PORTAL_DESKTOPS = {
  // KDE Plasma 5.27: the trigger key bound through GlobalShortcuts, typing through RemoteDesktop.
  kde: {
    input: "Wayland (KDE)", shortcuts: "portal de atajos", keyboard: "portal RemoteDesktop", clipboard: "data-control", title: "KWin",
    keys: { input: "wayland", shortcuts: "portal_global_shortcuts", keyboard: "portal_remote_desktop", clipboard: "data_control", title: "kwin" },
    trigger_command: "tavlin --trigger",
  },
  // GNOME: typing through RemoteDesktop, the trigger the desktop's own shortcut.
  gnome: {
    input: "Wayland (gnome-shell)", shortcuts: "no disponible", keyboard: "portal RemoteDesktop", clipboard: "no disponible", title: "no disponible",
    keys: { input: "wayland", shortcuts: "none", keyboard: "portal_remote_desktop", clipboard: "none", title: "none" },
    trigger_command: "tavlin --trigger",
  },
  // An older program: the shortcuts named after the input, no key of their own.
  kde_older: {
    input: "Wayland (KDE) · portal de atajos", keyboard: "portal RemoteDesktop", clipboard: "data-control", title: "KWin",
    keys: { input: "wayland", keyboard: "portal_remote_desktop", clipboard: "data_control", title: "kwin" },
  },
};

test("the portals are named in every language, and the desktop's shortcut is asked for only where the trigger needs one", async (t) => {
  const { page, check } = await open(t);
  let desktop = PORTAL_DESKTOPS.kde;
  await page.route("**/api/bootstrap", async (route) => {
    const res = await route.fetch();
    const b = await res.json();
    b.desktop = desktop;
    await route.fulfill({ response: res, json: b });
  });
  t.after(() => app.call("set_config", { language: "es" }));
  await nav(page, "settings");
  await page.click('#settings-nav button[data-card="hotkey"]');
  const expected = {
    es: ["Entrada global: Wayland (KDE) · portal de atajos", "Teclado: portal RemoteDesktop"],
    en: ["Global input: Wayland (KDE) · shortcuts portal", "Keyboard: RemoteDesktop portal"],
    pt: ["Entrada global: Wayland (KDE) · portal de atalhos", "Teclado: portal RemoteDesktop"],
    fr: ["Entrée globale: Wayland (KDE) · portail des raccourcis", "Clavier: portail RemoteDesktop"],
    de: ["Globale Eingabe: Wayland (KDE) · Kurzbefehl-Portal", "Tastatur: RemoteDesktop-Portal"],
    it: ["Input globale: Wayland (KDE) · portale delle scorciatoie", "Tastiera: portale RemoteDesktop"],
  };
  const seen = async (code) =>
    page.evaluate(async (lang) => {
      await (await import(document.querySelector("script[src^='app.js']").src)).setLanguage(lang);
      const keys = document.getElementById("hk-wayland-keys");
      return {
        lines: [...document.querySelectorAll("#desktop-facilities .facility-list li")].slice(0, 2).map((l) => l.textContent),
        binding: document.getElementById("desk-wayland") !== null,
        command: document.getElementById("desk-command") !== null,
        keys: keys.hidden ? "" : keys.textContent,
      };
    }, code);
  for (const [name, binding] of [["kde", false], ["kde_older", false], ["gnome", true]]) {
    desktop = PORTAL_DESKTOPS[name];
    const notes = new Set();
    for (const [lang, lines] of Object.entries(expected)) {
      const v = await seen(lang);
      const want = name === "gnome" ? [lines[0].split(":")[0] + ": Wayland (gnome-shell)", lines[1]] : lines;
      assert.deepEqual(v.lines, want, `${name} ${lang}`);
      assert.equal(v.binding, binding, `${name} ${lang}: the desktop's shortcut asked for`);
      assert.equal(v.command, binding, `${name} ${lang}: the trigger command shown`);
      assert.match(v.keys, /Wayland/, `${name} ${lang}`);
      notes.add(v.keys);
      // The note over the trigger list points at the shortcut below only where it is shown.
      assert.equal(/\((abajo|below|abaixo|ci-dessous|unten|sotto)\)/.test(v.keys), binding, `${name} ${lang}: ${v.keys}`);
    }
    assert.equal(notes.size, 6, `${name}: one note per language`);
  }
  await check();
});

test("where the portal does not bind the trigger key after all, the trigger card asks for the desktop's shortcut again in every language", async (t) => {
  const { page, check } = await open(t);
  // The program's word on the binding, in the bootstrap and in each state answer.
  let binding = "bound";
  await page.route("**/api/bootstrap", async (route) => {
    const res = await route.fetch();
    const b = await res.json();
    b.desktop = { ...PORTAL_DESKTOPS.kde, shortcut_binding: binding };
    b.state = { ...b.state, shortcut_binding: binding };
    await route.fulfill({ response: res, json: b });
  });
  await page.route("**/api/state", async (route) => {
    const res = await route.fetch();
    await route.fulfill({ response: res, json: { ...(await res.json()), shortcut_binding: binding } });
  });
  t.after(() => app.call("set_config", { language: "es" }));
  await nav(page, "settings");
  await page.click('#settings-nav button[data-card="hotkey"]');
  const seen = async (lang, poll) =>
    page.evaluate(
      async ([code, again]) => {
        const app = await import(document.querySelector("script[src^='app.js']").src);
        if (code) await app.setLanguage(code);
        if (again) await app.pollOnce();
        const keys = document.getElementById("hk-wayland-keys");
        return {
          input: document.querySelector("#desktop-facilities .facility-list li").textContent,
          binding: document.getElementById("desk-wayland") !== null,
          command: document.getElementById("desk-command")?.textContent || "",
          sway: document.getElementById("desk-sway")?.textContent || "",
          keys: keys.hidden ? "" : keys.textContent,
          chosen: document.getElementById("set-hotkey").value,
        };
      },
      [lang, poll],
    );
  const below = /\((abajo|below|abaixo|ci-dessous|unten|sotto)\)/;
  // Bound: no shortcut of the desktop asked for, the portal named beside the input (the
  // bootstrap asked for again, as a change of language does, so that it is the one above).
  let v = await seen("es", true);
  assert.equal(v.binding, false);
  assert.match(v.input, / · portal de atajos$/);
  assert.doesNotMatch(v.keys, below);
  // Each way the portal lets the key go, told by the next state answer: the hint is back,
  // with the command and the note over the list pointing at it, and the portal no longer
  // named as binding the key.
  for (const outcome of ["failed", "gone", "pending"]) {
    binding = "bound";
    await seen("es", true);
    // A trigger chosen and not yet saved stays chosen when the card is drawn again.
    await page.selectOption("#set-hotkey", "f9");
    binding = outcome;
    v = await seen(null, true);
    assert.equal(v.binding, true, outcome);
    assert.equal(v.command, "tavlin --trigger", outcome);
    assert.equal(v.sway, "bindsym F9 exec tavlin --trigger", outcome);
    assert.equal(v.input, "Entrada global: Wayland (KDE)", outcome);
    assert.match(v.keys, below, outcome);
    assert.equal(v.chosen, "f9", outcome);
  }
  // In every language, from the bootstrap that a change of language asks for again.
  binding = "failed";
  const hints = new Set();
  for (const lang of ["es", "en", "pt", "fr", "de", "it"]) {
    v = await seen(lang, false);
    assert.equal(v.binding, true, lang);
    assert.match(v.keys, below, lang);
    assert.doesNotMatch(v.input, /·/, lang);
    hints.add(await page.textContent("#desk-wayland .hint"));
  }
  assert.equal(hints.size, 6, "one hint per language");
  // Bound again: hidden again.
  binding = "bound";
  v = await seen(null, true);
  assert.equal(v.binding, false);
  assert.doesNotMatch(v.keys, below);
  await check();
});

// A second program on a private headless sway, so its desktop is truly Wayland; started by
// the first test that asks for it and shared by the next. Null (the test skipped) without
// sway.
async function onSway(t) {
  if (onSway.app === undefined) {
    onSway.sway = await H.startSway();
    onSway.app = onSway.sway ? await H.startProgram({ fakes, wayland: onSway.sway }) : null;
  }
  if (!onSway.app) t.skip("sway or setpriv is not installed");
  return onSway.app;
}

const KEY_TRIGGERS = ["f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12", "insert", "pause", "num_lock", "scroll_lock"];

test("on Wayland the trigger card offers keys only, keeps a saved mouse button as it was, and tells how to bind the desktop's shortcut in every language", async (t) => {
  const own = await onSway(t);
  if (!own) return;
  const boot = (await own.call("bootstrap")).body;
  // The program runs off PATH here: the command names it by its full path.
  const command = `${H.findProgram()} --trigger`;
  assert.deepEqual(boot.desktop, {
    input: "Wayland (sway)", shortcuts: "no disponible", keyboard: "teclado virtual", clipboard: "data-control", title: "sway",
    keys: { input: "wayland", shortcuts: "none", keyboard: "virtual_keyboard", clipboard: "data_control", title: "sway" },
    trigger_command: command,
  });
  // That command, run as a desktop's shortcut runs it, reaches this program: stopped, it
  // answers that the press was not used.
  const pressed = spawnSync("sh", ["-c", command], { env: { ...process.env, APPDATA: own.dir }, encoding: "utf8" });
  assert.equal(pressed.status, 2, pressed.stdout + pressed.stderr);
  // A fresh configuration's trigger is the right click, as an X11 session saves it.
  assert.equal(boot.config.hotkey, "right_click");
  const { page, check } = await open(t, { app: own });
  await nav(page, "settings");
  await page.click('#settings-nav button[data-card="hotkey"]');
  const options = await page.$$eval("#set-hotkey option", (os) => os.map((o) => ({ value: o.value, text: o.textContent, disabled: o.disabled })));
  assert.deepEqual(options.filter((o) => !o.disabled).map((o) => o.value), KEY_TRIGGERS, "only keys are offered");
  assert.deepEqual(options.filter((o) => o.disabled), [{ value: "right_click", text: "Clic derecho (botón del ratón: no en Wayland)", disabled: true }]);
  assert.equal(await page.inputValue("#set-hotkey"), "right_click");
  assert.equal(await page.textContent("#hk-wayland-mouse"),
    "El disparador guardado, «Clic derecho», es un botón del ratón y en Wayland no llega a Tavlin. Queda guardado tal cual (sirve en una sesión X11); para Wayland elegí una tecla y guardá.");
  assert.match(await page.textContent("#hk-wayland-keys"), /^En Wayland los botones del ratón no tienen una forma portable/);
  assert.equal(await page.isVisible("#hk-suppress-row"), false, "no side button to withhold");
  assert.ok(await page.isDisabled("#set-save"), "showing the saved trigger changes nothing");
  assert.deepEqual(await page.$$eval("#desktop-facilities .facility-list li", (ls) => ls.map((l) => l.textContent)), [
    "Entrada global: Wayland (sway)", "Teclado: teclado virtual", "Portapapeles: data-control", "Título de la ventana: sway",
  ]);
  assert.equal(await page.textContent("#desk-command"), command);
  assert.deepEqual(await page.$$eval("#desk-wayland .binding-list li", (ls) => ls.map((l) => l.textContent.split(":")[0])), ["GNOME", "KDE Plasma 6", "sway"]);
  assert.equal(await page.textContent("#desk-sway"), `bindsym F8 exec ${command}`);
  assert.deepEqual(await H.axeFaults(page, ["color-contrast"]), []);

  // Another setting saved: the trigger stays the mouse button it was.
  await page.selectOption("#set-rt-mode", "session");
  await page.click("#set-save");
  // The button is disabled while the save is under way too: the unsaved mark goes with its answer.
  await page.waitForFunction(() => document.getElementById("set-unsaved").hidden);
  const saved = (await own.call("bootstrap")).body.config;
  assert.deepEqual([saved.hotkey, saved.rt_counter_mode], ["right_click", "session"]);
  // A key chosen is the one sway's line binds; discarded, the saved trigger is back.
  await page.selectOption("#set-hotkey", "scroll_lock");
  assert.equal(await page.textContent("#desk-sway"), `bindsym Scroll_Lock exec ${command}`);
  await page.click("#set-discard");
  assert.equal(await page.inputValue("#set-hotkey"), "right_click");
  // The defaults give a key here, not the mouse button they give on X11.
  await page.click("#set-defaults");
  assert.equal(await page.inputValue("#set-hotkey"), "f8");
  await page.click("#set-discard");
  // Chosen by pressing: a mouse button is refused with the reason, a key is taken.
  await page.click("#hk-capture");
  await page.waitForFunction(() => document.getElementById("hk-capture").textContent === "Presioná la tecla");
  await page.mouse.click(600, 400, { button: "right" });
  assert.equal(await page.textContent("#hk-capture-msg"), "En Wayland un botón del ratón no sirve de disparador: presioná una tecla (Esc para salir)");
  assert.equal(await page.inputValue("#set-hotkey"), "right_click");
  await page.keyboard.press("F10");
  assert.equal(await page.inputValue("#set-hotkey"), "f10");
  assert.equal(await page.textContent("#desk-sway"), `bindsym F10 exec ${command}`);
  await page.click("#set-save");
  // The button is disabled while the save is under way too: the unsaved mark goes with its answer.
  await page.waitForFunction(() => document.getElementById("set-unsaved").hidden);
  assert.equal((await own.call("bootstrap")).body.config.hotkey, "f10");
  // sway reads the title: the guard card has no note that it cannot.
  await page.click('#settings-nav button[data-card="guard"]');
  assert.equal(await page.isVisible("#wg-unavailable"), false);

  // The same in each language (switched as the language card does, the bootstrap asked
  // again): the reason and the hint in its words, the command as it is.
  await page.click('#settings-nav button[data-card="hotkey"]');
  const seen = {};
  for (const lang of ["es", "en", "pt", "fr", "de", "it"]) {
    seen[lang] = await page.evaluate(async (code) => {
      await (await import(document.querySelector("script[src^='app.js']").src)).setLanguage(code);
      return {
        keys: document.getElementById("hk-wayland-keys").textContent,
        hint: document.querySelector("#desk-wayland p.hint").textContent,
        command: document.getElementById("desk-command").textContent,
        binds: [...document.querySelectorAll("#desk-wayland .binding-list li")].map((l) => l.textContent),
      };
    }, lang);
  }
  await own.call("set_config", { language: "es" });
  for (const [lang, v] of Object.entries(seen)) {
    assert.match(v.keys, /Wayland/, lang);
    assert.match(v.hint, /Wayland/, lang);
    assert.equal(v.command, command, lang);
    assert.equal(v.binds.length, 3, lang);
    assert.ok(v.binds[2].endsWith(`bindsym F10 exec ${command}`), `${lang}: ${v.binds[2]}`);
  }
  for (const field of ["keys", "hint"]) {
    assert.equal(new Set(Object.values(seen).map((v) => v[field])).size, 6, `${field}: one text per language`);
  }
  assert.match(seen.en.keys, /^On Wayland mouse buttons have no portable way to reach Tavlin/);
  assert.match(seen.de.keys, /^Unter Wayland haben Maustasten keinen portablen Weg/);
  await check({ axeRan: true });
});

test("the page asks for the state as often as the screen in front needs, counted in virtual time: 1 s live, 5 s elsewhere, 15 s hidden", async (t) => {
  // The engine runs on sway (its trigger is the desktop's shortcut), so the live cadence shows.
  const own = await onSway(t);
  if (!own) return;
  await own.call("set_config", { hotkey: "f8", language: "es" });
  const { page, context, check } = await open(t, { app: own });
  t.after(() => own.call("engine_stop"));
  const cdp = await context.newCDPSession(page);
  let asked = 0;
  page.on("request", (r) => {
    if (new URL(r.url()).pathname === "/api/state") asked += 1;
  });
  // The page's clock at each state request it makes, noted as the request leaves.
  await page.evaluate(() => {
    const fetch = window.fetch;
    window.__stateAsks = [];
    window.fetch = (url, opts) => {
      if (url === "/api/state") window.__stateAsks.push(performance.now());
      return fetch(url, opts);
    };
  });
  // Runs `ms` of the page's time at once (its clock stands still while an answer of the
  // bridge is on its way) and answers when, into that time, the page asked for the state.
  const during = async (ms) => {
    const [from, start] = await page.evaluate(() => [window.__stateAsks.length, performance.now()]);
    const over = new Promise((r) => cdp.once("Emulation.virtualTimeBudgetExpired", r));
    await cdp.send("Emulation.setVirtualTimePolicy", { policy: "pauseIfNetworkFetchesPending", budget: ms });
    await over;
    return page.evaluate(([i, t0]) => window.__stateAsks.slice(i).map((t) => t - t0), [from, start]);
  };
  const shown = (screen) => page.waitForFunction((s) => document.querySelector(`.nav-item[data-screen=${s}]`).getAttribute("aria-current") === "page", screen);
  const setHidden = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, "hidden", { configurable: true, get: () => h });
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (h ? "hidden" : "visible") });
    document.dispatchEvent(new Event("visibilitychange"));
  }, hidden);
  const asks = {};
  await shown("home");
  asks.home_stopped = await during(30000);
  assert.equal((await own.call("engine_start")).body.status_key, "eng_active");
  await during(5000); // the next poll learns that the engine works
  asks.home_working = await during(10000);
  await page.keyboard.press("Control+5");
  await shown("stats");
  asks.stats_working = await during(10000);
  await page.keyboard.press("Control+4");
  await shown("settings");
  asks.settings_working = await during(30000);
  await page.keyboard.press("Control+1");
  await shown("home");
  await setHidden(true);
  asks.hidden_working = await during(60000);
  await setHidden(false);
  asks.shown_again = await during(200);
  // Each window: one request per period after the answer to the one before (the page's
  // clock moves a few ms while an answer is read), the first a moment into the window (the
  // timer the window before left, or the quick poll of a live screen opened or of the page
  // shown again), so the last period may just not fit.
  const period = { home_stopped: 5000, home_working: 1000, stats_working: 1000, settings_working: 5000, hidden_working: 15000, shown_again: 200 };
  const count = { home_stopped: 6, home_working: 10, stats_working: 10, settings_working: 6, hidden_working: 4, shown_again: 1 };
  for (const [name, times] of Object.entries(asks)) {
    const gaps = times.slice(1).map((t, i) => Math.round(t - times[i]));
    assert.ok(gaps.every((g) => g >= period[name] && g <= period[name] + 30), `${name}: every ${period[name]} ms, not ${gaps.join(", ")}`);
    const n = times.length;
    assert.ok(n === count[name] || n === count[name] - 1, `${name}: ${n} asks, at ${times.map(Math.round).join(", ")} ms`);
  }
  // Opening a live screen or showing the page again asks at once.
  for (const name of ["stats_working", "shown_again"]) assert.ok(asks[name][0] < 100, `${name}: first ask at ${asks[name][0]} ms`);
  // Every request the page made is counted above.
  await page.evaluate(() => 0);
  assert.equal(asked, await page.evaluate(() => window.__stateAsks.length));
  await check();
});

test("settings: cards save, prompt when left, and hold across a reload", async (t) => {
  const { page, check } = await open(t);
  await nav(page, "settings");
  await page.click('#settings-nav button[data-card="timing"]');
  await page.fill("#set-dpmin", "350");
  await page.fill("#set-denter", "120");
  assert.ok(await page.isVisible("#set-unsaved"));
  await page.click("#set-save");
  await page.waitForFunction(() => document.getElementById("set-unsaved").hidden);
  assert.equal(await toastText(page), "✓ Ajustes guardados");

  // Leaving a card with changes asks; "Aplicar" saves them.
  await page.click('#settings-nav button[data-card="ratelimit"]');
  await page.check('[data-key="rate_limit_enabled"]');
  await page.fill("#set-rlmax", "7");
  await page.click('#settings-nav button[data-card="schedule"]');
  await page.waitForSelector("dialog#modal[open]");
  await page.click("#modal-buttons .btn.primary");
  await page.waitForSelector('.settings-card[data-card="schedule"]:not([hidden])');
  await page.selectOption("#set-schs", "20");
  await page.click('#settings-nav button[data-card="guard"]');
  await page.waitForSelector("dialog#modal[open]");
  await page.click('#modal-buttons button:has-text("Quedarse")');
  assert.ok(await page.isVisible('.settings-card[data-card="schedule"]'));
  await page.click("#set-discard");
  await page.click('#settings-nav button[data-card="guard"]');
  await page.fill("#set-wgk", "  X  \n\nTwitter");
  await page.click("#set-save");
  await page.waitForFunction(() => document.getElementById("set-unsaved").hidden);

  await page.reload();
  await page.waitForSelector("body.ready");
  await H.closeDialogs(page);
  await nav(page, "settings");
  await page.click('#settings-nav button[data-card="timing"]');
  assert.equal(await page.inputValue("#set-dpmin"), "350");
  await page.click('#settings-nav button[data-card="guard"]');
  assert.equal(await page.inputValue("#set-wgk"), "x\ntwitter");
  const cfg = (await app.call("bootstrap")).body.config;
  assert.equal(cfg.delay_after_paste_min, 350);
  assert.equal(cfg.delay_before_enter, 120);
  assert.equal(cfg.rate_limit_enabled, true);
  assert.equal(cfg.rate_limit_max, 7);
  assert.equal(cfg.schedule_start, 8, "a discarded change is not saved");
  assert.deepEqual(cfg.window_guard_keywords, ["x", "twitter"]);
  await check();
});

test("language, theme, accent and animation switch at once and stay", async (t) => {
  await app.call("set_config", { theme: "dark" });
  const { page, check } = await open(t);
  const token = (name) => page.evaluate((n) => document.documentElement.style.getPropertyValue(n), name);
  await page.click("#theme-toggle");
  await page.waitForFunction(() => document.documentElement.dataset.theme === "light");
  assert.equal(await token("--bg-root"), "#F7F7F9");
  await nav(page, "settings");
  await page.click('#settings-nav button[data-card="accent"]');
  await page.click('#accent-presets .swatch[aria-label*="Violeta"]');
  await page.waitForFunction(() => document.documentElement.style.getPropertyValue("--accent") === "#7C3AED");
  await page.evaluate(() => {
    const c = document.getElementById("accent-custom");
    c.value = "#ff5500";
    c.dispatchEvent(new Event("change", { bubbles: true }));
  });
  await page.waitForFunction(() => document.documentElement.style.getPropertyValue("--accent") === "#FF5500");
  assert.equal(await page.locator('#accent-recent .swatch[aria-label="#FF5500"]').count(), 1);
  await page.click('#settings-nav button[data-card="appearance"]');
  await page.uncheck('[data-key="bg_anim_enabled"]');
  await page.waitForFunction(() => document.body.classList.contains("no-anim"));

  await page.click('#settings-nav button[data-card="language"]');
  await page.selectOption("#set-lang", "en");
  await page.waitForFunction(() => document.querySelector('.nav-item[data-screen="home"] span').textContent === "Home");
  assert.equal(await page.getAttribute("html", "lang"), "en");
  await page.selectOption("#set-lang", "de");
  await page.waitForFunction(() => document.querySelector('.nav-item[data-screen="home"] span').textContent === "Start");
  // Texts the German table lacks come from the page's own table.
  await nav(page, "tools");
  assert.equal(await page.textContent('#screen-tools [data-i18n="cl_title"]'), "Konto aufräumen");
  assert.equal(await page.textContent('#screen-tools [data-i18n="media_title"]'), "Mediensuche");

  await page.reload();
  await page.waitForSelector("body.ready");
  await H.closeDialogs(page);
  assert.equal(await page.getAttribute("html", "data-theme"), "light");
  assert.equal(await token("--accent"), "#FF5500");
  assert.ok(await page.evaluate(() => document.body.classList.contains("no-anim")));
  assert.equal(await page.textContent('.nav-item[data-screen="home"] span'), "Start");
  await app.call("set_config", { language: "es", theme: "dark", accent_preset: "blue", bg_anim_enabled: true });
  await check();
});

// The keys the page asks for: its markup's data-i18n attributes and the t("…") calls of its
// modules, read from the repository's page folder.
function pageKeys() {
  const web = path.join(H.ROOT, "web");
  const keys = new Set();
  const html = fs.readFileSync(path.join(web, "index.html"), "utf8");
  for (const m of html.matchAll(/data-i18n(?:-[a-z]+)?="([a-z0-9_]+)"/g)) keys.add(m[1]);
  const files = (dir) => fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? files(path.join(dir, e.name)) : e.name.endsWith(".js") ? [path.join(dir, e.name)] : []);
  for (const f of files(path.join(web, "js"))) {
    for (const m of fs.readFileSync(f, "utf8").matchAll(/\bt\(\s*"([a-z0-9_]+)"/g)) keys.add(m[1]);
  }
  return keys;
}

// Texts a language writes exactly as Spanish does (loan words, names, shared vocabulary).
const SAME_AS_SPANISH = {
  all: ["Total", "Normal", "Ultra", "Backup", "Emoji", "Video", "Post", "{n} post", "{n} posts", "{n} link", "{n} links",
    "Insert", "Pause", "Cookie auth_token", "Cookie ct0", "{h}:00", "General", "✗ Error: {error}"],
  pt: ["Modo claro", "Perfil", "Editando perfil", "Contador", "Confirmar", "Importar links (.txt)", "Exportar backup",
    "Importar backup", "Mínimo (ms)", "Máximo (ms)", "Espera (ms)", "Lento", "Rápido", "Intervalo mínimo (ms)",
    "Intervalo máximo (ms)", "Cooldown automático", "Cancelar cooldown", "Intervalo mínimo", "Idioma", "Total acumulado",
    "Por perfil", "Exportar CSV", "Entrada global ({system})", "Enviando…", "+1 RT manual", "Ajuste manual", "Hora",
    "Usar este perfil", "✓ Backup exportado", "✓ Backup importado", "Cancelar", "✓ Copiado", "{n} / 280 caracteres",
    "Número de {RT}", "Tema", "Aplicar", "Publicado", "Consultando…", "Completar", "E-mail (opcional)", "{n} de 5",
    "Esta semana", "Registrados", "Abrir", "Entrada global", "Teclado", "teclado virtual", "Windows (ganchos)",
    "portal RemoteDesktop"],
  it: ["Lento", "Tema", "Link del tweet"],
};

test("every label in all six languages, the engine's status lines translated, plural forms by count", async (t) => {
  const used = pageKeys();
  assert.ok(used.size > 300, `the page asks for ${used.size} keys`);
  const tables = {};
  const seen = {};
  for (const lang of ["es", "en", "pt", "fr", "de", "it"]) {
    await app.call("set_config", { language: lang });
    const o = await H.openPage(browser, app);
    await H.closeDialogs(o.page);
    const { page } = o;
    tables[lang] = await page.evaluate(async () => {
      const { I18n } = await import(document.querySelector("script[src^='app.js']").src);
      return Object.fromEntries(I18n.keys().map((k) => [k, I18n.forms(k)]));
    });
    // The markup shows no key in place of a text.
    const shownKeys = await page.evaluate(() => [...document.querySelectorAll("[data-i18n]")]
      .filter((n) => n.textContent === n.dataset.i18n).map((n) => n.dataset.i18n));
    assert.deepEqual(shownKeys, [], `${lang}: elements that show their key`);
    // The engine's lines: started without a desktop, then stopped.
    const started = (await app.call("engine_start")).body;
    assert.equal(started.status_key, "eng_input_unavailable");
    assert.deepEqual(started.status_args, { input: "Entrada global (X11)" });
    await page.evaluate(async () => (await import(document.querySelector("script[src^='app.js']").src)).pollOnce());
    const startLine = await page.textContent("#status-line");
    await app.call("engine_stop");
    await page.evaluate(async () => (await import(document.querySelector("script[src^='app.js']").src)).pollOnce());
    const stopLine = await page.textContent("#status-line");
    const plural = await page.evaluate(async () => {
      const { I18n } = await import(document.querySelector("script[src^='app.js']").src);
      return [1, 2].flatMap((n) => ["links_count", "growth_replies", "st_streak_days"].map((k) => I18n.t(k, { n })));
    });
    const navTools = await page.textContent('.nav-item[data-screen="tools"] span');
    const toolsTitle = await page.textContent('#screen-tools h1[data-i18n="tools_title"]');
    // What serves each facility here (nothing, without a desktop), in the page's language.
    await page.click('.nav-item[data-screen="settings"]');
    const facilities = await page.textContent("#desktop-facilities .facility-list");
    seen[lang] = { startLine, stopLine, plural, spanish: started.status, navTools, toolsTitle, facilities };
    await o.context.close();
  }
  await app.call("set_config", { language: "es" });

  // Spanish shows the bridge's own lines; the others their language.
  assert.equal(seen.es.startLine, "⚠ Entrada global (X11) no disponible");
  assert.equal(seen.es.startLine, seen.es.spanish);
  assert.equal(seen.es.stopLine, "Detenido");
  assert.equal(seen.en.startLine, "⚠ Global input (X11) not available");
  assert.equal(seen.de.startLine, "⚠ Globale Eingabe (X11) nicht verfügbar");
  assert.equal(seen.de.stopLine, "Gestoppt");
  assert.equal(seen.fr.stopLine, "Arrêté");
  assert.match(seen.es.facilities, /Teclado: no disponible/);
  assert.match(seen.de.facilities, /Tastatur: nicht verfügbar/);
  for (const lang of ["en", "pt", "fr", "de", "it"]) assert.doesNotMatch(seen[lang].facilities, /no disponible/, lang);
  for (const lang of ["en", "pt", "fr", "de", "it"]) {
    assert.notEqual(seen[lang].startLine, seen.es.startLine, `${lang}: the start line is translated`);
    assert.equal(seen[lang].spanish, seen.es.spanish, `${lang}: the state record keeps the Spanish text`);
  }
  assert.deepEqual(seen.es.plural, ["1 link", "1 respuesta", "1 día", "2 links", "2 respuestas", "2 días"]);
  assert.deepEqual(seen.en.plural, ["1 link", "1 reply", "1 day", "2 links", "2 replies", "2 days"]);
  assert.deepEqual(seen.de.plural, ["1 Link", "1 Antwort", "1 Tag", "2 Links", "2 Antworten", "2 Tage"]);
  // The navigation names the tools screen as its title does.
  for (const lang of Object.keys(seen)) {
    assert.ok(seen[lang].toolsTitle.startsWith(seen[lang].navTools), `${lang}: "${seen[lang].navTools}" / "${seen[lang].toolsTitle}"`);
  }

  // No key the page uses lacks a text in a language, and no text is left in Spanish.
  for (const k of used) assert.ok(tables.es[k] && tables.es[k].length, `es: no text for ${k}`);
  const problems = [];
  for (const lang of ["en", "pt", "fr", "de", "it"]) {
    const shared = new Set([...SAME_AS_SPANISH.all, ...(SAME_AS_SPANISH[lang] || [])]);
    for (const [k, es] of Object.entries(tables.es)) {
      const forms = tables[lang][k] || [];
      if (!forms.length) {
        problems.push(`${lang}: no text for ${k}`);
        continue;
      }
      es.forEach((v, i) => {
        if (v !== "" && forms[i] === v && !shared.has(v)) problems.push(`${lang}: ${k} is Spanish: ${JSON.stringify(v)}`);
      });
    }
    for (const k of used) if (!(k in tables[lang])) problems.push(`${lang}: ${k} is in no table`);
  }
  assert.deepEqual(problems, []);
});

test("the inspector and the media search draw results and errors", async (t) => {
  const { page, check } = await open(t);
  await nav(page, "tools");
  await page.fill("#insp-url", "https://x.com/ryoppippi/status/" + H.TWEETS.video + "?s=20");
  await page.click("#insp-go");
  await page.waitForSelector("#insp-result .tweet, #insp-result .notice");
  if (!(await offered("tweet_inspect"))) {
    assert.equal(await page.textContent("#insp-result .notice"), "Esta función todavía no está disponible en esta versión");
  } else {
    assert.ok(await page.isVisible("#insp-result .tweet"));
    assert.match(await page.textContent("#insp-result .tweet-head"), /@ryoppippi/);
    await page.fill("#insp-url", H.TWEETS.deleted);
    await page.click("#insp-go");
    await page.waitForSelector("#insp-result .notice");
    assert.match(await page.textContent("#insp-result .notice"), /Tweet no disponible/);
  }

  await page.fill("#media-accounts", "@NASA, ghost nasa");
  await page.click("#media-go");
  await page.waitForSelector("#media-result .account, #media-result .notice", { timeout: 30000 });
  if (!(await offered("media_search"))) {
    assert.equal(await page.textContent("#media-result .notice"), "Esta función todavía no está disponible en esta versión");
    await check();
    t.skip("tweet_inspect and media_search are not offered by this program yet: only their failure message was checked");
    return;
  }
  const heads = await page.locator("#media-result .account h3").allTextContents();
  assert.deepEqual(heads, ["@NASA", "@ghost"]);
  const first = page.locator("#media-result .account").first();
  const tiles = await first.locator(".tile").count();
  assert.ok(tiles > 0);
  // The count above the tiles counts the tiles, and the posts they come from.
  const posts = await first.evaluate((n) => new Set([...n.querySelectorAll(".tile")].map((tile) => tile.dataset.post)).size);
  assert.equal(await first.locator(".media-count").textContent(), `${tiles} imágenes o videos · ${posts} posts`);
  assert.ok(await page.isVisible("#media-result .account:nth-child(2) .notice"));
  assert.deepEqual((await app.call("bootstrap")).body.config.timeline_accounts, ["NASA", "ghost"]);
  await check();
});

test("backup without a native dialog: the export downloads, the import takes a file through the page, checked alike and undone", async (t) => {
  const own = await H.startProgram({ fakes });
  t.after(() => own.stop());
  const { page, check } = await open(t, { app: own });
  await own.call("profile_update", 0, "Antes del backup", ["https://x.com/a/status/1"]);
  await own.call("set_x_cookies", "auth-backup", "ct0-backup");
  await page.reload();
  await page.waitForSelector("body.ready");
  await H.closeDialogs(page);
  await nav(page, "profiles");

  // The export is a download of the configuration without the cookies.
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#backup-export")]);
  assert.equal(download.suggestedFilename(), "tavlin-backup.json");
  const text = fs.readFileSync(await download.path(), "utf8");
  const record = JSON.parse(text);
  assert.equal(record.profiles[0].name, "Antes del backup");
  assert.ok(!("timeline_auth_token" in record) && !text.includes("auth-backup"));
  await page.locator(".toast", { hasText: "✓ Backup descargado como tavlin-backup.json" }).waitFor();

  // The import asks for the file in the page; what is no backup is refused as the dialog's
  // file would be, and nothing changes.
  const importing = async (name, content) => {
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("#backup-import")]);
    await chooser.setFiles({ name, mimeType: "application/json", buffer: Buffer.from(content) });
  };
  const refused = [
    ["lista.json", '[{"profiles": []}]', "El archivo no es un backup de Tavlin"],
    ["roto.json", '{"profiles": [', "No se pudo completar: "],
  ];
  for (const [name, content, says] of refused) {
    await importing(name, content);
    await page.locator(".toast.error", { hasText: says }).last().waitFor();
    assert.equal((await own.call("profiles")).body.profiles[0].name, "Antes del backup", name);
  }
  record.profiles[0].name = "Del backup";
  record.hotkey = "f9";
  await importing("tavlin-backup.json", JSON.stringify(record));
  await page.locator(".toast.undo", { hasText: "✓ Backup importado" }).waitFor();
  assert.equal((await own.call("profiles")).body.profiles[0].name, "Del backup");
  assert.equal(await page.inputValue("#pe-name"), "Del backup");
  assert.equal((await own.call("bootstrap")).body.config.hotkey, "f9");
  assert.equal((await own.call("bootstrap")).body.x_cookies.set, true, "the session in force stays");

  // Deshacer puts the configuration before the import back.
  await page.click(".toast.undo .toast-undo");
  await page.waitForFunction(() => document.getElementById("pe-name").value === "Antes del backup");
  assert.equal((await own.call("bootstrap")).body.config.hotkey, "right_click");
  const said = await page.$$eval(".toast", (l) => l.map((n) => n.textContent));
  assert.ok(!said.some((x) => /Operación cancelada/.test(x)), said.join(" | "));
  await check();
});

test("the update banner appears when the site offers a newer version", async (t) => {
  const { page, check } = await open(t);
  const shown = await page
    .waitForSelector("#update-banner:not([hidden])", { timeout: 9000 })
    .then(() => true, () => false);
  if (!shown) {
    const boot = (await app.call("bootstrap")).body;
    assert.equal(boot.update, null, "the page must show an update the bridge holds");
    await check();
    t.skip("the program runs no update check yet (bootstrap's update stays null)");
    return;
  }
  assert.match(await page.textContent("#update-title"), /9\.9\.9/);
  assert.match(await page.textContent("#update-notes"), /Búsqueda de media/);
  await page.click("#update-later");
  assert.ok(await page.isHidden("#update-banner"));
  await check();
});

test("the what's-new notice shows once after a new version", async (t) => {
  if (!(await offered("whatsnew_state"))) {
    const { check } = await open(t);
    await check();
    t.skip("whatsnew_state is not offered by this program yet");
    return;
  }
  fs.writeFileSync(path.join(app.dir, "Tavlin", "seen_version.txt"), "1.8.12");
  const o = await H.openPage(browser, app);
  t.after(() => o.context.close());
  await o.page.waitForSelector("dialog#modal[open]", { timeout: 8000 });
  assert.match(await o.page.textContent("#modal-extra"), /Carpetas de plantillas/);
  await Promise.all([
    o.page.waitForResponse((r) => r.url().endsWith("/api/mark_version_seen")),
    o.page.click("#modal-buttons .btn"),
  ]);
  assert.equal(fs.readFileSync(path.join(app.dir, "Tavlin", "seen_version.txt"), "utf8"), (await app.call("bootstrap")).body.version);
  await o.page.reload();
  // The page is ready once the notice is decided (and open, when there is one).
  await o.page.waitForSelector("body.ready");
  assert.equal(await o.page.locator("dialog#modal[open]").count(), 0);
});

test("the page never holds the session cookies after saving them", async (t) => {
  const { page, check } = await open(t);
  const auth = "auth-" + "9f2c".repeat(10);
  const ct0 = "ct0-" + "b7e1".repeat(20);
  await nav(page, "tools");
  await page.click("#adv summary");
  await page.fill("#ck-auth", auth);
  await page.fill("#ck-ct0", ct0);
  await page.click("#ck-save");
  await page.waitForFunction(() => document.getElementById("cookie-state").classList.contains("on"));
  assert.equal(await page.inputValue("#ck-auth"), "");
  assert.equal(await page.inputValue("#ck-ct0"), "");
  // Nothing of the page holds them: not the document, not the script heap; neither the page
  // that saved them nor one loaded afterwards, whose bootstrap carries the stored form.
  const holds = async () => {
    const html = await page.content();
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("HeapProfiler.enable");
    await cdp.send("HeapProfiler.collectGarbage");
    let heap = "";
    cdp.on("HeapProfiler.addHeapSnapshotChunk", (e) => (heap += e.chunk));
    await cdp.send("HeapProfiler.takeHeapSnapshot", { reportProgress: false });
    await cdp.detach();
    assert.ok(heap.length > 10000, "a heap snapshot came back");
    return [html, heap].some((text) => text.includes(auth) || text.includes(ct0));
  };
  assert.equal(await holds(), false, "the saving page still holds a cookie");
  await page.reload();
  await page.waitForSelector("body.ready");
  await H.closeDialogs(page);
  await nav(page, "tools");
  assert.equal(await page.textContent("#cookie-state"), "Hay cookies guardadas");
  assert.equal(await holds(), false, "a reloaded page holds a cookie");
  await check();
});

test("the support and feedback forms post to the backend", async (t) => {
  const { page, check } = await open(t);
  await nav(page, "support");
  await page.click("#fb-send");
  assert.equal(await page.textContent("#fb-msg"), "Elegí una calificación de 1 a 5");
  await page.fill("#tk-subject", "Consulta");
  await page.fill("#tk-message", "No encuentro el botón de pausa");
  await page.click("#tk-send");
  await page.waitForFunction(() => document.getElementById("tk-msg").textContent !== "" || document.querySelector(".toast.error"));
  if (!(await offered("submit_ticket"))) {
    assert.equal(await toastText(page), "Esta función todavía no está disponible en esta versión");
    await check();
    t.skip("submit_ticket and submit_testimonial are not offered by this program yet");
    return;
  }
  assert.equal(await page.textContent("#tk-msg"), "✓ Mensaje enviado. ¡Gracias!");
  await page.click('#fb-stars label:nth-of-type(4)');
  await page.click("#fb-send");
  await page.waitForFunction(() => /Gracias/.test(document.getElementById("fb-msg").textContent));
  const posts = fakes.backend.requests.filter((r) => r.method === "POST");
  assert.deepEqual(posts.map((r) => r.url), ["/rest/v1/tickets", "/rest/v1/testimonials"]);
  assert.equal(JSON.parse(posts[1].body).rating, 4);
  await check();
});

// What the statistics screen must show for a plan's sends, worked out here from the rows
// themselves in local time.
function expectedStats(sends, goalPerDay, range = 30) {
  const live = sends.filter((s) => !s.dry);
  const pad = (n) => String(n).padStart(2, "0");
  const key = (ts) => {
    const d = new Date(ts * 1000);
    return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
  };
  const midnight = (back) => {
    const d = new Date();
    d.setHours(0, 0, 0, 0);
    d.setDate(d.getDate() - back);
    return d.getTime() / 1000;
  };
  const onDay = (back) => live.filter((s) => s.ts >= midnight(back) && s.ts < midnight(back - 1)).length;
  const days = Array.from({ length: range }, (_, i) => key(midnight(range - 1 - i) + 3600 * 12));
  const recent = live.filter((s) => s.ts >= midnight(range - 1));
  const hours = Array(24).fill(0);
  for (const s of recent) hours[new Date(s.ts * 1000).getHours()]++;
  const byProfile = new Map();
  for (const s of recent) byProfile.set(s.profile || "—", (byProfile.get(s.profile || "—") || 0) + 1);
  const streak = (g) => {
    let back = onDay(0) >= g ? 0 : 1;
    let n = 0;
    while (onDay(back) >= g) {
      n++;
      back++;
    }
    return n;
  };
  const dateTime = (ts) => {
    const d = new Date(ts * 1000);
    return `${key(ts)} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
  };
  return {
    days: days.map((k) => [k, String(live.filter((s) => key(s.ts) === k).length)]),
    hours: hours.map(String),
    profiles: [...byProfile].sort((a, b) => b[1] - a[1]).map(([p, n]) => [p, String(n)]),
    today: String(onDay(0)),
    week: live.filter((s) => s.ts >= midnight(6)).length,
    prevWeek: live.filter((s) => s.ts >= midnight(13) && s.ts < midnight(6)).length,
    allTime: String(live.length),
    streak: streak(goalPerDay),
    csv: ["fecha,perfil", ...live.filter((s) => s.ts >= midnight(364)).sort((a, b) => a.ts - b.ts)
      .map((s) => `${dateTime(s.ts)},${s.profile || "—"}`)].join("\r\n") + "\r\n",
  };
}

test("statistics and growth draw the stores' rows with the right numbers", async (t) => {
  const plan = storesPlan();
  const own = await H.startProgram({ fakes, appdata: H.seededFolder(plan) });
  t.after(() => own.stop());
  const { page, check } = await open(t, { app: own });
  const want = expectedStats(plan.sends, 3);

  await nav(page, "stats");
  await page.waitForFunction(() => document.querySelectorAll("#st-daily .bar-col").length === 30);
  const cols = (id) => page.$$eval(`#${id} .bar-col`, (list) => list.map((c) => ({
    key: c.dataset.key, n: c.dataset.n, shown: c.querySelector(".col-val").textContent, label: c.getAttribute("aria-label"),
  })));
  const daily = await cols("st-daily");
  assert.deepEqual(daily.map((c) => [c.key, c.n]), want.days);
  for (const c of daily) {
    assert.equal(c.shown, c.n === "0" ? "" : c.n, `the number above ${c.key}`);
    assert.ok(c.label.endsWith(`: ${c.n} ${c.n === "1" ? "envío" : "envíos"}`), c.label);
  }
  const hours = await cols("st-hours");
  assert.deepEqual(hours.map((c) => c.n), want.hours);
  assert.equal(hours[9].label, `09:00: ${want.hours[9]} envíos`);
  const peak = want.hours.indexOf(String(Math.max(...want.hours.map(Number))));
  assert.equal(await page.textContent("#st-hours-peak"), `Hora pico: ${String(peak).padStart(2, "0")}:00`);
  // The bars stand at their share of the busiest day.
  const heights = await page.$$eval("#st-daily .col-bar", (bars) => bars.map((b) => b.getBoundingClientRect().height));
  const top = Math.max(...want.days.map(([, n]) => Number(n)));
  want.days.forEach(([, n], i) => {
    if (Number(n) > 0) assert.ok(Math.abs(heights[i] / heights[want.days.findIndex(([, m]) => Number(m) === top)] - Number(n) / top) < 0.03);
  });
  assert.deepEqual(await page.$$eval("#st-by-profile li", (list) => list.map((l) => [l.dataset.profile, l.dataset.n])), want.profiles);
  assert.ok((await page.textContent("#st-by-profile")).includes("Sin perfil"));

  assert.equal(await page.textContent("#st-today"), want.today);
  assert.equal(await page.textContent("#st-week"), String(want.week));
  assert.equal(await page.textContent("#st-all-time"), want.allTime);
  // The accumulated total (the configuration's counter, 0 here) differs from the recorded
  // sends: the screen says why, and both tiles carry it as their tooltip.
  assert.equal(await page.textContent("#st-total"), "0");
  assert.equal(await page.isVisible("#st-recorded-note"), true);
  assert.match(await page.textContent("#st-recorded-note"), /^Registrados: cada envío guardado en las estadísticas\. El total acumulado es el contador/);
  assert.equal(await page.locator("#st-total").locator("..").getAttribute("title"), await page.textContent("#st-recorded-note"));
  assert.equal(await page.locator("#stat-total").locator("..").getAttribute("title"), await page.textContent("#st-recorded-note"));
  const pct = Math.round((100 * Math.abs(want.week - want.prevWeek)) / want.prevWeek);
  assert.equal(await page.textContent("#st-week-vs"),
    `${want.week >= want.prevWeek ? "▲" : "▼"} ${pct} % frente a la semana anterior (${want.prevWeek})`);
  assert.equal(await page.textContent("#st-goal-progress"), `Hoy ${want.today} de 20`);
  assert.equal(await page.textContent("#st-streak"), `${expectedStats(plan.sends, 20).streak} días`);

  // The goal set on the screen is kept and the streak counts toward it.
  await page.fill("#st-goal", "3");
  await page.click("#st-goal-save");
  await page.waitForFunction((n) => document.getElementById("st-streak").textContent === n, `${want.streak} días`);
  assert.equal(await page.textContent("#st-goal-progress"),
    Number(want.today) >= 3 ? `✓ Meta de hoy cumplida (${want.today} de 3)` : `Hoy ${want.today} de 3`);
  assert.equal((await own.call("bootstrap")).body.config.stats_daily_goal, 3);
  await page.fill("#st-goal", "0");
  await page.click("#st-goal-save");
  await page.waitForFunction(() => [...document.querySelectorAll(".toast.warn")].some((t) => t.textContent === "La meta debe ser un número entero entre 1 y 10000"));
  assert.equal((await own.call("bootstrap")).body.config.stats_daily_goal, 3);

  // Without a window the browser saves the CSV the bridge made.
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#st-csv")]);
  assert.equal(download.suggestedFilename(), "tavlin-envios.csv");
  assert.equal(fs.readFileSync(await download.path(), "utf8"), want.csv);
  await page.waitForFunction(() => [...document.querySelectorAll(".toast")].some((t) => /envíos exportados/.test(t.textContent)));

  // The range: 7 and 90 days redraw every chart over their days, and the choice is kept.
  for (const range of [7, 90]) {
    const w = expectedStats(plan.sends, 3, range);
    await page.click(`#st-range label:has(input[value="${range}"])`);
    await page.waitForFunction((n) => document.querySelectorAll("#st-daily .bar-col").length === n, range);
    await page.waitForFunction((n) => document.querySelector("#st-by-profile li") &&
      [...document.querySelectorAll("#st-by-profile li")].map((l) => l.dataset.n).join() === n, w.profiles.map(([, n]) => n).join());
    assert.deepEqual((await cols("st-daily")).map((c) => [c.key, c.n]), w.days, `${range} days`);
    assert.deepEqual((await cols("st-hours")).map((c) => c.n), w.hours, `${range} days`);
    assert.deepEqual(await page.$$eval("#st-by-profile li", (list) => list.map((l) => [l.dataset.profile, l.dataset.n])), w.profiles);
    assert.equal(await page.textContent("#st-daily-title"), `Envíos por día · últimos ${range} días`);
    assert.equal(await page.textContent("#st-profiles-title"), `Por perfil · ${range} días`);
    assert.equal(await page.getAttribute("#st-daily", "aria-labelledby"), "st-daily-title");
    // About fifteen day numbers under the bars, whatever the range, the last one on today.
    const ticks = await page.$$eval("#st-daily .col-tick", (list) => list.map((n) => n.textContent));
    assert.ok(ticks.filter(Boolean).length <= 16 && ticks.at(-1) !== "", `${range} days: ${ticks.join("|")}`);
  }
  await page.reload();
  await page.waitForSelector("body.ready");
  await H.closeDialogs(page);
  await nav(page, "stats");
  await page.waitForFunction(() => document.querySelectorAll("#st-daily .bar-col").length === 90);
  assert.equal(await page.isChecked('#st-range input[value="90"]'), true);
  await page.click('#st-range label:has(input[value="30"])');
  await page.waitForFunction(() => document.querySelectorAll("#st-daily .bar-col").length === 30);

  // Growth: the latest reading first, posts without readings last, pending milestones told,
  // each post by its author and the start of its text, or its id while nothing tells them.
  await page.route("**/api/growth_posts", async (route) => {
    await new Promise((r) => setTimeout(r, 400));
    await route.continue();
  });
  await nav(page, "growth");
  await page.waitForFunction(() => document.getElementById("growth-count").textContent === "leyendo…" &&
    document.getElementById("growth-list").getAttribute("aria-busy") === "true");
  await page.waitForSelector("#growth-list tbody tr");
  const growthRows = () => page.$$eval("#growth-list tbody tr", (list) => list.map((r) => ({
    id: r.dataset.id,
    link: r.querySelector(".post button").title,
    who: [".post-handle", ".post-text", ".post-id"].map((c) => (r.querySelector(c) ? r.querySelector(c).textContent : null)),
    curve: r.querySelector("svg.curve").getAttribute("aria-label"),
    lines: r.querySelectorAll("svg.curve polyline").length,
    dots: r.querySelectorAll("svg.curve circle").length,
    cells: [...r.querySelectorAll("td.reading")].map((c) =>
      c.querySelector(".likes") ? `${c.querySelector(".likes").textContent} ${c.querySelector(".replies").textContent}` : c.textContent),
    tips: [...r.querySelectorAll("td.reading.none")].map((c) => c.title),
  })));
  const rows = await growthRows();
  const latest = (p) => (p.readings.length ? p.sent + Math.max(...p.readings.map((r) => r[0])) : -1);
  const order = [...plan.posts].sort((a, b) => latest(b) - latest(a) || b.sent - a.sent).map((p) => p.id);
  assert.deepEqual(rows.map((r) => r.id), order);
  for (const r of rows) assert.ok(r.link.endsWith(`/i/status/${r.id}`), r.link);
  const byId = Object.fromEntries(rows.map((r) => [r.id.slice(-1), r]));
  assert.deepEqual(byId[1].cells, ["♥ 4 💬 1", "♥ 10 💬 2", "♥ 31 💬 5"]);
  assert.deepEqual(byId[2].cells, ["♥ 2 💬 0", "—", "pendiente"]);
  assert.deepEqual(byId[3].cells, ["♥ 7 💬 3", "pendiente", "pendiente"]);
  assert.deepEqual(byId[4].cells, ["pendiente", "pendiente", "pendiente"]);
  assert.deepEqual(byId[1].who, ["@nasa", plan.posts[0].about.text, null]);
  assert.deepEqual(byId[2].who, ["@tavlin_demo", null, "status/1870000000000000002"]); // "?" read: the address tells
  assert.deepEqual(byId[3].who, ["@tavlin_demo", "¿Hacemos RT mutuo? 🔥", null]);
  assert.deepEqual(byId[4].who, [null, null, "status/1870000000000000004"]); // nothing tells who
  assert.equal(byId[1].curve, "Me gusta 4 → 10 → 31; respuestas 1 → 2 → 5 (1 h → 6 h → 24 h)");
  assert.deepEqual([byId[1].lines, byId[1].dots], [2, 6]);
  assert.deepEqual([byId[3].lines, byId[3].dots], [0, 2]);
  assert.deepEqual([byId[4].lines, byId[4].dots], [0, 0]);
  assert.deepEqual(byId[2].tips, ["Sin lectura: Tavlin estaba cerrado o X no respondió a tiempo",
    "La lectura todavía no llegó: Tavlin la toma cuando llega la hora"]);
  assert.equal(await page.textContent("#growth-count"), "4 posts");
  assert.equal(await page.textContent("#growth-total-posts"), "4");
  assert.equal(await page.textContent("#growth-total-read"), "3 de 4 con lecturas");
  assert.equal(await page.textContent("#growth-total-likes"), "40"); // 31 + 2 + 7: each post's latest
  assert.equal(await page.textContent("#growth-total-replies"), "8");
  assert.match(await page.textContent("#growth-legend"), /pendiente\s*todavía no es hora de esa lectura/);

  // Sorting: by the 1 h likes, most first, then fewest first, posts without one last; by the send.
  const ids = async () => (await growthRows()).map((r) => r.id.slice(-1)).join("");
  await page.click('th[data-sort="1h"] button');
  assert.equal(await ids(), "3124");
  assert.equal(await page.getAttribute('th[data-sort="1h"]', "aria-sort"), "descending");
  await page.click('th[data-sort="1h"] button');
  assert.equal(await ids(), "2134");
  assert.equal(await page.getAttribute('th[data-sort="1h"]', "aria-sort"), "ascending");
  await page.click('th[data-sort="sent"] button');
  assert.equal(await ids(), "4321");
  assert.equal(await page.getAttribute('th[data-sort="1h"]', "aria-sort"), "none");

  // A refresh says "leyendo…" while it reads and ends in a toast; the sort stays.
  await page.click("#growth-refresh");
  await page.waitForFunction(() => document.getElementById("growth-count").textContent === "leyendo…");
  await page.waitForFunction(() => [...document.querySelectorAll(".toast")].some((n) => n.textContent === "✓ Lecturas al día: 3 de 4 posts con números"));
  assert.equal(await page.textContent("#growth-count"), "4 posts");
  assert.equal(await ids(), "4321");
  await check();

  // At 940 px nothing of the table leaves its card or its cell, in Spanish and in German.
  for (const language of ["es", "de"]) {
    await own.call("set_config", { language });
    const narrow = await open(t, { app: own, width: 940, height: 640 });
    await nav(narrow.page, "growth");
    await narrow.page.waitForSelector("#growth-list tbody tr");
    const spill = await narrow.page.evaluate(() => {
      const card = document.getElementById("growth-list").closest(".card").getBoundingClientRect();
      const table = document.querySelector("#growth-list table");
      const name = (n) => `${n.tagName.toLowerCase()}.${n.className.baseVal ?? n.className}: ${n.textContent}`;
      return [...table.querySelectorAll("th, td, svg")].filter((n) => n.getBoundingClientRect().right > card.right + 0.5).map(name)
        .concat([...table.querySelectorAll("th, td")].filter((n) => n.scrollWidth > n.clientWidth + 1).map(name))
        .concat(table.scrollWidth > table.clientWidth + 1 ? ["table"] : []);
    });
    assert.deepEqual(spill, [], language);
    await narrow.check();
  }
  await own.call("set_config", { language: "es" });
});

test("the sound tests, the guard probe and the template check answer on their cards", async (t) => {
  const { page, check } = await open(t);
  await nav(page, "settings");
  await page.click('#settings-nav button[data-card="sound"]');
  await page.fill("#set-freq", "440");
  await page.click("#snd-test-beep");
  await page.waitForFunction(() => document.getElementById("snd-msg").textContent === "♪ Sonando");
  await page.fill("#set-wav", "");
  await page.click("#snd-test-wav");
  await page.waitForFunction(() => document.getElementById("snd-msg").textContent === "Escribí primero la ruta de un archivo WAV");
  await page.fill("#set-wav", "/no/existe/tono.wav");
  await page.click("#snd-test-wav");
  await page.waitForFunction(() => document.getElementById("snd-msg").textContent === "No se encontró el archivo WAV: /no/existe/tono.wav");
  await page.click("#set-discard");

  // Headless, the program has no window title to read: the card says so after the wait.
  await page.click('#settings-nav button[data-card="guard"]');
  await page.click("#wg-probe");
  assert.match(await page.textContent("#wg-probe-wait"), /^Leyendo en \d s…$/);
  await page.waitForSelector("#wg-probe-result:not([hidden])", { timeout: 10000 });
  assert.equal(await page.textContent("#wg-probe-result"), "No se pudo leer la ventana activa");
  assert.equal(await page.textContent("#wg-probe-wait"), "");

  await nav(page, "templates");
  const cases = [
    ["{Hola|Buenas tardes} {LINK}", "✓", []],
    ["{a|" + "b".repeat(300) + "}", "✗", []],
    ["{Hola|Buenas", "✓", ["⚠ "]],
  ];
  for (const [text, mark, issues] of cases) {
    await page.fill("#tpl-text", text);
    await page.click("#tpl-check");
    await page.waitForSelector("#tpl-check-result:not([hidden])");
    const want = (await app.call("template_check", text)).body;
    const verdict = await page.textContent("#tpl-check-result .check-verdict");
    assert.ok(verdict.startsWith(mark) && verdict.includes(` ${want.length} `), verdict);
    const listed = await page.$$eval("#tpl-check-result .warnings li", (l) => l.map((x) => x.textContent));
    assert.deepEqual(listed, want.issues.map((m) => "⚠ " + m));
    assert.equal(listed.length > 0, issues.length > 0);
    assert.equal(await page.textContent("#tpl-check-result .preview"), want.message);
    // Typing again makes the answer stale: it goes until asked again.
    await page.type("#tpl-text", " ");
    assert.equal(await page.isHidden("#tpl-check-result"), true);
  }
  await check();
});

// What the page measures of its own layout on the screen in front: cards that spill their
// content or lie over one another, and the footers whose buttons went to a second line.
function layoutFaults() {
  const faults = [];
  const screen = document.querySelector(".screen:not([hidden])");
  const cards = [...screen.querySelectorAll(".card")].filter((c) => c.offsetParent !== null);
  const rects = cards.map((c) => c.getBoundingClientRect());
  cards.forEach((c, i) => {
    const name = c.id || (c.querySelector("h2") || c).textContent.trim().slice(0, 30);
    if (c.scrollHeight > c.clientHeight + 1) faults.push(`${name}: content spills (${c.scrollHeight} > ${c.clientHeight})`);
    if (c.scrollWidth > c.clientWidth + 1) faults.push(`${name}: content too wide (${c.scrollWidth} > ${c.clientWidth})`);
    for (let j = 0; j < i; j++) {
      const a = rects[i];
      const b = rects[j];
      if (cards[j].contains(c) || c.contains(cards[j])) continue;
      if (a.left < b.right - 1 && b.left < a.right - 1 && a.top < b.bottom - 1 && b.top < a.bottom - 1) faults.push(`${name}: lies over another card`);
    }
  });
  for (const foot of screen.querySelectorAll(".card-foot")) {
    const tops = new Set([...foot.querySelectorAll(".btn")].filter((b) => b.offsetParent !== null).map((b) => Math.round(b.getBoundingClientRect().top)));
    if (tops.size > 1) faults.push(`${foot.id || "a footer"}: buttons on ${tops.size} lines`);
  }
  return faults;
}

test("the layout holds at both sizes in both themes: no spilt or stacked cards, footers on one line, toasts clear of the buttons", async (t) => {
  const plan = storesPlan();
  const own = await H.startProgram({ fakes, appdata: H.seededFolder(plan) });
  t.after(() => own.stop());
  await own.call("profile_update", 0, "Una cuenta con un nombre larguísimo que no entra en la lista", ["https://x.com/a/status/1"]);
  await own.call("template_group_create", "Una carpeta con un nombre larguísimo que empuja los iconos");
  for (const [width, height] of [[1240, 820], [940, 640]]) {
    for (const theme of ["dark", "light"]) {
      await own.call("set_config", { theme });
      const { page, check } = await open(t, { app: own, width, height });
      const where = `${width}×${height} ${theme}`;
      for (const screen of ["home", "profiles", "templates", "settings", "stats", "growth", "tools", "support"]) {
        await nav(page, screen);
        await page.waitForTimeout(100);
        assert.deepEqual(await page.evaluate(layoutFaults), [], `${screen} at ${where}`);
      }
      for (const card of ["timing", "sound", "guard", "accent"]) {
        await nav(page, "settings");
        await page.click(`#settings-nav button[data-card="${card}"]`);
        assert.deepEqual(await page.evaluate(layoutFaults), [], `settings ${card} at ${where}`);
      }

      // A toast never covers the primary button in view, wherever the screen is scrolled.
      for (const [screen, button] of [["settings", "#set-save"], ["templates", "#tpl-save"], ["home", "#engine-toggle"]]) {
        await nav(page, screen);
        if (screen === "settings") await page.click('#settings-nav button[data-card="timing"]');
        await page.locator(button).scrollIntoViewIfNeeded();
        const covered = await page.evaluate(async (sel) => {
          const { toast } = await import(document.querySelector("script[src^='app.js']").src);
          toast("✓ Una confirmación bastante larga para ocupar su lugar en la esquina");
          const a = document.getElementById("toasts").getBoundingClientRect();
          const b = document.querySelector(sel).getBoundingClientRect();
          return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
        }, button);
        assert.equal(covered, false, `a toast covers ${button} at ${where}`);
      }

      // The names cut short carry their full text as a tooltip once the pointer is on them.
      await nav(page, "profiles");
      await page.hover("#profile-list .li-title >> nth=0");
      assert.equal(await page.getAttribute("#profile-list .li-title >> nth=0", "title"), "Una cuenta con un nombre larguísimo que no entra en la lista");
      await nav(page, "templates");
      const folder = page.locator(".folder-btn .li-title", { hasText: "Una carpeta con" });
      await folder.hover();
      assert.equal(await folder.getAttribute("title"), "Una carpeta con un nombre larguísimo que empuja los iconos");
      // Opened, the long folder keeps its rename and delete icons inside the card, on its line.
      await folder.click();
      await page.waitForFunction(() => [...document.querySelectorAll(".folder.open .li-title")].some((n) => n.textContent.startsWith("Una carpeta con")));
      const icons = await page.evaluate(() => {
        const head = document.querySelector(".folder.open .folder-head");
        const card = head.closest(".card").getBoundingClientRect();
        const line = head.querySelector(".folder-btn").getBoundingClientRect();
        return [...head.querySelectorAll(".icon-btn")].map((b) => {
          const r = b.getBoundingClientRect();
          return r.width > 0 && r.left >= card.left && r.right <= card.right && r.top < line.bottom && r.bottom > line.top;
        });
      });
      assert.deepEqual(icons, [true, true], `the long folder's icons at ${where}`);

      // The hour chart prints no two numbers over one another.
      await nav(page, "stats");
      await page.waitForFunction(() => document.querySelectorAll("#st-hours .bar-col").length === 24);
      const clashes = await page.$$eval("#st-hours .col-val", (vals) => {
        const shown = vals.filter((v) => v.textContent && getComputedStyle(v).visibility !== "hidden").map((v) => v.getBoundingClientRect());
        let n = 0;
        for (let i = 1; i < shown.length; i++) if (shown[i].left < shown[i - 1].right && Math.abs(shown[i].bottom - shown[i - 1].bottom) < 14) n++;
        return n;
      });
      assert.equal(clashes, 0, `hour chart numbers over one another at ${where}`);
      await check();
    }
  }
});

// The buttons of a screen's header that are shown, and how many lines they take.
function headerLines(screen) {
  const head = document.querySelector(`#screen-${screen} .screen-head`);
  const buttons = head ? [...head.querySelectorAll(".btn")].filter((b) => b.offsetParent !== null) : [];
  const tops = new Set(buttons.map((b) => Math.round(b.getBoundingClientRect().top)));
  return { buttons: buttons.map((b) => b.textContent.trim()), lines: tops.size };
}

test("at the narrowest window every screen's header keeps its buttons on one line in every language", async (t) => {
  const { page, check } = await open(t, { width: 940, height: 640 });
  t.after(() => app.call("set_config", { language: "es" }));
  const faults = [];
  for (const lang of ["es", "en", "pt", "fr", "de", "it"]) {
    await page.evaluate(async (code) => (await import(document.querySelector("script[src^='app.js']").src)).setLanguage(code), lang);
    for (const screen of ["home", "profiles", "templates", "settings", "stats", "growth", "tools", "support"]) {
      await nav(page, screen);
      const { buttons, lines } = await page.evaluate(headerLines, screen);
      if (buttons.length && lines !== 1) faults.push(`${lang} ${screen}: ${JSON.stringify(buttons)} on ${lines} lines`);
    }
  }
  assert.deepEqual(faults, []);
  await check();
});

test("first use: a welcome, the first steps on Home, a start refused for what it lacks, a profile with links made active", async (t) => {
  const own = await H.startProgram({ fakes });
  t.after(() => own.stop());
  const o = await H.openPage(browser, own);
  t.after(() => o.context.close());
  const { page } = o;

  // The very first run: a welcome, not the changelog; closing it marks the version seen.
  await page.waitForSelector("dialog#modal[open]", { timeout: 8000 });
  assert.match(await page.textContent("#modal-title"), /^Bienvenido a Tavlin/);
  assert.doesNotMatch(await page.textContent("#modal"), /Carpetas de plantillas/);
  await Promise.all([
    page.waitForResponse((r) => r.url().endsWith("/api/mark_version_seen")),
    page.click("#modal-buttons .btn"),
  ]);
  assert.equal((await own.call("whatsnew_state")).body.show, false);

  // Nothing to send yet: the checklist shows every step to do, and Activar does not start.
  const steps = () => page.$$eval("#first-steps .step", (l) => l.map((s) => [s.dataset.step, s.classList.contains("done")]));
  assert.equal(await page.isVisible("#first-steps"), true);
  assert.deepEqual(await steps(), [["fs_link", false], ["fs_template", false], ["fs_trigger", false], ["fs_send", false]]);
  await page.click("#engine-toggle");
  await page.waitForSelector("#engine-missing:not([hidden])");
  assert.deepEqual(await page.$$eval("#engine-missing li", (l) => l.map((x) => x.dataset.missing)), ["profiles", "templates"]);
  assert.match(await page.textContent("#engine-missing"), /un link en el perfil activo «Perfil 1»/);
  await page.waitForSelector(".toast.warn");
  assert.equal((await own.call("state")).body.running, false, "the engine must not start");

  // A second profile gains links while the active one has none: it becomes the active one.
  await own.call("profile_add");
  await nav(page, "profiles");
  await page.waitForFunction(() => document.querySelectorAll("#profile-list .list-item").length === 2);
  await page.locator("#profile-list .list-item").nth(1).click();
  await page.waitForFunction(() => document.getElementById("pe-name").value === "Perfil 2");
  await page.fill("#pe-links", "https://x.com/tavlin_demo/status/1997456196723208373");
  await page.click("#pe-save");
  await page.locator(".toast", { hasText: "«Perfil 2» es ahora el perfil activo" }).waitFor();
  assert.equal((await own.call("state")).body.active_profile_name, "Perfil 2");

  // With a text in the template the start goes through, and the checklist follows.
  await own.call("template_save", 0, "Hola {LINK}", "Saludo");
  await page.reload();
  await page.waitForSelector("body.ready");
  await nav(page, "home");
  assert.deepEqual((await steps()).slice(0, 2), [["fs_link", true], ["fs_template", true]]);
  // (Without a desktop the engine itself may then decline, with its own status line.)
  const [started] = await Promise.all([
    page.waitForResponse((r) => r.url().endsWith("/api/engine_start")),
    page.click("#engine-toggle"),
  ]);
  assert.equal(started.status(), 200);
  assert.equal(await page.isVisible("#engine-missing"), false);
  if ((await own.call("state")).body.running) await own.call("engine_stop");

  // Saving the trigger card counts as choosing the trigger.
  await page.click("#trigger-change");
  await page.selectOption("#set-hotkey", "f8");
  await page.click("#set-save");
  await page.locator(".toast", { hasText: "Ajustes guardados" }).waitFor();
  await nav(page, "home");
  assert.deepEqual((await steps())[2], ["fs_trigger", true]);
  assert.deepEqual(o.problems, []);
});

test("bad input is flagged in place and not saved: a links line that is no post address, a minimum above its maximum", async (t) => {
  const own = await H.startProgram({ fakes });
  t.after(() => own.stop());
  const { page, check } = await open(t, { app: own });
  const before = (await own.call("profiles")).body.profiles[0];

  await nav(page, "profiles");
  await page.fill("#pe-links", "https://x.com/a/status/1\nhola no es link");
  await page.waitForSelector("#pe-links-flag:not([hidden])");
  assert.match(await page.textContent("#pe-links-flag"), /«hola no es link»/);
  assert.doesNotMatch(await page.textContent("#pe-links-flag"), /status\/1/);
  assert.equal(await page.getAttribute("#pe-links", "aria-invalid"), "true");
  await page.click("#pe-save");
  await page.locator(".toast", { hasText: "No se guardó" }).last().waitFor();
  assert.deepEqual((await own.call("profiles")).body.profiles[0].links, before.links, "the links must stay as they were");
  await page.fill("#pe-links", "https://x.com/a/status/1");
  assert.equal(await page.isVisible("#pe-links-flag"), false);
  await page.click("#pe-save");
  await page.locator(".toast", { hasText: "Perfil guardado" }).waitFor();
  assert.deepEqual((await own.call("profiles")).body.profiles[0].links, ["https://x.com/a/status/1"]);

  await nav(page, "settings");
  await page.click('#settings-nav button[data-card="timing"]');
  await page.fill("#set-dpmin", "900");
  await page.fill("#set-dpmax", "100");
  const flag = page.locator('.settings-card[data-card="timing"] .range-flag:not([hidden])');
  await flag.waitFor();
  assert.equal(await flag.textContent(), "El mínimo (900) es mayor que el máximo (100)");
  await page.click("#set-save");
  await page.locator(".toast", { hasText: "No se guardó" }).last().waitFor();
  const cfg = (await own.call("bootstrap")).body.config;
  assert.deepEqual([cfg.delay_after_paste_min, cfg.delay_after_paste_max], [300, 600]);
  await page.fill("#set-dpmax", "1200");
  assert.equal(await flag.count(), 0);
  await page.click("#set-save");
  await page.locator(".toast", { hasText: "Ajustes guardados" }).waitFor();
  const saved = (await own.call("bootstrap")).body.config;
  assert.deepEqual([saved.delay_after_paste_min, saved.delay_after_paste_max], [900, 1200]);

  // Words in braces that name no placeholder are flagged after a pause, and block the save.
  const tplBefore = (await own.call("bootstrap")).body.templates.templates[0];
  await nav(page, "templates");
  await page.fill("#tpl-text", "Hola {NOMBRE}, mirá {LINKS} {emoji} {LINK}");
  const unknown = page.locator("#tpl-warnings li[data-unknown]");
  await unknown.waitFor();
  assert.match(await unknown.textContent(), /: \{NOMBRE\} \{LINKS\} \(/);
  await page.click("#tpl-save");
  await page.locator(".toast", { hasText: "No se guardó" }).last().waitFor();
  assert.equal((await own.call("bootstrap")).body.templates.templates[0], tplBefore);
  await page.fill("#tpl-text", "Hola {emoji} {LINK}");
  await page.waitForFunction(() => !document.querySelector("#tpl-warnings li[data-unknown]"));
  await page.click("#tpl-save");
  await page.locator(".toast", { hasText: "Plantilla guardada" }).waitFor();
  assert.equal((await own.call("bootstrap")).body.templates.templates[0], "Hola {emoji} {LINK}");
  await check();
});

// The first steps' test send on a real desktop: the program with its X11 keyboard and clipboard
// on a private Xvfb, the page in a Chromium window there. The message goes into the page's
// own scratch box through the real sequence (paste, the link taken out, Enter; then typed with
// a line break) and nothing of it is counted, rotated or recorded in either database.
test("a test send reaches the page's own scratch box through the real desktop and is counted and recorded nowhere", async (t) => {
  const desk = await H.startDesktop();
  if (!desk) return t.skip("Xvfb, openbox or xprop is missing");
  t.after(() => desk.stop());
  const own = await H.startProgram({ fakes, display: desk.display });
  t.after(() => own.stop());
  const shown = await H.launchBrowser({ display: desk.display });
  t.after(() => shown.close());
  const ok = async (op, ...args) => {
    const r = await own.call(op, ...args);
    assert.equal(r.status, 200, `${op}: ${JSON.stringify(r.body)}`);
    return r.body;
  };
  const link = "https://x.com/tavlin_demo/status/1997456196723208373";
  const other = "https://x.com/tavlin_demo/status/1981482104484745648";
  await ok("profile_update", 0, "Principal", [link, other]);
  await ok("template_save", 0, "Probando la prueba {LINK}", "Prueba");
  await ok("set_config", { delete_link: true, remove_watermark: false, sound_enabled: false, delay_after_paste_min: 40,
    delay_after_paste_max: 60, delay_before_enter: 60, type_speed_min: 4, type_speed_max: 8 });
  const o = await open(t, { app: own, browser: shown });
  const { page } = o;
  await page.bringToFront();
  await nav(page, "home");
  await page.waitForSelector("#scratch-go");
  const rows = (db, table) => execFileSync("sqlite3", [path.join(own.dir, "Tavlin", db), `SELECT count(*) FROM ${table}`], { encoding: "utf8" }).trim();

  const testSend = async () => {
    const [res] = await Promise.all([
      page.waitForResponse((r) => r.url().endsWith("/api/test_send"), { timeout: 30000 }),
      page.click("#scratch-go"),
    ]);
    const answer = await res.json();
    await page.waitForFunction(() => /\b(ok|error)\b/.test(document.getElementById("scratch-result").className), null, { timeout: 10000 });
    return { answer, said: await page.textContent("#scratch-result"), arrived: await page.textContent("#scratch-arrived"),
      left: await page.inputValue("#scratch-box") };
  };

  // Pasted, its link taken out, the footer kept, sent with Enter.
  const pasted = await testSend();
  assert.equal(pasted.answer.ok, true, JSON.stringify(pasted.answer));
  assert.ok(pasted.answer.composed.startsWith("Probando la prueba "), pasted.answer.composed);
  assert.ok(pasted.answer.composed.endsWith("\n" + link), pasted.answer.composed);
  assert.equal(pasted.arrived, pasted.answer.in_box);
  assert.ok(pasted.arrived.startsWith("Probando la prueba"), pasted.arrived);
  assert.ok(!pasted.arrived.includes("https://x.com"), pasted.arrived);
  assert.ok(pasted.arrived.length > "Probando la prueba".length + 10, "the footer is part of the test too");
  assert.match(pasted.said, /^✓ Llegó el mensaje entero \(\d+ caracteres\) y Enter lo envió\. No se contó ni se registró\.$/);
  assert.equal(pasted.left, "", "Enter sent what the box held");
  assert.equal(await page.getAttribute('#first-steps .step[data-step="fs_send"]', "class"), "step done");
  assert.equal(await page.isVisible("#first-steps"), true, "the trigger step is still to do");

  // Typed, with a line break (Shift+Enter) and an emoji, the link left in.
  await ok("set_config", { type_mode: true, delete_link: false, remove_watermark: true });
  await ok("template_save", 0, "Línea uno 🚀\nlínea dos {LINK}", "Prueba");
  const typed = await testSend();
  assert.equal(typed.answer.ok, true, JSON.stringify(typed.answer));
  assert.equal(typed.answer.in_box, "Línea uno 🚀\nlínea dos " + link);
  assert.equal(typed.arrived, typed.answer.in_box);
  assert.match(typed.said, /^✓ Llegó el mensaje entero/);

  // Typed with no pause between characters, with more characters outside the layout than the
  // spare keycodes hold: keycodes are lent again while Chromium reads every character exactly.
  const many = "αβγδεζηθικλμνξοπρστυφχψω ЖЗИЙКЛМНОПРСТУФХЦЧШ €✓→←↑↓ ñáéíóú";
  const backwards = [...many].reverse().join("");
  await ok("set_config", { type_speed_min: 0, type_speed_max: 0 });
  await ok("template_save", 0, `${many} ${backwards} {LINK}`, "Prueba");
  const fast = await testSend();
  assert.equal(fast.answer.ok, true, JSON.stringify(fast.answer));
  assert.equal(fast.answer.in_box, `${many} ${backwards} ` + link);
  assert.equal(fast.arrived, fast.answer.in_box);

  // Counted nowhere, the link not rotated, recorded in neither database, the engine not started.
  const st = await ok("state");
  assert.deepEqual([st.total, st.session, st.running], [0, 0, false]);
  assert.equal(st.status, "✓ Envío de prueba hecho — no se contó ni se registró");
  assert.deepEqual(await ok("history"), []);
  assert.equal((await ok("profiles")).profiles[0].link_index, 0);
  assert.equal(rows("stats.db", "executions"), "0");
  assert.equal(rows("tavlin.db", "actions"), "0");
  await o.check();
});

test("undo: every delete and reset comes back exactly from its toast's Deshacer, for a few seconds", async (t) => {
  const own = await H.startProgram({ fakes });
  t.after(() => own.stop());
  const { page, check } = await open(t, { app: own });
  await own.call("profile_update", 0, "Uno", ["https://x.com/a/status/1"]);
  await own.call("profile_add");
  await own.call("profile_update", 1, "Dos", ["https://x.com/b/status/2"]);
  for (let i = 0; i < 3; i++) await own.call("rt_add");
  await own.call("template_save", 0, "A {RT}", "Plantilla A");
  await own.call("template_add");
  await own.call("template_save", 1, "B {RT}", "Plantilla B");
  await own.call("template_group_create", "Carpeta");
  await own.call("template_save", 2, "C {RT}", "Plantilla C");
  await own.call("template_add");
  await own.call("emoji_set", ["🔥", "🦊", "✨"]);
  await own.call("set_x_cookies", "auth-undo", "ct0-undo");
  const body = async (op, ...args) => (await own.call(op, ...args)).body;
  // The number the next send's {RT} takes, as the composed text shows it.
  const rt = async () => {
    const r = await body("preview_compose", "{RT}");
    assert.ok(r.text.startsWith(String(r.counter)), r.text);
    return r.counter;
  };
  const undo = async () => {
    const toast = page.locator(".toast.undo").last();
    await toast.waitFor();
    await Promise.all([page.waitForResponse((r) => r.url().endsWith("/api/undo")), toast.locator(".toast-undo").click()]);
    await page.locator(".toast", { hasText: "↶ Deshecho" }).last().waitFor();
  };
  await page.reload();
  await page.waitForSelector("body.ready");
  await H.closeDialogs(page);

  // Each case: the screen made ready, the record it touches, the act on the page, then
  // Deshacer; the record the bridge holds afterwards is the one from before, to the letter.
  const library = async () => {
    const b = await body("bootstrap");
    return { templates: b.templates, x_cookies: b.x_cookies };
  };
  const profiles = () => body("profiles");
  const session = async () => (await body("state")).session;
  const openProfile = async () => {
    await nav(page, "profiles");
    await page.locator("#profile-list .list-item").first().click();
    await page.waitForFunction(() => document.getElementById("pe-name").value === "Uno");
  };
  const openFolder = (name) => async () => {
    await nav(page, "templates");
    await page.click(`.folder-btn:has-text("${name}")`);
    await page.waitForFunction((n) => document.getElementById("tpl-folder").textContent === n, name);
  };
  const cases = [
    ["the profile counter (the {RT} number)", openProfile, profiles, async () => {
      await page.click("#pe-reset");
      await page.waitForFunction(() => document.getElementById("pe-counter").textContent.trim().startsWith("0"));
    }],
    ["the session", () => nav(page, "stats"), session, async () => {
      await page.click("#stats-reset-session");
      await page.waitForFunction(() => document.getElementById("stat-session").textContent === "0");
    }],
    ["a profile", openProfile, profiles, async () => {
      await page.click("#pe-delete");
      await page.waitForFunction(() => document.querySelectorAll("#profile-list li").length === 1);
    }],
    ["a template", openFolder("General"), library, async () => {
      await page.click("#tpl-delete");
      await page.waitForFunction(() => document.querySelectorAll(".folder.open .tpl-item").length === 1);
    }],
    ["a folder with its templates", openFolder("Carpeta"), library, async () => {
      await page.click(".folder.open .icon-btn.danger");
      await page.waitForFunction(() => document.querySelectorAll(".folder").length === 1);
    }],
    ["an emoji", () => nav(page, "templates"), library, async () => {
      await page.click('#emoji-list .chip:has-text("🦊") .chip-x');
      await page.waitForFunction(() => !/🦊/.test(document.getElementById("emoji-list").textContent));
    }],
    ["the session cookies", async () => {
      await nav(page, "tools");
      await page.click("#adv summary");
    }, library, async () => {
      await page.click("#ck-clear");
      await page.waitForFunction(() => !document.getElementById("cookie-state").classList.contains("on"));
    }],
  ];
  for (const [what, ready, record, act] of cases) {
    await ready();
    const before = await record();
    const rtBefore = await rt();
    await act();
    assert.equal(await page.locator("dialog#modal[open]").count(), 0, `${what}: no confirmation`);
    assert.notDeepEqual(await record(), before, `${what}: the act changed something`);
    await undo();
    assert.deepEqual(await record(), before, `${what}: undone exactly`);
    assert.equal(await rt(), rtBefore, `${what}: the next {RT} number`);
  }
  assert.equal(await rt(), 4, "three sends counted: the next is number 4");
  // The page shows what came back: the counter, the cookies, the emoji, the folder.
  assert.equal(await page.textContent("#cookie-state"), "Hay cookies guardadas");
  await nav(page, "templates");
  await page.waitForSelector('#emoji-list .chip:has-text("🦊")');
  assert.deepEqual(await page.locator(".folder .folder-btn .li-title").allTextContents(), ["General", "Carpeta"]);
  await nav(page, "home");
  assert.equal(await page.textContent("#stat-session"), String((await body("state")).session));

  // Only the last act can be undone: a second one closes the first toast. A toast left alone
  // goes after a few seconds, and what it offered stays done.
  await nav(page, "stats");
  await page.click("#stats-reset-session");
  await page.locator(".toast.undo").waitFor();
  await nav(page, "profiles");
  await page.click("#pe-reset");
  await page.waitForFunction(() => document.querySelectorAll(".toast.undo:not(.leaving)").length === 1);
  assert.equal((await body("undo", 1)).ok, false);
  await page.waitForFunction(() => document.querySelectorAll(".toast.undo").length === 0, null, { timeout: 10000 });
  assert.equal((await body("state")).session, 0);
  await check();
});

test("keyboard: Ctrl+1…8 open the screens, Ctrl+S saves the one in front, Ctrl+Enter starts and stops, the trigger taken by pressing it", async (t) => {
  const own = await H.startProgram({ fakes });
  t.after(() => own.stop());
  const { page, check } = await open(t, { app: own });
  const body = async (op, ...args) => (await own.call(op, ...args)).body;
  const screens = ["home", "profiles", "templates", "settings", "stats", "growth", "tools", "support"];
  for (const [i, screen] of [...screens.entries()].reverse()) {
    await page.keyboard.press(`Control+${i + 1}`);
    await page.locator(`#screen-${screen}`).waitFor({ state: "visible" });
    assert.equal(await page.getAttribute(`.nav-item[data-screen="${screen}"]`, "aria-keyshortcuts"), `Control+${i + 1}`);
  }

  // Ctrl+S from inside a field saves the editor in front; with nothing changed it says so.
  const saved = [
    ["profiles", "#pe-name", "Cuenta por teclado", "✓ Perfil guardado", async () => (await body("profiles")).profiles[0].name],
    ["templates", "#tpl-name", "Plantilla por teclado", "✓ Plantilla guardada", async () => (await body("bootstrap")).templates.names[0]],
  ];
  for (const [screen, field, value, done, read] of saved) {
    await page.keyboard.press(`Control+${screens.indexOf(screen) + 1}`);
    await page.locator(`#screen-${screen}`).waitFor({ state: "visible" });
    await page.fill(field, value);
    await page.focus(field);
    await page.keyboard.press("Control+s");
    await page.locator(".toast", { hasText: done }).last().waitFor();
    assert.equal(await read(), value, `${screen}: saved by Ctrl+S`);
  }
  await page.keyboard.press("Control+s");
  await page.locator(".toast", { hasText: "No hay cambios para guardar" }).waitFor();

  // The trigger: a key that cannot be one is refused with the ones that can; F8 and then a
  // side button of the mouse are taken; Escape leaves the field as it was; Ctrl+S saves it.
  await page.keyboard.press("Control+4");
  await page.click('#settings-nav button[data-card="hotkey"]');
  const listen = async () => {
    await page.click("#hk-capture");
    await page.waitForFunction(() => document.getElementById("hk-capture").getAttribute("aria-pressed") === "true");
  };
  await listen();
  assert.equal(await page.textContent("#hk-capture"), "Presioná la tecla o el botón");
  await page.keyboard.press("a");
  await page.waitForSelector("#hk-capture-msg:not([hidden])");
  assert.match(await page.textContent("#hk-capture-msg"), /^«A» no sirve de disparador: usá F1–F12/);
  assert.equal(await page.inputValue("#set-hotkey"), "right_click");
  await page.keyboard.press("F8");
  await page.waitForFunction(() => document.getElementById("set-hotkey").value === "f8");
  assert.equal(await page.textContent("#hk-capture-msg"), "Disparador: F8 — guardá para usarlo");
  assert.ok(await page.isVisible("#set-unsaved"));
  await listen();
  await page.evaluate(() => document.getElementById("set-hotkey").dispatchEvent(new MouseEvent("mousedown", { button: 4, bubbles: true })));
  await page.waitForFunction(() => document.getElementById("set-hotkey").value === "button_side2");
  await listen();
  await page.keyboard.press("Escape");
  await page.waitForFunction(() => document.getElementById("hk-capture").getAttribute("aria-pressed") === "false");
  assert.equal(await page.inputValue("#set-hotkey"), "button_side2");
  await listen();
  await page.mouse.click(20, 20, { button: "right" });
  await page.waitForFunction(() => document.getElementById("set-hotkey").value === "right_click");
  await listen();
  await page.keyboard.press("ScrollLock");
  await page.waitForFunction(() => document.getElementById("set-hotkey").value === "scroll_lock");
  await page.keyboard.press("Control+s");
  await page.locator(".toast", { hasText: "Ajustes guardados" }).waitFor();
  assert.equal((await body("bootstrap")).config.hotkey, "scroll_lock");

  // Ctrl+Enter asks the bridge to start (with a link and a text to send); a second one stops
  // what started. Without a desktop the engine itself may then decline, with its own line.
  await own.call("profile_update", 0, "Cuenta por teclado", ["https://x.com/a/status/1"]);
  await own.call("template_save", 0, "Hola {LINK}", "Plantilla por teclado");
  await page.reload();
  await page.waitForSelector("body.ready");
  await H.closeDialogs(page);
  await page.keyboard.press("Control+1");
  await page.locator("#screen-home").waitFor({ state: "visible" });
  const [start] = await Promise.all([
    page.waitForResponse((r) => r.url().endsWith("/api/engine_start")),
    page.keyboard.press("Control+Enter"),
  ]);
  assert.equal(start.status(), 200);
  assert.equal(await page.getAttribute("#engine-toggle", "aria-keyshortcuts"), "Control+Enter");
  if ((await body("state")).running) {
    const [stop] = await Promise.all([
      page.waitForResponse((r) => r.url().endsWith("/api/engine_stop")),
      page.keyboard.press("Control+Enter"),
    ]);
    assert.equal(stop.status(), 200);
    assert.equal((await body("state")).running, false);
  }
  await check();
});
