// The bridge over the loopback transport: POST /api/<operation> with the positional arguments
// as a JSON list and the token from the address fragment in X-Tavlin-Token.

export class BridgeError extends Error {
  constructor(message, status) {
    super(message);
    this.status = status;
    // An operation this program does not offer (yet).
    this.unavailable = status === 404;
    this.offline = status === 0;
  }
}

export const Bridge = (() => {
  const token = new URLSearchParams(location.hash.slice(1)).get("token") || "";
  function request(operation, args) {
    return fetch("/api/" + encodeURIComponent(operation), {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Tavlin-Token": token },
      body: JSON.stringify(args),
      cache: "no-store",
    });
  }
  // The answer to a request: its record, or a BridgeError.
  async function answer(reply) {
    let res;
    try {
      res = await reply;
    } catch (e) {
      throw new BridgeError(String((e && e.message) || e), 0);
    }
    let body = null;
    try {
      body = await res.json();
    } catch (e) {
      body = null;
    }
    if (!res.ok) {
      const text = body && typeof body.error === "string" ? body.error : "HTTP " + res.status;
      throw new BridgeError(text, res.status);
    }
    return body;
  }
  function call(operation, ...args) {
    return answer(request(operation, args));
  }
  // An operation without arguments that js/early.js asked for while the page loaded: its
  // answer, taken once; asked now when there is none.
  function early(operation) {
    const asked = self.tavlinEarly;
    const reply = asked && asked[operation];
    if (!reply) return call(operation);
    delete asked[operation];
    return answer(reply);
  }
  return { call, early };
})();

export const call = Bridge.call;
export const early = Bridge.early;
