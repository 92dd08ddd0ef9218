/*
 * Keeps an arrow as two points in item coordinates and derives the rest from them: rebuildHead
 * turns them into the line and the head triangle, which bounds, grab area and painting then use.
 * Records and setScenePoints speak scene coordinates, so both directions go through the scene
 * mapping, which takes in the position that a drag of the whole arrow leaves behind. A press picks
 * the end to drag, moves shift that point and the release emits posnChanged; a drag elsewhere is
 * left to QGraphicsLineItem and noticed through itemChange.
 */
#include "items/AnnotationArrow.h"

#include "views/GraphicsScene.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionGraphicsItem>

#include <cmath>

namespace {

// The head's geometry keeps these rounded constants, so that arrows look as
// they always did.
constexpr double kFullTurn = 6.28;
constexpr double kHalfTurn = 3.14;
constexpr double kThirdOfHalfTurn = 1.0466666666666666;

// False as well for an item in no scene, since qobject_cast passes a null pointer through.
bool annotationEditing(const QGraphicsItem* item)
{
    auto* graphicsScene = qobject_cast<GraphicsScene*>(item->scene());
    return graphicsScene && graphicsScene->editMode == GraphicsScene::AnnotationEditing;
}

} // namespace

AnnotationArrow::AnnotationArrow(const AnnotationData& data) : QObject(nullptr), QGraphicsLineItem(nullptr)
{
    prepareGeometryChange();
    setAnnotationData(data);
    rebuildHead();
}

AnnotationArrow::~AnnotationArrow() = default;

void AnnotationArrow::setAnnotationData(const AnnotationData& data)
{
    prepareGeometryChange();
    mId = data.id();
    mArrowSize = data.arrowSize();
    mColor = data.textColor();
    // The record's tip is the tail and its end is the head; annotationData pairs them the same
    // way. With the item merely shifted to (10, 0), the scene point (50, 20) is stored as (40,
    // 20).
    mTailPoint = mapFromScene(data.arrowTip());
    mHeadPoint = mapFromScene(data.arrowEnd());
    rebuildHead();
    update();
}

AnnotationData AnnotationArrow::annotationData() const
{
    AnnotationData data(mId);
    data.setType(AnnotationData::kArrowKind);
    data.setArrowSize(mArrowSize);
    data.setTextColor(mColor);
    data.setArrowTip(mapToScene(mTailPoint));
    data.setArrowEnd(mapToScene(mHeadPoint));
    return data;
}

void AnnotationArrow::setScenePoints(const QPointF& tail, const QPointF& head)
{
    prepareGeometryChange();
    mTailPoint = mapFromScene(tail);
    mHeadPoint = mapFromScene(head);
    rebuildHead();
    update();
}

void AnnotationArrow::setColor(const QColor& color)
{
    mColor = color;
    update();
}

QPolygonF AnnotationArrow::arrowHead() const
{
    return mArrowHead;
}

void AnnotationArrow::rebuildHead()
{
    setLine(QLineF(mTailPoint, mHeadPoint));
    const QLineF l = line();
    const double length = l.length();
    // Written as a negation so that a NaN length lands here too. Equal points would otherwise
    // divide zero by zero below; the head collapses to a single point instead.
    if (!(length > 0.0)) {
        mArrowHead = QPolygonF({mHeadPoint, mHeadPoint, mHeadPoint});
        return;
    }
    // acos covers just half a circle, so the sign of dy picks the half. An arrow pointing right
    // gives 0, turned into 6.28; with size 10 the back corners then land about 8.7 behind the head
    // and 5 to either side, a triangle with sides of about 10.
    double a = std::acos(l.dx() / length);
    if (l.dy() >= 0.0)
        a = kFullTurn - a;
    const QPointF h1 = mHeadPoint + QPointF(std::sin(a + kHalfTurn + kThirdOfHalfTurn) * mArrowSize,
                                            std::cos(a + kHalfTurn + kThirdOfHalfTurn) * mArrowSize);
    const QPointF h2 = mHeadPoint + QPointF(std::sin(a - kThirdOfHalfTurn) * mArrowSize,
                                            std::cos(a - kThirdOfHalfTurn) * mArrowSize);
    mArrowHead = QPolygonF({mHeadPoint, h1, h2});
}

