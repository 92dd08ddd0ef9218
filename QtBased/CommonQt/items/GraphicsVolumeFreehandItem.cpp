/*
 * Turns a lasso into a chain of pixel corners, lets a mouse stroke redraw part of it, and hands
 * the result back as a volume. The outline chain and the stroke chain are the working data;
 * rebuildShapes() derives the drawn paths and the hit mask from them, so it has to run after a
 * change to either chain. A press on the outline starts a stroke, addStrokePoint() splices it in
 * corner by corner, and the release drops what is left over and reports the edit. A drawing tool
 * can call addStrokePoint() and finishStroke() directly, beginning without an outline.
 */
#include "items/GraphicsVolumeFreehandItem.h"

#include "model/Geometry.h"
#include "system/Exception.h"
#include "volumes/Lasso.h"

#include <QGraphicsSceneMouseEvent>
#include <QStyleOptionGraphicsItem>

#include <new>

using OstrelNative::IntPoint;
using OstrelNative::Lasso;
using OstrelNative::Path;
using OstrelNative::Volume;

namespace {

// Walks the links from the head until None. An open chain keeps its two loose ends, and an empty
// one gives an empty path.
QPainterPath chainShape(const Path& chain, bool closed)
{
    QPainterPath shape;
    if (chain.isEmpty())
        return shape;
    uint16_t node = chain.head();
    const IntPoint first = chain.point(node);
    shape.moveTo(first.x, first.y);
    for (node = chain.next(node); node != Path::None; node = chain.next(node)) {
        const IntPoint p = chain.point(node);
        shape.lineTo(p.x, p.y);
    }
    if (closed)
        shape.closeSubpath();
    return shape;
}

} // namespace

GraphicsVolumeFreehandItem::GraphicsVolumeFreehandItem(const Volume& volume, const ColorSettings& colors,
                                                       bool showLabel, QGraphicsItem* parent)
    : GraphicsVolumeItem(volume, colors, showLabel, parent)
{
    const Lasso lasso = volume.lasso();
    if (!lasso.isEmpty()) {
        // The corners of the outline once round, without the origin again at the end.
        static const int dx[4] = {1, 0, -1, 0};
        // With y growing downwards, codes 0 to 3 step right, up, left and down: from (5, 5) the
        // codes 0, 3 lead to (6, 5) and (6, 6).
        static const int dy[4] = {0, -1, 0, 1};
        IntPoint p = lasso.origin();
        mOutlinePath.append(p);
        const std::vector<uint8_t>& steps = lasso.steps();
        // Adding 1 on the left keeps the bound right for zero steps, where size() - 1 would wrap
        // round.
        for (size_t i = 0; i + 1 < steps.size(); ++i) {
            p.x += dx[steps[i] & 3];
            p.y += dy[steps[i] & 3];
            if (mOutlinePath.append(p) < 0)
                break;
        }
        // addStrokePoint() finds contacts through lookup(), so the hash must know the corners
        // appended above.
        mOutlinePath.rehash();
        mNoOutline = false;
    }
    // Must come before setLabel(), which places the label at centre() and so needs the finished
    // outline shape.
    rebuildShapes();
    if (volume.id() >= 0)
        setLabel(QString::fromStdWString(volume.displayLabel()));
}

GraphicsVolumeFreehandItem::~GraphicsVolumeFreehandItem() = default;

Path& GraphicsVolumeFreehandItem::stroke()
{
    if (!mStrokePath)
        mStrokePath = std::make_unique<Path>();
    return *mStrokePath;
}

Lasso GraphicsVolumeFreehandItem::outlineLasso() const
{
    return Lasso(mOutlinePath);
}

// The chain is in item coordinates and knows nothing of a drag under way. The base's itemChange()
// relies on this: it passes false and adds the proposed position itself.
Volume GraphicsVolumeFreehandItem::currentVolume(bool includeMove) const
{
    Volume v(mVolume);
    Lasso outline = outlineLasso();
    if (includeMove)
        outline.translate(moveOffset());
    v.setOutline(outline);
    v.setStatisticsValid(false);
    return v;
}

QPointF GraphicsVolumeFreehandItem::centre() const
{
    return mOutlineShape.boundingRect().center();
}

