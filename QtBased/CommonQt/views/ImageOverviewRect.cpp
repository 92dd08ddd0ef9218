/*
 * Passes mouse events to the base rectangle unless locked, and reports new positions to the
 * handler only between press and release. Positions set by program code therefore do not pan the
 * master outside a drag.
 */
#include "views/ImageOverviewRect.h"

#include "views/ImageOverviewHandler.h"

#include <QGraphicsSceneMouseEvent>

ImageOverviewRect::ImageOverviewRect(qreal width, qreal height, ImageOverviewHandler* owner)
    : GraphicsRectItem(width, height), handler(owner)
{
}

void ImageOverviewRect::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (locked) {
        // An ignored press is offered to whatever lies beneath the item.
        event->ignore();
        return;
    }
    // Set before the base class handles the press, so that a move it causes is already reported.
    dragging = true;
    GraphicsRectItem::mousePressEvent(event);
}

void ImageOverviewRect::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (locked)
        return;
    GraphicsRectItem::mouseMoveEvent(event);
}

void ImageOverviewRect::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (locked) {
        event->ignore();
        return;
    }
    dragging = false;
    GraphicsRectItem::mouseReleaseEvent(event);
}

QVariant ImageOverviewRect::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // The base class goes first and its result is returned unchanged.
    const QVariant result = GraphicsRectItem::itemChange(change, value);
    // The master follows the drag without reporting back, so the rectangle is
    // not moved under the user's hand.
    if (change == ItemPositionHasChanged && scene() && dragging && handler)
        handler->rectMoved(value.toPointF(), rect().size());
    return result;
}
