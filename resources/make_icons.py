#!/usr/bin/env python3
"""Draws the updater's icons and writes them as .ico files beside this script.

tick.ico   16x16, 256 colours + mask: green round badge with a white tick
cross.ico  16x16, 256 colours + mask: red round badge with a white diagonal cross
app.ico    64x64 and 32x32 at 32 bpp (both PNG), 32x32 and 16x16 at 256 colours:
           blue round badge with a white arrow pointing down onto a bar

Pure Python, no libraries: each pixel is supersampled from simple shapes.
Run it again after changing the artwork and commit what it writes.
"""
import math
import os
import struct
import zlib

SS = 4  # supersamples per pixel side


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def badge(top, bottom):
    """A round badge with a vertical gradient and a darker rim, in unit space."""
    def shade(x, y):
        r = math.hypot(x - 0.5, y - 0.5)
        if r > 0.47:
            return None
        t = y
        c = tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3))
        if r > 0.41:
            c = tuple(int(v * 0.7) for v in c)
        return c
    return shade


def tick(x, y):
    d = min(seg_dist(x, y, 0.27, 0.52, 0.44, 0.69), seg_dist(x, y, 0.44, 0.69, 0.74, 0.33))
    return d < 0.075


def cross(x, y):
    d = min(seg_dist(x, y, 0.32, 0.32, 0.68, 0.68), seg_dist(x, y, 0.68, 0.32, 0.32, 0.68))
    return d < 0.075


def arrow(x, y):
    stem = abs(x - 0.5) < 0.07 and 0.2 < y < 0.55
    head = y >= 0.5 and y < 0.68 and abs(x - 0.5) < (0.68 - y) * 1.2
    bar = 0.72 < y < 0.8 and abs(x - 0.5) < 0.24
    return stem or head or bar


def render(size, background, mark):
    """Returns rows of (r, g, b, a) pixels, top row first."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc, hits = [0, 0, 0], 0
            for sy in range(SS):
                for sx in range(SS):
                    x = (px + (sx + 0.5) / SS) / size
                    y = (py + (sy + 0.5) / SS) / size
                    c = background(x, y)
                    if c is None:
                        continue
                    if mark(x, y):
                        c = (255, 255, 255)
                    hits += 1
                    for i in range(3):
                        acc[i] += c[i]
            if hits == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(v // hits for v in acc) + (255 * hits // (SS * SS),))
        rows.append(row)
    return rows


def mask_rows(rows):
    """AND mask: 1 bit a pixel, rows padded to 32 bits, bottom row first."""
    size = len(rows)
    stride = ((size + 31) // 32) * 4
    out = b""
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, p in enumerate(row):
            if p[3] < 128:
                bits[x // 8] |= 0x80 >> (x % 8)
        out += bytes(bits)
    return out


def header(size, bpp, colours):
    return struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bpp, 0, 0, 0, 0, colours, 0)


def image_8bpp(rows):
    size = len(rows)
    palette = []
    index = {}
    pixels = []
    for row in rows:
        line = []
        for p in row:
            # Quantise to 6 levels a channel (216 colours) so any drawing fits 256.
            c = (0, 0, 0) if p[3] < 128 else tuple(int(round(v / 51)) * 51 for v in p[:3])
            if c not in index:
                index[c] = len(palette)
                palette.append(c)
            line.append(index[c])
        pixels.append(line)
    assert len(palette) <= 256
    palette += [(0, 0, 0)] * (256 - len(palette))
    data = header(size, 8, 256)
    data += b"".join(struct.pack("BBBB", c[2], c[1], c[0], 0) for c in palette)
    stride = (size + 3) & ~3
    for line in reversed(pixels):
        data += bytes(line) + bytes(stride - size)
    return data + mask_rows(rows)


def image_32bpp(rows):
    size = len(rows)
    data = header(size, 32, 0)
    for row in reversed(rows):
        data += b"".join(struct.pack("BBBB", p[2], p[1], p[0], p[3]) for p in row)
    return data + mask_rows(rows)


def image_png(rows):
    """A 32-bit RGBA image as PNG, which icons may hold since Windows Vista:
    far smaller than the bitmap form for the large images."""
    size = len(rows)
    raw = b"".join(b"\0" + b"".join(struct.pack("BBBB", *p) for p in row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def write_ico(path, images):
    """images: list of (size, bpp, data)."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, bpp, data in images:
        colours = 0 if bpp != 8 else 0  # 0 means 256 or more in the directory
        out += struct.pack("<BBBBHHII", size % 256, size % 256, colours, 0, 1, bpp, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, _, data in images)
    with open(path, "wb") as f:
        f.write(out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    green = badge((90, 200, 90), (20, 130, 30))
    red = badge((235, 80, 70), (170, 20, 20))
    blue = badge((80, 150, 235), (20, 70, 170))
    write_ico(os.path.join(here, "tick.ico"), [(16, 8, image_8bpp(render(16, green, tick)))])
    write_ico(os.path.join(here, "cross.ico"), [(16, 8, image_8bpp(render(16, red, cross)))])
    write_ico(os.path.join(here, "app.ico"), [
        (64, 32, image_png(render(64, blue, arrow))),
        (32, 32, image_png(render(32, blue, arrow))),
        (32, 8, image_8bpp(render(32, blue, arrow))),
        (16, 8, image_8bpp(render(16, blue, arrow))),
    ])


if __name__ == "__main__":
    main()
