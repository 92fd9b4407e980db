#!/usr/bin/env python3
"""Writes sample.bmp (3 by 2 pixels, 24 bits) and sample.ico (one 16 by 16 image) for the tests."""
import struct

pixels = b"".join(bytes([b, g, r]) for (r, g, b) in [(255, 0, 0), (0, 255, 0), (0, 0, 255)]) + b"\0\0\0"
body = struct.pack("<IiiHHIIiiII", 40, 3, 2, 1, 24, 0, len(pixels) * 2, 0, 0, 0, 0) + pixels * 2
with open("sample.bmp", "wb") as f:
    f.write(struct.pack("<2sIHHI", b"BM", 14 + len(body), 0, 0, 54) + body)

xor = b"\x11" * (8 * 16)  # 4 bits per pixel
mask = b"\0" * (4 * 16)
image = struct.pack("<IiiHHIIiiII", 40, 16, 32, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
image += b"".join(struct.pack("<BBBB", i * 16, i * 16, i * 16, 0) for i in range(16)) + xor + mask
with open("sample.ico", "wb") as f:
    f.write(struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 16, 16, 16, 0, 0, 0, len(image), 22) + image)
