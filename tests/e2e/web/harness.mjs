// What the page's browser tests, the screenshot script and the page benchmark share: loopback
// fakes for X, the maker's site and the backend; the real program started headless on a
// temporary data folder; and Debian's Chromium driven by playwright-core.
import { spawn, spawnSync, execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const HERE = path.dirname(fileURLToPath(import.meta.url));
export const ROOT = path.resolve(HERE, "../../..");
const FIXTURES = process.env.TAVLIN_FIXTURES_DIR || path.resolve(ROOT, "tests/data");

export function findOnPath(names) {
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const n of names) {
      const p = path.join(dir, n);
      try {
        fs.accessSync(p, fs.constants.X_OK);
        return p;
      } catch {
        /* not here */
      }
    }
  }
  return null;
}

export function findChromium() {
  return process.env.TAVLIN_CHROMIUM || findOnPath(["chromium", "chromium-browser"]);
}

export function findProgram() {
  return process.env.TAVLIN_PROGRAM || path.join(ROOT, "build", "debug", "tavlin");
}

// ---- loopback fakes ---------------------------------------------------------------------

function serve(handler) {
  return new Promise((resolve) => {
    const requests = [];
    const server = http.createServer((req, res) => {
      const chunks = [];
      req.on("data", (c) => chunks.push(c));
      req.on("end", () => {
        const body = Buffer.concat(chunks).toString("utf8");
        requests.push({ method: req.method, url: req.url, headers: req.headers, body });
        handler(req, res, body);
      });
    });
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      resolve({ server, port, url: `http://127.0.0.1:${port}`, requests });
    });
  });
}

function send(res, status, body, type = "application/json") {
  res.writeHead(status, { "Content-Type": type });
  res.end(body);
}

export const TWEETS = {
  video: "1997456196723208373",
  photos: "1981482104484745648",
  deleted: "1111111111111111111",
};

// X: the tweet-result endpoint (recorded posts, a deleted one), the public timeline page
// (the test page of the timeline reader for one account, a 404 for "ghost"), and a GraphQL
// host that refuses every signed-in call, so the bridge falls back to the public path.
export async function startFakes({ siteVersion = "9.9.9" } = {}) {
  const read = (f) => fs.readFileSync(path.join(FIXTURES, "x", f), "utf8");
  const timeline = fs.readFileSync(path.join(ROOT, "tests/x/data/timeline-profile.html"), "utf8");
  const cdn = await serve((req, res) => {
    const u = new URL(req.url, "http://x");
    const id = u.searchParams.get("id");
    if (u.pathname !== "/tweet-result") return send(res, 404, "{}");
    if (id === TWEETS.video) return send(res, 200, read("tweet-result-video.json"));
    if (id === TWEETS.photos) return send(res, 200, read("tweet-result-photos.json"));
    if (id === TWEETS.deleted) return send(res, 200, '{"__typename":"TweetTombstone","tombstone":{}}');
    return send(res, 404, "{}");
  });
  const syndication = await serve((req, res) => {
    const m = /^\/srv\/timeline-profile\/screen-name\/([^/?]+)/.exec(req.url);
    if (m && m[1].toLowerCase() === "nasa") return send(res, 200, timeline, "text/html; charset=utf-8");
    return send(res, 404, "not found", "text/plain");
  });
  const xweb = await serve((req, res) => send(res, 401, '{"errors":[{"message":"no"}]}'));
  const state = { siteVersion };
  const site = await serve((req, res) => {
    if (req.url.startsWith("/version.json")) {
      return send(res, 200, JSON.stringify({ version: state.siteVersion, url: site.url + "/#descarga", notes: "Búsqueda de media más rápida" }));
    }
    if (req.url.startsWith("/changelog.json")) {
      return send(res, 200, JSON.stringify({
        releases: [
          { version: "1.8.13", date: "2026-12-01", title: "Carpetas de plantillas", changes: ["Plantillas agrupadas en carpetas", "Contador de caracteres como X"] },
          { version: "1.8.12", date: "2026-11-10", title: "Búsqueda de media", changes: ["Varias cuentas a la vez"] },
        ],
      }));
    }
    return send(res, 404, "{}");
  });
  const backend = await serve((req, res) => {
    if (req.method === "POST" && (req.url === "/rest/v1/tickets" || req.url === "/rest/v1/testimonials")) {
      return send(res, 201, "");
    }
    return send(res, 404, "{}");
  });
  return {
    cdn, syndication, xweb, site, backend, state,
    env: {
      TAVLIN_X_SYNDICATION_CDN_URL: cdn.url,
      TAVLIN_X_SYNDICATION_URL: syndication.url,
      TAVLIN_X_PLATFORM_ORIGIN: syndication.url,
      TAVLIN_X_WEB_URL: xweb.url,
      TAVLIN_SITE_URL: site.url,
      TAVLIN_BACKEND_URL: backend.url,
      TAVLIN_BACKEND_KEY: "test-anon-key",
    },
    close() {
      for (const s of [cdn, syndication, xweb, site, backend]) s.server.close();
    },
  };
}

