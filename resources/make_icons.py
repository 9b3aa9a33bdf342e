#!/usr/bin/env python3
"""Draws the program's 16x16 icons as 32-bit .ico files (run once; the .ico files are committed)."""
import struct
import sys
from pathlib import Path

FONT = {  # 3x5 glyphs, one string per row
    'H': ['1.1', '1.1', '111', '1.1', '1.1'],
    'M': ['1.1', '111', '111', '1.1', '1.1'],
    'S': ['111', '1..', '111', '..1', '111'],
    'T': ['111', '.1.', '.1.', '.1.', '.1.'],
    'P': ['111', '1.1', '111', '1..', '1..'],
    'F': ['111', '1..', '11.', '1..', '1..'],
    'L': ['1..', '1..', '1..', '1..', '111'],
    'I': ['111', '.1.', '.1.', '.1.', '111'],
    'C': ['111', '1..', '1..', '1..', '111'],
}


def blank():
    return [[(0, 0, 0, 0)] * 16 for _ in range(16)]


def tile(colour):
    img = blank()
    for y in range(1, 15):
        for x in range(1, 15):
            corner = (x in (1, 14)) and (y in (1, 14))
            if not corner:
                img[y][x] = colour + (255,)
    return img


def text(img, letter, colour=(240, 236, 226)):
    # One glyph, doubled in size and centred on the tile.
    x0, y0 = 5, 3
    for gy, row in enumerate(FONT[letter]):
        for gx, bit in enumerate(row):
            if bit != '1':
                continue
            for dy in range(2):
                for dx in range(2):
                    img[y0 + gy * 2 + dy][x0 + gx * 2 + dx] = colour + (255,)
    return img


def arrow(colour, right):
    img = tile(colour)
    white = (240, 236, 226, 255)
    for x in range(4, 12):
        img[7][x] = img[8][x] = white
    for d in range(4):
        for y in (7 - d, 8 + d):
            x = 11 - d if right else 4 + d
            img[y][x] = white
            img[y][x - 1 if right else x + 1] = white
    return img


def diamond(colour, hollow):
    img = blank()
    for y in range(16):
        for x in range(16):
            d = abs(x - 7.5) + abs(y - 7.5)
            if d <= 6.5 and (not hollow or d >= 5.0):
                img[y][x] = colour + (255,)
    return img


def disc(colour, hollow):
    img = blank()
    for y in range(16):
        for x in range(16):
            r = ((x - 7.5) ** 2 + (y - 7.5) ** 2) ** 0.5
            if r <= 6.5 and (not hollow or r >= 4.8):
                img[y][x] = colour + (255,)
    return img


def ico(img):
    pixels = b''.join(bytes((b, g, r, a)) for row in reversed(img) for (r, g, b, a) in row)
    mask = b'\x00\x00\x00\x00' * 16
    dib = struct.pack('<IiiHHIIiiII', 40, 16, 32, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0) + pixels + mask
    return struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', 16, 16, 0, 0, 1, 32, len(dib), 22) + dib


ICONS = {
    'about.ico': text(tile((92, 58, 140)), 'C'),
    'hi.ico': text(tile((46, 104, 160)), 'H'),
    'ml.ico': text(tile((52, 128, 96)), 'L'),
    'sii.ico': text(tile((160, 96, 40)), 'S'),
    'tii.ico': text(tile((140, 60, 60)), 'T'),
    'pii.ico': text(tile((96, 96, 40)), 'P'),
    'fii.ico': text(tile((40, 120, 130)), 'F'),
    'mii.ico': text(tile((110, 60, 130)), 'M'),
    'search_right.ico': arrow((70, 70, 84), True),
    'search_left.ico': arrow((70, 70, 84), False),
    'field.ico': diamond((64, 160, 210), False),
    'no_field.ico': diamond((120, 120, 130), True),
    'method.ico': disc((190, 110, 220), False),
    'no_method.ico': disc((120, 120, 130), True),
}

if __name__ == '__main__':
    out = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent)
    for name, img in ICONS.items():
        (out / name).write_bytes(ico(img))
