#!/usr/bin/env python3
"""Draws the product's pictures: bitmap 110 of the startup window and the launchers' icon.

Run from this folder; it rewrites startup.bmp and launcher.ico. The pictures are
plain drawings, so the script is their source and the files are committed beside it.
"""
import struct


def palette():
    """256 colours: a blue ramp (0-191), white (192), and greys for the rest."""
    colours = []
    for i in range(192):
        t = i / 191.0
        colours.append((int(20 + 40 * t), int(40 + 90 * t), int(100 + 130 * t)))
    colours.append((255, 255, 255))
    while len(colours) < 256:
        g = (len(colours) - 193) * 4
        colours.append((g, g, g))
    return colours


def startup_pixels(width, height):
    """A vertical blue gradient with a white ring and a white bar, top row first."""
    rows = []
    cx, cy, outer, inner = width / 2.0, height * 0.38, width * 0.32, width * 0.22
    for y in range(height):
        row = []
        for x in range(width):
            d2 = (x - cx) ** 2 + (y - cy) ** 2
            ring = inner * inner <= d2 <= outer * outer
            bar = abs(y - height * 0.72) < 3 and width * 0.2 < x < width * 0.8
            row.append(192 if ring or bar else int(191 * y / (height - 1)))
        rows.append(row)
    return rows


def dib(width, height, rows, with_mask=False):
    """An 8-bit BITMAPINFOHEADER, palette and bottom-up pixel rows (and an AND mask for icons)."""
    stride = (width + 3) & ~3
    pixels = b"".join(bytes(rows[y]) + b"\0" * (stride - width) for y in reversed(range(height)))
    mask_stride = ((width + 31) // 32) * 4
    mask = b"\0" * (mask_stride * height) if with_mask else b""
    header = struct.pack("<IiiHHIIiiII", 40, width, height * (2 if with_mask else 1), 1, 8, 0,
                         len(pixels) + len(mask), 2835, 2835, 256, 0)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette())
    return header + table + pixels + mask


def write_bitmap(path, width, height):
    body = dib(width, height, startup_pixels(width, height))
    offset = 14 + 40 + 256 * 4
    with open(path, "wb") as f:
        f.write(struct.pack("<2sIHHI", b"BM", 14 + len(body), 0, 0, offset) + body)


def write_icon(path, sizes):
    images = [dib(s, s, startup_pixels(s, s), with_mask=True) for s in sizes]
    offset = 6 + 16 * len(sizes)
    directory = struct.pack("<HHH", 0, 1, len(sizes))
    for s, image in zip(sizes, images):
        directory += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 8, len(image), offset)
        offset += len(image)
    with open(path, "wb") as f:
        f.write(directory + b"".join(images))


if __name__ == "__main__":
    write_bitmap("startup.bmp", 165, 301)
    write_icon("launcher.ico", [32, 16])
