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


def lens(sign):
    """A magnifying glass; sign "+", "-" or "" inside the glass. Hot spot: the glass's centre."""
    def px(x, y):
        d2 = (x - 12) ** 2 + (y - 12) ** 2
        if 64 <= d2 <= 100:
            return BLACK  # the rim
        if d2 < 64:
            if sign and y in (11, 12) and 8 <= x <= 16:
                return BLACK
            if sign == "+" and x in (11, 12) and 8 <= y <= 16:
                return BLACK
            return (200, 230, 255, 160)  # the glass
        if 19 <= x <= 29 and 19 <= y <= 29 and abs(x - y) <= 2:
            return BLACK  # the handle
        return CLEAR
    return png(32, 32, px)


def hand(closed):
    """An open hand (four fingers up) or a closed one (knuckles only). Hot spot: the palm."""
    def px(x, y):
        in_palm = 9 <= x <= 24 and 15 <= y <= 27
        top = 12 if closed else 4
        in_finger = any(f <= x <= f + 2 for f in (9, 13, 17, 21)) and top <= y < 15
        in_thumb = 5 <= x < 9 and 17 <= y <= 21
        if in_palm or in_finger or in_thumb:
            edge = not (10 <= x <= 23 and 16 <= y <= 26) and in_palm
            return BLACK if edge or (in_finger and x in (9, 13, 17, 21)) else WHITE
        return CLEAR
    return png(32, 32, px)


def mono_bmp(ink):
    """A 16 × 16 monochrome BMP (palette black, white); ink(x, y) -> True for a black pixel."""
    rows = b""
    for y in reversed(range(16)):  # bottom-up rows
        bits = 0
        for x in range(16):
            if not ink(x, y):
                bits |= 0x8000 >> x
        rows += struct.pack(">H", bits) + b"\0\0"  # each row padded to 4 bytes
    palette = b"\0\0\0\0" + b"\xff\xff\xff\0"
    info = struct.pack("<IiiHHIIiiII", 40, 16, 16, 1, 1, 0, len(rows), 2835, 2835, 2, 2)
    offset = 14 + len(info) + len(palette)
    header = b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset)
    return header + info + palette + rows


def arrow_picture(x, y):
    """An arrow pointer: a triangle with its tip at the top left and a short tail."""
    return (2 <= y <= 11 and 2 <= x <= y - 0 and x <= 2 + (y - 2)) and not (3 <= x and x < y - 1 and y < 10 and x > 3) \
        or (8 <= y <= 13 and y - 3 <= x <= y - 1 and x >= 6)


def hand_picture(x, y):
    """An open hand: four fingers over a palm, a thumb at the left."""
    if 6 <= y <= 13 and 4 <= x <= 12:
        return x in (4, 12) or y == 13 or (y == 6 and x in (4, 5, 11, 12))
    if 1 <= y < 7 and x in (5, 7, 9, 11):
        return True
    if 1 == y and x in (6, 8, 10):
        return False
    return 8 <= y <= 10 and x in (2, 3)


def lens_picture(x, y):
    """A magnifying glass: a ring with a handle to the lower right."""
    d2 = (x - 6) ** 2 + (y - 6) ** 2
    return 12 <= d2 <= 25 or (9 <= x <= 14 and 9 <= y <= 14 and abs(x - y) <= 1)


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
    # The preview's tool cursors, named by their resource ids.
    cursors = {1009: (lens("+"), (12, 12)), 1010: (lens("-"), (12, 12)), 1011: (lens(""), (12, 12)),
               1012: (hand(True), (16, 20)), 1013: (hand(False), (16, 20))}
    for number, (image, hot_spot) in cursors.items():
        with open("resources/netsource/tool%d.cur" % number, "wb") as f:
            f.write(icon_file([(32, image)], cursor=True, hot_spots=[hot_spot]))
    # The tool buttons' pictures.
    for name, ink in (("arrow", arrow_picture), ("hand", hand_picture), ("lens", lens_picture)):
        with open("resources/netsource/%s.bmp" % name, "wb") as f:
            f.write(mono_bmp(ink))
    with open("tests/platform/ui/two-sizes.ico", "wb") as f:
        f.write(icon_file([(32, fixture_icon(32)), (16, fixture_icon(16))]))
    with open("tests/platform/ui/cross.cur", "wb") as f:
        f.write(icon_file([(16, png(16, 16, fixture_cursor))], cursor=True, hot_spots=[(7, 9)]))


if __name__ == "__main__":
    main()
