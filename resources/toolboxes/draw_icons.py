#!/usr/bin/env python3
"""Draws the icons of the analysis tool boxes as PNG files beside this script.

Plain Python (no imaging library): shapes are rasterised at four times the
size and averaged down, so edges are smooth. Run it again after changing a
drawing; the PNG files are kept in the repository.
"""
import math
import os
import struct
import zlib

SS = 4  # supersampling factor


class Canvas:
    def __init__(self, size):
        self.size = size
        self.n = size * SS
        self.px = [[(0, 0, 0, 0)] * self.n for _ in range(self.n)]

    def _blend(self, x, y, colour):
        if 0 <= x < self.n and 0 <= y < self.n:
            r, g, b, a = colour
            if a >= 255:
                self.px[y][x] = colour
                return
            R, G, B, A = self.px[y][x]
            fa = a / 255.0
            na = a + A * (1 - fa)
            if na <= 0:
                return
            mix = lambda c, C: int((c * a + C * A * (1 - fa)) / na)
            self.px[y][x] = (mix(r, R), mix(g, G), mix(b, B), int(na))

    def fill(self, inside, colour, box=None):
        """Fills every sample whose centre (in icon units) satisfies inside(x, y)."""
        x0, y0, x1, y1 = box if box else (0, 0, self.size, self.size)
        for sy in range(max(0, int(y0 * SS)), min(self.n, int(math.ceil(y1 * SS)) + 1)):
            for sx in range(max(0, int(x0 * SS)), min(self.n, int(math.ceil(x1 * SS)) + 1)):
                if inside((sx + 0.5) / SS, (sy + 0.5) / SS):
                    self._blend(sx, sy, colour)

    def rect(self, x0, y0, x1, y1, colour):
        self.fill(lambda x, y: x0 <= x <= x1 and y0 <= y <= y1, colour, (x0, y0, x1, y1))

    def round_rect(self, x0, y0, x1, y1, r, colour):
        def inside(x, y):
            if not (x0 <= x <= x1 and y0 <= y <= y1):
                return False
            cx = min(max(x, x0 + r), x1 - r)
            cy = min(max(y, y0 + r), y1 - r)
            return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
        self.fill(inside, colour, (x0, y0, x1, y1))

    def frame(self, x0, y0, x1, y1, w, colour):
        self.fill(lambda x, y: x0 <= x <= x1 and y0 <= y <= y1 and
                  not (x0 + w < x < x1 - w and y0 + w < y < y1 - w), colour, (x0, y0, x1, y1))

    def circle(self, cx, cy, r, colour, ring=None):
        def inside(x, y):
            d = math.hypot(x - cx, y - cy)
            return d <= r and (ring is None or d >= r - ring)
        self.fill(inside, colour, (cx - r, cy - r, cx + r, cy + r))

    def line(self, pts, w, colour):
        for (ax, ay), (bx, by) in zip(pts, pts[1:]):
            dx, dy = bx - ax, by - ay
            ll = dx * dx + dy * dy or 1e-9
            def inside(x, y, ax=ax, ay=ay, dx=dx, dy=dy, ll=ll):
                t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / ll))
                return math.hypot(x - ax - t * dx, y - ay - t * dy) <= w / 2
            self.fill(inside, colour, (min(ax, bx) - w, min(ay, by) - w, max(ax, bx) + w, max(ay, by) + w))

    def polygon(self, pts, colour):
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        def inside(x, y):
            c = False
            j = len(pts) - 1
            for i in range(len(pts)):
                xi, yi = pts[i]
                xj, yj = pts[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    c = not c
                j = i
            return c
        self.fill(inside, colour, (min(xs), min(ys), max(xs), max(ys)))

    def save(self, path):
        rows = []
        for y in range(self.size):
            row = bytearray([0])
            for x in range(self.size):
                acc = [0, 0, 0, 0]
                for sy in range(SS):
                    for sx in range(SS):
                        r, g, b, a = self.px[y * SS + sy][x * SS + sx]
                        acc[0] += r * a
                        acc[1] += g * a
                        acc[2] += b * a
                        acc[3] += a
                a = acc[3]
                if a:
                    row += bytes([acc[0] // a, acc[1] // a, acc[2] // a, a // (SS * SS)])
                else:
                    row += bytes(4)
            rows.append(bytes(row))
        raw = b"".join(rows)
        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.size, self.size, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)


BLUE = (40, 90, 170, 255)
DARK = (45, 50, 60, 255)
GEL = (30, 34, 44, 255)
BAND = (240, 240, 230, 255)
LANE = (70, 130, 220, 255)
RED = (210, 40, 40, 255)
GREEN = (30, 150, 60, 255)
ORANGE = (240, 160, 30, 255)
WHITE = (255, 255, 255, 255)
GREY = (150, 155, 165, 255)


def gel(c, x0, y0, x1, y1, lanes, bands=True):
    c.round_rect(x0, y0, x1, y1, (x1 - x0) * 0.06, GEL)
    w = (x1 - x0) / (lanes * 1.6 + 0.6)
    for i in range(lanes):
        lx = x0 + w * (0.6 + 1.6 * i)
        if bands:
            for k, f in enumerate((0.2, 0.38, 0.55, 0.75)):
                if (i + k) % 3 != 2:
                    by = y0 + (y1 - y0) * (f + 0.03 * (i % 2))
                    c.rect(lx, by, lx + w, by + (y1 - y0) * 0.05, BAND)
    return w


def plus(c, cx, cy, r, colour):
    c.circle(cx, cy, r, colour)
    c.rect(cx - r * 0.6, cy - r * 0.16, cx + r * 0.6, cy + r * 0.16, WHITE)
    c.rect(cx - r * 0.16, cy - r * 0.6, cx + r * 0.16, cy + r * 0.6, WHITE)


def cross(c, cx, cy, r, colour):
    c.circle(cx, cy, r, colour)
    d = r * 0.45
    c.line([(cx - d, cy - d), (cx + d, cy + d)], r * 0.3, WHITE)
    c.line([(cx - d, cy + d), (cx + d, cy - d)], r * 0.3, WHITE)


def lane_outline(c, x0, x1, y0, y1, colour, w=1.2):
    c.line([(x0, y0), (x0, y1)], w, colour)
    c.line([(x1, y0), (x1, y1)], w, colour)


def arrow_h(c, x0, x1, y, colour, w=1.5, head=3):
    c.line([(x0 + head * 0.5, y), (x1 - head * 0.5, y)], w, colour)
    c.polygon([(x0, y), (x0 + head, y - head * 0.8), (x0 + head, y + head * 0.8)], colour)
    c.polygon([(x1, y), (x1 - head, y - head * 0.8), (x1 - head, y + head * 0.8)], colour)


def icons():
    out = {}

    c = Canvas(16)
    c.polygon([(9, 3), (4, 8), (9, 13), (10.5, 11.5), (7, 8), (10.5, 4.5)], DARK)
    c.polygon([(13, 3), (8, 8), (13, 13), (14.5, 11.5), (11, 8), (14.5, 4.5)], DARK)
    out["HideDockIcon"] = c

    c = Canvas(16)
    c.polygon([(7, 3), (12, 8), (7, 13), (5.5, 11.5), (9, 8), (5.5, 4.5)], DARK)
    c.polygon([(3, 3), (8, 8), (3, 13), (1.5, 11.5), (5, 8), (1.5, 4.5)], DARK)
    out["ShowDockIcon"] = c

    c = Canvas(16)
    c.polygon([(8, 2), (14, 9), (10, 9), (10, 14), (6, 14), (6, 9), (2, 9)], BLUE)
    out["UpArrow"] = c

    c = Canvas(16)
    c.circle(8, 8, 7.5, BLUE)
    c.circle(8, 4.5, 1.3, WHITE)
    c.rect(6.9, 6.8, 9.1, 12.5, WHITE)
    out["Info"] = c

    c = Canvas(24)
    c.line([(3, 21), (14, 10)], 2.6, DARK)
    c.line([(12.5, 11.5), (14, 10)], 2.6, WHITE)
    star = []
    for k in range(10):
        r = 6 if k % 2 == 0 else 2.5
        a = -math.pi / 2 + k * math.pi / 5
        star.append((17 + r * math.cos(a), 7 + r * math.sin(a)))
    c.polygon(star, ORANGE)
    c.circle(6, 5, 1.1, ORANGE)
    c.circle(21, 17, 1.1, ORANGE)
    out["Wand"] = c

    # The selector's large buttons.
    c = Canvas(80)
    c.round_rect(8, 14, 72, 66, 5, (70, 120, 190, 255))
    c.rect(12, 18, 68, 62, (190, 220, 245, 255))
    c.circle(54, 30, 6, ORANGE)
    c.polygon([(12, 62), (32, 34), (46, 52), (54, 44), (68, 62)], (60, 130, 80, 255))
    out["ImageTools"] = c

    c = Canvas(80)
    w = gel(c, 10, 10, 70, 70, 4)
    for i in range(4):
        lx = 10 + w * (0.6 + 1.6 * i)
        lane_outline(c, lx - 1, lx + w + 1, 14, 66, LANE, 1.6)
    c.frame(9, 9, 71, 71, 1.6, LANE)
    out["LaneBandTools"] = c

    c = Canvas(80)
    c.round_rect(8, 10, 30, 70, 3, GEL)
    for k, y in enumerate((18, 27, 37, 49, 62)):
        c.rect(12, y, 26, y + 3, BAND)
    c.line([(36, 66), (36, 12)], 2, DARK)
    c.line([(36, 66), (72, 66)], 2, DARK)
    pts = [(38 + t * 32, 62 - 46 * (1 - math.exp(-3 * t)) / (1 - math.exp(-3))) for t in [i / 20 for i in range(21)]]
    c.line(pts, 2.5, RED)
    out["MolecularWeight"] = c

    c = Canvas(80)
    c.line([(12, 68), (12, 10)], 2, DARK)
    c.line([(12, 68), (72, 68)], 2, DARK)
    for i, h in enumerate((22, 38, 30, 50)):
        x = 18 + i * 13
        c.rect(x, 66 - h, x + 9, 66, (60 + 40 * i, 120, 200 - 30 * i, 255))
    out["Quantity"] = c

    c = Canvas(80)
    c.round_rect(8, 12, 72, 52, 8, (255, 245, 180, 255))
    c.frame(8, 12, 72, 52, 2, (190, 150, 40, 255))
    c.polygon([(22, 51), (34, 51), (18, 68)], (190, 150, 40, 255))
    for y in (22, 31, 40):
        c.rect(16, y, 64 - (y - 22), y + 3, DARK)
    out["Annotations"] = c

    c = Canvas(80)
    c.round_rect(8, 8, 72, 72, 4, GEL)
    c.circle(30, 34, 10, BAND)
    c.circle(52, 52, 8, (200, 200, 190, 255))
    c.frame(17, 21, 43, 47, 2, ORANGE)
    c.circle(52, 52, 13, GREEN, ring=2.2)
    out["Volumes"] = c

    # The lane tool box's buttons.
    def small_gel(c):
        c.rect(2, 3, 18, 17, (225, 230, 238, 255))
        for lx in (4, 9, 14):
            c.rect(lx, 6, lx + 3, 7.5, DARK)
            c.rect(lx, 11, lx + 3, 12.5, DARK)

    c = Canvas(20)
    small_gel(c)
    c.frame(2, 3, 18, 17, 1.2, LANE)
    c.polygon([(13, 12), (18, 12), (18, 17)], RED)
    c.polygon([(2, 3), (7, 3), (2, 8)], RED)
    out["ResizeLanes"] = c

    c = Canvas(20)
    small_gel(c)
    c.line([(2, 3), (18, 4), (18, 17), (3, 17), (2, 3)], 1.2, LANE)
    for p in ((2, 3), (10, 3.5), (18, 4), (18, 17), (3, 17)):
        c.circle(p[0], p[1], 1.6, RED)
    out["AdjustLanes"] = c

    c = Canvas(20)
    small_gel(c)
    c.frame(2, 3, 18, 17, 1.2, LANE)
    cross(c, 14, 14, 5, RED)
    out["DeleteLanes"] = c

    def one_lane(c, x0=5, x1=11):
        c.rect(x0, 2, x1, 18, (225, 230, 238, 255))
        c.rect(x0 + 0.5, 6, x1 - 0.5, 7.5, DARK)
        c.rect(x0 + 0.5, 12, x1 - 0.5, 13.5, DARK)
        lane_outline(c, x0, x1, 2, 18, LANE)

    c = Canvas(20)
    one_lane(c)
    plus(c, 14.5, 14.5, 4.5, GREEN)
    out["AddLane"] = c

    c = Canvas(20)
    one_lane(c)
    cross(c, 14.5, 14.5, 4.5, RED)
    out["DeleteLane"] = c

    c = Canvas(20)
    pts = [(6 + 3 * math.sin(t / 16 * math.pi), 2 + t) for t in range(17)]
    c.line(pts, 1.3, LANE)
    c.line([(x + 6, y) for x, y in pts], 1.3, LANE)
    for t in (0, 8, 16):
        x, y = pts[t]
        c.circle(x + 3, y if t not in (0, 16) else min(max(y, 2.5), 17.5), 1.6, RED)
    out["BendLane"] = c

    c = Canvas(20)
    one_lane(c, 7, 13)
    arrow_h(c, 1, 19, 10, RED, 1.4, 3)
    out["MoveLane"] = c

    c = Canvas(20)
    one_lane(c, 6, 14)
    arrow_h(c, 1, 19, 16.5, RED, 1.2, 2.6)
    out["WidthLane"] = c

    # The band tool box's buttons.
    def band_lane(c):
        c.rect(4, 2, 14, 18, (225, 230, 238, 255))
        lane_outline(c, 4, 14, 2, 18, LANE)
        c.rect(4.6, 8.5, 13.4, 11, DARK)
        c.line([(4.6, 9.75), (13.4, 9.75)], 0.6, (220, 40, 200, 255))

    c = Canvas(20)
    band_lane(c)
    plus(c, 14.5, 14.5, 4.5, GREEN)
    out["AddBand"] = c

    c = Canvas(20)
    band_lane(c)
    for y in (6.5, 13):
        for x in range(5, 14, 3):
            c.rect(x, y, x + 1.6, y + 0.8, (220, 40, 200, 255))
    c.polygon([(17, 3), (19.5, 7), (14.5, 7)], RED)
    c.polygon([(17, 17), (19.5, 13), (14.5, 13)], RED)
    c.line([(17, 6), (17, 14)], 1.2, RED)
    out["AdjustBand"] = c

    c = Canvas(20)
    band_lane(c)
    cross(c, 14.5, 14.5, 4.5, RED)
    out["DeleteBand"] = c
    return out


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for name, canvas in icons().items():
        canvas.save(os.path.join(here, name + ".png"))
