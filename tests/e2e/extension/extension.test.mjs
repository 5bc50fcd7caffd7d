// The extension in a real Chromium: loaded unpacked, on pages shaped like X's posts served
// over HTTPS on loopback, with x.com and twitter.com resolved to that server and every other
// host refused. Also the extension's copy of the clean-link rule against Tavlin's cases.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import https from "node:https";
import os from "node:os";
import path from "node:path";
import vm from "node:vm";
import { fileURLToPath } from "node:url";
import { loadPlaywright } from "../web/harness.mjs";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const ROOT = path.resolve(HERE, "../../..");
const EXTENSION = path.join(ROOT, "extension");
const chromium = await loadPlaywright();

// ---- the clean-link rule ----------------------------------------------------------------

function loadCleanLink() {
  const context = vm.createContext({});
  vm.runInContext(fs.readFileSync(path.join(EXTENSION, "clean_link.js"), "utf8"), context);
  return vm.runInContext("tavlinCleanLink", context);
}

test("the clean-link rule matches Tavlin's", () => {
  const cleanLink = loadCleanLink();
  const cases = [
    ["https://x.com/u/status/1/?s=20", "https://x.com/u/status/1"],
    ["https://x.com/u/status/1#m", "https://x.com/u/status/1"],
    ["https://x.com/u/status/1", "https://x.com/u/status/1"],
    ["  https://x.com/u/status/1?s=20#top  ", "https://x.com/u/status/1"],
    ["https://x.com/u#a?b", "https://x.com/u"],
    ["https://x.com/u/ ?s=1", "https://x.com/u"],
    ["https://x.com/u///", "https://x.com/u"],
    ["\u00a0https://x.com/u\u3000", "https://x.com/u"],
    ["///", ""],
    ["  ", ""],
    ["", ""],
    [undefined, ""],
    // Tavlin's white space, not JavaScript's: U+0085 and U+001F go, U+FEFF stays.
    ["\u0085https://x.com/u\u001f", "https://x.com/u"],
    ["\ufeffhttps://x.com/u", "\ufeffhttps://x.com/u"],
    // A lone surrogate is repaired to U+FFFD, as Tavlin repairs invalid bytes.
    ["https://x.com/\ud800", "https://x.com/\ufffd"],
  ];
  for (const [input, expected] of cases) assert.equal(cleanLink(input), expected, JSON.stringify(input));
});

test("the manifest asks for no permission and runs on X's HTTPS pages only", () => {
  const manifest = JSON.parse(fs.readFileSync(path.join(EXTENSION, "manifest.json"), "utf8"));
  assert.equal(manifest.manifest_version, 3);
  assert.deepEqual(manifest.permissions ?? [], []);
  assert.equal(manifest.host_permissions, undefined);
  const scripts = manifest.content_scripts;
  assert.deepEqual(scripts.flatMap((c) => c.matches).sort(), ["https://twitter.com/*", "https://x.com/*"]);
  for (const file of [...Object.values(manifest.icons), ...scripts.flatMap((c) => [...c.js, ...c.css])]) {
    assert.ok(fs.existsSync(path.join(EXTENSION, file)), file);
  }
});

// ---- the extension in Chromium ----------------------------------------------------------

