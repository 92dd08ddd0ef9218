// The arithmetic of aligning selected annotations or volumes: the bounds of
// all selected objects, and the whole-pixel offset that brings one object's
// rectangle to the chosen edge or centre of those bounds.
#pragma once

#include <QPoint>
#include <QRectF>

struct AlignmentBounds
{
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

enum AlignmentMode {
    AlignLeft = 0,
    AlignHorizontalCentre = 1,
    AlignRight = 2,
    AlignTop = 3,
    AlignVerticalCentre = 4,
    AlignBottom = 5
};

// The scene rectangle turned inside out, truncated to integers, so that the
// first object widened into it sets every edge.
AlignmentBounds invertedSceneBounds(const QRectF& sceneRect);
// Takes the inclusive rectangle x1..x2, y1..y2 into the bounds.
void widenBounds(AlignmentBounds& bounds, int x1, int y1, int x2, int y2);
// The offset that aligns the rectangle for the mode; (0, 0) for another mode.
// Halves truncate toward zero.
QPoint alignmentOffset(int mode, const AlignmentBounds& bounds, int x1, int y1, int x2, int y2);
