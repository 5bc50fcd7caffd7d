// The background's drift: the three blobs step along their path every DRIFT_STEP_MS, set
// from the clock, instead of a CSS animation that repaints sixty times a second (drawn in
// software, as on machines without a GPU, that held several cores busy). The drift stops
// while the window is hidden or without the focus, when the user turned it off, under an open
// dialog and when the system asks for less motion.

// The blobs move about five pixels a second (nine at the fastest): a step every 1.5 s, of
// seven pixels or so, is hardly seen on their soft edges, and costs a ninetieth of the
// frames. Drawn in software each step repaints the whole window (some 40 ms of processor
// time in all of Tavlin's processes), so the step is as rare as the eye allows.
export const DRIFT_STEP_MS = 1500;

// The path of each blob: translate (vmax) and scale at its start, middle and end; it goes
// there and back, easing in and out of each half, as the CSS animation did.
const PATH = [
  [0, 0, 1],
  [-6, 4, 1.08],
  [5, -3, 0.95],
];
// Per blob: the length of one way (s) and how far along it starts (s).
const BLOBS = [
  [38, 0],
  [46, 12],
  [54, 24],
];

function ease(x) {
  // CSS "ease-in-out": cubic-bezier(0.42, 0, 0.58, 1), solved for x by bisection.
  let lo = 0;
  let hi = 1;
  const bez = (t, a, b) => 3 * a * t * (1 - t) * (1 - t) + 3 * b * t * t * (1 - t) + t * t * t;
  for (let i = 0; i < 20; i++) {
    const mid = (lo + hi) / 2;
    if (bez(mid, 0.42, 0.58) < x) lo = mid;
    else hi = mid;
  }
  return bez((lo + hi) / 2, 0, 1);
}

// The transform of a blob `seconds` into its drift.
export function driftTransform(seconds, length) {
  const cycle = seconds % (2 * length);
  const p = cycle < length ? cycle / length : 2 - cycle / length;  // alternate
  const half = p < 0.5 ? 0 : 1;
  const k = ease(half === 0 ? p * 2 : p * 2 - 1);
  const [a, b] = [PATH[half], PATH[half + 1]];
  const v = a.map((x, i) => x + (b[i] - x) * k);
  return `translate(${v[0].toFixed(3)}vmax, ${v[1].toFixed(3)}vmax) scale(${v[2].toFixed(4)})`;
}

export function startDrift(doc = document) {
  const blobs = [...doc.querySelectorAll(".bg-anim .blob")];
  const reduced = window.matchMedia ? window.matchMedia("(prefers-reduced-motion: reduce)") : null;
  const t0 = performance.now();
  let timer = 0;
  const step = () => {
    const s = (performance.now() - t0) / 1000;
    blobs.forEach((b, i) => {
      b.style.transform = driftTransform(s + BLOBS[i % BLOBS.length][1], BLOBS[i % BLOBS.length][0]);
    });
  };
  // Under an open dialog the background is blurred, which redrawn in software costs more
  // than the whole page: it stands still there too.
  const moving = () =>
    !doc.hidden && doc.hasFocus() && !doc.body.classList.contains("no-anim") &&
    !(reduced && reduced.matches) && !doc.querySelector("dialog[open]");
  const update = () => {
    const go = moving();
    if (go && !timer) {
      step();
      timer = setInterval(step, DRIFT_STEP_MS);
    } else if (!go && timer) {
      clearInterval(timer);
      timer = 0;
    }
  };
  window.addEventListener("focus", update);
  window.addEventListener("blur", update);
  doc.addEventListener("visibilitychange", update);
  if (reduced && reduced.addEventListener) reduced.addEventListener("change", update);
  new MutationObserver(update).observe(doc.body, { attributes: true, subtree: true, attributeFilter: ["class", "open"] });
  update();
}
