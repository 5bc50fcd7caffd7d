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
