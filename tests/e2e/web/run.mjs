// Runs the page's browser tests: skipped (exit 77) without Chromium on PATH; installs
// playwright-core from the lock file into the build's cache folder when it is missing there
// (see ensurePlaywright). The program comes from
// TAVLIN_PROGRAM (CTest passes it) or build/debug/tavlin.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { HERE, ensurePlaywright, findChromium, findProgram } from "./harness.mjs";

const SKIP = 77;
if (!findChromium()) {
  console.log("chromium is not on PATH: the page's browser tests are skipped");
  process.exit(SKIP);
}
if (!fs.existsSync(findProgram())) {
  console.error(`no program at ${findProgram()}`);
  process.exit(1);
}
if (!ensurePlaywright()) {
  console.log("npm is not on PATH and playwright-core is not installed: skipped");
  process.exit(SKIP);
}
const args = ["--test", "--test-concurrency=1", "--test-reporter=spec", path.join(HERE, "web.test.mjs")];
const r = spawnSync(process.execPath, args, { stdio: "inherit", env: process.env });
process.exit(r.status === null ? 1 : r.status);
