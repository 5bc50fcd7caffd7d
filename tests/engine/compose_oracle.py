#!/usr/bin/env python3
"""The X length rule and the longest spintax resolution written a second way, with Python's
re module, as the reference the composer's tests compare with. Reads a JSON request
{"web": host, "former": host, "texts": [...]} on stdin and prints
[{"tco": n, "longest": text}, ...] in the same order."""
import json
import re
import sys


def ascii_ci(s):
    # Letter case is ignored for ASCII letters only, so no re.IGNORECASE (it folds more).
    return ''.join(f'[{c.lower()}{c.upper()}]' if c.isascii() and c.isalpha() else re.escape(c)
                   for c in s)


def main():
    req = json.load(sys.stdin)
    hosts = [h for h in (req["web"], req["former"]) if h]
    bare = [ascii_ci('www.')] + [ascii_ci(h) + '/' for h in hosts]
    # \w is a letter (L), a number (N) or "_"; \S is anything but str.isspace().
    url = re.compile(ascii_ci('http') + '[sS]?://' + r'\S+' +
                     r'|(?<![\w.])(?:' + '|'.join(bare) + r')\S*')
    group = re.compile(r'\{([^{}]*\|[^{}]*)\}')

    def weight(t):
        return sum(2 if ord(c) > 0xFFFF else 1 for c in t)

    def tco(t):
        n, pos = 0, 0
        for m in url.finditer(t):
            n += weight(t[pos:m.start()]) + 23
            pos = m.end()
        return n + weight(t[pos:])

    def longest(t, limit=50):
        for _ in range(limit):
            m = group.search(t)
            if not m:
                break
            best = max(m.group(1).split('|'), key=tco)  # max keeps the first of equals
            t = t[:m.start()] + best + t[m.end():]
        return t

    print(json.dumps([{"tco": tco(t), "longest": longest(t)} for t in req["texts"]]))


main()
