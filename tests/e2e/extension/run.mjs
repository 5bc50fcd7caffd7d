// Runs the extension's tests: skipped (exit 77) without Chromium or openssl; playwright-core
// is the page's browser tests' one, installed from their lock file into the build's cache folder.
import { spawnSync } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { ensurePlaywright, findChromium, findOnPath } from "../web/harness.mjs";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const SKIP = 77;

if (!findChromium()) {
  console.log("chromium is not on PATH: the extension's test is skipped");
  process.exit(SKIP);
}
if (!findOnPath(["openssl"])) {
  console.log("openssl is not on PATH (the loopback HTTPS server needs a certificate): skipped");
  process.exit(SKIP);
}
if (!ensurePlaywright()) {
  console.log("npm is not on PATH and playwright-core is not installed: skipped");
  process.exit(SKIP);
}
const args = ["--test", "--test-concurrency=1", "--test-reporter=spec", path.join(HERE, "extension.test.mjs")];
const r = spawnSync(process.execPath, args, { stdio: "inherit", env: process.env });
process.exit(r.status === null ? 1 : r.status);
