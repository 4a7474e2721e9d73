#!/usr/bin/env python3
"""Cuts the programs' icons out of their F12 screen captures in docs/.

Each icon is a square piece of the program's own screen, copied pixel for pixel and enlarged by
whole factors, so it looks exactly like the screen. Usage, from anywhere:
    python3 tools/make_icons.py
writes packaging/icons/PROGRAM-SIZE.png for every program and size below. Run it again when a
capture changes, and commit the result.
"""
import pathlib
import struct
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
# program: (capture, left, top) of a 64 x 64 piece; the plot's two curves crossing, and ticked
# vital signs.
PIECES = {
    "drugdata": ("docs/drugdata-plot.png", 84, 256),
    "vsdata": ("docs/vsdata-vital-signs.png", 144, 38),
}
PIECE = 64
SIZES = (64, 128, 256)


def chunks(data):
    at = 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        yield kind, data[at + 8:at + 8 + length]
        at += 12 + length


def read_indexed(path):
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path}: not a PNG"
    header, palette, compressed = None, b"", b""
    for kind, body in chunks(data):
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            compressed += body
    width, height, depth, colour, _, _, interlace = header
    assert colour == 3 and depth in (4, 8) and interlace == 0, f"{path}: not plain indexed colour"
    raw = zlib.decompress(compressed)
    stride = (width * depth + 7) // 8
    rows = []
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        assert line[0] == 0, f"{path}: filtered rows are not expected in a capture"
        row = line[1:]
        if depth == 4:
            rows.append([(row[x // 2] >> (4 if x % 2 == 0 else 0)) & 15 for x in range(width)])
        else:
            rows.append(list(row[:width]))
    return rows, palette


def write_indexed(path, rows, palette):
    width, height = len(rows[0]), len(rows)
    raw = b"".join(b"\0" + bytes(row) for row in rows)

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    path.write_bytes(b"\x89PNG\r\n\x1a\n" +
                     chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)) +
                     chunk(b"PLTE", palette) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                     chunk(b"IEND", b""))


def main():
    out = ROOT / "packaging" / "icons"
    out.mkdir(parents=True, exist_ok=True)
    for program, (capture, left, top) in PIECES.items():
        rows, palette = read_indexed(ROOT / capture)
        piece = [row[left:left + PIECE] for row in rows[top:top + PIECE]]
        for size in SIZES:
            factor = size // PIECE
            scaled = [[v for v in row for _ in range(factor)] for row in piece for _ in range(factor)]
            write_indexed(out / f"{program}-{size}.png", scaled, palette)


if __name__ == "__main__":
    main()
