#!/usr/bin/env python3
"""Writes a folder of generated XYZ tiles, FOLDER/Z/X/Y.png, for the
benchmarks and the pictures of the tile layer: each tile a pale colour of its
own with a dark edge and its z/x/y in large digits, so that a picture shows
where every tile landed. Served by `python3 -m http.server`, it stands in for
a tile server without reaching the internet.

  bench/make_tiles.py FOLDER LONGITUDE LATITUDE ZOOM [RADIUS]
writes the tiles of zooms 0..ZOOM around the place, RADIUS tiles each side
at every zoom (default 6)."""
import math
import os
import struct
import sys
import zlib

# 3 x 5 digits and the slash, one string a row.
GLYPHS = {
    "0": ["111", "101", "101", "101", "111"], "1": ["010", "110", "010", "010", "111"],
    "2": ["111", "001", "111", "100", "111"], "3": ["111", "001", "111", "001", "111"],
    "4": ["101", "101", "111", "001", "001"], "5": ["111", "100", "111", "001", "111"],
    "6": ["111", "100", "111", "101", "111"], "7": ["111", "001", "001", "001", "001"],
    "8": ["111", "101", "111", "101", "111"], "9": ["111", "101", "111", "001", "111"],
    "/": ["001", "001", "010", "100", "100"],
}
SIDE = 256


def png(rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", SIDE, SIDE, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def tile(z, x, y):
    hue = (x * 37 + y * 91 + z * 53) % 360
    r, g, b = [int(200 + 40 * math.cos(math.radians(hue + shift))) for shift in (0, 120, 240)]
    pixels = [[r, g, b] * SIDE for _ in range(SIDE)]
    for i in range(SIDE):
        for edge in (0, SIDE - 1):
            pixels[edge][3 * i:3 * i + 3] = [60, 60, 60]
            pixels[i][3 * edge:3 * edge + 3] = [60, 60, 60]
    text, scale = f"{z}/{x}/{y}", 4
    left = (SIDE - len(text) * 4 * scale) // 2
    for n, char in enumerate(text):
        for row, bits in enumerate(GLYPHS[char]):
            for col, bit in enumerate(bits):
                if bit != "1":
                    continue
                for dy in range(scale):
                    for dx in range(scale):
                        px = left + (n * 4 + col) * scale + dx
                        py = SIDE // 2 - 10 + row * scale + dy
                        pixels[py][3 * px:3 * px + 3] = [40, 40, 90]
    return png(pixels)


def main():
    folder, longitude, latitude, top = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
    radius = int(sys.argv[5]) if len(sys.argv) > 5 else 6
    count = 0
    for z in range(top + 1):
        n = 2 ** z
        cx = int((longitude + 180) / 360 * n)
        cy = int((1 - math.asinh(math.tan(math.radians(latitude))) / math.pi) / 2 * n)
        for x in range(max(0, cx - radius), min(n, cx + radius + 1)):
            for y in range(max(0, cy - radius), min(n, cy + radius + 1)):
                path = os.path.join(folder, str(z), str(x))
                os.makedirs(path, exist_ok=True)
                with open(os.path.join(path, f"{y}.png"), "wb") as out:
                    out.write(tile(z, x, y))
                count += 1
    print(f"{count} tiles in {folder}")


if __name__ == "__main__":
    main()
