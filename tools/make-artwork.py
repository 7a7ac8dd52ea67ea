#!/usr/bin/env python3
"""Draws talvo's artwork: the window's 494 x 259 background and the 32 x 32 icon, as 24-bit
BMP files under app/resources/. Run it again after changing a colour; the build compiles the
files into the program."""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "app", "resources")


def write_bmp(path, width, height, pixel):
    row_size = (width * 3 + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):  # bottom-up rows
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (row_size - len(row))
        data += row
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


DEEP = (22, 74, 110)     # the city's blue
LIGHT = (92, 150, 182)
GOLD = (214, 178, 96)
PAPER = (236, 241, 245)


def background(x, y):
    # Banner in the top 42 rows: a calm gradient, faint hills and a gold rule beneath.
    if y < 42:
        colour = mix(DEEP, LIGHT, x / 493 * 0.8 + y / 41 * 0.2)
        hill = 30 + 7 * math.sin(x / 37.0) + 4 * math.sin(x / 11.0 + 1.3)
        if y > hill:
            colour = mix(colour, (255, 255, 255), 0.12)
        if y >= 39:
            colour = GOLD
        return colour
    return PAPER


def icon(x, y):
    # A coin with a rising bar, on the city's blue.
    cx, cy = 15.5, 15.5
    d = math.hypot(x - cx, y - cy)
    if d > 15.5:
        return (255, 255, 255)
    if d > 13.5:
        return DEEP
    if 10 <= x <= 13 and 17 <= y <= 24 or 15 <= x <= 18 and 12 <= y <= 24 or 20 <= x <= 23 and 7 <= y <= 24:
        return DEEP
    return GOLD


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    write_bmp(os.path.join(OUT, "background.bmp"), 494, 259, background)
    write_bmp(os.path.join(OUT, "icon.bmp"), 32, 32, icon)
