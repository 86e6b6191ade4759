#!/usr/bin/env python3
"""Packs PNG images into a Windows .ico file.

Usage: make-ico.py OUTPUT.ico IMAGE.png...

Every image must be a square, 8-bit RGBA PNG of at most 256 px; it is stored
unchanged as a PNG-compressed entry (read by Windows Vista and later), in the
order given. Only the standard library is used, so the icon can be rebuilt
anywhere Python runs.
"""

import struct
import sys

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
COLOUR_TYPE_RGBA = 6


def png_header(data, name):
    """Returns (width, height, bit depth, colour type) from the IHDR chunk."""
    if data[:8] != PNG_SIGNATURE or data[12:16] != b"IHDR":
        raise ValueError(f"{name}: not a PNG file")
    width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
    return width, height, depth, colour


def pack_ico(images):
    """images: list of (name, png bytes). Returns the bytes of the .ico file."""
    header = struct.pack("<HHH", 0, 1, len(images))  # reserved, type 1 = icon, count
    offset = len(header) + 16 * len(images)
    entries = b""
    for name, data in images:
        width, height, depth, colour = png_header(data, name)
        if width != height or not 1 <= width <= 256:
            raise ValueError(f"{name}: {width}x{height} is not a square icon size")
        if depth != 8 or colour != COLOUR_TYPE_RGBA:
            raise ValueError(f"{name}: needs 8-bit RGBA, has depth {depth}, colour type {colour}")
        # A dimension of 256 does not fit the byte and is written as 0.
        side = width % 256
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return header + entries + b"".join(data for _, data in images)


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    images = []
    for path in argv[2:]:
        with open(path, "rb") as f:
            images.append((path, f.read()))
    try:
        ico = pack_ico(images)
    except ValueError as e:
        sys.stderr.write(f"make-ico: {e}\n")
        return 1
    with open(argv[1], "wb") as f:
        f.write(ico)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
