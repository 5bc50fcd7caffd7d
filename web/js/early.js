// The start's first two questions to the bridge, asked as soon as the page is read: a
// classic script runs while the page's modules are still loading, and the answers are on
// their way by the time js/main.js asks for them (bridge.js's `early`).
"use strict";
self.tavlinEarly = (() => {
  const token = new URLSearchParams(location.hash.slice(1)).get("token") || "";
  const ask = (operation) => {
    const reply = fetch("/api/" + operation, {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Tavlin-Token": token },
      body: "[]",
      cache: "no-store",
    });
    reply.catch(() => {}); // a failure is answered when the page takes the reply
    return reply;
  };
  return { bootstrap: ask("bootstrap"), whatsnew_state: ask("whatsnew_state") };
})();
