#!/usr/bin/env python3
"""Draws the game's home-screen icons: a road running up into the distance, a car ahead and the
tow line from the rider to it. Usage: make_icons.py OUT_DIR SIZE..."""
import struct
import sys
import zlib
from pathlib import Path


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


NAVY, SKY = (29, 43, 68), (64, 122, 180)
ROAD, EDGE, DASH = (74, 80, 92), (236, 238, 242), (250, 214, 80)
CAR, CAR_TOP, LINE, RIDER = (240, 110, 50), (255, 170, 110), (255, 226, 90), (245, 245, 250)


def colour(x, y):
    """Colour at (x, y) in a unit square, y down."""
    c = mix(NAVY, SKY, y)
    horizon = 0.18
    if y > horizon:
        t = (y - horizon) / (1 - horizon)  # 0 at the horizon, 1 at the bottom edge
        half = 0.06 + 0.42 * t
        d = abs(x - 0.5)
        if d < half:
            c = ROAD
            if d > half * 0.9:
                c = EDGE
            elif y < 0.34 and d < half * 0.035 and int((t ** 0.5) * 14) % 2 == 0:
                c = DASH
    # the car ahead
    if 0.34 < y < 0.46 and abs(x - 0.5) < 0.085:
        c = CAR_TOP if y < 0.38 else CAR
    # the tow line, from the rider up to the car
    ry, cy = 0.80, 0.46
    if cy < y < ry:
        t = (y - cy) / (ry - cy)
        lx = 0.5 + 0.04 * t
        if abs(x - lx) < 0.012:
            c = LINE
    # the rider on its board
    if (x - 0.54) ** 2 + (y - 0.80) ** 2 < 0.045 ** 2:
        c = RIDER
    if abs(y - 0.86) < 0.012 and abs(x - 0.54) < 0.09:
        c = CAR
    return c


def png(size):
    ss = 2
    rows = []
    for j in range(size):
        row = bytearray([0])
        for i in range(size):
            acc = [0.0, 0.0, 0.0]
            for sj in range(ss):
                for si in range(ss):
                    c = colour((i + (si + 0.5) / ss) / size, (j + (sj + 0.5) / ss) / size)
                    for k in range(3):
                        acc[k] += c[k]
            row += bytes(int(round(v / (ss * ss))) for v in acc)
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for size in sys.argv[2:]:
        (out / f"icon-{int(size)}.png").write_bytes(png(int(size)))


if __name__ == "__main__":
    main()