// ---- a desktop --------------------------------------------------------------------------

// A private X display (Xvfb, which picks a free number) with openbox, for the tests whose
// program drives the desktop's real keyboard and clipboard into a browser shown there; null
// when Xvfb, openbox or xprop is missing.
export async function startDesktop() {
  if (!findOnPath(["Xvfb"]) || !findOnPath(["openbox"]) || !findOnPath(["xprop"])) return null;
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x900x24", "-nolisten", "tcp", "-noreset"],
    { stdio: ["ignore", "ignore", "pipe", "pipe"] });
  const number = await new Promise((resolve, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error("Xvfb did not start")), 10000);
    xvfb.stdio[3].on("data", (d) => {
      text += d;
      if (text.includes("\n")) {
        clearTimeout(timer);
        resolve(text.trim());
      }
    });
    xvfb.on("exit", (code) => reject(new Error(`Xvfb ended (${code})`)));
  });
  const display = ":" + number;
  const env = { ...process.env, DISPLAY: display };
  const wm = spawn("openbox", ["--sm-disable"], { env, stdio: "ignore" });
  const stop = async () => {
    for (const p of [wm, xvfb]) {
      if (p.exitCode !== null || p.signalCode !== null) continue;
      const ended = new Promise((r) => p.once("exit", r));
      p.kill("SIGTERM");
      await ended;
    }
  };
  // openbox answers for the screen once its check window names itself.
  for (let i = 0; i < 100; i++) {
    const r = spawnSync("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], { env, encoding: "utf8" });
    if (/window id # 0x[0-9a-f]+/.test(r.stdout || "")) return { display, stop };
    await sleep(100);
  }
  await stop();
  throw new Error("openbox did not start on " + display);
}

// A private headless sway, for the tests whose program must find a Wayland desktop: run as
// the unprivileged user nobody when the tests run as root (sway refuses root), with one
// output and no input devices. `env` names it to a program; null when sway or setpriv is
// missing.
export async function startSway() {
  if (!findOnPath(["sway"]) || !findOnPath(["setpriv"])) return null;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "tavlin-sway-"));
  fs.chmodSync(dir, 0o755);
  const runtime = path.join(dir, "runtime");
  fs.mkdirSync(runtime, { mode: 0o700 });
  const root = process.getuid() === 0;
  const user = root ? 65534 : process.getuid();
  if (root) fs.chownSync(runtime, user, user);
  const config = path.join(dir, "config");
  fs.writeFileSync(config, "output HEADLESS-1 resolution 1280x800\n", { mode: 0o644 });
  const argv = [...(root ? ["setpriv", `--reuid=${user}`, `--regid=${user}`, "--clear-groups"] : []),
    "env", "-i", "PATH=/usr/local/bin:/usr/bin:/bin", `HOME=${dir}`, `XDG_RUNTIME_DIR=${runtime}`,
    "WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_HEADLESS_OUTPUTS=1",
    "LANG=C.UTF-8", "sway", "-c", config];
  const log = [];
  const proc = spawn(argv[0], argv.slice(1), { stdio: ["ignore", "ignore", "pipe"] });
  proc.stderr.on("data", (d) => log.push(String(d)));
  const stop = async () => {
    if (proc.exitCode === null && proc.signalCode === null) {
      const ended = new Promise((r) => proc.once("exit", r));
      proc.kill("SIGTERM");
      await ended;
    }
    fs.rmSync(dir, { recursive: true, force: true });
  };
  for (let i = 0; i < 150 && proc.exitCode === null; i++) {
    const names = fs.readdirSync(runtime);
    const socket = names.find((n) => /^wayland-\d+$/.test(n));
    const ipc = names.find((n) => n.startsWith("sway-ipc."));
    if (socket && ipc) {
      const env = { XDG_RUNTIME_DIR: runtime, WAYLAND_DISPLAY: socket, SWAYSOCK: path.join(runtime, ipc), XDG_SESSION_TYPE: "wayland" };
      return { env, stop };
    }
    await sleep(100);
  }
  await stop();
  throw new Error("sway did not start:\n" + log.join(""));
}

