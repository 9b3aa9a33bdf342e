#!/usr/bin/env python3
"""Draws the program's 16x16 icons as 32-bit .ico files, and its desktop icon as
PNG files in the hicolor sizes (run once; the files are committed)."""
import math
import struct
import sys
import zlib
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

APP_SIZES = (16, 24, 32, 48, 64, 128, 256)


def app_icon(size):
    """A dark rounded tile with an open ring and a dot: braces around code, in
    the listing's colours. Drawn with 4x4 samples per pixel for smooth edges."""
    back, ring, dot = (31, 31, 39), (207, 191, 173), (61, 220, 132)
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(4):
                for sx in range(4):
                    u = (x + (sx + 0.5) / 4) / size * 2 - 1
                    v = (y + (sy + 0.5) / 4) / size * 2 - 1
                    colour = None
                    # Rounded square: corners of radius 0.3.
                    cu, cv = max(abs(u) - 0.62, 0), max(abs(v) - 0.62, 0)
                    if abs(u) < 0.92 and abs(v) < 0.92 and math.hypot(cu, cv) < 0.3:
                        colour = back
                        r = math.hypot(u, v)
                        angle = math.degrees(math.atan2(v, u))
                        if 0.42 < r < 0.68 and not -40 < angle < 40:
                            colour = ring
                        if math.hypot(u - 0.38, v) < 0.16:
                            colour = dot
                    if colour:
                        acc[0] += colour[0]
                        acc[1] += colour[1]
                        acc[2] += colour[2]
                        acc[3] += 255
            n = 16
            alpha = acc[3] / n
            if alpha == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(int(c / (acc[3] / 255)) for c in acc[:3]) + (int(alpha),))
        rows.append(row)
    return rows


def png(rows):
    size = len(rows)
    raw = b''.join(b'\0' + b''.join(struct.pack('BBBB', *px) for px in row) for row in rows)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


if __name__ == '__main__':
    out = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent)
    for name, img in ICONS.items():
        (out / name).write_bytes(ico(img))
    for size in APP_SIZES:
        folder = out / 'icons' / f'{size}x{size}'
        folder.mkdir(parents=True, exist_ok=True)
        (folder / 'corvane.png').write_bytes(png(app_icon(size)))
