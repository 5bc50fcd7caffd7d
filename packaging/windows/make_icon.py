#!/usr/bin/env python3
"""Draws packaging/windows/tavlin.ico from the shapes of packaging/icons/.../tavlin.svg.

No SVG renderer is at hand for the cross build, and the icon is three plain shapes: the
tile (a rounded square with a diagonal gradient), the speech bubble and the star, flattened
to polygons and sampled 4x4 per pixel. Run it again after the SVG changes:
    python3 packaging/windows/make_icon.py packaging/windows/tavlin.ico
"""
import math
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 64, 256)
SAMPLES = 4


def rounded_rect(x0, y0, x1, y1, r, steps=12):
    pts = []
    for cx, cy, a0 in ((x1 - r, y0 + r, -90), (x1 - r, y1 - r, 0), (x0 + r, y1 - r, 90),
                       (x0 + r, y0 + r, 180)):
        for i in range(steps + 1):
            a = math.radians(a0 + 90 * i / steps)
            pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def cubic(p0, p1, p2, p3, steps=16):
    out = []
    for i in range(1, steps + 1):
        t = i / steps
        u = 1 - t
        out.append((u**3 * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t**3 * p3[0],
                    u**3 * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t**3 * p3[1]))
    return out


TILE = rounded_rect(32, 32, 480, 480, 104)
BUBBLE = rounded_rect(96, 144, 416, 352, 40)
TAIL = [(244, 351), (176, 408), (176, 351)]
STAR = [(256, 176)]
for seg in (((263, 222), (280, 239), (326, 248)), ((280, 257), (263, 274), (256, 320)),
            ((249, 274), (232, 257), (186, 248)), ((232, 239), (249, 222), (256, 176))):
    STAR += cubic(STAR[-1], *seg)


def inside(poly, x, y):
    hit = False
    j = len(poly) - 1
    for i in range(len(poly)):
        xi, yi = poly[i]
        xj, yj = poly[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def mix(a, b, t):
    return tuple(a[k] + (b[k] - a[k]) * t for k in range(3))


def colour_at(x, y):
    """The SVG's colour at a point of its 512x512 box, or None outside the tile."""
    if inside(STAR, x, y):
        return (0x1C, 0x6B, 0xF2)
    if inside(BUBBLE, x, y) or inside(TAIL, x, y):
        return (0xFF, 0xFF, 0xFF)
    if inside(TILE, x, y):
        t = min(1.0, max(0.0, ((x - 32) + (y - 32)) / (2 * 448)))
        return mix((0x2E, 0x7B, 0xFF), (0x12, 0x45, 0xB0), t)
    return None


def render(size):
    rows = []
    scale = 512 / size
    for py in range(size):
        row = bytearray([0])  # PNG filter: none
        for px in range(size):
            acc = [0.0, 0.0, 0.0]
            covered = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((px + (sx + 0.5) / SAMPLES) * scale,
                                  (py + (sy + 0.5) / SAMPLES) * scale)
                    if c is not None:
                        covered += 1
                        for k in range(3):
                            acc[k] += c[k]
            n = SAMPLES * SAMPLES
            if covered:
                row += bytes(round(acc[k] / covered) for k in range(3))
            else:
                row += b"\0\0\0"
            row.append(round(255 * covered / n))
        rows.append(bytes(row))
    return png(size, b"".join(rows))


def png(size, raw):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for size, image in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(image), offset + len(data))
        data += image
    return head + entries + data


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(ico([(s, render(s)) for s in SIZES]))