// The geometry change is announced first because boundingRect() reads the shapes replaced here.
// The old mask goes at once, so one that no longer fits the outline can't survive a failure below.
void GraphicsVolumeFreehandItem::rebuildShapes()
{
    prepareGeometryChange();
    mOutlineShape = chainShape(mOutlinePath, true);
    mMask.reset();
    if (!mOutlinePath.isEmpty()) {
        const Lasso lasso = outlineLasso();
        if (!lasso.isEmpty()) {
            try {
                mMask = std::make_unique<OstrelNative::VolumeMask>(lasso);
            } catch (const OstrelNative::Exception&) {
                // An outline too large to hold a mask for can still be drawn and moved.
                mMask.reset();
            } catch (const std::bad_alloc&) {
                mMask.reset();
            }
        }
    }
    mStrokeShape = mStrokePath ? chainShape(*mStrokePath, false) : QPainterPath();
    QPainterPath combined;
    if (!mOutlineShape.isEmpty())
        combined = mOutlineShape;
    if (!mStrokeShape.isEmpty())
        combined = combined.isEmpty() ? mStrokeShape : combined.united(mStrokeShape);
    // shape() returns this union, so the scene's hit test covers the stroke as well as the
    // outline.
    mCombinedShape = combined.simplified();
    update();
}

int GraphicsVolumeFreehandItem::handleAt(const QPointF& scenePoint) const
{
    if (!mMask)
        return Outside;
    const QPointF p = mapFromScene(scenePoint);
    // Pixel x covers x to x + 1, so half a pixel is taken off before rounding: 7.2 becomes 6.7 and
    // 7.9 becomes 7.4, both pixel 7.
    const int32_t x = OstrelNative::roundToInt(p.x() - 0.5);
    const int32_t y = OstrelNative::roundToInt(p.y() - 0.5);
    if (!mMask->contains(x, y))
        return Outside;
    return mMask->isEdge(x, y) ? OnOutline : Inside;
}

// Clamps in scene coordinates, then works in item coordinates, where both chains live. One mouse
// step can add several corners, and each new one is checked against the stroke and the outline in
// turn.
bool GraphicsVolumeFreehandItem::addStrokePoint(const QPointF& scenePoint)
{
    const QPointF itemPoint = mapFromScene(clampedToImage(scenePoint));
    const IntPoint pt{OstrelNative::roundToInt(itemPoint.x()), OstrelNative::roundToInt(itemPoint.y())};
    if (QPoint(pt.x, pt.y) == mLastPoint)
        return false;
    mLastPoint = QPoint(pt.x, pt.y);

    Path& s = stroke();
    // Taken before the stroke grows, so that the loop below starts at the first new corner.
    const uint16_t oldTail = s.tail();
    if (s.isEmpty())
        s.append(pt);
    else
        s.lineTo(pt);

    uint16_t c = oldTail == Path::None ? s.head() : s.next(oldTail);
    while (c != Path::None) {
        // Read now, because c may be cut out of the chain below.
        const uint16_t following = s.next(c);
        const IntPoint cp = s.point(c);
        // New corners enter the hash after their check, so a hit is an earlier visit to the same
        // place and not c itself.
        const uint16_t d = s.lookup(cp);
        if (d == Path::None) {
            if (!mNoOutline) {
                const uint16_t e = mOutlinePath.lookup(cp);
                if (e != Path::None) {
                    if (mLastOutlineHit != Path::None && mLastOutlineHit != e) {
                        // Left the outline and came back: the stroke replaces
                        // the shorter way round between the two contacts.
                        uint16_t start = mLastOutlineHit;
                        mOutlinePath.shorterArc(mLastOutlineHit, e, start);
                        const uint16_t other = start == mLastOutlineHit ? e : mLastOutlineHit;
                        // The stroke is trimmed at each contact, so the part from its head to c is
                        // just the excursion since the last one. The first contact has no partner
                        // yet and only trims.
                        OstrelNative::replacePathSection(mOutlinePath, start, other, s, s.head(), c);
                    }
                    s.trimHead(c);
                    mLastOutlineHit = e;
                }
            }
            s.hashInsert(c);
        } else if (mNoOutline && s.countNodes(d, c) - 1 > 3) {
            // The stroke closed a loop: it becomes the outline.
            OstrelNative::assignPathSection(mOutlinePath, s, d, c);
            // The loop closed on this corner, so it counts as the first contact, and the rest of
            // the stroke can reshape the new outline.
            mLastOutlineHit = mOutlinePath.head();
            s.trimHead(c);
            mNoOutline = false;
            s.hashInsert(c);
        } else {
            // A small loop (or a step back) is cut; the stroke goes on from d.
            s.removeBetween(d, c);
        }
        c = following;
    }
    rebuildShapes();
    return true;
}

