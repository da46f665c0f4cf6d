#!/usr/bin/env python3
"""Draws the interface's icons (white on transparent, tinted by the Image's colour) into
assets/ui/. Run it again after changing a shape; the PNGs are committed, nothing runs at build
time. Only the standard library: the shapes are sampled 4 x 4 per pixel for smooth edges."""

import math
import os
import struct
import sys
import zlib

SIZE = 96
SAMPLES = 4


def write_png(path, size, coverage):
    rows = bytearray()
    for y in range(size):
        rows.append(0)  # no filter
        for x in range(size):
            a = coverage[y * size + x]
            rows += bytes((255, 255, 255, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def render(inside):
    """Coverage bytes of a shape given as inside(u, v), u right and v up, both -1..1."""
    out = []
    for y in range(SIZE):
        for x in range(SIZE):
            hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    u = ((x + (sx + 0.5) / SAMPLES) / SIZE) * 2.0 - 1.0
                    v = 1.0 - ((y + (sy + 0.5) / SAMPLES) / SIZE) * 2.0
                    hits += 1 if inside(u, v) else 0
            out.append(round(255 * hits / (SAMPLES * SAMPLES)))
    return out


def rounded_box(u, v, cx, cy, hw, hh, r):
    dx = max(abs(u - cx) - (hw - r), 0.0)
    dy = max(abs(v - cy) - (hh - r), 0.0)
    return dx * dx + dy * dy <= r * r


def pause(u, v):
    return rounded_box(u, v, -0.36, 0.0, 0.2, 0.78, 0.08) or rounded_box(u, v, 0.36, 0.0, 0.2, 0.78, 0.08)


# The restart arrow: a ring open at the upper right, running clockwise from its tail, with an
# arrowhead at the open end pointing along the turn.
RING_OUTER = 0.78
RING_INNER = 0.5
GAP_FROM = math.radians(20)   # the ring is missing between these angles (counter-clockwise from +u)
GAP_TO = math.radians(75)


def in_triangle(p, a, b, c):
    def side(p1, p2, p3):
        return (p1[0] - p3[0]) * (p2[1] - p3[1]) - (p2[0] - p3[0]) * (p1[1] - p3[1])

    d1, d2, d3 = side(p, a, b), side(p, b, c), side(p, c, a)
    neg = d1 < 0 or d2 < 0 or d3 < 0
    pos = d1 > 0 or d2 > 0 or d3 > 0
    return not (neg and pos)


def restart(u, v):
    r = math.hypot(u, v)
    angle = math.atan2(v, u) % (2 * math.pi)
    if RING_INNER <= r <= RING_OUTER and not (GAP_FROM < angle < GAP_TO):
        return True
    # The head sits on the ring's end at GAP_TO and points clockwise (towards smaller angles).
    mid = (RING_INNER + RING_OUTER) * 0.5
    end = (mid * math.cos(GAP_TO), mid * math.sin(GAP_TO))
    radial = (math.cos(GAP_TO), math.sin(GAP_TO))
    tangent = (math.sin(GAP_TO), -math.cos(GAP_TO))  # clockwise direction along the ring
    half = 0.3
    length = 0.42
    a = (end[0] + radial[0] * half, end[1] + radial[1] * half)
    b = (end[0] - radial[0] * half, end[1] - radial[1] * half)
    c = (end[0] + tangent[0] * length, end[1] + tangent[1] * length)
    return in_triangle((u, v), a, b, c)


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "ui")
    os.makedirs(root, exist_ok=True)
    for name, shape in (("icon_pause.png", pause), ("icon_restart.png", restart)):
        write_png(os.path.join(root, name), SIZE, render(shape))
    return 0


if __name__ == "__main__":
    sys.exit(main())