// Two posts as X lays them out (the time stamp's link is the post's address; a photo link
// before it and a quoted post's link after it point elsewhere), and a third added after load,
// as X does while scrolling. A click on a post opens it: the button keeps its click to itself.
function postsPage(user, host) {
  const post = (id, href, extra = "") => `
    <article data-testid="tweet" tabindex="0">
      <a href="/${user}">@${user}</a>
      <a href="/${user}/status/${id}/photo/1"><img alt="" src="data:,"></a>
      <a href="${href}"><time datetime="2026-12-20T10:00:00Z">10:00</time></a>
      <div data-testid="tweetText">post ${id}</div>
      ${extra}
      <div role="group" aria-label="actions"><button>reply</button></div>
    </article>`;
  const quoted = `<div role="link"><a href="https://${host}/quoted/status/999">quoted</a></div>`;
  return `<!doctype html><html lang="es"><head><meta charset="utf-8"><title>X</title></head><body>
    <main id="timeline">
      ${post(111, `/${user}/status/111?s=20&t=abc`)}
      ${post(222, `/${user}/status/222/#m`, quoted)}
    </main>
    <script>
      window.opened = 0;
      document.addEventListener("click", (e) => { if (e.target.closest("article")) window.opened++; });
      setTimeout(() => document.getElementById("timeline").insertAdjacentHTML("beforeend",
        ${JSON.stringify(post(333, `https://${host}/${user}/status/333/`))}), 300);
    </script></body></html>`;
}

function findChromium() {
  if (process.env.TAVLIN_CHROMIUM) return process.env.TAVLIN_CHROMIUM;
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      if (fs.existsSync(path.join(dir, name))) return path.join(dir, name);
    }
  }
  return undefined;
}

describe("in Chromium", () => {
  let server;
  let context;
  let tmp;

  before(async () => {
    tmp = fs.mkdtempSync(path.join(os.tmpdir(), "tavlin-ext-"));
    const key = path.join(tmp, "key.pem");
    const cert = path.join(tmp, "cert.pem");
    execFileSync("openssl", ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=x.com",
      "-addext", "subjectAltName=DNS:x.com,DNS:twitter.com,DNS:example.org",
      "-keyout", key, "-out", cert], { stdio: "ignore" });
    server = https.createServer({ key: fs.readFileSync(key), cert: fs.readFileSync(cert) }, (req, res) => {
      const host = (req.headers.host || "").split(":")[0];
      const user = { "x.com": "alice", "twitter.com": "carol", "example.org": "dave" }[host];
      if (!user || !req.url.startsWith("/home")) {
        res.writeHead(404);
        return res.end();
      }
      res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
      res.end(postsPage(user, host));
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    const { port } = server.address();
    const hosts = ["x.com", "twitter.com", "example.org"].map((h) => `MAP ${h} 127.0.0.1:${port}`);
    context = await chromium.launchPersistentContext(path.join(tmp, "profile"), {
      executablePath: findChromium(),
      headless: false,
      ignoreDefaultArgs: ["--disable-extensions"],
      args: ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--no-first-run",
        "--ignore-certificate-errors", `--host-resolver-rules=${[...hosts, "MAP * ~NOTFOUND"].join(", ")}`,
        `--disable-extensions-except=${EXTENSION}`, `--load-extension=${EXTENSION}`],
    });
  });

  after(async () => {
    if (context) await context.close();
    if (server) server.close();
    if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
  });

  async function open(host) {
    await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: `https://${host}` });
    const page = await context.newPage();
    await page.goto(`https://${host}/home`);
    return page;
  }

  for (const [host, user] of [["x.com", "alice"], ["twitter.com", "carol"]]) {
    test(`each post on ${host} gets a button that copies its clean address`, async () => {
      const page = await open(host);
      const buttons = page.locator("article .tavlin-link-button");
      await page.waitForFunction(() => document.querySelectorAll("article .tavlin-link-button").length === 3);
      // One button per post, placed in its action bar, with its label.
      assert.equal(await page.locator('article [role="group"] .tavlin-link-button').count(), 3);
      assert.deepEqual(await buttons.allTextContents(), Array(3).fill("Copiar enlace para Tavlin"));

      for (const [i, id] of [[0, 111], [1, 222], [2, 333]]) {
        await page.evaluate(() => navigator.clipboard.writeText("before"));
        await buttons.nth(i).click();
        await page.waitForFunction(
          (n) => document.querySelectorAll(".tavlin-link-button")[n].textContent === "Enlace copiado",
          i,
        );
        const copied = await page.evaluate(() => navigator.clipboard.readText());
        assert.equal(copied, `https://${host}/${user}/status/${id}`);
      }
      assert.equal(await page.evaluate(() => window.opened), 0, "a click on the button opened the post");
      // The confirmation is short: the label comes back.
      await page.waitForFunction(() =>
        [...document.querySelectorAll(".tavlin-link-button")].every((b) => b.textContent === "Copiar enlace para Tavlin"),
      );
      await page.close();
    });
  }

  test("pages of other hosts get no button", async () => {
    const page = await open("example.org");
    await page.waitForSelector('article[data-testid="tweet"]');
    await page.waitForFunction(() => document.querySelectorAll("article").length === 3);
    assert.equal(await page.locator(".tavlin-link-button").count(), 0);
    await page.close();
  });
});
