#!/usr/bin/env python3
"""Draws the icons of the main window's commands (24 x 24) as PNG files beside
this script, the placing cursor of the synthetic image tool (32 x 32, its hot
spot the arrow's tip at the top left corner), and the three document tool-bar
icons that the common library lacked into ../commonQt, with the canvas and
helpers of the tool box icons.
Run it again after changing a drawing; the PNG files are kept in the repository.
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "toolboxes"))

from draw_icons import (BAND, BLUE, DARK, GEL, GREEN, GREY, LANE, ORANGE, RED, WHITE,  # noqa: E402
                        Canvas, gel, plus)

PAPER = (250, 250, 246, 255)
PAPER_EDGE = (120, 125, 135, 255)
FOLDER = (235, 185, 70, 255)
FOLDER_DARK = (190, 140, 40, 255)
SKY = (190, 220, 245, 255)


def page(c, x0, y0, x1, y1, fold=4.5):
    """A sheet of paper with a folded top-right corner."""
    c.polygon([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)], PAPER_EDGE)
    c.polygon([(x0 + 1, y0 + 1), (x1 - fold - 0.4, y0 + 1), (x1 - 1, y0 + fold + 0.4), (x1 - 1, y1 - 1),
               (x0 + 1, y1 - 1)], PAPER)
    c.polygon([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)], PAPER_EDGE)


def text_lines(c, x0, x1, ys, colour=GREY):
    for y in ys:
        c.rect(x0, y, x1, y + 1.1, colour)


def curved_arrow(c, clockwise, colour):
    """The undo (counter-clockwise) or redo (clockwise) arrow: a half turn with a head."""
    cx, cy, r = 12, 13, 6.5
    steps = 20
    pts = []
    for i in range(steps + 1):
        a = math.pi * i / steps  # from the left, over the top, to the right
        x = cx - r * math.cos(a)
        y = cy - r * math.sin(a) * 0.9
        pts.append((x, y))
    if clockwise:
        c.line(pts[:-1], 2.6, colour)
        tip = (cx + r, cy + 5)
        c.polygon([tip, (cx + r - 4.5, cy - 0.5), (cx + r + 4.5, cy - 0.5)], colour)
    else:
        c.line(pts[1:], 2.6, colour)
        tip = (cx - r, cy + 5)
        c.polygon([tip, (cx - r - 4.5, cy - 0.5), (cx - r + 4.5, cy - 0.5)], colour)


def main_icons():
    out = {}

    c = Canvas(24)
    page(c, 4, 2, 19, 22)
    text_lines(c, 7, 15, (9, 12, 15))
    plus(c, 17.5, 17.5, 5, GREEN)
    out["New"] = c

    c = Canvas(24)
    c.polygon([(2, 6), (9, 6), (11, 8), (20, 8), (20, 20), (2, 20)], FOLDER_DARK)
    page(c, 6, 3, 18, 15, 3)
    c.polygon([(2, 20), (5, 11), (23, 11), (20, 20)], FOLDER)
    out["Open"] = c

    c = Canvas(24)
    c.round_rect(3, 3, 21, 21, 2, BLUE)
    c.rect(7, 3.5, 17, 10, WHITE)
    c.rect(14, 4.5, 16, 9, BLUE)
    c.round_rect(6.5, 13.5, 17.5, 21, 1, (225, 230, 238, 255))
    text_lines(c, 8.5, 15.5, (15.5, 18), DARK)
    out["Save"] = c

    c = Canvas(24)
    c.rect(7, 2, 17, 9, PAPER)
    c.frame(7, 2, 17, 9, 0.9, PAPER_EDGE)
    c.round_rect(2, 8, 22, 17, 2, DARK)
    c.circle(18.5, 11, 1, GREEN)
    c.rect(6, 14, 18, 22, PAPER)
    c.frame(6, 14, 18, 22, 0.9, PAPER_EDGE)
    text_lines(c, 8, 16, (17, 19.3))
    out["Print"] = c

    c = Canvas(24)
    page(c, 4, 2, 19, 22)
    c.frame(6.5, 5, 16.5, 19.5, 0.8, LANE)
    c.line([(6.5, 3), (6.5, 5)], 0.8, RED)
    c.line([(16.5, 3), (16.5, 5)], 0.8, RED)
    c.line([(2, 5), (4, 5)], 0.8, RED)
    out["PageSetup"] = c

    c = Canvas(24)
    curved_arrow(c, False, BLUE)
    out["Undo"] = c

    c = Canvas(24)
    curved_arrow(c, True, BLUE)
    out["Redo"] = c

    c = Canvas(24)
    c.round_rect(2, 7, 22, 20, 2.5, DARK)
    c.rect(8, 4.5, 14, 7.5, DARK)
    c.circle(12, 13.5, 5, GREY)
    c.circle(12, 13.5, 3.4, GEL)
    c.circle(11, 12.5, 1, WHITE)
    c.rect(17.5, 9, 20, 10.5, ORANGE)
    out["Snapshot"] = c

    c = Canvas(24)
    c.rect(2, 4, 22, 20, WHITE)
    c.rect(2, 4, 22, 8, LANE)
    for x in (8.5, 15.5):
        c.rect(x, 4, x + 0.8, 20, PAPER_EDGE)
    for y in (12, 16):
        c.rect(2, y, 22, y + 0.8, PAPER_EDGE)
    c.frame(2, 4, 22, 20, 1, DARK)
    out["AnalysisTable"] = c

    c = Canvas(24)
    page(c, 4, 2, 20, 22)
    c.rect(7, 5, 13, 11, GEL)
    c.rect(8, 7, 12, 7.8, BAND)
    c.rect(8, 9, 12, 9.8, BAND)
    text_lines(c, 7, 17, (13, 15.5, 18))
    text_lines(c, 14.5, 17, (6, 8.5), BLUE)
    out["Report"] = c

    c = Canvas(24)
    c.polygon([(12, 6), (2, 4), (2, 19), (12, 21)], BLUE)
    c.polygon([(12, 6), (22, 4), (22, 19), (12, 21)], LANE)
    c.polygon([(12, 7.5), (3.5, 6), (3.5, 17.5), (12, 19.3)], PAPER)
    c.polygon([(12, 7.5), (20.5, 6), (20.5, 17.5), (12, 19.3)], PAPER)
    for k in range(3):
        c.line([(5, 9 + 3 * k), (10.5, 10 + 3 * k)], 0.9, GREY)
        c.line([(13.5, 10 + 3 * k), (19, 9 + 3 * k)], 0.9, GREY)
    out["Tutorial"] = c

    c = Canvas(24)
    c.polygon([(12, 2.5), (22, 11.5), (19.5, 11.5), (19.5, 21), (4.5, 21), (4.5, 11.5), (2, 11.5)], ORANGE)
    c.rect(10, 14, 14, 21, DARK)
    c.rect(6.5, 12.5, 9, 15, SKY)
    c.rect(15, 12.5, 17.5, 15, SKY)
    out["StartPage"] = c

    c = Canvas(24)
    page(c, 3, 2, 17, 22)
    for k, y in enumerate((7, 11.5, 16)):
        c.rect(5.5, y, 7.5, y + 2, GREEN if k < 2 else GREY)
        c.rect(9, y + 0.5, 14.5, y + 1.5, GREY)
    c.circle(18, 17, 5.2, GREY)
    c.circle(18, 17, 2, WHITE)
    for k in range(6):
        a = k * math.pi / 3
        c.circle(18 + 5.4 * math.cos(a), 17 + 5.4 * math.sin(a), 1.3, GREY)
    out["DefaultProtocolSetup"] = c

    c = Canvas(24)
    c.line([(3, 2), (3, 21), (22, 21)], 1.4, DARK)
    pts = []
    for i in range(61):
        x = 4 + 17.5 * i / 60
        y = 19.5
        for (px, h) in ((8, 9), (12.5, 14), (15.5, 6), (19, 11)):
            y -= h * math.exp(-((x - px) / 0.9) ** 2)
        pts.append((x, y))
    c.line(pts, 1.4, RED)
    out["LaneProfile"] = c

    # The icons of the sub-windows of the document area.
    c = Canvas(24)
    c.round_rect(2, 3, 22, 21, 1.5, DARK)
    c.rect(2, 3, 22, 6.5, BLUE)
    gel(c, 4, 8, 20, 19, 3)
    out["ImageWindow"] = c

    c = Canvas(24)
    c.round_rect(2, 3, 22, 21, 1.5, DARK)
    c.rect(2, 3, 22, 6.5, GREEN)
    c.rect(3.5, 8, 20.5, 19.5, PAPER)
    for k, y in enumerate((10, 13.5, 17)):
        c.circle(6.5, y + 0.6, 1.3, GREEN if k < 2 else GREY)
        c.rect(9, y, 18.5, y + 1.2, GREY)
    out["ProtocolWindow"] = c

    # The small icons of the Start Page's recent protocol and image links.
    c = Canvas(16)
    page(c, 2.5, 1, 13.5, 15, fold=3.5)
    for k, y in enumerate((5, 8, 11)):
        c.circle(5, y + 0.5, 1.0, GREEN if k < 2 else GREY)
        c.rect(7, y, 11.5, y + 1, GREY)
    out["Ptl16"] = c

    c = Canvas(16)
    c.round_rect(1, 2, 15, 14, 1.0, DARK)
    gel(c, 2.5, 3.5, 13.5, 12.5, 3)
    out["Scn16"] = c
    return out


def cursor_images():
    out = {}

    c = Canvas(32)
    # An arrow whose tip is the top left pixel, white with a dark outline so
    # it shows on a dark gel and on a light one, and a plus beside it.
    arrow = [(0, 0), (0, 17), (4.2, 13.2), (7.2, 20), (10, 18.8), (7.2, 12.2), (12.5, 12.2)]
    c.polygon(arrow, DARK)
    inner = [(1.3, 3.1), (1.3, 14.1), (4.6, 11.1), (7.8, 18.2), (8.6, 17.8), (5.4, 10.8), (9.4, 10.8)]
    c.polygon(inner, WHITE)
    c.rect(20, 14, 23.5, 30, DARK)
    c.rect(14, 20, 30, 23.5, DARK)
    c.rect(21, 15, 22.5, 29, WHITE)
    c.rect(15, 21, 29, 22.5, WHITE)
    out["AddCursor"] = c
    return out


def document_icons():
    out = {}

    c = Canvas(24)
    c.rect(6, 6, 18, 18, GEL)
    for x in (8, 12, 15.5):
        c.rect(x, 10, x + 1.6, 11, BAND)
        c.rect(x, 13.5, x + 1.6, 14.5, BAND)
    for (x, y, dx, dy) in ((2, 2, 1, 1), (22, 2, -1, 1), (2, 22, 1, -1), (22, 22, -1, -1)):
        c.line([(x, y + dy * 5), (x, y), (x + dx * 5, y)], 1.8, BLUE)
    out["FitInWindow"] = c

    c = Canvas(24)
    c.circle(12, 12, 9.5, DARK)
    c.circle(12, 12, 8.3, WHITE)
    c.fill(lambda x, y: math.hypot(x - 12, y - 12) <= 8.3 and x >= 12, DARK, (12, 3, 21, 21))
    c.circle(12, 12, 9.5, DARK, ring=1.2)
    out["Contrast"] = c

    c = Canvas(24)
    steps = 18
    for i in range(steps):
        t = i / (steps - 1)
        # A colour ramp from black through red and yellow to white, as a colormap.
        r = min(255, int(255 * min(1.0, t * 2.2)))
        g = min(255, int(255 * max(0.0, min(1.0, t * 2.2 - 0.8))))
        b = min(255, int(255 * max(0.0, t * 3 - 2)))
        x = 3 + 18 * i / steps
        c.rect(x, 4, x + 18 / steps + 0.05, 14, (r, g, b, 255))
    c.frame(3, 4, 21, 14, 0.8, DARK)
    c.polygon([(12, 15), (8.5, 20.5), (15.5, 20.5)], DARK)
    out["ImageColor"] = c
    return out


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for name, canvas in list(main_icons().items()) + list(cursor_images().items()):
        canvas.save(os.path.join(here, name + ".png"))
    common = os.path.join(here, "..", "commonQt")
    for name, canvas in document_icons().items():
        canvas.save(os.path.join(common, name + ".png"))
