/*
 * Edits a rectangle held as its lowest corner, a whole-pixel size and an angle. Each press saves
 * that state and picks a resize or a rotation; each mouse step works out four exact corners from
 * values fixed at the press, takes the lowest as the new anchor and calls rebuild(). On release
 * the angle is brought below a quarter turn, validate() may put the saved state back, and a
 * remaining difference from the stored volume is reported. Corners 0 to 3 run bottom left, bottom
 * right, top right, top left in the rectangle's own frame, and the handles and the resize anchor
 * depend on that order.
 */
#include "items/GraphicsVolumeRectItem.h"

#include "views/GraphicsScene.h"

#include "model/Geometry.h"
#include "volumes/Lasso.h"
#include "volumes/Path.h"

#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionGraphicsItem>

#include <cmath>

using OstrelNative::IntPoint;
using OstrelNative::Volume;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = kPi / 2.0;
constexpr double kTwoPi = 2.0 * kPi;

int roundHalfAway(double v)
{
    return OstrelNative::roundToInt(v);
}

QPoint roundedPoint(const QPointF& p)
{
    return QPoint(roundHalfAway(p.x()), roundHalfAway(p.y()));
}

// The corner with the greatest y; of two within 1e-7, the one with the smaller x.
QPoint lowestCorner(const std::array<QPointF, 4>& corners)
{
    // Scene y grows downwards, so the greatest y is lowest on screen. The tolerance matters for
    // upright rectangles, whose two bottom corners may differ by a rounding error; the left one
    // must win.
    QPointF best = corners[0];
    for (const QPointF& c : corners) {
        if (c.y() > best.y() + 1e-7 || (std::fabs(c.y() - best.y()) <= 1e-7 && c.x() < best.x()))
            best = c;
    }
    return roundedPoint(best);
}

// A rectangle turned by 200 degrees has its sides in the same directions as one turned by 20. An
// angle below zero comes back unchanged.
double reducedToQuarter(double angle)
{
    while (angle >= kHalfPi)
        angle -= kHalfPi;
    return angle;
}

} // namespace

GraphicsVolumeRectItem::GraphicsVolumeRectItem(const Volume& volume, const ColorSettings& colors, bool showLabel,
                                               QGraphicsItem* parent)
    : GraphicsVolumeItem(volume, colors, showLabel, parent)
    , mAnchorPos(volume.position().x, volume.position().y)
    , mSize(volume.width(), volume.height())
    , mAngle(volume.angle())
{
    // Comes before setLabel(), which needs mOutlineRect for the label's centre.
    rebuild();
    if (volume.id() >= 0)
        setLabel(QString::fromStdWString(volume.displayLabel()));
}

GraphicsVolumeRectItem::~GraphicsVolumeRectItem() = default;

// Works on a copy of the stored volume, so all that is not geometry carries over. The move is
// added to the anchor alone, as size and angle don't depend on it.
Volume GraphicsVolumeRectItem::currentVolume(bool includeMove) const
{
    Volume v(mVolume);
    QPoint anchor = mAnchorPos;
    if (includeMove) {
        const IntPoint offset = moveOffset();
        anchor += QPoint(offset.x, offset.y);
    }
    v.moveTo(IntPoint{anchor.x(), anchor.y()});
    v.setSize(mSize.width(), mSize.height());
    v.setAngle(mAngle);
    v.setStatisticsValid(false);
    return v;
}

// Rounded corners shift the outline's bounds a little at each step of a turn; the fixed centre
// keeps the label still.
QPointF GraphicsVolumeRectItem::centre() const
{
    return mRotating ? mRotationCentre : mOutlineRect.center();
}

void GraphicsVolumeRectItem::setGeometry(const QPoint& anchor, const QSize& size, bool rotating)
{
    mAnchorPos = anchor;
    mSize = size;
    // Passing false does not end a rotation that is already under way.
    if (rotating)
        mRotating = true;
    rebuild();
}

