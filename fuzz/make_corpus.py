#!/usr/bin/env python3
"""Writes the seed corpora in fuzz/corpus/<target>/ from the tests' cases and the recorded X
answers in tests/data/x. Run it again after adding cases; libFuzzer adds its own
findings to a separate working corpus (scripts/fuzz), never here."""
import io
import json
import random
import pathlib
import re
import shutil
import struct
import zipfile

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
FIXTURES = ROOT / "tests" / "data" / "x"
CORPUS = HERE / "corpus"


def raw_strings(path):
    """The R"(...)" literals of a test source."""
    return re.findall(r'R"\((.*?)\)"', (ROOT / path).read_text(encoding="utf-8"), re.S)


def write(target, name, data):
    d = CORPUS / target
    d.mkdir(parents=True, exist_ok=True)
    (d / name).write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))


def tail(*values):
    """Bytes FuzzedDataProvider reads from the end: the first value is the last byte."""
    out = b""
    for v in values:
        out = v + out
    return out


def main():
    if CORPUS.exists():
        shutil.rmtree(CORPUS)

    # ---- configuration ----------------------------------------------------------------
    records = [s for s in raw_strings("tests/config/app_config_test.cpp") if s.lstrip().startswith("{")]
    full = {
        "profiles": [{"name": "Perfil 1", "links": ["https://x.com/u/status/1?s=20", "https://x.com/u/status/2"],
                      "link_index": 3, "counter": 41},
                     {"name": "Ñandú", "link": "https://twitter.com/a/status/9", "counter": "7"}],
        "active_profile": 1, "rotate_profiles": True,
        "templates": ["{Hola|Buenas} {LINK} {EMOJI}", "", "RT #{RT} {FECHA} {HORA}"],
        "template_names": ["Saludo"], "template_groups": ["g", "", "g"], "tpl_active": "2",
        "rotate_templates": 1, "hotkey": "button_side1", "delay_after_paste_min": "300.5",
        "delay_after_paste_max": 6e2, "sound_frequency": 800.9, "total_count": -3,
        "rt_counter_mode": "session", "daily_cap": " +400 ", "daily_date": "2026-06-09",
        "window_guard_keywords": ["  X ", "", "ΣΟΦΊΑ"], "emoji_pool": ["🔥", " "],
        "timeline_accounts": ["@@NASA", "@", " "], "recent_accents": ["#a1b2c3", "#XYZ123", " #FFFFFF "],
        "timeline_auth_token": " tok ", "timeline_ct0": "dpapi:AAAA", "language": "pt",
        "session_count": 99,
    }
    old_layout = {"profiles": [{"name": "a", "templates": ["uno", "dos", "uno"], "template_names": [" A ", ""],
                                "tpl_active": 1, "rotate_templates": "x"},
                               {"template": "tres"}], "active_profile": 0}
    records += [json.dumps(full, ensure_ascii=False, indent=2), json.dumps(old_layout)]
    for i, r in enumerate(records):
        write("fuzz_config_text", f"case{i:02d}.json", r)
    # The record generator reads its choices from the bytes: any bytes seed it.
    for i, r in enumerate(records[:12]):
        write("fuzz_config_record", f"case{i:02d}", r)

    # ---- composition ------------------------------------------------------------------
    texts = ["{Hola|Buenas|Hey} {LINK} {EMOJI}", "{a|{b|c}} {{EMOJI}|hola}", "{RT} {FECHA} {hora} {Random} {ZEIT}",
             "}{ {} { | } {a||b}", "https://x.com/u/status/1?s=20#m ", "  https://x.com/u///  ",
             "ver www.ejemplo.com y x.com/u y nox.com/u _twitter.com/a 🔥", "HTTPS://X.COM/U\u00a0fin",
             "{ok|{}|x} {sin cierre", "\xff\xfe{a|b}\xc3", "{" * 30 + "a|b" + "}" * 30]
    for i, t in enumerate(texts):
        b = t.encode("utf-8", "surrogateescape") if isinstance(t, str) else t
        for which in range(6):
            if which == 2:
                front = b"https://x.com/u/status/1\\;\xf0\x9f\x94\xa5\\;" + b
                back = tail(bytes([which]), b"\x07" * 8, b"\x00", struct.pack("<q", 41), b"\x01")
            else:
                front = b
                back = tail(bytes([which]), b"\x07" * 8, bytes([i % 4]), bytes([20 + i]))
            write("fuzz_compose", f"t{i:02d}_f{which}", front + back)
    cases = json.loads((ROOT / "tests/data/tco_len_cases.json").read_text(encoding="utf-8"))["cases"]
    for i, c in enumerate(cases[:40]):
        write("fuzz_compose", f"tco{i:02d}", c["text"].encode("utf-8") + tail(b"\x03", b"\x00" * 8, b"\x00"))

    # ---- X reads ------------------------------------------------------------------------
    for f in ["tweet-result-text.json", "tweet-result-photos.json", "tweet-result-video.json"]:
        write("fuzz_tweet_result", f, (FIXTURES / f).read_bytes())
    inline = [s for s in raw_strings("tests/x/tweet_inspector_test.cpp") if s.lstrip().startswith("{")]
    for i, s in enumerate(inline[:20]):
        write("fuzz_tweet_result", f"case{i:02d}.json", s)
        write("fuzz_graphql", f"media{i:02d}.json", s)

    page = (ROOT / "tests/x/data/timeline-profile.html").read_bytes()
    write("fuzz_timeline_page", "profile-all.html", b"\x00" + page)
    write("fuzz_timeline_page", "profile-originals.html", b"\x01" + page)
    write("fuzz_timeline_page", "no-script.html", b"\x00<html><body>nada</body></html>")
    write("fuzz_timeline_page", "bad-json.html",
          b'\x00<script id="__NEXT_DATA__" type="application/json">{"props": </script>')

    for f in ["graphql-userbyscreenname-sample.json", "graphql-userbyscreenname-suspended.json",
              "graphql-error-badrequest.json"]:
        write("fuzz_graphql", f, (FIXTURES / f).read_bytes())
    # The recorded UserMedia answer is 700 KB; its grid cut to three posts keeps every shape.
    media = json.loads((FIXTURES / "graphql-usermedia-sample.json").read_text(encoding="utf-8"))
    for ins in media["data"]["user"]["result"]["timeline"]["timeline"]["instructions"]:
        for entry in ins.get("entries", []):
            items = entry.get("content", {}).get("items")
            if items:
                entry["content"]["items"] = [items[0], items[1], items[len(items) // 2]]
    write("fuzz_graphql", "graphql-usermedia-three.json", json.dumps(media, separators=(",", ":")))

    for i, s in enumerate(re.findall(r'\{"(&[^"]*)",', (ROOT / "tests/x/html_entities_test.cpp").read_text())):
        write("fuzz_html_entities", f"case{i:02d}", s)
    for i, s in enumerate(["Tom &amp; Jerry &lt;3 &notit; &notin; &#128; &#x1F525; &#0; &#xD800;",
                           "&CounterClockwiseContourIntegral; &nGt; &amp &ampx &#99999999999;",
                           "caf&eacute; &Eacute &#;&#x;& &&&"]):
        write("fuzz_html_entities", f"mixed{i}", s)

    now = struct.pack("<Q", 1 << 62)
    for i, s in enumerate(["Tue Jun 09 00:26:06 +0000 2026", "Sun Dec 07 00:00:42 +0000 2025",
                           "thursday february 29 23:59:59 -2359 2024", "Mon Feb 29 1:2:3 +0100 2023",
                           "https://x.com/user/status/1997456196723208373?s=20",
                           "https://www.twitter.com/a_b/status/12/photo/1", " 1961355222363570477 ",
                           "-12", "1e308", "0.0000001"]):
        write("fuzz_dates", f"case{i:02d}", s.encode() + now)

    # ---- update archive -------------------------------------------------------------------
    def archive(members, compression=zipfile.ZIP_DEFLATED):
        buf = io.BytesIO()
        with zipfile.ZipFile(buf, "w", compression) as z:
            for name, data, *mode in members:
                info = zipfile.ZipInfo(name, (2026, 6, 9, 12, 0, 0))
                info.compress_type = compression
                if mode:
                    info.external_attr = mode[0] << 16
                    info.create_system = 3
                z.writestr(info, data)
        return buf.getvalue()

    good = archive([("Tavlin.exe", b"MZ" + b"\0" * 64), ("web/", b""), ("web/index.html", "<p>ñ</p>"),
                    ("web/app.js", "console.log(1)\n" * 20)])
    write("fuzz_update_zip", "good.zip", good)
    write("fuzz_update_zip", "stored.zip", archive([("Tavlin.exe", b"MZ"), ("a/b/c.txt", b"c")], zipfile.ZIP_STORED))
    write("fuzz_update_zip", "escape.zip", archive([("Tavlin.exe", b"MZ"), ("../../../evil.txt", b"x"),
                                                    ("C:\\Windows\\x.dll", b"x"), ("a/./../b.", b"x"),
                                                    ("con<>:\"|?*.txt", b"x"), ("/abs/path", b"x")]))
    write("fuzz_update_zip", "link.zip", archive([("Tavlin.exe", b"MZ"), ("link", b"/etc/passwd", 0o120777)]))
    write("fuzz_update_zip", "no-exe.zip", archive([("sub/Tavlin.exe", b"MZ")]))
    damaged = bytearray(good)
    damaged[40] ^= 0xFF  # inside the first member's data: its CRC no longer matches
    write("fuzz_update_zip", "damaged.zip", bytes(damaged))
    write("fuzz_update_zip", "truncated.zip", good[: len(good) // 2])
    write("fuzz_update_zip", "empty.zip", archive([]))
    write("fuzz_update_zip", "names.txt", "a\\b//c/./../d..\\:e")

    # ---- bridge calls ---------------------------------------------------------------------
    # The call generator reads every choice from the bytes: fixed pseudo-random seeds of a
    # few lengths start it on sequences of several calls.
    rng = random.Random(11)
    for i, n in enumerate([16, 64, 256, 1024, 4096]):
        write("fuzz_bridge_call", f"calls{i}", bytes(rng.randrange(256) for _ in range(n)))
    write("fuzz_bridge_call", "set_config", '{"hotkey": "f12", "rate_limit_max": "x"}' + "\x07" * 40)


if __name__ == "__main__":
    main()
