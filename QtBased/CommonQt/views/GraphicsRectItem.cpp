/*
 * Lets the user move a rectangle or drag its edges and corners on an image view. A press
 * classifies the point by hitTest and may start a resize; moves then reshape rect(), while the
 * base class handles plain moves. The release brings the rectangle's origin back to (0, 0) and
 * puts the offset into pos(). The optional limit to the image acts in two places: mouseMoveEvent
 * clamps the dragged point, itemChange the position. Painting sets mHandleSize and mLabelRect,
 * which hit testing and boundingRect read later, so they follow the zoom of the last paint.
 */
#include "views/GraphicsRectItem.h"

#include "model/Geometry.h"
#include "views/GraphicsScene.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPen>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>

namespace {

// Rounds halves up for values from 0 on: 2.4 gives 2 and 2.5 gives 3.
qreal snapped(qreal v)
{
    return std::trunc(v + 0.5);
}

Qt::CursorShape diagonalCursor(int handle)
{
    return handle == GraphicsRectItem::TopRight || handle == GraphicsRectItem::BottomLeft ? Qt::SizeBDiagCursor
                                                                                         : Qt::SizeFDiagCursor;
}

bool isCorner(int handle)
{
    return handle >= GraphicsRectItem::TopRight && handle <= GraphicsRectItem::BottomRight;
}

} // namespace

GraphicsRectItem::GraphicsRectItem(qreal width, qreal height, QGraphicsItem* parent, QGraphicsScene* scene)
    : QObject(nullptr), QGraphicsRectItem(0.0, 0.0, width, height, parent)
{
    // Until its creator gives it another, the item draws a line one device
    // pixel wide at every zoom; Qt 5's default pen would grow with the view,
    // and the selection outline and handles take this pen's width.
    setPen(QPen(Qt::black, 0));
    // Without this flag Qt sends no ItemPositionChange to itemChange, and a moved item could leave
    // the image.
    setFlag(QGraphicsItem::ItemSendsGeometryChanges);
    setAcceptHoverEvents(true);
    if (scene && !parent)
        scene->addItem(this);
}

GraphicsRectItem::~GraphicsRectItem() = default;

// boundingRect includes the label area only while the text is not empty, so setting or clearing it
// can change the bounds.
void GraphicsRectItem::setLabel(const QString& text)
{
    prepareGeometryChange();
    mLabel = text;
    update();
}

// Maps the two unit vectors and measures their lengths, so a rotation does not change the result;
// axis scales of 4 and 9 give 6.
qreal GraphicsRectItem::painterScale(const QTransform& t)
{
    if (t.type() <= QTransform::TxTranslate)
        return 1.0;
    const QPointF origin = t.map(QPointF(0, 0));
    const QPointF ex = t.map(QPointF(1, 0)) - origin;
    const QPointF ey = t.map(QPointF(0, 1)) - origin;
    return std::sqrt(std::hypot(ex.x(), ex.y()) * std::hypot(ey.x(), ey.y()));
}

bool GraphicsRectItem::imageBounds(QRectF& bounds) const
{
    const auto* graphicsScene = qobject_cast<const GraphicsScene*>(scene());
    if (!graphicsScene)
        return false;
    const QRect& r = graphicsScene->imageRect;
    // QRect's right() is left + width - 1, so the 1 is added back: an image 100 wide has right()
    // 99 and bounds from 0 to 100.
    bounds = QRectF(r.left(), r.top(), r.right() - r.left() + 1, r.bottom() - r.top() + 1);
    return true;
}

int GraphicsRectItem::hitTest(const QPointF& scenePoint) const
{
    const QPointF p = mapFromScene(scenePoint);
    const QRectF r = rect();
    const OstrelNative::RectF box(static_cast<float>(r.left()), static_cast<float>(r.top()),
                                  static_cast<float>(r.x() + r.width()), static_cast<float>(r.y() + r.height()));
    const float tolerance = resizable ? mHandleSize : 0.0f;
    return box.hitTestHandle(OstrelNative::FloatPoint(static_cast<float>(p.x()), static_cast<float>(p.y())),
                             tolerance);
}

void GraphicsRectItem::updateCursor(const QPointF& scenePoint)
{
    const int code = hitTest(scenePoint);
    switch (code) {
    case Left:
    case Right:
        if (resizable)
            setCursor(Qt::SizeHorCursor);
        break;
    case Top:
    case Bottom:
        if (resizable)
            setCursor(Qt::SizeVerCursor);
        break;
    case TopRight:
    case BottomLeft:
    case TopLeft:
    case BottomRight:
        if (resizable)
            setCursor(diagonalCursor(code));
        break;
    case Inside:
        // A resizable item that cannot move drops the resize cursor that an edge left behind.
        if (flags() & QGraphicsItem::ItemIsMovable)
            setCursor(Qt::SizeAllCursor);
        else if (resizable)
            unsetCursor();
        break;
    default:
        break;
    }
}

void GraphicsRectItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    if (!mResizing)
        updateCursor(event->scenePos());
    QGraphicsRectItem::hoverMoveEvent(event);
}

void GraphicsRectItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    if (!mResizing)
        unsetCursor();
    QGraphicsRectItem::hoverLeaveEvent(event);
}

void GraphicsRectItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsRectItem::mousePressEvent(event);
    updateCursor(event->scenePos());
    const int code = hitTest(event->scenePos());
    // shape() reaches beyond the rectangle, so a press can also land Outside; that starts no
    // resize.
    if (resizable && code != Inside && code != Outside) {
        mResizing = true;
        mActiveHandle = code;
    }
}

void GraphicsRectItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (!mResizing) {
        QGraphicsRectItem::mouseMoveEvent(event);
        return;
    }
    QPointF p = event->scenePos();
    QRectF bounds;
    // Clamped before mapping to item units, because the image bounds are scene coordinates.
    if (keepInImage && imageBounds(bounds) && !bounds.contains(p)) {
        p.setX(std::clamp(p.x(), bounds.left(), bounds.right()));
        p.setY(std::clamp(p.y(), bounds.top(), bounds.bottom()));
    }
    QPointF q = mapFromScene(p);
    if (snapToPixels)
        q = QPointF(snapped(q.x()), snapped(q.y()));

    QRectF r = rect();
    const int handle = mActiveHandle;
    if (handle == Left || handle == TopLeft || handle == BottomLeft)
        r.setLeft(q.x());
    if (handle == Right || handle == TopRight || handle == BottomRight)
        r.setWidth(q.x() - r.x());
    if (handle == Top || handle == TopLeft || handle == TopRight)
        r.setTop(q.y());
    if (handle == Bottom || handle == BottomLeft || handle == BottomRight)
        r.setHeight(q.y() - r.y());

    // Dragged past the opposite side: the drag goes on as one of that side.
    if (r.width() < 0) {
        // Indexed by the handle code. Dragging Left of a rectangle from 0 to 10 over to 12 gives
        // width -2: the handle becomes Right and normalized() makes the span 10 to 12, so the next
        // move sets the right edge.
        static const int flippedX[] = {Right, Top, Left, Bottom, TopLeft, TopRight, BottomRight, BottomLeft};
        mActiveHandle = flippedX[mActiveHandle];
        if (isCorner(mActiveHandle))
            setCursor(diagonalCursor(mActiveHandle));
    }
    if (r.height() < 0) {
        // Reads the handle that the first table may have changed, so a corner crossing both sides
        // in one move goes from TopLeft through TopRight to BottomRight.
        static const int flippedY[] = {Left, Bottom, Right, Top, BottomRight, BottomLeft, TopLeft, TopRight};
        mActiveHandle = flippedY[mActiveHandle];
        if (isCorner(mActiveHandle))
            setCursor(diagonalCursor(mActiveHandle));
    }
    prepareGeometryChange();
    setRect(r.normalized());
    event->accept();
}

// Turns a side of exactly 0 into 1. With keepInImage, a side at the far border becomes 2 units
// reaching back: in an image 100 wide (right() is 99), x 99 with width 1 would end at 100, so it
// becomes x 98 with width 2.
void GraphicsRectItem::applyEmptySizeRule()
{
    QRectF bounds;
    if (!imageBounds(bounds))
        return;
    const QRect& image = static_cast<GraphicsScene*>(scene())->imageRect;
    QRectF r = rect();
    const QPointF origin = pos();
    if (r.width() == 0.0) {
        r.setWidth(1.0);
        if (keepInImage && image.right() < origin.x() + r.x() + r.width()) {
            r.moveLeft(r.x() - 1.0);
            r.setWidth(2.0);
        }
    }
    if (r.height() == 0.0) {
        r.setHeight(1.0);
        if (keepInImage && image.bottom() < origin.y() + r.y() + r.height()) {
            r.moveTop(r.y() - 1.0);
            r.setHeight(2.0);
        }
    }
    if (r != rect()) {
        prepareGeometryChange();
        setRect(r);
    }
}

void GraphicsRectItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsRectItem::mouseReleaseEvent(event);
    if (mResizing) {
        mResizing = false;
        mActiveHandle = Outside;
        applyEmptySizeRule();
        const QRectF r = rect();
        // Moves the offset from the rectangle into the position: pos (20, 30) with rect corner (5,
        // -3) becomes pos (25, 27) with corner (0, 0). itemChange relies on this, as it takes the
        // position for the top-left corner.
        if (r.topLeft() != QPointF(0, 0)) {
            prepareGeometryChange();
            setRect(QRectF(0, 0, r.width(), r.height()));
            setPos(pos() + r.topLeft());
        }
        update();
    }
    if (snapToPixels)
        setPos(snapped(pos().x()), snapped(pos().y()));
}

void GraphicsRectItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsRectItem::mouseDoubleClickEvent(event);
    emit itemDoubleClicked(this);
}

QVariant GraphicsRectItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    QRectF bounds;
    if (change == ItemPositionChange && scene() && keepInImage && imageBounds(bounds)) {
        QPointF p = value.toPointF();
        const QSizeF size = rect().size();
        if (!bounds.contains(QRectF(p, size))) {
            // The minimum is applied last, so an item larger than the image lines up with the far
            // edge: 120 wide in an image of 100 gives x -20. std::clamp is undefined when the
            // lower limit exceeds the upper, as it would here.
            p.setX(std::min(bounds.left() + bounds.width() - size.width(), std::max(bounds.left(), p.x())));
            p.setY(std::min(bounds.top() + bounds.height() - size.height(), std::max(bounds.top(), p.y())));
        }
        return p;
    }
    return QGraphicsRectItem::itemChange(change, value);
}

QRectF GraphicsRectItem::boundingRect() const
{
    const qreal grow = std::max(pen().widthF() / 2.0, static_cast<qreal>(mHandleSize) / 2.0);
    QRectF bounds = rect().adjusted(-grow, -grow, grow, grow);
    if (!mLabel.isEmpty())
        bounds = bounds.united(mLabelRect);
    return bounds;
}

// The whole bounding rectangle takes the mouse, so the outer halves of the handles and a label
// wider than the rectangle can be pressed too.
QPainterPath GraphicsRectItem::shape() const
{
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

void GraphicsRectItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    // Five device pixels in item units, 1.25 at zoom 4. The scale is known only while painting, so
    // the value is stored for hitTest and boundingRect.
    const float handle = static_cast<float>(kHandlePixels / painterScale(painter->worldTransform()));
    if (handle != mHandleSize) {
        prepareGeometryChange();
        mHandleSize = handle;
    }
    painter->setPen(pen());
    painter->setBrush(brush());
    const QRectF r = rect();
    if (!(option->state & QStyle::State_Selected) && !alwaysShowHandles) {
        if (!mLabel.isEmpty())
            paintLabel(painter, option);
        painter->drawRect(r);
        return;
    }
    QPen red(Qt::red, pen().widthF());
    painter->setPen(red);
    if (!mLabel.isEmpty())
        paintLabel(painter, option);
    // A solid white outline goes first and fills the gaps between the red dashes.
    if (mResizing) {
        painter->setPen(QPen(Qt::white, pen().widthF()));
        painter->drawRect(r);
        red.setStyle(Qt::DashLine);
        painter->setPen(red);
    }
    painter->drawRect(r);
    painter->setBrush(QBrush(Qt::white, Qt::SolidPattern));
    const qreal h = mHandleSize;
    for (const QPointF& corner : {r.bottomLeft(), r.bottomRight(), r.topLeft(), r.topRight()})
        painter->drawRect(QRectF(corner.x() - h / 2, corner.y() - h / 2, h, h));
}

void GraphicsRectItem::paintLabel(QPainter* painter, const QStyleOptionGraphicsItem*)
{
    QFont font(QStringLiteral("Helvetica"));
    font.setWeight(QFont::Bold);
    font.setItalic(false);
    // Counters the zoom within limits: scale 0.5 gives 24 points, while scale 2 would give 6 and
    // is raised to 10.
    const int points = static_cast<int>(12.0 / painterScale(painter->worldTransform()));
    font.setPointSize(std::clamp(points, 10, 100));
    const QFontMetricsF metrics(font);
    const QRectF box = metrics.boundingRect(mLabel);
    const QPointF centre = rect().center();
    const QPointF baseline(centre.x() - box.width() / 2, centre.y() + box.height() / 3);
    painter->setFont(font);
    painter->drawText(baseline, mLabel);
    // drawText places the baseline, so the top of the recorded area lies one ascent above it.
    const QRectF labelRect(baseline.x(), baseline.y() - metrics.ascent(), box.width(), box.height());
    if (labelRect != mLabelRect) {
        prepareGeometryChange();
        mLabelRect = labelRect;
    }
}
