#!/usr/bin/env python3
"""Draws the small pictures of the skin into resources/skin as PNG files.

Each arrow is a solid triangle, 7 x 4 pixels pointing up or down, 4 x 7
pointing left or right, in the skin's slate colour, and in a pale grey for
disabled controls. The face is an 8 x 8 tile of the windows' background
colour. Run it from the top of the source tree after changing a colour; the
PNGs are kept in the tree.
"""

import os
import struct
import zlib

COLOURS = {"": (0x43, 0x57, 0x6D), "-disabled": (0xA9, 0xB3, 0xBE)}
FACE = (0xEF, 0xEF, 0xEF)


def down_rows():
    # 7 pixels wide: rows of 7, 5, 3 and 1 pixels, centred.
    return [[abs(x - 3) <= 3 - y for x in range(7)] for y in range(4)]


def shapes():
    down = down_rows()
    up = down[::-1]
    right = [[down[x][y] for x in range(4)] for y in range(7)]
    left = [row[::-1] for row in right]
    return {"down": down, "up": up, "left": left, "right": right}


def png(rows, colour):
    height, width = len(rows), len(rows[0])
    raw = b""
    for row in rows:
        raw += b"\x00" + b"".join(bytes(colour) + (b"\xff" if on else b"\x00") for on in row)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    folder = os.path.join("resources", "skin")
    for name, rows in shapes().items():
        for suffix, colour in COLOURS.items():
            with open(os.path.join(folder, f"arrow-{name}{suffix}.png"), "wb") as out:
                out.write(png(rows, colour))
    with open(os.path.join(folder, "face.png"), "wb") as out:
        out.write(png([[True] * 8 for _ in range(8)], FACE))


if __name__ == "__main__":
    main()
