#!/usr/bin/python3
"""Draws the tray icons (64 x 64 PNG, one per look) into win/ beside this script.

A shield in the look's colour with a white sign: connected (green, a tick), connecting (amber,
three dots), disconnecting (orange, a downward arrow), disconnected (grey, a bar), shutwall (red,
a padlock). The shield's upper part stays free of signs and carries the plain colour, which the
tray tests read back to tell the looks apart (FILL below). Pure standard library, so the icons can
be redrawn anywhere: python3 make_tray_icons.py
"""

import math
import struct
import zlib
from pathlib import Path

SIZE = 64
SAMPLES = 4  # per axis and pixel, for smooth edges

# Fill colours; tests classify icons by the colour at (SIZE / 2, SIZE * 0.22).
FILL = {
    "connected": (0x2E, 0x9E, 0x4F),
    "connecting": (0xE8, 0xA3, 0x17),
    "disconnecting": (0xD9, 0x6A, 0x1A),
    "disconnected": (0x7A, 0x80, 0x88),
    "shutwall": (0xC6, 0x28, 0x28),
}
WHITE = (0xFF, 0xFF, 0xFF)


def shield_outline():
    """The shield as a polygon: a flat top with rounded corners, straight sides, curved to a point."""
    points = []
    left, right, top, shoulder, tip = 9.0, 55.0, 5.0, 30.0, 60.0
    radius = 6.0
    for i in range(9):  # top-left corner
        a = math.pi + i * (math.pi / 2) / 8
        points.append((left + radius + radius * math.cos(a), top + radius + radius * math.sin(a)))
    for i in range(9):  # top-right corner
        a = 1.5 * math.pi + i * (math.pi / 2) / 8
        points.append((right - radius + radius * math.cos(a), top + radius + radius * math.sin(a)))
    for i in range(1, 17):  # right side curving down to the tip (quadratic curve)
        t = i / 16
        c = (right, tip - 10)
        x = (1 - t) ** 2 * right + 2 * (1 - t) * t * c[0] + t * t * 32.0
        y = (1 - t) ** 2 * shoulder + 2 * (1 - t) * t * c[1] + t * t * tip
        points.append((x, y))
    for i in range(1, 16):  # back up the left side
        t = 1 - i / 16
        c = (left, tip - 10)
        x = (1 - t) ** 2 * left + 2 * (1 - t) * t * c[0] + t * t * 32.0
        y = (1 - t) ** 2 * shoulder + 2 * (1 - t) * t * c[1] + t * t * tip
        points.append((x, y))
    return points


def inside_polygon(x, y, points):
    inside = False
    n = len(points)
    for i in range(n):
        x1, y1 = points[i]
        x2, y2 = points[(i + 1) % n]
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            inside = not inside
    return inside


def segment_distance(x, y, a, b):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy))


def near_polyline(x, y, line, width):
    return any(segment_distance(x, y, line[i], line[i + 1]) <= width / 2 for i in range(len(line) - 1))


def sign(name):
    """A test (x, y) -> bool for the white sign of a look, in icon coordinates."""
    if name == "connected":
        return lambda x, y: near_polyline(x, y, [(21, 35), (29, 43), (44, 27)], 6.5)
    if name == "connecting":
        return lambda x, y: any(math.hypot(x - cx, y - 36) <= 4.2 for cx in (20, 32, 44))
    if name == "disconnecting":
        return lambda x, y: (near_polyline(x, y, [(32, 24), (32, 46)], 6)
                             or near_polyline(x, y, [(23, 38), (32, 47), (41, 38)], 6))
    if name == "disconnected":
        return lambda x, y: near_polyline(x, y, [(20, 36), (44, 36)], 6.5)
    if name == "shutwall":
        def padlock(x, y):
            body = 21 <= x <= 43 and 33 <= y <= 49
            ring = 5.5 <= math.hypot(x - 32, y - 31) <= 9.5 and y <= 33
            keyhole = math.hypot(x - 32, y - 39.5) <= 2.6 or (30.8 <= x <= 33.2 and 39.5 <= y <= 45)
            return (body and not keyhole) or ring
        return padlock
    raise ValueError(name)


def draw(name):
    fill = FILL[name]
    edge = tuple(int(c * 0.7) for c in fill)
    outline = shield_outline()
    inner = [(32 + (px - 32) * 0.9, 33 + (py - 33) * 0.9) for px, py in outline]
    mark = sign(name)
    rows = []
    for py in range(SIZE):
        row = bytearray()
        for px in range(SIZE):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    if not inside_polygon(x, y, outline):
                        continue
                    if not inside_polygon(x, y, inner):
                        colour = edge
                    elif mark(x, y):
                        colour = WHITE
                    else:
                        colour = fill
                    r, g, b, a = r + colour[0], g + colour[1], b + colour[2], a + 1
            n = SAMPLES * SAMPLES
            if a:
                row += bytes((round(r / a), round(g / a), round(b / a), round(255 * a / n)))
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))
    return rows


def png(rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + row for row in rows)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    folder = Path(__file__).resolve().parent / "win"
    folder.mkdir(exist_ok=True)
    for name in FILL:
        (folder / f"tray-{name}.png").write_bytes(png(draw(name)))


if __name__ == "__main__":
    main()