// ---- the program ------------------------------------------------------------------------

export function findSeeder() {
  return process.env.TAVLIN_SEED_STORES || path.join(ROOT, "build", "debug", "tavlin_seed_stores");
}

// A fresh data folder whose two stores hold `plan`'s rows, written by the stores' own code
// (the seeding tool) before a program starts on it.
export function seededFolder(plan) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "tavlin-web-"));
  const file = path.join(dir, "plan.json");
  fs.writeFileSync(file, JSON.stringify(plan));
  execFileSync(findSeeder(), [path.join(dir, "Tavlin"), file], { stdio: "inherit" });
  return dir;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Starts the program headless on a fresh data folder (or `appdata`, to start again on the
// same one) and waits for its runtime.json; on the X display `display` or the Wayland
// desktop `wayland` (startSway's) when one is given.
export async function startProgram({ fakes, appdata, program = findProgram(), extraEnv = {}, display = null, wayland = null } = {}) {
  const dir = appdata || fs.mkdtempSync(path.join(os.tmpdir(), "tavlin-web-"));
  const runtime = path.join(dir, "Tavlin", "runtime.json");
  fs.rmSync(runtime, { force: true });
  const env = { ...process.env, APPDATA: dir, TAVLIN_UI: "none", ...(fakes ? fakes.env : {}), ...extraEnv };
  // The page is what is tested: no desktop input or clipboard on X11 or Wayland, unless a
  // test gives its own X display.
  for (const name of ["DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", "XDG_SESSION_TYPE"]) delete env[name];
  if (display) env.DISPLAY = display;
  if (wayland) Object.assign(env, wayland.env);
  delete env.DBUS_SESSION_BUS_ADDRESS;
  const log = [];
  const proc = spawn(program, [], { env, stdio: ["ignore", "pipe", "pipe"] });
  proc.stdout.on("data", (d) => log.push(String(d)));
  proc.stderr.on("data", (d) => log.push(String(d)));
  const exited = new Promise((r) => proc.on("exit", (code, sig) => r({ code, sig })));
  for (let i = 0; i < 200; i++) {
    if (proc.exitCode !== null) break;
    try {
      const rt = JSON.parse(fs.readFileSync(runtime, "utf8"));
      if (rt.url && rt.token) {
        return {
          proc, dir, log, url: rt.url, port: rt.port, token: rt.token,
          async call(op, ...args) {
            const res = await fetch(`http://127.0.0.1:${rt.port}/api/${op}`, {
              method: "POST",
              headers: { "Content-Type": "application/json", "X-Tavlin-Token": rt.token },
              body: JSON.stringify(args),
            });
            return { status: res.status, body: await res.json().catch(() => null) };
          },
          async stop() {
            if (proc.exitCode === null) proc.kill("SIGTERM");
            const t = setTimeout(() => proc.kill("SIGKILL"), 5000);
            await exited;
            clearTimeout(t);
          },
        };
      }
    } catch {
      /* not written yet */
    }
    await sleep(50);
  }
  proc.kill("SIGKILL");
  throw new Error("the program did not write runtime.json:\n" + log.join(""));
}

// ---- the browser ------------------------------------------------------------------------

// playwright-core is installed from this folder's lock file into a cache folder of the build
// (TAVLIN_NODE_CACHE, which CTest sets, or build/debug/node-cache), so the source tree stays
// as it was checked out; a cache whose lock file matches is used as it is.
export const NODE_CACHE = process.env.TAVLIN_NODE_CACHE || path.join(ROOT, "build", "debug", "node-cache");
const LOCK_FILES = ["package.json", "package-lock.json"];

function cacheIsCurrent() {
  if (!fs.existsSync(path.join(NODE_CACHE, "node_modules", "playwright-core", "package.json"))) return false;
  return LOCK_FILES.every((f) => {
    try {
      return fs.readFileSync(path.join(NODE_CACHE, f), "utf8") === fs.readFileSync(path.join(HERE, f), "utf8");
    } catch {
      return false;
    }
  });
}

// True when playwright-core is ready in the cache (installed now if it was not); false when it
// is missing and npm is not on PATH. Throws when the installation fails.
export function ensurePlaywright() {
  if (cacheIsCurrent()) return true;
  const npm = findOnPath(["npm"]);
  if (!npm) return false;
  fs.mkdirSync(NODE_CACHE, { recursive: true });
  for (const f of LOCK_FILES) fs.copyFileSync(path.join(HERE, f), path.join(NODE_CACHE, f));
  const r = spawnSync(npm, ["ci", "--no-audit", "--no-fund", "--prefix", NODE_CACHE], { stdio: "inherit" });
  if (r.status !== 0) throw new Error(`npm ci in ${NODE_CACHE} failed (status ${r.status})`);
  return true;
}

export async function loadPlaywright() {
  if (!ensurePlaywright()) throw new Error("playwright-core is not installed and npm is not on PATH");
  return createRequire(path.join(NODE_CACHE, "package.json"))("playwright-core").chromium;
}

// Runs axe-core (installed beside playwright-core) on the page as it stands and answers the
// serious and critical violations, each as "rule: target (summary)", once the page's fades are
// over. The script is evaluated
// through the debugging protocol, so the page's content policy stays as it is.
let axeSource = null;
export async function axeFaults(page, rules = null) {
  if (!axeSource) axeSource = fs.readFileSync(path.join(NODE_CACHE, "node_modules", "axe-core", "axe.min.js"), "utf8");
  if (!(await page.evaluate(() => Boolean(window.axe)))) await page.evaluate(axeSource + "\n;0");
  const result = await page.evaluate(async (only) => {
    // A screen fades in: its colours are read once the finite animations are over.
    await Promise.all(document.getAnimations()
      .filter((a) => a.effect && a.effect.getComputedTiming().iterations !== Infinity)
      .map((a) => a.finished.catch(() => null)));
    const opts = { resultTypes: ["violations"] };
    if (only) opts.runOnly = { type: "rule", values: only };
    const r = await window.axe.run(document, opts);
    return r.violations.filter((v) => v.impact === "serious" || v.impact === "critical").flatMap((v) =>
      v.nodes.map((n) => `${v.id}: ${n.target.join(" ")} (${(n.any[0] && n.any[0].message) || n.failureSummary})`));
  }, rules);
  return result;
}

// Headless, or shown on `display` (a desktop of startDesktop's) when one is given.
export async function launchBrowser({ display = null } = {}) {
  const chromium = await loadPlaywright();
  const env = { ...process.env };
  if (display) env.DISPLAY = display;
  delete env.WAYLAND_DISPLAY;
  return chromium.launch({
    executablePath: findChromium(),
    headless: !display,
    env,
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--no-first-run",
      ...(display ? ["--ozone-platform=x11", "--password-store=basic"] : [])],
  });
}

