/*
 * Works out in three steps how far an object moves to line up with a group: start from the
 * inverted bounds, widen them with the group's objects, then take the offsets. The caller carries
 * the bounds between steps.
 */
#include "document/Alignment.h"

#include <algorithm>

AlignmentBounds invertedSceneBounds(const QRectF& sceneRect)
{
    AlignmentBounds b;
    b.left = int(sceneRect.x() + sceneRect.width());
    b.right = int(sceneRect.x());
    b.top = int(sceneRect.y() + sceneRect.height());
    b.bottom = int(sceneRect.y());
    return b;
}

void widenBounds(AlignmentBounds& bounds, int x1, int y1, int x2, int y2)
{
    bounds.left = std::min(bounds.left, x1);
    bounds.right = std::max(bounds.right, x2);
    bounds.top = std::min(bounds.top, y1);
    bounds.bottom = std::max(bounds.bottom, y2);
}

QPoint alignmentOffset(int mode, const AlignmentBounds& b, int x1, int y1, int x2, int y2)
{
    switch (mode) {
    case AlignLeft:
        return QPoint(b.left - x1, 0);
    case AlignHorizontalCentre:
        // With bounds 0 to 101 and an object from 10 to 20 the offset is 0 + 50 - 15 = 35.
        return QPoint(b.left + (b.right - b.left) / 2 - (x1 + x2) / 2, 0);
    case AlignRight:
        return QPoint(b.right - x2, 0);
    case AlignTop:
        return QPoint(0, b.top - y1);
    case AlignVerticalCentre:
        return QPoint(0, b.top + (b.bottom - b.top) / 2 - (y1 + y2) / 2);
    case AlignBottom:
        return QPoint(0, b.bottom - y2);
    default:
        return QPoint(0, 0);
    }
}
