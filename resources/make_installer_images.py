#!/usr/bin/env python3
"""Draws the pictures of the installation's progress window: bitmaps 111, 112, 114 and 115.

Run from this folder; it rewrites install.bmp, install_hrule.bmp, install_vrule.bmp and
install_footer.bmp. Each is sized to its control at the dialog's 8-point font (6 by 13 pixels
to 4 by 8 dialog units). The pictures share the palette of make_images.py.
"""
import struct

from make_images import dib

WHITE = 192
GREY = 225  # the palette's grey 128


def blue(t):
    """The palette's blue ramp at 0 (dark) to 1 (light)."""
    return int(191 * min(max(t, 0.0), 1.0))


def picture_pixels(width, height):
    """Bitmap 111: a blue gradient with three linked component boxes, outlined in white."""
    boxes = [(0.18, 0.22), (0.46, 0.42), (0.18, 0.62)]
    side, line = width * 0.34, 2
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            colour = blue(0.15 + 0.7 * y / (height - 1))
            for (bx, by) in boxes:
                left, top = bx * width, by * height
                inside = left <= x < left + side and top <= y < top + side
                edge = inside and (x < left + line or x >= left + side - line or
                                   y < top + line or y >= top + side - line)
                if edge:
                    colour = WHITE
            link = abs(x - width * 0.5) < 1 and height * 0.3 < y < height * 0.7
            row.append(WHITE if link else colour)
        rows.append(row)
    return rows


def footer_pixels(width, height):
    """Bitmap 115: a band from dark to lighter blue, with a white line along its top."""
    return [[WHITE if y == 0 else blue(0.1 + 0.5 * x / (width - 1)) for x in range(width)]
            for y in range(height)]


def rule_pixels(width, height, vertical):
    """Bitmaps 112 and 114: an etched rule, grey then white."""
    return [[GREY if (x if vertical else y) == 0 else WHITE for x in range(width)]
            for y in range(height)]


def write_bitmap(path, width, height, rows):
    body = dib(width, height, rows)
    offset = 14 + 40 + 256 * 4
    with open(path, "wb") as f:
        f.write(struct.pack("<2sIHHI", b"BM", 14 + len(body), 0, 0, offset) + body)


if __name__ == "__main__":
    write_bitmap("install.bmp", 165, 349, picture_pixels(165, 349))
    write_bitmap("install_hrule.bmp", 636, 2, rule_pixels(636, 2, vertical=False))
    write_bitmap("install_vrule.bmp", 2, 289, rule_pixels(2, 289, vertical=True))
    write_bitmap("install_footer.bmp", 626, 42, footer_pixels(626, 42))
