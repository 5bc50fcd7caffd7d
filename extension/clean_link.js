// The clean address of a post, made as Tavlin makes it: surrounding white space, the query
// ("?..."), the fragment ("#...") and trailing slashes removed. A query or fragment breaks the
// card X shows for a post address. The content script calls it; the extension's test runs it
// against the cases Tavlin's own tests hold.
"use strict";

// The white space Tavlin trims: JavaScript's own trim() differs (it keeps U+001C-U+001F and
// U+0085, and drops U+FEFF), so the set is spelled out.
const TAVLIN_SPACE =
  "[\\u0009-\\u000D\\u001C-\\u0020\\u0085\\u00A0\\u1680\\u2000-\\u200A\\u2028\\u2029\\u202F\\u205F\\u3000]";
const TAVLIN_TRIM = new RegExp(`^${TAVLIN_SPACE}+|${TAVLIN_SPACE}+$`, "gu");

function tavlinCleanLink(u) {
  // Lone surrogates become U+FFFD, as Tavlin repairs invalid bytes.
  let s = String(u ?? "").toWellFormed().replace(TAVLIN_TRIM, "");
  const q = s.indexOf("?");
  if (q >= 0) s = s.slice(0, q);
  const h = s.indexOf("#");
  if (h >= 0) s = s.slice(0, h);
  return s.replace(TAVLIN_TRIM, "").replace(/\/+$/u, "");
}
