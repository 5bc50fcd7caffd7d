// Draws the extension's PNG icons from extension/icons/icon.svg with Debian's Chromium (the
// system's ImageMagick has no SVG reader): `node tests/e2e/extension/render_icons.mjs`.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { loadPlaywright } from "../web/harness.mjs";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const ICONS = path.resolve(HERE, "../../../extension/icons");
const chromium = await loadPlaywright();

const svg = fs.readFileSync(path.join(ICONS, "icon.svg"), "utf8");
const browser = await chromium.launch({
  executablePath: process.env.TAVLIN_CHROMIUM || "/usr/bin/chromium",
  args: ["--no-sandbox"],
});
for (const size of [16, 32, 48, 128]) {
  const page = await browser.newPage({ viewport: { width: size, height: size } });
  const sized = svg.replace('width="128" height="128"', `width="${size}" height="${size}"`);
  await page.setContent(`<body style="margin:0;background:transparent">${sized}</body>`);
  await page.screenshot({ path: path.join(ICONS, `icon${size}.png`), omitBackground: true });
  await page.close();
}
await browser.close();
