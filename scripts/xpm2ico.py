#!/usr/bin/env python3
"""Writes a Windows icon (.ico) from an XPM picture of up to 16 colours, one character a
pixel, "None" for what shows through: one 4-bit image with its mask, as Windows' resource
compiler takes it.
    scripts/xpm2ico.py PICTURE.xpm ICON.ico
"""
import re
import struct
import sys


def read_xpm(path):
    strings = re.findall(r'"((?:[^"\\]|\\.)*)"', open(path, encoding="ascii").read())
    width, height, colours, per_pixel = map(int, strings[0].split()[:4])
    if per_pixel != 1 or colours > 16:
        raise SystemExit(f"{path}: one character a pixel and at most 16 colours, please")
    table = {}
    for line in strings[1:1 + colours]:
        key, value = line[0], line[1:].split()
        colour = value[value.index("c") + 1]
        table[key] = None if colour.lower() == "none" else int(colour.lstrip("#"), 16)
    rows = strings[1 + colours:1 + colours + height]
    return width, height, table, rows


def icon(width, height, table, rows):
    palette = sorted({c for c in table.values() if c is not None})
    palette += [0] * (16 - len(palette))
    index = {k: (0 if c is None else palette.index(c)) for k, c in table.items()}
    xor, mask = b"", b""
    for row in reversed(rows):  # bottom up
        nibbles = [index[ch] for ch in row]
        line = bytes((nibbles[i] << 4) | (nibbles[i + 1] if i + 1 < width else 0)
                     for i in range(0, width, 2))
        xor += line + b"\0" * (-len(line) % 4)
        bits = "".join("1" if table[ch] is None else "0" for ch in row)
        bits += "0" * (-len(bits) % 8)
        line = bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
        mask += line + b"\0" * (-len(line) % 4)
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 4, 0, len(xor) + len(mask),
                         0, 0, 16, 0)
    colours = b"".join(struct.pack("<BBBB", c & 0xFF, (c >> 8) & 0xFF, c >> 16, 0)
                       for c in palette)
    image = header + colours + xor + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    open(sys.argv[2], "wb").write(icon(*read_xpm(sys.argv[1])))
