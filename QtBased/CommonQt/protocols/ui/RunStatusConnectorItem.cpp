/*
 * Sets up a fixed arrow shape pointing right; the pen is left to the caller.
 */
#include "protocols/ui/RunStatusConnectorItem.h"

#include <QBrush>
#include <QPolygonF>

RunStatusConnectorItem::RunStatusConnectorItem(qreal width, qreal height, QGraphicsItem* parent)
    : QGraphicsPolygonItem(parent)
{
    const qreal w = width, h = height;
    // At 20 by 20 the shaft spans y 5 to 15 and the tip is at (20, 10).
    setPolygon(QPolygonF({QPointF(0, h / 4), QPointF(w / 2, h / 4), QPointF(w / 2, 0), QPointF(w, h / 2),
                          QPointF(w / 2, h), QPointF(w / 2, 3 * h / 4), QPointF(0, 3 * h / 4)}));
    setBrush(QBrush(QColor(113, 111, 100, 25)));
}

RunStatusConnectorItem::~RunStatusConnectorItem() = default;
