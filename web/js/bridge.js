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
  async function call(operation, ...args) {
    let res;
    try {
      res = await fetch("/api/" + encodeURIComponent(operation), {
        method: "POST",
        headers: { "Content-Type": "application/json", "X-Tavlin-Token": token },
        body: JSON.stringify(args),
        cache: "no-store",
      });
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
  return { call };
})();

export const call = Bridge.call;
