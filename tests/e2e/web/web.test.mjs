// The page in a real Chromium against the real headless program, with loopback fakes for X,
// the maker's site and the backend. Each test opens its own browser context; the program and
// its data folder are shared, so what one test saved is there for a reload.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import * as H from "./harness.mjs";
import { storesPlan } from "./seed.mjs";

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
  if (app) await app.stop();
  if (fakes) fakes.close();
  if (unavailable.size) console.log("# operations not offered by the program yet:", [...unavailable].sort().join(", "));
});

// Opens the page; `check` asserts at the end that nothing went wrong but calls of operations
// the program lacks (recorded, and told by the page as "not available").
async function open(t, opts = {}) {
  const o = await H.openPage(browser, opts.app || app, opts);
  await H.closeDialogs(o.page);
  t.after(async () => o.context.close());
  o.check = async () => {
    for (const f of o.failedCalls) if (f.status === 404) unavailable.add(f.op);
    const problems = o.problems.filter(
      (p) => !(p.kind === "console" && /status of 404/.test(p.text) && o.failedCalls.some((f) => f.status === 404 && p.url.endsWith("/api/" + f.op))),
    );
    assert.deepEqual(problems, [], "console errors or page errors");
    assert.deepEqual(await o.page.evaluate(() => window.__cspViolations), [], "content security policy violations");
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

  // The resolved accent tokens of the presets in both themes, and a free colour.
  const themes = [
    ["dark", "blue", { accent_hover: "#366fec", text_accent: "#5b8af0", stat_num: "#457aee", bg_active: "#192745", accent_line: "#1c366e", bg_root: "#0E1013" }],
    ["dark", "violet", { accent_hover: "#8649ee", text_accent: "#9c6bf1", accent_dim: "#2a1e45", accent_line: "#3e256f" }],
    ["dark", "green", { btn_hover: "#23be8b", stat_num: "#33c393", accent_line: "#135844" }],
    ["dark", "amber", { text_accent: "#f7b648", bg_active: "#423218" }],
    ["light", "blue", { accent_dim: "#e9effd", btn_active: "#1a46c2", accent_line: "#b9cdf8", bg_root: "#F7F7F9" }],
    ["light", "amber", { accent_line: "#fbdfb0", btn_active: "#c36b05" }],
    ["light", "violet", { accent_dim: "#f1ebfd", btn_active: "#6224c3", accent_line: "#d5bff9" }],
    ["dark", "#FF5500", { accent: "#FF5500", accent_strong: "#d64700", accent_hover: "#ff6214", text_accent: "#ff7f3f" }],
    ["nonsense", "nonsense", { name: "dark", accent: "#2563EB", btn_fg: "#FFFFFF" }],
  ];
  for (const [name, accent, want] of themes) {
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

  // Removing asks with the profile's name.
  await page.click("#profile-list li:last-child button");
  const name = await page.inputValue("#pe-name");
  await page.click("#pe-delete");
  await page.waitForSelector("dialog#modal[open]");
  assert.equal(await page.textContent("#modal-text"), `¿Borrar el perfil «${name}»? Esta acción no se puede deshacer.`);
  await page.click("#modal-buttons .btn.danger");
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
  await page.waitForSelector("dialog#modal[open]");
  await page.click("#modal-buttons .btn.danger");
  await page.waitForFunction(() => document.querySelectorAll(".folder").length === 1);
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
  assert.deepEqual(desktop, { input: "no disponible", keyboard: "no disponible", clipboard: "no disponible", title: "no disponible" });
  await nav(page, "settings");
  await page.click('#settings-nav button[data-card="hotkey"]');
  const rows = await page.$$eval("#desktop-facilities li", (ls) => ls.map((l) => l.textContent));
  assert.deepEqual(rows, [
    "Entrada global: no disponible",
    "Teclado: no disponible",
    "Portapapeles: no disponible",
    "Título de la ventana: no disponible",
  ]);
  // Not a Wayland session: no shortcut to bind.
  assert.equal(await page.$("#desktop-facilities .mono"), null);
  await page.click('#settings-nav button[data-card="guard"]');
  assert.ok(await page.isVisible("#wg-unavailable"));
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
  assert.ok((await page.locator("#media-result .account").first().locator(".tile").count()) > 0);
  assert.ok(await page.isVisible("#media-result .account:nth-child(2) .notice"));
  assert.deepEqual((await app.call("bootstrap")).body.config.timeline_accounts, ["NASA", "ghost"]);
  await check();
});

test("export and import without a window answer cancel", async (t) => {
  const { page, check } = await open(t);
  await nav(page, "profiles");
  await page.click("#backup-export");
  const first = await toastText(page);
  await page.click("#backup-import");
  await page.waitForFunction(() => document.querySelectorAll(".toast").length >= 2);
  const second = await toastText(page);
  if (!(await offered("export_config"))) {
    assert.equal(first, "Esta función todavía no está disponible en esta versión");
    await check();
    t.skip("export_config and import_config are not offered by this program yet");
    return;
  }
  assert.equal(first, "Operación cancelada");
  assert.equal(second, "Operación cancelada");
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
function expectedStats(sends, goalPerDay) {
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
  const days = Array.from({ length: 30 }, (_, i) => key(midnight(29 - i) + 3600 * 12));
  const recent = live.filter((s) => s.ts >= midnight(29));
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
    assert.ok(c.label.endsWith(`: ${c.n} envíos`), c.label);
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

  // Growth: the latest reading first, posts without readings last, pending milestones told.
  await nav(page, "growth");
  await page.waitForSelector("#growth-list tbody tr");
  const rows = await page.$$eval("#growth-list tbody tr", (list) => list.map((r) => ({
    id: r.dataset.id,
    link: r.querySelector(".post button").title,
    cells: [...r.querySelectorAll("td.reading")].map((c) =>
      c.querySelector(".likes") ? `${c.querySelector(".likes").textContent} ${c.querySelector(".replies").textContent}` : c.textContent),
  })));
  const latest = (p) => (p.readings.length ? p.sent + Math.max(...p.readings.map((r) => r[0])) : -1);
  const order = [...plan.posts].sort((a, b) => latest(b) - latest(a) || b.sent - a.sent).map((p) => p.id);
  assert.deepEqual(rows.map((r) => r.id), order);
  for (const r of rows) assert.ok(r.link.endsWith(`/i/status/${r.id}`), r.link);
  const cells = Object.fromEntries(rows.map((r) => [r.id, r.cells]));
  assert.deepEqual(cells["1870000000000000001"], ["♥ 4 💬 1", "♥ 10 💬 2", "♥ 31 💬 5"]);
  assert.deepEqual(cells["1870000000000000002"], ["♥ 2 💬 0", "—", "pendiente"]);
  assert.deepEqual(cells["1870000000000000003"], ["♥ 7 💬 3", "pendiente", "pendiente"]);
  assert.deepEqual(cells["1870000000000000004"], ["pendiente", "pendiente", "pendiente"]);
  assert.equal(await page.textContent("#growth-count"), "4 posts");
  await check();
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
          const { toast } = await import("/js/dom.js");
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
