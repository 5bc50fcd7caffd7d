// The page's costs against the headless program with a lived-in configuration: page load to
// interactive (navigation start to the first screen drawn from the bootstrap answer), and one
// polling cycle (the state call and the redraw), idle and with the engine started.
// Run: node bench/web/page_load.mjs [runs]   (TAVLIN_PROGRAM picks the program)
// The start page's files are also timed with and without compression as the server answers
// them, since the browser always asks for compressed answers.
import * as H from "../../tests/e2e/web/harness.mjs";
import { seed } from "../../tests/e2e/web/seed.mjs";

const RUNS = Number(process.argv[2] || 15);
const CYCLES = 300;

function stats(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { median: q(0.5), p90: q(0.9), min: s[0], max: s[s.length - 1] };
}
const fmt = (o) => Object.entries(o).map(([k, v]) => `${k} ${v.toFixed(2)}`).join(", ");

const fakes = await H.startFakes();
const app = await H.startProgram({ fakes });
const browser = await H.launchBrowser();
const open = () => H.openPage(browser, app, { waitReady: false });

// One file of the page, answered as the browser asks (brotli or gzip) and uncompressed.
async function fileCost(file) {
  const out = {};
  for (const enc of ["identity", "gzip", "br"]) {
    const times = [];
    for (let i = 0; i < 10; i++) {
      const t0 = performance.now();
      const res = await fetch(`http://127.0.0.1:${app.port}/${file}`, { headers: { "Accept-Encoding": enc } });
      await res.arrayBuffer();
      times.push(performance.now() - t0);
    }
    out[enc] = stats(times).median;
  }
  return out;
}
try {
  await seed(app);
  // The what's-new notice is shown once; the runs measure the everyday start.
  await app.call("mark_version_seen");
  const ready = [];
  const interactive = [];
  for (let i = 0; i < RUNS; i++) {
    const { context, page } = await open();
    await page.waitForSelector("body.ready");
    const m = await page.evaluate(() => ({
      ready: performance.getEntriesByName("tavlin-ready")[0].startTime,
      dom: performance.getEntriesByType("navigation")[0].domInteractive,
    }));
    if (i > 0) {
      // the first run warms the browser's cache and the program
      ready.push(m.ready);
      interactive.push(m.dom);
    }
    await context.close();
  }
  console.log(`page load, ${ready.length} runs (ms):`);
  console.log(`  DOM interactive:        ${fmt(stats(interactive))}`);
  console.log(`  first screen drawn:     ${fmt(stats(ready))}`);

  console.log("serving one file of the page, median of 10 (ms):");
  for (const f of ["index.html", "style.css", "app.js", "js/early.js"]) console.log(`  ${f.padEnd(22)}  ${fmt(await fileCost(f))}`);
  const { context, page } = await open();
  await page.waitForSelector("body.ready");
  const cycle = async (label) => {
    const per = await page.evaluate(async (n) => {
      // Through the entry the page loaded, whose bundle holds the instance the page runs.
      const { pollOnce } = await import(document.querySelector("script[src^='app.js']").src);
      const times = [];
      for (let i = 0; i < n; i++) {
        const t0 = performance.now();
        await pollOnce();
        times.push(performance.now() - t0);
      }
      return times;
    }, CYCLES);
    console.log(`  ${label.padEnd(22)}  ${fmt(stats(per))}`);
  };
  console.log(`one polling cycle, ${CYCLES} cycles (ms):`);
  await cycle("engine stopped");
  await app.call("engine_start");
  await cycle("engine started");
  await app.call("engine_stop");
  await context.close();
} finally {
  await browser.close();
  await app.stop();
  fakes.close();
}
