#!/usr/bin/env python3
"""Draws the icons of the image tool box as PNG files beside this script,
with the canvas and helpers of draw_icons.py. Run it again after changing a
drawing; the PNG files are kept in the repository.
"""
import math
import os

from draw_icons import Canvas, GEL, BAND, LANE, RED, GREY, WHITE, gel, arrow_h


def arc_arrow(c, cx, cy, r, start, end, colour, w=1.6, head=3.2):
    """An arc from angle start to end (degrees, counter-clockwise on screen) with a head at the end."""
    steps = 24
    pts = []
    for i in range(steps + 1):
        a = math.radians(start + (end - start) * i / steps)
        pts.append((cx + r * math.cos(a), cy - r * math.sin(a)))
    c.line(pts[:-3], w, colour)
    a = math.radians(end)
    tip = (cx + r * math.cos(a), cy - r * math.sin(a))
    # Tangent direction of travel at the end.
    sign = 1 if end > start else -1
    tx, ty = -math.sin(a) * sign, -math.cos(a) * sign
    nx, ny = -ty, tx
    back = (tip[0] - tx * head, tip[1] - ty * head)
    c.polygon([tip, (back[0] + nx * head * 0.6, back[1] + ny * head * 0.6),
               (back[0] - nx * head * 0.6, back[1] - ny * head * 0.6)], colour)


def arrow_v(c, x, y0, y1, colour, w=1.5, head=3):
    c.line([(x, y0 + head * 0.5), (x, y1 - head * 0.5)], w, colour)
    c.polygon([(x, y0), (x - head * 0.8, y0 + head), (x + head * 0.8, y0 + head)], colour)
    c.polygon([(x, y1), (x - head * 0.8, y1 - head), (x + head * 0.8, y1 - head)], colour)


def icons():
    out = {}

    c = Canvas(20)
    gel(c, 2, 2, 18, 12, 3)
    arrow_h(c, 3, 17, 16, LANE)
    out["HorizontalFlip"] = c

    c = Canvas(20)
    gel(c, 2, 2, 13, 18, 2)
    arrow_v(c, 16.5, 3, 17, LANE)
    out["VerticalFlip"] = c

    c = Canvas(20)
    gel(c, 6, 6, 16, 18, 2)
    arc_arrow(c, 10, 10.5, 7, 10, 165, LANE, w=1.8, head=5)
    out["Rotate90Left"] = c

    c = Canvas(20)
    gel(c, 4, 6, 14, 18, 2)
    arc_arrow(c, 10, 10.5, 7, 170, 15, LANE, w=1.8, head=5)
    out["Rotate90Right"] = c

    c = Canvas(20)
    gel(c, 5, 5, 15, 15, 2)
    c.line([(2, 10), (18, 10)], 1.2, RED)
    c.line([(10, 2), (10, 18)], 1.2, RED)
    arc_arrow(c, 10, 10, 8, 200, 335, LANE, w=1.5, head=4)
    out["CustomRotate"] = c

    c = Canvas(20)
    gel(c, 2, 2, 18, 18, 3)
    c.frame(5, 5, 15, 15, 1.2, RED)
    c.rect(1, 4.4, 5, 5.6, GREY)
    c.rect(4.4, 1, 5.6, 5, GREY)
    c.rect(15, 14.4, 19, 15.6, GREY)
    c.rect(14.4, 15, 15.6, 19, GREY)
    out["CropImage"] = c
    return out


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for name, canvas in icons().items():
        canvas.save(os.path.join(here, name + ".png"))
