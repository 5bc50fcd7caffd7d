// Runs the extension's tests: skipped (exit 77) without Chromium or openssl; playwright-core
// comes from the page's browser tests (installed there from their lock file when missing).
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { findChromium, findOnPath } from "../web/harness.mjs";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const WEB = path.resolve(HERE, "../web");
const SKIP = 77;

if (!findChromium()) {
  console.log("chromium is not on PATH: the extension's test is skipped");
  process.exit(SKIP);
}
if (!findOnPath(["openssl"])) {
  console.log("openssl is not on PATH (the loopback HTTPS server needs a certificate): skipped");
  process.exit(SKIP);
}
if (!fs.existsSync(path.join(WEB, "node_modules", "playwright-core", "package.json"))) {
  const npm = findOnPath(["npm"]);
  if (!npm) {
    console.log("npm is not on PATH and playwright-core is not installed: skipped");
    process.exit(SKIP);
  }
  const r = spawnSync(npm, ["ci", "--no-audit", "--no-fund", "--prefix", WEB], { stdio: "inherit" });
  if (r.status !== 0) process.exit(r.status || 1);
}
const args = ["--test", "--test-concurrency=1", "--test-reporter=spec", path.join(HERE, "extension.test.mjs")];
const r = spawnSync(process.execPath, args, { stdio: "inherit", env: process.env });
process.exit(r.status === null ? 1 : r.status);