// If a loop has already become the outline, the leftover stroke is just dropped. If closing fails,
// the stroke stays as it is and there is still no outline.
bool GraphicsVolumeFreehandItem::finishStroke()
{
    Path& s = stroke();
    if (!mNoOutline) {
        s.clear();
    } else if (!s.isEmpty()) {
        if (!s.close()) {
            rebuildShapes();
            return false;
        }
        OstrelNative::assignPathSection(mOutlinePath, s, s.head(), Path::None);
        s.clear();
        mNoOutline = false;
    }
    rebuildShapes();
    // A stroke that never enclosed anything is no volume.
    return !mNoOutline && !outlineLasso().isEmpty();
}

void GraphicsVolumeFreehandItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    const int handle = handleAt(event->scenePos());
    if (handle == Outside) {
        event->ignore();
        return;
    }
    GraphicsVolumeItem::mousePressEvent(event);
    if (!mEditable)
        return;
    if (handle == OnOutline) {
        // A contact or point left from the previous stroke would make the first touch replace a
        // section, or swallow the first point.
        mLastOutlineHit = Path::None;
        mLastPoint = QPoint(-1, -1);
        stroke().clear();
        mResizing = true;
        mNoOutline = false;
        update();
    } else if (handle == Inside) {
        mMoving = true;
    }
}

void GraphicsVolumeFreehandItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (mResizing) {
        // The base handler is left out here, as it would drag the movable item along with the
        // stroke.
        const QPointF p = event->scenePos();
        addStrokePoint(QPointF(OstrelNative::roundToInt(p.x()), OstrelNative::roundToInt(p.y())));
        event->accept();
    } else if (mMoving) {
        GraphicsVolumeItem::mouseMoveEvent(event);
    } else {
        event->ignore();
    }
}

void GraphicsVolumeFreehandItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    GraphicsVolumeItem::mouseReleaseEvent(event);
    if (mResizing) {
        mResizing = false;
        // A tail that has not rejoined the outline changes nothing and is thrown away.
        stroke().clear();
        rebuildShapes();
        const Lasso outline = outlineLasso();
        // A reshaped outline that no longer closes is not recorded.
        if (!outline.isEmpty() && outline != mVolume.lasso())
            emit volumeModified(VolumeUndo::EditFreehand, scene());
    } else if (mMoving) {
        mMoving = false;
        commitMove(VolumeUndo::MoveFreehand);
    }
}

QRectF GraphicsVolumeFreehandItem::boundingRect() const
{
    QRectF r = mOutlineShape.boundingRect();
    if (!mStrokeShape.isEmpty())
        r = r.united(mStrokeShape.boundingRect());
    // Half the pen width and one unit more: 1.5 on each side for a pen of width 1.
    const double grow = pen().widthF() / 2.0 + 1.0;
    r.adjust(-grow, -grow, grow, grow);
    if (!mLabel.isEmpty())
        r = r.united(mLabelRect);
    return r;
}

QPainterPath GraphicsVolumeFreehandItem::shape() const
{
    return mCombinedShape;
}

void GraphicsVolumeFreehandItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    // drawPath() would fill the outline with any other brush.
    painter->setBrush(Qt::NoBrush);
    paintOutline(painter, outlinePen(option), mResizing, [&] { painter->drawPath(mOutlineShape); });
    if (!mStrokeShape.isEmpty()) {
        QPen blue(outlinePen(option));
        blue.setColor(Qt::blue);
        painter->setPen(blue);
        painter->drawPath(mStrokeShape);
    }
    paintLabel(painter, option);
}