// A 1 × 1 PNG for the media grid's images, which the page loads from X's image host.
const PIXEL = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgaGj4DwAFhAKAjM1mYwAAAABJRU5ErkJggg==", "base64");

// Opens the page of `app` in a new context and collects what the console and the page
// report: `problems` gathers console errors, page errors and CSP violations.
export async function openPage(browser, app, { width = 1240, height = 820, waitReady = true } = {}) {
  const context = await browser.newContext({ viewport: { width, height }, acceptDownloads: true });
  await context.route(/^https:\/\/[^/]*twimg\.com\//, (route) =>
    route.fulfill({ status: 200, contentType: "image/png", body: PIXEL }),
  );
  const page = await context.newPage();
  const problems = [];
  const failedCalls = [];
  page.on("console", (msg) => {
    if (msg.type() === "error") problems.push({ kind: "console", text: msg.text(), url: msg.location().url });
  });
  page.on("pageerror", (err) => problems.push({ kind: "pageerror", text: String(err && err.stack || err) }));
  page.on("response", (res) => {
    const u = new URL(res.url());
    if (u.pathname.startsWith("/api/") && res.status() >= 400) failedCalls.push({ op: u.pathname.slice(5), status: res.status() });
  });
  await page.addInitScript(() => {
    window.__cspViolations = [];
    document.addEventListener("securitypolicyviolation", (e) =>
      window.__cspViolations.push({ directive: e.violatedDirective, blocked: e.blockedURI, sample: e.sample }),
    );
  });
  await page.goto(app.url);
  if (waitReady) await page.waitForSelector("body.ready", { timeout: 15000 });
  return { context, page, problems, failedCalls };
}

// Closes a what's-new notice if one is open.
export async function closeDialogs(page) {
  const open = await page.locator("dialog#modal[open]").count();
  if (open) {
    await page.locator("#modal-buttons .btn").last().click();
    await page.waitForFunction(() => !document.getElementById("modal").open);
  }
}

export function commandExists(name) {
  try {
    execFileSync("sh", ["-c", `command -v ${name}`], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
}
