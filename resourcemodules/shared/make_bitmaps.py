#!/usr/bin/env python3
"""Draws the bitmaps of the resource modules and writes them as .bmp files.

The pictures are small and drawn pixel by pixel, so the output is the same on every run;
the .bmp files are committed beside the resource scripts that include them. Run it from
anywhere after changing a picture:  python3 resourcemodules/shared/make_bitmaps.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# The standard 16-colour palette, in its usual order, as (red, green, blue).
STANDARD16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),          # black, dark red, dark green, olive
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),  # dark blue, purple, teal, silver
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),    # grey, red, green, yellow
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),  # blue, magenta, cyan, white
]
BLACK, DARK_BLUE, SILVER, GREEN, YELLOW, MAGENTA, WHITE = 0, 4, 7, 10, 11, 13, 15


def palette256():
    """The 16 standard colours, a 6x6x6 colour cube, then a ramp of 24 greys."""
    levels = [0, 51, 102, 153, 204, 255]
    cube = [(r, g, b) for r in levels for g in levels for b in levels]
    greys = [(8 + 10 * i,) * 3 for i in range(24)]
    result = STANDARD16 + cube + greys
    assert len(result) == 256
    return result


class Picture:
    def __init__(self, width, height, background):
        self.width, self.height = width, height
        self.pixels = [[background] * width for _ in range(height)]

    def set(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def hline(self, x0, x1, y, colour):
        for x in range(x0, x1 + 1):
            self.set(x, y, colour)

    def vline(self, x, y0, y1, colour):
        for y in range(y0, y1 + 1):
            self.set(x, y, colour)

    def rect(self, x0, y0, x1, y1, outline, fill=None):
        if fill is not None:
            for y in range(y0 + 1, y1):
                self.hline(x0 + 1, x1 - 1, y, fill)
        self.hline(x0, x1, y0, outline)
        self.hline(x0, x1, y1, outline)
        self.vline(x0, y0, y1, outline)
        self.vline(x1, y0, y1, outline)


def write_bmp(path, picture, bits, palette):
    """An uncompressed bottom-up BMP with a BITMAPINFOHEADER and a full palette."""
    per_byte = 8 // bits
    stride = ((picture.width * bits + 31) // 32) * 4
    rows = []
    for y in reversed(range(picture.height)):  # bottom-up
        row = bytearray(stride)
        for x, index in enumerate(picture.pixels[y]):
            shift = (per_byte - 1 - x % per_byte) * bits
            row[x // per_byte] |= index << shift
        rows.append(bytes(row))
    image = b''.join(rows)
    colours = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in palette)
    info = struct.pack('<IiiHHIIiiII', 40, picture.width, picture.height, 1, bits, 0, len(image),
                       2835, 2835, 0, 0)
    offset = 14 + len(info) + len(colours)
    header = struct.pack('<2sIHHI', b'BM', offset + len(image), 0, 0, offset)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(header + info + colours + image)


def checkbox_states():
    """Three 16x16 check-box state images side by side: empty, ticked, empty."""
    p = Picture(48, 16, WHITE)
    for cell in range(3):
        x0 = cell * 16
        p.rect(x0, 0, x0 + 15, 15, BLACK)
    x0 = 16
    for i in range(4):  # the short stroke of the tick, two pixels thick
        p.set(x0 + 3 + i, 7 + i, GREEN)
        p.set(x0 + 3 + i, 8 + i, GREEN)
    for k in range(7):  # the long stroke
        p.set(x0 + 6 + k, 10 - k, GREEN)
        p.set(x0 + 6 + k, 11 - k, GREEN)
    return p


def toolbar_figure():
    """A black-outlined white sheet with a folded corner on silver, toolbar size 16x15."""
    p = Picture(16, 15, SILVER)
    p.rect(3, 1, 12, 13, BLACK, WHITE)
    for i in range(4):  # the folded corner
        p.set(9 + i, 1 + i, BLACK)
        for x in range(10 + i, 13):
            p.set(x, 1 + i, SILVER)
    p.vline(9, 1, 4, BLACK)
    p.hline(9, 12, 4, BLACK)
    return p


def cross():
    p = Picture(16, 16, MAGENTA)
    for y in range(3, 13):  # two diagonals, three pixels thick, symmetric both ways
        for x in range(3, 13):
            if abs(x - y) <= 1 or abs(x + y - 15) <= 1:
                p.set(x, y, BLACK)
    return p


def arrow_right():
    p = Picture(16, 16, MAGENTA)
    p.hline(2, 9, 7, BLACK)
    p.hline(2, 9, 8, BLACK)
    for x in range(9, 14):  # the head narrows to its tip in column 13
        half = 13 - x
        p.vline(x, 7 - half, 8 + half, BLACK)
    return p


def open_folder():
    """An open folder (its inside left transparent) and an arrow out of it."""
    p = Picture(16, 16, MAGENTA)
    p.rect(1, 4, 11, 14, BLACK)          # back of the folder; its inside stays magenta
    p.hline(2, 5, 3, BLACK)              # tab
    # Front flap, a parallelogram leaning right, filled yellow.
    for y in range(8, 15):
        left = 4 - (y - 8) // 2
        right = 15 - ((y - 8) * 2) // 3
        p.hline(left, right, y, YELLOW)
        p.set(left, y, BLACK)
        p.set(right, y, BLACK)
    p.hline(4, 15, 8, BLACK)
    p.hline(1, 11, 14, BLACK)
    p.hline(8, 12, 1, BLACK)             # arrow shaft
    p.set(12, 0, BLACK)
    p.set(13, 1, BLACK)
    p.set(12, 2, BLACK)
    return p


def floppy_disk():
    """A floppy disk: dark blue body, white label, silver shutter with a transparent window."""
    p = Picture(16, 16, MAGENTA)
    p.rect(1, 1, 14, 14, BLACK, DARK_BLUE)
    p.set(14, 1, MAGENTA)                # cut corner
    p.set(13, 2, BLACK)
    p.rect(4, 8, 11, 14, BLACK, WHITE)   # label
    p.rect(5, 1, 10, 5, BLACK, SILVER)   # shutter
    p.vline(8, 2, 4, MAGENTA)            # shutter window, enclosed and transparent
    return p


def main():
    write_bmp(os.path.join(ROOT, 'ambrowe', 'bitmaps', 'checkbox_states.bmp'), checkbox_states(), 4, STANDARD16)
    sorvell = os.path.join(ROOT, 'sorvell', 'bitmaps')
    write_bmp(os.path.join(sorvell, 'toolbar.bmp'), toolbar_figure(), 4, STANDARD16)
    write_bmp(os.path.join(sorvell, 'remove.bmp'), cross(), 8, palette256())
    write_bmp(os.path.join(sorvell, 'add.bmp'), arrow_right(), 8, palette256())
    write_bmp(os.path.join(sorvell, 'import.bmp'), open_folder(), 8, palette256())
    write_bmp(os.path.join(sorvell, 'export.bmp'), floppy_disk(), 8, palette256())


if __name__ == '__main__':
    main()
