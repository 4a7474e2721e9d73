#!/usr/bin/env python3
"""The README's pictures that rectool draws are what it draws now, pixel for pixel.

    docs_pictures_test.py MAKE_SAMPLES RECTOOL SOURCE_DIR

Each picture is made again on the sample recordings by the command that made it, and the two
are compared as pixels, not bytes: another zlib, level or filter may pack the same picture
differently. When a change to the drawing moves a pixel, this fails until the picture is made
again with the command it names.
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

# The picture, and the rectool words that draw it from the sample recordings.
PICTURES = [
    ("docs/drugdata-plot.png", ["plot", "RCASE11.DAT", "propofol"]),
    ("docs/rectool-figure.png",
     ["figure", "RCASE11.DAT", "--events", "--drugs", "propofol,isoflurane", "--size",
      "1200x760"]),
]


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def pixels(path):
    """(width, height, rows of RGB tuples) of a non-interlaced PNG of 8 bits or a palette."""
    data = open(path, "rb").read()
    at, stream, palette = 8, b"", b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            stream += body
    assert interlace == 0, path + ": interlaced"
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    bits = depth * channels
    stride, step = (width * bits + 7) // 8, max(1, bits // 8)
    raw, rows, previous = zlib.decompress(stream), [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b, c = previous[i], previous[i - step] if i >= step else 0
            line[i] = (line[i] + [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]) & 0xFF
        previous = line
        values = []
        if depth < 8:
            per = 8 // depth
            for x in range(width):
                byte = line[x // per]
                values.append((byte >> (8 - depth * (x % per + 1))) & ((1 << depth) - 1))
        else:
            values = [tuple(line[x * channels:(x + 1) * channels]) for x in range(width)]
        if colour == 3:
            values = [tuple(palette[3 * v:3 * v + 3]) for v in values]
        rows.append(values)
    return width, height, rows


def main():
    make_samples, rectool, source = sys.argv[1:4]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        samples = os.path.join(work, "samples")
        subprocess.run([make_samples, samples], check=True, capture_output=True)
        for picture, words in PICTURES:
            now = os.path.join(work, "now.png")
            subprocess.run([rectool, "--dir", samples] + words + ["-o", now], check=True)
            kept, made = pixels(os.path.join(source, picture)), pixels(now)
            if kept[:2] != made[:2]:
                failures.append(f"{picture}: {kept[0]}x{kept[1]}, drawn now {made[0]}x{made[1]}")
                continue
            moved = [(x, y) for y in range(kept[1]) for x in range(kept[0])
                     if kept[2][y][x] != made[2][y][x]]
            if moved:
                where = ", ".join(f"({x}, {y})" for x, y in moved[:5])
                failures.append(f"{picture}: {len(moved)} pixels differ, first at {where}; make it "
                                f"again: rectool --dir SAMPLES {' '.join(words)} -o {picture}")
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print(f"the README's {len(PICTURES)} pictures drawn by rectool are current")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
