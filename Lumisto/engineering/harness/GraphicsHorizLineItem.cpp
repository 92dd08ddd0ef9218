/*
 * Draws a line that moves only up and down inside a scene and can be hit beside its pen stroke.
 * One outline, built from the current line, decides what the pointer hits and also widens the
 * repaint area. Mouse events go to the base class first, which does the dragging; the positions it
 * proposes come back through the item-change hook, where the x is replaced.
 */
#include "harness/GraphicsHorizLineItem.h"

#include "views/GraphicsScene.h"

#include <QCursor>
#include <QGraphicsSceneMouseEvent>
#include <QPainterPath>

namespace {
constexpr qreal kMargin = 5.0;
}

GraphicsHorizLineItem::GraphicsHorizLineItem(const QPointF& first, const QPointF& second, QGraphicsItem* parent)
    : QGraphicsLineItem(parent), mFirst(first), mSecond(second)
{
    // Without this flag Qt doesn't report position changes to itemChange(), and the x would not be
    // held.
    setFlag(QGraphicsItem::ItemSendsGeometryChanges, true);
    setLine(QLineF(first, second));
    setAcceptHoverEvents(true);
}

GraphicsHorizLineItem::~GraphicsHorizLineItem() = default;

QPainterPath GraphicsHorizLineItem::shape() const
{
    const QLineF l = line();
    QPainterPath path;
    // A line from (10, 50) to (110, 50) gives the rectangle from (5, 45) to (115, 55); the first
    // point is taken as the left one.
    path.moveTo(l.x1() - kMargin, l.y1() + kMargin);
    path.lineTo(l.x1() - kMargin, l.y1() - kMargin);
    path.lineTo(l.x2() + kMargin, l.y2() - kMargin);
    path.lineTo(l.x2() + kMargin, l.y2() + kMargin);
    path.closeSubpath();
    return path;
}

QRectF GraphicsHorizLineItem::boundingRect() const
{
    // The hit area is wider than the pen; both must repaint.
    return shape().boundingRect().united(QGraphicsLineItem::boundingRect());
}

void GraphicsHorizLineItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    QGraphicsLineItem::hoverEnterEvent(event);
    setCursor(Qt::SizeVerCursor);
}

void GraphicsHorizLineItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    QGraphicsLineItem::hoverLeaveEvent(event);
    unsetCursor();
}

void GraphicsHorizLineItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsLineItem::mousePressEvent(event);
    // The view must not start a rubber band or a pan under a line it drags.
    if (event->isAccepted()) {
        if (auto* graphicsScene = dynamic_cast<GraphicsScene*>(scene()))
            graphicsScene->pressTaken = true;
    }
}

void GraphicsHorizLineItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsLineItem::mouseMoveEvent(event);
}

void GraphicsHorizLineItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsLineItem::mouseReleaseEvent(event);
}

QVariant GraphicsHorizLineItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemPositionChange && scene()) {
        QPointF position = value.toPointF();
        position.setX(mFirst.x());
        // The returned point takes the place of the proposed one, with its y unchanged.
        return position;
    }
    return QGraphicsLineItem::itemChange(change, value);
}
