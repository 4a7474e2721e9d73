#!/usr/bin/env bash
# The README's picture of drugdata is the program's current screen: the plot of propofol from
# the sample recording RCASE11.DAT, pixel for pixel. When a change to the drawing moves a pixel,
# this fails until the picture is made again:
#   rectool --dir SAMPLES plot RCASE11.DAT propofol -o docs/drugdata-plot.png
# Usage: docs_picture_test.sh MAKE_SAMPLES RECTOOL SOURCE_DIR
set -euo pipefail
make_samples=$1
rectool=$2
picture=$3/docs/drugdata-plot.png
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$make_samples" "$work/samples" >/dev/null
"$rectool" --dir "$work/samples" plot RCASE11.DAT propofol -o "$work/now.png"
# Pixels, not bytes: another zlib may pack the same picture differently.
python3 - "$picture" "$work/now.png" <<'PY'
import struct, sys, zlib

def pixels(path):
    data = open(path, "rb").read()
    at, header, palette, stream = 8, None, b"", b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            stream += body
    return header, palette, zlib.decompress(stream)

kept, now = pixels(sys.argv[1]), pixels(sys.argv[2])
if kept != now:
    width = kept[0][0]
    row = (width + 1) // 2 + 1
    raw_kept, raw_now = kept[2], now[2]
    moved = [i for i in range(min(len(raw_kept), len(raw_now))) if raw_kept[i] != raw_now[i]]
    where = ", ".join(f"({(i % row - 1) * 2}, {i // row})" for i in moved[:5])
    sys.exit(f"FAIL: docs/drugdata-plot.png is not the current screen; bytes differ near {where}")
print("the README's picture of drugdata is the current screen")
PY
