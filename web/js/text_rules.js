// The text rules the page shares with the composer: X's length of a text (a web address
// counts 23), spintax checks, the longest variant and the link clean-up.

export const TextRules = (() => {
  const TCO_LEN = 23;
  // Python's str.isspace(): the white space that ends a web address.
  function isSpace(cp) {
    return (
      (cp >= 0x09 && cp <= 0x0d) ||
      (cp >= 0x1c && cp <= 0x20) ||
      cp === 0x85 ||
      cp === 0xa0 ||
      cp === 0x1680 ||
      (cp >= 0x2000 && cp <= 0x200a) ||
      cp === 0x2028 ||
      cp === 0x2029 ||
      cp === 0x202f ||
      cp === 0x205f ||
      cp === 0x3000
    );
  }
  const LETTER_OR_NUMBER = /[\p{L}\p{N}]/u;
  function isWordOrDot(cp) {
    if (cp < 0x80) {
      return (
        (cp >= 0x61 && cp <= 0x7a) ||
        (cp >= 0x41 && cp <= 0x5a) ||
        (cp >= 0x30 && cp <= 0x39) ||
        cp === 0x5f ||
        cp === 0x2e
      );
    }
    return LETTER_OR_NUMBER.test(String.fromCodePoint(cp));
  }
  const lower = (cp) => (cp >= 0x41 && cp <= 0x5a ? cp + 0x20 : cp);
  function startsWith(cps, i, word) {
    if (word.length > cps.length - i) return false;
    for (let k = 0; k < word.length; k++) {
      if (lower(cps[i + k]) !== lower(word.charCodeAt(k))) return false;
    }
    return true;
  }
  function nonSpaceRun(cps, i) {
    while (i < cps.length && !isSpace(cps[i])) i++;
    return i;
  }
  function addressAt(cps, i, prev, hosts) {
    if (startsWith(cps, i, "http")) {
      let j = i + 4;
      if (j < cps.length && lower(cps[j]) === 0x73) j++;
      if (startsWith(cps, j, "://")) {
        const end = nonSpaceRun(cps, j + 3);
        if (end > j + 3) return end;
      }
    }
    if (isWordOrDot(prev)) return -1;
    if (startsWith(cps, i, "www.")) return nonSpaceRun(cps, i + 4);
    for (const host of hosts) {
      if (host && startsWith(cps, i, host) && i + host.length < cps.length && cps[i + host.length] === 0x2f) {
        return nonSpaceRun(cps, i + host.length + 1);
      }
    }
    return -1;
  }

  // The length of a text as X counts it: the same rule as the composer's tco_len. Web
  // addresses, found left to right, count 23 each; every other code point counts 1, or 2
  // above U+FFFF. An address starts with "http://" or "https://" and at least one non-space
  // code point, or (not after a letter, number, "_" or ".") with "www." or one of the X web
  // hosts followed by "/"; it runs to the next white space. ASCII case is ignored.
  function tcoLen(text, hosts = ["x.com", "twitter.com"]) {
    const cps = Array.from(String(text), (c) => c.codePointAt(0));
    let weight = 0;
    let prev = 0;
    let i = 0;
    while (i < cps.length) {
      const cp = cps[i];
      if (cp < 0x80) {
        const end = addressAt(cps, i, prev, hosts);
        if (end >= 0) {
          weight += TCO_LEN;
          i = end;
          prev = 0;
          continue;
        }
        weight += 1;
      } else {
        weight += cp > 0xffff ? 2 : 1;
      }
      prev = cp;
      i++;
    }
    return weight;
  }

  const isBlank = (s) => Array.from(s).every((c) => isSpace(c.codePointAt(0)));

  // The template's spintax problems, each once, in the order found, as
  // {key, group}: a surplus "}", an unclosed "{", an empty "{}", an empty option.
  function spintaxIssues(text) {
    const s = String(text);
    const out = [];
    const seen = new Set();
    const record = (key, group) => {
      const id = key + "\u0000" + (group || "");
      if (!seen.has(id)) {
        seen.add(id);
        out.push({ key, group });
      }
    };
    let depth = 0;
    for (const c of s) {
      if (c === "{") depth++;
      else if (c === "}" && --depth < 0) {
        record("sp_extra_close");
        break;
      }
    }
    if (depth > 0) record("sp_unclosed");
    let i = 0;
    while ((i = s.indexOf("{", i)) !== -1) {
      let next = -1;
      for (let k = i + 1; k < s.length; k++) {
        if (s[k] === "{" || s[k] === "}") {
          next = k;
          break;
        }
      }
      if (next === -1) break;
      if (s[next] === "{") {
        i = next;
        continue;
      }
      const inner = s.slice(i + 1, next);
      if (isBlank(inner)) record("sp_empty_group");
      else if (inner.includes("|") && inner.split("|").some(isBlank)) record("sp_empty_option", inner);
      i = next + 1;
    }
    return out;
  }

  // The longest message a template can give: each spintax group, innermost first, replaced
  // by its option with the largest X length (the first among equals).
  const GROUP = /\{([^{}]*\|[^{}]*)\}/;
  function longestVariant(text, hosts) {
    let s = String(text);
    for (let it = 0; it < 50; it++) {
      const m = GROUP.exec(s);
      if (!m) break;
      const options = m[1].split("|");
      let best = options[0];
      for (const o of options.slice(1)) if (tcoLen(o, hosts) > tcoLen(best, hosts)) best = o;
      s = s.slice(0, m.index) + best + s.slice(m.index + m[0].length);
    }
    return s;
  }

  // What the placeholders become, for counting: the link, the next number, an emoji,
  // a date and time and a four-digit random number.
  function fillForCount(text, link, counter) {
    return text.replace(/\{([A-Za-z]+)\}/g, (m, word) => {
      switch (word.toUpperCase()) {
        case "LINK":
          return link;
        case "RT":
          return String(counter);
        case "EMOJI":
          return "🔥";
        case "DATA":
        case "DATE":
        case "DATUM":
        case "FECHA":
          return "00/00/0000";
        case "ORA":
        case "HORA":
        case "TIME":
        case "ZEIT":
        case "HEURE":
          return "00:00";
        case "RANDOM":
        case "ZUFALL":
        case "CASUALE":
        case "ALEATOIRE":
        case "ALEATORIO":
          return "9999";
        default:
          return m;
      }
    });
  }

  // The link as the bridge stores it: trimmed, cut at "?" and "#", trimmed, no trailing "/".
  function cleanLink(u) {
    let s = String(u == null ? "" : u).trim();
    const q = s.indexOf("?");
    if (q !== -1) s = s.slice(0, q);
    const h = s.indexOf("#");
    if (h !== -1) s = s.slice(0, h);
    s = s.trim();
    while (s.endsWith("/")) s = s.slice(0, -1);
    return s;
  }

  // A post's address on X (or its former host), as the links of a profile hold them once
  // cleaned: https://x.com/<handle>/status/<digits>.
  function isPostLink(u) {
    return /^https?:\/\/(?:(?:www|mobile)\.)?(?:x|twitter)\.com\/[A-Za-z0-9_]{1,15}\/status\/\d+$/i.test(cleanLink(u));
  }

  return { tcoLen, spintaxIssues, longestVariant, fillForCount, cleanLink, isPostLink };
})();
