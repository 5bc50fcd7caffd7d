// A lived-in configuration for screenshots and the page benchmark: three profiles with
// links, templates in two folders, an emoji pool, a few limits on and some counted sends.
export async function seed(app) {
  const ok = async (op, ...args) => {
    const r = await app.call(op, ...args);
    if (r.status !== 200) throw new Error(`${op}: ${r.status} ${JSON.stringify(r.body)}`);
    return r.body;
  };
  await ok("profile_update", 0, "Cuenta principal", [
    "https://x.com/tavlin_demo/status/1997456196723208373?s=20",
    "https://x.com/tavlin_demo/status/1981482104484745648/",
  ]);
  await ok("profile_add");
  await ok("profile_update", 1, "Lanzamientos", ["https://x.com/tavlin_demo/status/1961355222363570477"]);
  await ok("profile_add");
  await ok("profile_update", 2, "Colaboraciones", []);
  await ok("template_save", 0, "{Hola|Buenas|Qué tal} 👋 ¿hacemos RT mutuo? {EMOJI}\n{LINK}", "Saludo corto");
  await ok("template_add");
  await ok("template_save", 1, "{Gran post|Muy bueno|Excelente} 🔥 Te dejo el mío, RT #{RT} {LINK}", "Con contador");
  await ok("template_group_create", "Respuestas");
  await ok("template_save", 2, "¡Gracias por el RT! {Te devuelvo|Devuelvo} el favor {EMOJI}", "Agradecer");
  await ok("template_select", 0);
  await ok("emoji_set", ["🔥", "🚀", "✨", "🙌"]);
  await ok("set_config", { rate_limit_enabled: true, schedule_enabled: true, schedule_start: 9, schedule_end: 23 });
  for (let i = 0; i < 7; i++) await ok("rt_add");
  await ok("profile_switch", 1);
  for (let i = 0; i < 3; i++) await ok("rt_add");
  await ok("profile_switch", 0);
}

// A month of sends and a few promoted posts with their readings, relative to `now` (ms):
// three profiles and sends without one, a rehearsal and an old send no chart counts, a
// streak of days over the goal of 3, and posts whose latest readings order them.
export function storesPlan(now = Date.now()) {
  const day = (back, hour, minute) => {
    const d = new Date(now);
    d.setHours(hour, minute, 0, 0);
    d.setDate(d.getDate() - back);
    return Math.floor(d.getTime() / 1000);
  };
  const sec = Math.floor(now / 1000);
  const sends = [];
  const add = (ts, profile, dry = false) => sends.push({ ts, profile, dry });
  // Today: five sends between midnight and now.
  const today = day(0, 0, 0);
  for (let k = 1; k <= 5; k++) add(today + Math.floor(((sec - today) * k) / 6), k % 2 ? "Cuenta principal" : "Lanzamientos");
  // The streak: yesterday and the day before over the goal, three days back under it.
  for (const [back, n] of [[1, 4], [2, 3], [3, 1], [5, 6], [8, 2], [9, 7], [12, 3], [20, 9], [29, 2]]) {
    for (let k = 0; k < n; k++) add(day(back, 9 + ((back + k * 5) % 13), 10 + k), k % 3 === 2 ? null : "Cuenta principal");
  }
  add(day(4, 11, 0), "Colaboraciones");
  add(day(1, 18, 30), "Cuenta principal", true); // a rehearsal: counted nowhere
  add(day(40, 12, 0), "Cuenta principal"); // outside every chart, in the all-time total
  // A reading holds the post's author and text as X tells them (`about`); a post whose
  // readings hold none is known by its send's address, or by its id alone.
  const posts = [
    { id: "1870000000000000001", sent: sec - 30 * 3600, readings: [[3700, 4, 1], [21700, 10, 2], [86500, 31, 5]],
      about: { screen_name: "nasa", text: "Un atardecer en Marte visto por el rover, con una luz azul que la Tierra no conoce" } },
    { id: "1870000000000000002", sent: sec - 7 * 3600, readings: [[3650, 2, 0]], about: { screen_name: "?" } },
    { id: "1870000000000000003", sent: sec - 2 * 3600, readings: [[3900, 7, 3]],
      about: { screen_name: "tavlin_demo", text: "¿Hacemos RT mutuo? 🔥" } },
    { id: "1870000000000000004", sent: sec - 600, readings: [], url: "https://x.com/i/status/1870000000000000004" },
  ];
  const actions = posts.map((p) => ({ ts: p.sent, tweet_id: p.id, url: p.url || `https://x.com/tavlin_demo/status/${p.id}` }));
  const outcomes = posts.flatMap((p) =>
    p.readings.map(([after, likes, replies]) => ({ tweet_id: p.id, likes, replies, checked_at: p.sent + after, ...p.about })),
  );
  return { sends, actions, outcomes, posts };
}
