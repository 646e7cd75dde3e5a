#!/usr/bin/env python3
"""Draws the programs' icons and cursors (simple shapes of our own) and writes them as icon
files (ICONDIR + 16-byte entries, type 1 icon or 2 cursor) whose images are PNG files.

Run from the repository root: python3 resources/draw_icons.py
"""
import struct
import zlib


def png(width, height, pixels):
    """pixels(x, y) -> (r, g, b, a)"""
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw.extend(pixels(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def icon_file(images, cursor=False, hot_spots=None):
    """images: list of (side, png bytes); hot_spots: one (x, y) per image for a cursor."""
    out = struct.pack("<HHH", 0, 2 if cursor else 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for i, (side, data) in enumerate(images):
        a, b = hot_spots[i] if cursor else (1, 32)
        out += struct.pack("<BBBBHHII", side % 256, side % 256, 0, 0, a, b, len(data), offset + len(body))
        body += data
    return out + body


CLEAR = (0, 0, 0, 0)
BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)


def scandesk(side):
    """A page with lines of text, a blue scan bar across it."""
    s = side / 32.0

    def px(x, y):
        X, Y = x / s, y / s
        if 6 <= X < 26 and 2 <= Y < 30:
            if X < 7 or X >= 25 or Y < 3 or Y >= 29:
                return (40, 40, 40, 255)
            if 14 <= Y < 18:
                return (0, 110, 200, 255)  # the scan bar
            if 9 <= X < 23 and int(Y) % 4 == 1 and Y >= 5:
                return (120, 120, 120, 255)  # lines of text
            return WHITE
        if 2 <= X < 30 and 15 <= Y < 17:
            return (0, 80, 160, 255)  # the bar runs past the page
        return CLEAR

    return png(side, side, px)


def fixture_icon(side):
    """Test fixture: 32 × 32 red with a clear 4 × 4 corner and a half-transparent blue row 8;
    16 × 16 green."""
    def px(x, y):
        if side == 16:
            return (0, 255, 0, 255)
        if x < 4 and y < 4:
            return CLEAR
        if y == 8:
            return (0, 0, 255, 128)
        return (255, 0, 0, 255)
    return png(side, side, px)


def fixture_cursor(x, y):
    """Test fixture: a 16 × 16 black cross through (7, 9) on transparency."""
    return BLACK if x == 7 or y == 9 else CLEAR


def main():
    with open("resources/scandesk/scandesk.ico", "wb") as f:
        f.write(icon_file([(32, scandesk(32)), (16, scandesk(16))]))
    with open("tests/platform/ui/two-sizes.ico", "wb") as f:
        f.write(icon_file([(32, fixture_icon(32)), (16, fixture_icon(16))]))
    with open("tests/platform/ui/cross.cur", "wb") as f:
        f.write(icon_file([(16, png(16, 16, fixture_cursor))], cursor=True, hot_spots=[(7, 9)]))


if __name__ == "__main__":
    main()
