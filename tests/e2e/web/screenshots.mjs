// Screenshots of every screen of the page, in both themes, at the window's first size and at
// its minimum size, in Spanish and in German (TAVLIN_SHOT_LANGS="es de" by default), into
// build/screenshots/ (or the folder given as the first argument).
import fs from "node:fs";
import path from "node:path";
import * as H from "./harness.mjs";
import { seed, storesPlan } from "./seed.mjs";

const out = path.resolve(process.argv[2] || path.join(H.ROOT, "build", "screenshots"));
fs.mkdirSync(out, { recursive: true });
const SIZES = [
  [1240, 820],
  [940, 640],
];

const fakes = await H.startFakes();
const app = await H.startProgram({ fakes, appdata: H.seededFolder(storesPlan()) });
const browser = await H.launchBrowser();
const LANGS = (process.env.TAVLIN_SHOT_LANGS || "es de").split(/\s+/).filter(Boolean);
const taken = [];
try {
  await seed(app);
  for (const [lang, theme] of LANGS.flatMap((l) => ["dark", "light"].map((th) => [l, th]))) {
    await app.call("set_config", { theme, language: lang });
    for (const [w, hgt] of SIZES) {
      const { context, page, problems } = await H.openPage(browser, app, { width: w, height: hgt });
      const shot = async (name) => {
        const file = path.join(out, `${name}-${lang}-${theme}-${w}x${hgt}.png`);
        await page.waitForTimeout(250);
        await page.screenshot({ path: file });
        taken.push(file);
      };
      if (await page.locator("dialog#modal[open]").count()) await shot("whatsnew");
      await H.closeDialogs(page);
      await page.waitForSelector("#update-banner:not([hidden])", { timeout: 8000 }).catch(() => {});
      await shot("home");
      for (const s of ["profiles", "templates", "stats", "growth", "support"]) {
        await page.click(`.nav-item[data-screen="${s}"]`);
        await shot(s);
      }
      await page.click('.nav-item[data-screen="stats"]');
      await page.locator("#st-history").scrollIntoViewIfNeeded();
      await shot("stats-lower");
      await page.click('.nav-item[data-screen="templates"]');
      await page.click("#tpl-check");
      await page.waitForSelector("#tpl-check-result:not([hidden])");
      await page.locator("#tpl-check-result").scrollIntoViewIfNeeded();
      await shot("templates-check");
      await page.click('.nav-item[data-screen="settings"]');
      await shot("settings-hotkey");
      for (const card of ["timing", "sound", "guard", "accent"]) {
        await page.click(`#settings-nav button[data-card="${card}"]`);
        await shot("settings-" + card);
      }
      await page.click('.nav-item[data-screen="tools"]');
      await page.fill("#insp-url", "https://x.com/ryoppippi/status/" + H.TWEETS.video);
      await page.click("#insp-go");
      await page.waitForSelector("#insp-result .tweet, #insp-result .notice, .toast.error", { timeout: 20000 });
      await shot("tools");
      await page.fill("#media-accounts", "NASA, ghost");
      await page.click("#media-go");
      await page.waitForSelector("#media-result .account, .toast.error", { timeout: 20000 });
      await page.locator("#media-result").scrollIntoViewIfNeeded();
      await shot("tools-media");
      if (problems.length) console.error("page problems:", JSON.stringify(problems));
      await context.close();
    }
  }
  console.log(`${taken.length} screenshots in ${out}`);
} finally {
  await browser.close();
  await app.stop();
  fakes.close();
}
