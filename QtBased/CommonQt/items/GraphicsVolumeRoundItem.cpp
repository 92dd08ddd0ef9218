/*
 * Keeps a centre pixel and a radius and derives the outline polygon from them, which painting and
 * the bounding rectangle both read. A press asks handleAt where it landed: inside starts a move,
 * the rim starts a resize, outside is ignored. A resize goes through setRadius at each change,
 * while a move is left to the base class and mCentre stays put. The release reports a changed
 * radius or commits the move.
 */
#include "items/GraphicsVolumeRoundItem.h"

#include "views/GraphicsScene.h"

#include "volumes/Lasso.h"

#include <QGraphicsSceneMouseEvent>
#include <QLineF>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>

using OstrelNative::IntPoint;
using OstrelNative::Volume;

namespace {

// The largest radius a uint16_t holds. circleOutline casts to that type, where 65536 would wrap to
// 0, so the constructor and setRadius clamp first.
constexpr int kMaxRadius = 0xFFFF;

QPolygon circleOutline(const QPoint& centre, int radius)
{
    OstrelNative::Lasso lasso;
    OstrelNative::rasterizeCircle(lasso, IntPoint{centre.x(), centre.y()}, uint16_t(radius));
    QPolygon polygon;
    if (lasso.isEmpty())
        return polygon;
    // Steps 0 to 3 go right, up, left and down by one pixel; the mask keeps the index within the
    // tables.
    static const int dx[4] = {1, 0, -1, 0};
    static const int dy[4] = {0, -1, 0, 1};
    QPoint p(lasso.origin().x, lasso.origin().y);
    polygon.reserve(int(lasso.steps().size()) + 1);
    polygon << p;
    for (uint8_t step : lasso.steps()) {
        p += QPoint(dx[step & 3], dy[step & 3]);
        polygon << p;
    }
    return polygon;
}

} // namespace

GraphicsVolumeRoundItem::GraphicsVolumeRoundItem(const Volume& volume, const ColorSettings& colors, bool showLabel,
                                                 QGraphicsItem* parent)
    : GraphicsVolumeItem(volume, colors, showLabel, parent)
    , mCentre(volume.position().x, volume.position().y)
    , mRadius(std::clamp(volume.radius(), 1, kMaxRadius))
{
    mOutlinePolygon = circleOutline(mCentre, mRadius);
    if (volume.id() >= 0)
        setLabel(QString::fromStdWString(volume.displayLabel()));
}

GraphicsVolumeRoundItem::~GraphicsVolumeRoundItem() = default;

Volume GraphicsVolumeRoundItem::currentVolume(bool includeMove) const
{
    Volume v(mVolume);
    QPoint at = mCentre;
    if (includeMove) {
        const IntPoint offset = moveOffset();
        at += QPoint(offset.x, offset.y);
    }
    v.moveTo(IntPoint{at.x(), at.y()});
    v.setRadius(mRadius);
    v.setStatisticsValid(false);
    return v;
}

QPointF GraphicsVolumeRoundItem::centre() const
{
    return QPointF(mCentre.x() + 0.5, mCentre.y() + 0.5);
}

void GraphicsVolumeRoundItem::setRadius(int radius)
{
    // Has to come before mOutlinePolygon changes, because boundingRect is computed from it and the
    // scene needs the old rectangle.
    prepareGeometryChange();
    radius = std::clamp(radius, 1, kMaxRadius);
    Volume probe(currentVolume(false));
    probe.setRadius(radius);
    if (!imageHolds(probe.boundingRect()))
        return;
    mRadius = radius;
    mOutlinePolygon = circleOutline(mCentre, mRadius);
    update();
}

int GraphicsVolumeRoundItem::handleAt(const QPointF& scenePoint) const
{
    const QPointF c = mapToScene(centre());
    const double d = QLineF(c, scenePoint).length();
    // The rim's tolerance grows with the radius up to 2 pixels each way: radius 10 gives 9.3 to
    // 10.7, radius 100 gives 98 to 102. The minimum of 0.5 applies inwards only, so radius 1 gives
    // 0.5 to 1.07.
    const double t = 0.07 * mRadius;
    if (d > mRadius + std::min(t, 2.0))
        return Outside;
    if (d < mRadius - std::clamp(t, 0.5, 2.0))
        return Inside;
    double degrees = std::atan2(c.y() - scenePoint.y(), scenePoint.x() - c.x()) * 180.0 / 3.141592653589793;
    if (degrees < 0.0)
        degrees += 360.0;
    static const int codes[9] = {RightEdge,  TopRightCorner,   TopEdge,    TopLeftCorner, LeftEdge,
                                 BottomLeftCorner, BottomEdge, BottomRightCorner, RightEdge};
    // Adding 22.5 centres each sector on its handle: 100 degrees gives 122.5 / 45, octant 2,
    // TopEdge. From 337.5 degrees on the octant is 8, so RightEdge stands at both ends of the
    // table.
    const int octant = std::clamp(int((degrees + 22.5) / 45.0), 0, 8);
    return codes[octant];
}

void GraphicsVolumeRoundItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    const int handle = handleAt(event->scenePos());
    if (handle == Outside) {
        event->ignore();
        return;
    }
    GraphicsVolumeItem::mousePressEvent(event);
    if (!mEditable)
        return;
    if (handle == Inside) {
        mMoving = true;
    } else {
        mResizing = true;
        update();
    }
}

void GraphicsVolumeRoundItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (mResizing) {
        // The fraction is cut off, so a pointer less than one pixel from the centre gives 0 and
        // the last radius stays.
        const int r = int(QLineF(mapToScene(centre()), clampedToImage(event->scenePos())).length());
        if (r != 0 && r != mRadius) {
            setRadius(r);
            update();
        }
        event->accept();
    } else if (mMoving) {
        GraphicsVolumeItem::mouseMoveEvent(event);
    } else {
        event->ignore();
    }
}

void GraphicsVolumeRoundItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    GraphicsVolumeItem::mouseReleaseEvent(event);
    if (mResizing) {
        mResizing = false;
        update();
        // setRadius leaves mVolume alone, so the earlier radius is still there to compare with; a
        // drag that ends on it emits nothing.
        if (mRadius != mVolume.radius())
            emit volumeModified(VolumeUndo::ResizeRound, scene());
    } else if (mMoving) {
        mMoving = false;
        commitMove(VolumeUndo::MoveRound);
    }
}

QRectF GraphicsVolumeRoundItem::boundingRect() const
{
    const double grow = pen().widthF() / 2.0;
    QRectF r = QRectF(mOutlinePolygon.boundingRect()).adjusted(-grow, -grow, grow, grow);
    if (!mLabel.isEmpty())
        r = r.united(mLabelRect);
    return r;
}

QPainterPath GraphicsVolumeRoundItem::shape() const
{
    QPainterPath path;
    // The 2 pixel margin equals the widest outer tolerance in handleAt, so a press just outside
    // the line still reaches the item.
    path.addEllipse(centre(), mRadius + 2.0, mRadius + 2.0);
    return path;
}

void GraphicsVolumeRoundItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    painter->setBrush(Qt::NoBrush);
    paintOutline(painter, outlinePen(option), mResizing,
                 [&] { painter->drawPolygon(mOutlinePolygon, Qt::OddEvenFill); });
    paintLabel(painter, option);
}
