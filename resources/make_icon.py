#!/usr/bin/env python3
"""Draws the program's icon and writes it as an .ico file.

The icon holds 48, 32 and 16 pixel images at 24 bits per pixel: a dial on a
teal disc with one hand, for a program that watches and waits.
"""
import math
import struct
import sys

SIZES = (48, 32, 16)
BACKGROUND = None
DISC = (0x1F, 0x7A, 0x8C)
RIM = (0x0E, 0x4D, 0x5A)
FACE = (0xF4, 0xF1, 0xE8)
HAND = (0xD9, 0x48, 0x2B)


def pixel(size, x, y):
    """Colour of pixel (x, y), top-down, or None where the icon is transparent."""
    c = (size - 1) / 2.0
    dx, dy = x - c, y - c
    r = math.hypot(dx, dy)
    outer = size / 2.0
    if r > outer - 0.5:
        return BACKGROUND
    if r > outer * 0.78:
        return RIM if r > outer * 0.9 else DISC
    # The hand points to two o'clock, from the centre to the face's edge.
    angle = math.radians(-30)
    hx, hy = math.cos(angle), math.sin(angle)
    along = dx * hx + dy * hy
    across = abs(-dx * hy + dy * hx)
    if 0 <= along <= outer * 0.66 and across <= max(0.8, size / 20.0):
        return HAND
    if r <= max(1.0, size / 14.0):
        return HAND
    return FACE


def image(size):
    row_bytes = (size * 3 + 3) & ~3
    mask_row_bytes = ((size + 31) // 32) * 4
    xor = bytearray()
    mask = bytearray()
    for y in reversed(range(size)):  # bitmaps are stored bottom-up
        row = bytearray()
        bits = 0
        mask_row = bytearray()
        for x in range(size):
            colour = pixel(size, x, y)
            transparent = colour is None
            b, g, r = (0, 0, 0) if transparent else (colour[2], colour[1], colour[0])
            row += bytes((b, g, r))
            bits = (bits << 1) | (1 if transparent else 0)
            if x % 8 == 7:
                mask_row.append(bits)
                bits = 0
        if size % 8:
            mask_row.append(bits << (8 - size % 8))
        xor += row + bytes(row_bytes - len(row))
        mask += mask_row + bytes(mask_row_bytes - len(mask_row))
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 24, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return header + bytes(xor) + bytes(mask)


def main(path):
    images = [image(size) for size in SIZES]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 24, len(data), offset)
        offset += len(data)
    for data in images:
        out += data
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1])