QRectF AnnotationArrow::handleAround(const QPointF& point) const
{
    return QRectF(point.x() - kHandleSide / 2.0, point.y() - kHandleSide / 2.0, kHandleSide, kHandleSide);
}

QRectF AnnotationArrow::boundingRect() const
{
    // At least 20 on each side, more than the 17.5 by which a handle reaches past its end. The
    // rectangle is normalized because a head left of or above the tail gives a negative width or
    // height.
    const double extra = (pen().widthF() + 40.0) / 2.0;
    return QRectF(line().p1(), line().p2()).normalized().adjusted(-extra, -extra, extra, extra);
}

QPainterPath AnnotationArrow::shape() const
{
    const QLineF l = line();
    QPointF v(0.0, 0.0);
    // The band is 14 units wide, so the thin line is easy to hit. Without a length there is no
    // normal: v stays zero and just the handles can be grabbed.
    if (l.length() > 0.0) {
        const QLineF normal = l.normalVector().unitVector();
        v = QPointF(normal.dx(), normal.dy()) * 7.0;
    }
    QPainterPath path;
    path.addRect(handleAround(l.p1()));
    QPainterPath band;
    band.addPolygon(QPolygonF({l.p1() - v, l.p1() + v, l.p2() + v, l.p2() - v, l.p1() - v}));
    band.closeSubpath();
    path = path.united(band);
    QPainterPath head;
    head.addRect(handleAround(l.p2()));
    return path.united(head).simplified();
}

void AnnotationArrow::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    painter->save();
    QPen p = pen();
    p.setColor(mColor);
    p.setWidth(2);
    painter->setPen(p);
    painter->setBrush(QBrush(mColor, Qt::SolidPattern));
    painter->setRenderHint(QPainter::Antialiasing, true);
    rebuildHead();
    painter->drawLine(line());
    painter->drawPolygon(mArrowHead, Qt::OddEvenFill);
    painter->restore();
    if (option->state & QStyle::State_Selected) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setBrush(Qt::NoBrush);
        QPen white(Qt::white, 0, Qt::SolidLine);
        white.setCosmetic(true);
        QPen black(Qt::black, 0, Qt::DashLine);
        black.setCosmetic(true);
        // White goes first and the black dashes over it, so the squares show on light and dark
        // ground alike. Cosmetic pens of width 0 stay one pixel wide at any zoom.
        for (const QPen& handlePen : {white, black}) {
            painter->setPen(handlePen);
            painter->drawRect(handleAround(line().p1()));
            painter->drawRect(handleAround(line().p2()));
        }
        painter->restore();
    }
}

void AnnotationArrow::focusInEvent(QFocusEvent* event)
{
    QGraphicsLineItem::focusInEvent(event);
    update();
}

void AnnotationArrow::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsLineItem::mousePressEvent(event);
    if (!annotationEditing(this))
        return;
    // The tail is tested first, so where the two squares of a short arrow overlap, the tail is the
    // end that moves.
    if (handleAround(mTailPoint).contains(event->pos()))
        mDraggedEnd = false;
    else if (handleAround(mHeadPoint).contains(event->pos()))
        mDraggedEnd = true;
    else
        return;
    mDraggingEnd = true;
    setSelected(true);
}

void AnnotationArrow::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (!mDraggingEnd) {
        QGraphicsLineItem::mouseMoveEvent(event);
        return;
    }
    // Has to precede the change of the points, while the scene can still take the old bounds. The
    // base handler is bypassed, so the item's position, and with it the other end, stays put.
    prepareGeometryChange();
    if (mDraggedEnd)
        mHeadPoint = event->pos();
    else
        mTailPoint = event->pos();
    rebuildHead();
    update();
}

void AnnotationArrow::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (mDraggingEnd) {
        mDraggingEnd = false;
        emit posnChanged(annotationData());
    } else if (mMoved) {
        mMoved = false;
        emit posnChanged(annotationData());
    }
    QGraphicsLineItem::mouseReleaseEvent(event);
}

QVariant AnnotationArrow::itemChange(GraphicsItemChange change, const QVariant& value)
{
    const QVariant result = QGraphicsLineItem::itemChange(change, value);
    // Qt sends this change only to items with ItemSendsGeometryChanges, before the position is
    // applied. It just marks the move; the release reports it once, however many steps the drag
    // took.
    if (change == ItemPositionChange && scene() && value.toPointF() != QPointF(0.0, 0.0))
        mMoved = true;
    return result;
}
