#!/usr/bin/env python3
"""Draws the icons and cursors of the volume and annotation tool boxes as PNG
files beside this script, with the canvas of the tool box icons. Run it again
after changing a drawing; the PNG files are kept in the repository.
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "toolboxes"))
from draw_icons import Canvas, BLUE, DARK, GEL, BAND, RED, GREEN, ORANGE, WHITE, GREY, plus  # noqa: E402

LIGHT = (225, 230, 238, 255)
GOLD = (190, 150, 40, 255)


def volume_background(c):
    c.round_rect(1, 1, 19, 19, 2, GEL)
    c.circle(8, 9, 4, BAND)


def align_icon(c, horizontal, where):
    """Two bars of different lengths lined up on an edge or centre line."""
    if horizontal:  # left, centre or right edge: bars run across
        bars = [(3.5, 7.5, 10), (9, 13, 6)]
        for y0, y1, length in bars:
            x0 = {0: 2.5, 1: 8 - length / 2, 2: 13.5 - length}[where]
            c.rect(x0, y0, x0 + length, y1, BLUE)
        x = {0: 1.5, 1: 8, 2: 14.5}[where]
        c.line([(x, 1), (x, 15)], 1.1, DARK)
    else:
        bars = [(3.5, 7.5, 10), (9, 13, 6)]
        for x0, x1, length in bars:
            y0 = {0: 2.5, 1: 8 - length / 2, 2: 13.5 - length}[where]
            c.rect(x0, y0, x1, y0 + length, BLUE)
        y = {0: 1.5, 1: 8, 2: 14.5}[where]
        c.line([(1, y), (15, y)], 1.1, DARK)


def rotate_icon(c, left):
    pts = []
    for k in range(0, 28):
        a = math.radians(200 - k * 9) if not left else math.radians(-20 + k * 9)
        pts.append((8 + 5.2 * math.cos(a), 9 - 5.2 * math.sin(a)))
    c.line(pts, 1.8, BLUE)
    (x, y) = pts[-1]
    (px, py) = pts[-3]
    dx, dy = x - px, y - py
    n = math.hypot(dx, dy)
    dx, dy = dx / n, dy / n
    c.polygon([(x + dx * 3, y + dy * 3), (x - dy * 2.8, y + dx * 2.8), (x + dy * 2.8, y - dx * 2.8)], BLUE)


def cursor_cross(c, colour=DARK):
    # The hot spot is the top left corner.
    c.line([(0.5, 0.5), (0.5, 9)], 1.2, colour)
    c.line([(0.5, 0.5), (9, 0.5)], 1.2, colour)
    c.line([(0.5, 0.5), (6, 6)], 1.2, colour)


def icons():
    out = {}

    c = Canvas(20)
    volume_background(c)
    c.frame(3, 4, 13, 14, 1.3, ORANGE)
    plus(c, 15, 15, 4.5, GREEN)
    out["AddRectVolume"] = c

    c = Canvas(20)
    volume_background(c)
    c.circle(8, 9, 5.5, ORANGE, ring=1.3)
    plus(c, 15, 15, 4.5, GREEN)
    out["AddRoundVolume"] = c

    c = Canvas(20)
    volume_background(c)
    c.line([(3, 6), (6, 3.5), (11, 4), (13, 8), (11, 13), (6, 14), (3.5, 11), (3, 6)], 1.3, ORANGE)
    plus(c, 15, 15, 4.5, GREEN)
    out["AddFreehandVolume"] = c

    for name, horizontal, where in (("Left", True, 0), ("HCenter", True, 1), ("Right", True, 2),
                                    ("Top", False, 0), ("VCenter", False, 1), ("Bottom", False, 2)):
        c = Canvas(16)
        align_icon(c, horizontal, where)
        out["AlignObjects" + name] = c

    c = Canvas(32)
    cursor_cross(c)
    c.frame(10, 12, 26, 26, 1.4, ORANGE)
    out["AddRectVolCursor"] = c

    c = Canvas(32)
    cursor_cross(c)
    c.circle(19, 19, 8, ORANGE, ring=1.4)
    out["AddRoundVolCursor"] = c

    c = Canvas(20)
    c.rect(2, 3, 18, 17, (255, 245, 180, 255))
    c.frame(2, 3, 18, 17, 1, GOLD)
    c.rect(5, 5.5, 15, 7.5, DARK)
    c.rect(9, 7.5, 11, 15, DARK)
    out["TextAnno"] = c

    c = Canvas(20)
    c.line([(17, 17), (6, 6)], 1.8, RED)
    c.polygon([(2.5, 2.5), (10, 4.5), (4.5, 10)], RED)
    out["ArrowAnno"] = c

    c = Canvas(16)
    rotate_icon(c, True)
    out["Rotate90Left"] = c

    c = Canvas(16)
    rotate_icon(c, False)
    out["Rotate90Right"] = c

    c = Canvas(32)
    cursor_cross(c)
    c.rect(10, 11, 24, 13.5, DARK)
    c.rect(15.8, 13.5, 18.2, 27, DARK)
    out["TextCursor"] = c

    c = Canvas(32)
    cursor_cross(c)
    c.line([(26, 26), (14, 14)], 1.6, RED)
    c.polygon([(10, 10), (17.5, 12), (12, 17.5)], RED)
    out["ArrowCursor"] = c
    return out


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for name, canvas in icons().items():
        canvas.save(os.path.join(here, name + ".png"))