void GraphicsVolumeRectItem::rebuild()
{
    prepareGeometryChange();
    // A throwaway volume works out the corners, so the item follows the same rules as the volumes
    // themselves.
    Volume probe(-1, Volume::ShapeRectangle, Volume::KindUnknown);
    probe.moveTo(IntPoint{mAnchorPos.x(), mAnchorPos.y()});
    probe.setSize(mSize.width(), mSize.height());
    probe.setAngle(mAngle);
    std::array<IntPoint, 4> c;
    probe.corners(c);
    for (int i = 0; i < 4; ++i)
        mCorners[size_t(i)] = QPoint(c[size_t(i)].x, c[size_t(i)].y);

    mOutline = QPainterPath();
    if (mAngle != 0.0) {
        // The outline a turned rectangle really covers: its corner chain.
        OstrelNative::Path chain;
        chain.append(c[0]);
        chain.lineTo(c[1]);
        chain.lineTo(c[2]);
        chain.lineTo(c[3]);
        // Leads back to the first corner, so the path ends where it began and needs no closing.
        chain.lineTo(c[0]);
        uint16_t node = chain.head();
        const IntPoint first = chain.point(node);
        mOutline.moveTo(first.x, first.y);
        for (node = chain.next(node); node != OstrelNative::Path::None; node = chain.next(node)) {
            const IntPoint p = chain.point(node);
            mOutline.lineTo(p.x, p.y);
        }
    } else {
        const OstrelNative::PixelRect r = probe.boundingRect();
        // Right and bottom name the last pixel, hence the 1: columns 10 to 19 give a width of 10.
        mOutline.addRect(QRectF(r.left, r.top, double(r.right) - r.left + 1.0, double(r.bottom) - r.top + 1.0));
    }
    mOutlineRect = mOutline.boundingRect();
    update();
}

// Corners are tried before the inside, since half of each handle overlaps it. The handle size
// comes from the last paint, so the target keeps its size on screen.
int GraphicsVolumeRectItem::handleAt(const QPointF& scenePoint) const
{
    const QPointF p = mapFromScene(scenePoint);
    auto near = [&](const QPoint& corner) {
        const double half = mHandleSize / 2.0;
        return std::fabs(p.x() - corner.x()) <= half && std::fabs(p.y() - corner.y()) <= half;
    };
    if (near(mCorners[0]))
        return BottomLeftCorner;
    if (near(mCorners[1]))
        return BottomRightCorner;
    if (near(mCorners[3]))
        return TopLeftCorner;
    if (near(mCorners[2]))
        return TopRightCorner;
    return mOutline.contains(p) ? Inside : Outside;
}

// Keys -------------------------------------------------------------------------------

void GraphicsVolumeRectItem::keyPressEvent(QKeyEvent* event)
{
    // Shows the rotation cursor as soon as Shift goes down, without waiting for the mouse to move.
    // The event is still ignored, so that others can use the key.
    if ((event->modifiers() & Qt::ShiftModifier) && !gestureUnderWay())
        updateCursor(mHoverPos, Qt::ShiftModifier);
    event->ignore();
}

void GraphicsVolumeRectItem::keyReleaseEvent(QKeyEvent* event)
{
    if (!gestureUnderWay())
        updateCursor(mHoverPos, event->modifiers());
    event->ignore();
}

// Mouse ------------------------------------------------------------------------------

void GraphicsVolumeRectItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    const int handle = handleAt(event->scenePos());
    if (handle == Outside) {
        // Inside the bounds but off the turned outline: for the items below.
        event->ignore();
        return;
    }
    GraphicsVolumeItem::mousePressEvent(event);
    if (!mEditable)
        return;
    // Relies on the four corner values being consecutive in EHandle, 4 to 7.
    if (handle >= TopRightCorner && handle <= BottomRightCorner) {
        if (event->modifiers() & Qt::ShiftModifier)
            startRotation(event->pos());
        else
            startResize(handle);
        update();
    } else if (handle == Inside) {
        mMoving = true;
    }
}

// The corner opposite the handle stays put: dragging the top right one holds corner 0. The saved
// state is what restorePressGeometry() returns to.
void GraphicsVolumeRectItem::startResize(int handle)
{
    mPressAngle = mAngle;
    mPressPos = mAnchorPos;
    mPressSize = mSize;
    switch (handle) {
    case TopRightCorner:
        mResizeAnchor = mCorners[0];
        break;
    case TopLeftCorner:
        mResizeAnchor = mCorners[1];
        break;
    case BottomLeftCorner:
        mResizeAnchor = mCorners[2];
        break;
    default:
        mResizeAnchor = mCorners[3];
        break;
    }
    mResizing = true;
}

void GraphicsVolumeRectItem::startRotation(const QPointF& itemPoint)
{
    mPressAngle = mAngle;
    mPressPos = mAnchorPos;
    mPressSize = mSize;
    // Kept as a fraction, since the midpoint may fall on half a pixel.
    mRotationCentre = QPointF((mCorners[1].x() + mCorners[3].x()) / 2.0, (mCorners[1].y() + mCorners[3].y()) / 2.0);
    // The y difference is reversed so that angles grow anticlockwise on screen, as everywhere in
    // these calculations.
    mPointerAngle = std::atan2(mRotationCentre.y() - itemPoint.y(), itemPoint.x() - mRotationCentre.x());
    mTurnedAngle = mAngle;
    const double halfW = mSize.width() / 2.0;
    const double halfH = mSize.height() / 2.0;
    // Width and height belong to the angle less its whole quarter turns. In the second and fourth
    // quarter the side along the full angle is therefore the height, and the two swap. A 40 by 20
    // rectangle at 30 degrees has its diagonal at atan2(10, 20), about 26.6 degrees from its long
    // side.
    if (mAngle < kHalfPi || (mAngle >= kPi && mAngle < 3.0 * kHalfPi))
        mDiagonalAngle = std::atan2(halfH, halfW);
    else
        mDiagonalAngle = std::atan2(halfW, halfH);
    mHalfDiagonal = std::sqrt(halfW * halfW + halfH * halfH);
    mRotating = true;
}

void GraphicsVolumeRectItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (mRotating) {
        rotateStep(event->pos());
        event->accept();
    } else if (mResizing) {
        // The dragged corner is held on the image, while a rotation follows the pointer wherever
        // it goes.
        resizeStep(mapFromScene(clampedToImage(event->scenePos())));
        event->accept();
    } else if (mMoving) {
        GraphicsVolumeItem::mouseMoveEvent(event);
    } else {
        event->ignore();
    }
}

// Splits the line from the fixed corner to the pointer into u along the rectangle's base and v
// across it. With no turn, a fixed corner of (10, 50) and the pointer at (40, 30), u is 30 and v
// is 20.
void GraphicsVolumeRectItem::resizeStep(const QPointF& itemPoint)
{
    const QPoint p = roundedPoint(itemPoint);
    const QPoint a = mResizeAnchor;
    const double dx = p.x() - a.x();
    const double dy = a.y() - p.y();
    const double alpha = std::atan2(dy, dx);
    const double d = std::sqrt(dx * dx + dy * dy);
    const double theta = reducedToQuarter(mAngle);
    const double u = d * std::cos(alpha - theta);
    const double v = d * std::sin(alpha - theta);
    const std::array<QPointF, 4> corners{
        QPointF(a),
        QPointF(a.x() + u * std::cos(theta), a.y() - u * std::sin(theta)),
        QPointF(p),
        QPointF(a.x() - v * std::sin(theta), a.y() - v * std::cos(theta)),
    };
    // Dragging past the fixed corner makes u or v negative. From (10, 50) to (0, 60) both are -10:
    // the lowest corner is then (0, 60) and the size 10 by 10.
    mAnchorPos = lowestCorner(corners);
    // At least one pixel each way, even with the pointer on the fixed corner.
    mSize = QSize(std::max(1, roundHalfAway(std::fabs(u))), std::max(1, roundHalfAway(std::fabs(v))));
    rebuild();
}

void GraphicsVolumeRectItem::rotateStep(const QPointF& itemPoint)
{
    const QPointF c = mRotationCentre;
    const double beta = std::atan2(c.y() - itemPoint.y(), itemPoint.x() - c.x());
    // The step since the last event, not since the press. From 179 to -179 degrees the raw
    // difference is -358, which becomes a turn of 2.
    double delta = beta - mPointerAngle;
    // The pointer crossing the negative x axis is a small turn, not a whole one.
    if (delta > kPi)
        delta -= kTwoPi;
    else if (delta < -kPi)
        delta += kTwoPi;
    // Summed without rounding: steps of 0.4 degrees added to the rounded angle would be lost each
    // time.
    mTurnedAngle += delta;
    mPointerAngle = beta;
    // Whole degrees, halves away from zero.
    mAngle = std::round(mTurnedAngle * 180.0 / kPi) * kPi / 180.0;

    const double r = mHalfDiagonal;
    const double phi = mDiagonalAngle;
    const double theta = mAngle;
    // Worked out afresh from the fixed centre and half diagonal, so rounding doesn't build up over
    // a long turn.
    const std::array<QPointF, 4> corners{
        QPointF(c.x() - r * std::cos(theta + phi), c.y() + r * std::sin(theta + phi)),
        QPointF(c.x() + r * std::cos(theta - phi), c.y() - r * std::sin(theta - phi)),
        QPointF(c.x() + r * std::cos(theta + phi), c.y() - r * std::sin(theta + phi)),
        QPointF(c.x() - r * std::cos(theta - phi), c.y() + r * std::sin(theta - phi)),
    };
    mAnchorPos = lowestCorner(corners);

    // fmod() keeps the sign, so -10 degrees needs a whole turn added to become 350.
    mAngle = std::fmod(mAngle, kTwoPi);
    if (mAngle < 0.0)
        mAngle += kTwoPi;
    // Width and height swap for an odd number of quarter borders crossed. Pressed at 80 degrees,
    // 100 gives -1 and swaps, 190 gives -2 and does not. The pressed size is the source, so
    // repeated steps can't swap it twice.
    const long quarters = long(std::floor(mPressAngle / kHalfPi)) - long(std::floor(mAngle / kHalfPi));
    if (quarters % 2 != 0)
        mSize = QSize(mPressSize.height(), mPressSize.width());
    else
        mSize = mPressSize;
    rebuild();
}

void GraphicsVolumeRectItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    GraphicsVolumeItem::mouseReleaseEvent(event);
    if (mRotating) {
        mRotating = false;
        // The size was swapped to match during the turn, so the rectangle stays the same: 40 by 20
        // turned by 100 degrees is held as 20 by 40 at 10.
        mAngle = reducedToQuarter(mAngle);
        rebuild();
        validate(true);
        // Compared after validate(), so a turn that was put back is judged by its restored
        // geometry.
        if (currentVolume(false) != mVolume)
            emit volumeModified(VolumeUndo::RotateRectangle, scene());
    } else if (mResizing) {
        mResizing = false;
        validate(false);
        if (currentVolume(false) != mVolume)
            emit volumeModified(VolumeUndo::ResizeRectangle, scene());
        else
            update();
    } else if (mMoving) {
        mMoving = false;
        commitMove(VolumeUndo::MoveRectangle);
    }
}

// Puts the pressed geometry back itself when it returns false; the callers go by the geometry and
// not by the result. The image is checked after a turn only.
bool GraphicsVolumeRectItem::validate(bool angleChanged)
{
    if (angleChanged && qobject_cast<GraphicsScene*>(scene())) {
        if (!imageHolds(currentVolume(false).boundingRect())) {
            restorePressGeometry();
            return false;
        }
    }
    const QPoint c0 = mCorners[0];
    const QPoint c2 = mCorners[2];
    if (c0.x() == c2.x() || c0.y() == c2.y())
        return true;
    OstrelNative::Path chain;
    chain.append(IntPoint{mCorners[3].x(), mCorners[3].y()});
    chain.lineTo(IntPoint{mCorners[2].x(), mCorners[2].y()});
    chain.lineTo(IntPoint{mCorners[1].x(), mCorners[1].y()});
    chain.lineTo(IntPoint{mCorners[0].x(), mCorners[0].y()});
    chain.lineTo(IntPoint{mCorners[3].x(), mCorners[3].y()});
    // An empty lasso means that the sides, rounded to pixel corners, form no usable outline.
    if (OstrelNative::Lasso(chain).isEmpty()) {
        restorePressGeometry();
        return false;
    }
    return true;
}

// Valid only after startResize() or startRotation() has saved a state.
void GraphicsVolumeRectItem::restorePressGeometry()
{
    mAngle = mPressAngle;
    mAnchorPos = mPressPos;
    mSize = mPressSize;
    rebuild();
}

// Painting ---------------------------------------------------------------------------

QRectF GraphicsVolumeRectItem::grownOutlineRect() const
{
    // Handles sit centred on the corners, so half of one sticks out: 2.5 units at a scale of 1.
    const double grow = std::max(pen().widthF() / 2.0, mHandleSize / 2.0);
    return mOutlineRect.adjusted(-grow, -grow, grow, grow);
}

QRectF GraphicsVolumeRectItem::boundingRect() const
{
    QRectF r = grownOutlineRect();
    if (!mLabel.isEmpty())
        r = r.united(mLabelRect);
    return r;
}

// A plain rectangle, so that handle halves outside the outline still receive the mouse. For a
// turned item it also covers empty ground, which mousePressEvent() passes on.
QPainterPath GraphicsVolumeRectItem::shape() const
{
    QPainterPath path;
    path.addRect(grownOutlineRect());
    return path;
}

void GraphicsVolumeRectItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    const double lod = levelOfDetail(painter);
    // Five pixels on screen at any zoom: 2.5 units at a scale of 2.
    const double handle = 5.0 / (lod > 0.0 ? lod : 1.0);
    if (handle != mHandleSize) {
        // The handle size is part of the bounds, so the scene must hear of it before it changes.
        prepareGeometryChange();
        mHandleSize = handle;
    }
    const QPen pen = outlinePen(option);
    paintOutline(painter, pen, gestureUnderWay(), [&] { painter->drawPath(mOutline); });
    if (option->state & QStyle::State_Selected) {
        // Set again because paintOutline() leaves a dashed pen behind during a gesture.
        painter->setPen(pen);
        painter->setBrush(Qt::white);
        // Corner 0 is drawn last and lies on top where handles overlap, matching handleAt(), which
        // tries it first.
        for (int i : {3, 2, 1, 0}) {
            const QPointF c = mCorners[size_t(i)];
            painter->drawRect(QRectF(c.x() - mHandleSize / 2.0, c.y() - mHandleSize / 2.0, mHandleSize, mHandleSize));
        }
        painter->setBrush(Qt::NoBrush);
    }
    paintLabel(painter, option);
}
