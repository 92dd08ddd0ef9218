/*
 * Shows one lane as a child of the frame item and turns mouse actions on it into edits. Moving,
 * bending and widening change the lane in place while the mouse moves, and the release reports the
 * finished edit to the frame item. Deleting a band and ticking a standard lane work on a copy of
 * the frame instead. setLabelZoom works out the rectangles of the number, label, "Std" mark and
 * check box; paint, boundingRect and shape only read them, so it must run again after a change to
 * the lane's ends, label, standard flag or tool mode.
 */
#include "items/GraphicsLaneItem.h"

#include "items/GraphicsBandItem.h"
#include "items/GraphicsLaneFrameItem.h"

#include "document/LaneAndBandEditor.h"
#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"
#include "views/GraphicsScene.h"

#include "model/LaneFrame.h"

#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QCursor>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

using OstrelNative::FloatPoint;
using OstrelNative::Lane;
using OstrelNative::LaneFrame;

namespace {

// One function shared by all lane items. While it is null, rebuildAttributeLabels makes no labels.
BandAttributeTextFunction gBandAttributeText = nullptr;

QPointF toQt(const FloatPoint& p)
{
    return QPointF(p.x, p.y);
}

FloatPoint toFloat(const QPointF& p)
{
    return FloatPoint(static_cast<float>(p.x()), static_cast<float>(p.y()));
}

// These distances are in item coordinates, that is image pixels. Only the font follows the zoom,
// so the gaps grow and shrink on the screen with the image.
constexpr double kLabelOffset = 10.0;
constexpr double kStandardMarkOffset = 5.0;
constexpr double kCheckBoxOffset = 10.0;
constexpr double kCheckBoxSize = 24.0;

} // namespace

// Labels that already exist keep their text until the next rebuildAttributeLabels.
void GraphicsLaneItem::setBandAttributeTextFunction(BandAttributeTextFunction function)
{
    gBandAttributeText = function;
}

// Builds the band items and attribute labels but does not lay out the lane number. The label
// rectangles stay empty until setLabelZoom or updateGeometry has run.
GraphicsLaneItem::GraphicsLaneItem(Lane* lane, GraphicsLaneFrameItem* frameItem)
    : QAbstractGraphicsShapeItem(frameItem),
      mFrameItem(frameItem),
      mLane(lane),
      mLabelFont(QStringLiteral("Arial"), 10)
{
    mLabelFont.setBold(true);
    // A pen of width 0 draws one device pixel at every zoom; Qt 5's default
    // pen is one image pixel wide and would thicken the outline as the view
    // zooms in.
    setPen(QPen(Qt::black, 0));
    // The resting level; itemChange raises a selected lane to 3.0.
    setZValue(2.0);
    setFlag(ItemIsSelectable, true);
    setAcceptHoverEvents(true);
    // No list of the band items is kept here: bandItems() finds them again among the children.
    for (const auto& band : mLane->bands())
        new GraphicsBandItem(band.get(), this, mFrameItem);
    rebuildAttributeLabels();
}

GraphicsLaneItem::~GraphicsLaneItem() = default;

// Layout ---------------------------------------------------------------------

void GraphicsLaneItem::setLabelZoom(double zoom)
{
    // A zoom of -1 keeps the font and only redoes the layout. Otherwise the point size is 10 /
    // zoom within 10 to 100, so that the number stays readable when zoomed out: zoom 0.25 gives
    // 40, zoom 2 gives 5 and is raised to 10, zoom 0.05 gives 200 and is cut to 100.
    if (zoom != -1.0) {
        const int size = std::clamp(static_cast<int>(10.0 / zoom), 10, 100);
        // An unchanged size skips the whole layout, as between zoom 1 and zoom 2, which both give
        // 10. A caller that needs new rectangles for another reason must pass -1.
        if (size == mLabelFont.pointSize())
            return;
        mLabelFont.setPointSize(size);
    }
    // Qt must hear of new bounds before they change, or its scene index keeps the old ones. The
    // frame item's bounds follow those of its lanes, so it is told as well.
    prepareGeometryChange();
    mFrameItem->childGeometryChanging();

    const QFontMetricsF metrics(mLabelFont);
    std::vector<FloatPoint> points;
    mLane->controlPoints(points);
    // A lane without control points is labelled at its plain ends.
    const FloatPoint top = points.empty() ? mLane->topEnd() : points.front();
    const FloatPoint bottom = points.empty() ? mLane->bottomEnd() : points.back();
    const QString number = QString("%1").arg(mLane->number());
    // The number sits centred above the lane's top. With the top at (100.4, 50.2) and a text 12
    // wide and 16 high, the anchor is (100, 40) and the rectangle runs from (94, 24) to (106, 40).
    const QPointF anchor(std::round(top.x), std::round(top.y) - kLabelOffset);
    const double w = metrics.horizontalAdvance(number);
    const double h = metrics.height();
    mLabelRect = QRectF(anchor.x() - w / 2.0, anchor.y() - h, w, h);

    // All three are cleared first, so at most one of check box and "Std" mark is set afterwards.
    // The drawing and hit-test code relies on that.
    mCheckBoxRect = QRectF();
    mStandardMarkRect = QRectF();
    mLabelOutline = QPolygonF();
    if (mFrameItem->toolMode() == GraphicsLaneFrameItem::PickStandardLanes) {
        // The 12 is half of kCheckBoxSize and centres the box under the lane; change the two
        // together.
        mCheckBoxRect = QRectF(bottom.x - 12.0, bottom.y + kCheckBoxOffset, kCheckBoxSize, kCheckBoxSize);
    } else if (mLane->isStandardLane()) {
        const double sw = metrics.horizontalAdvance(QStringLiteral("Std"));
        mStandardMarkRect = QRectF(bottom.x - sw / 2.0, bottom.y + kStandardMarkOffset, sw, metrics.height());
    }
    const DisplaySettings display = mFrameItem->document() ? mFrameItem->document()->displaySettings()
                                                           : DisplaySettings();
    if (display.showLaneLabels && !mLane->label().empty()) {
        const QRectF textRect = metrics.boundingRect(QString::fromStdWString(mLane->label()));
        // The same shift and turn as in paint. If the two differ, the slanted label is drawn
        // outside the bounds and leaves traces when the view repaints.
        QTransform turn;
        turn.translate(mLabelRect.x() + mLabelRect.width() / 2.0, mLabelRect.y());
        turn.rotate(-45.0);
        mLabelOutline = turn.map(QPolygonF(textRect));
    }
    update();
}

void GraphicsLaneItem::updateGeometry(const LaneFrame& frame, bool resetWidth)
{
    if (resetWidth)
        mLane->setWidth(frame.defaultLaneWidth());
    prepareGeometryChange();
    mLane->updateGeometry(&frame);
    // Comes last because the layout reads the lane's ends and control points, which must already
    // fit the frame.
    setLabelZoom(-1.0);
}

void GraphicsLaneItem::removeAllBands()
{
    prepareGeometryChange();
    // bandItems() returns a list of its own, so deleting children inside the loop does not disturb
    // it. The items go before the lane's bands because they were built with pointers to those
    // bands.
    for (GraphicsBandItem* band : bandItems()) {
        if (scene())
            scene()->removeItem(band);
        delete band;
    }
    mLane->removeAllBands();
}

void GraphicsLaneItem::deleteBand(GraphicsBandItem* item)
{
    // The band item is the one whose press asks for this: it must outlive its
    // own event handler, so the edit is made on a copy and the frame item,
    // hidden, waits for the rebuild.
    LaneFrame edited(mFrameItem->laneFrame());
    // The lane is looked up by id because mLane belongs to the frame being shown, not to the copy.
    if (Lane* lane = edited.lane(laneId()))
        lane->removeBand(item->bandId());
    // Makes this lane the manager's selected one before the edit is reported.
    if (!isSelected())
        selectThisLane();
    mFrameItem->reportModified(LaneAndBandUndo::DeleteBand, edited);
}

QList<GraphicsBandItem*> GraphicsLaneItem::bandItems() const
{
    QList<GraphicsBandItem*> result;
    // The attribute labels are children too, so the type is checked before the cast.
    for (QGraphicsItem* child : childItems()) {
        if (child->type() == GraphicsBandItem::Type)
            result.append(static_cast<GraphicsBandItem*>(child));
    }
    return result;
}

void GraphicsLaneItem::removeAttributeLabels()
{
    prepareGeometryChange();
    // Deleting a graphics item also takes it out of its scene and parent. The list must be emptied
    // afterwards, since it would hold dangling pointers.
    for (QGraphicsSimpleTextItem* label : mAttributeLabels)
        delete label;
    mAttributeLabels.clear();
}

void GraphicsLaneItem::rebuildAttributeLabels()
{
    // The old labels go before the display flags are tested, so switching the attributes off, or
    // deselecting the lane when only the selected one shows them, clears them.
    removeAttributeLabels();
    ScanDataItem* document = mFrameItem->document();
    const DisplaySettings display = document ? document->displaySettings() : DisplaySettings();
    if (!gBandAttributeText || !display.showBandsAttributes || (display.selectedLaneAttr && !isSelected()))
        return;
    QFont font(QStringLiteral("Arial"), 12);
    font.setBold(true);
    const QColor color = mFrameItem->colorSettings().defaultColor(ColorSettings::BandAttribute);
    for (const auto& band : mLane->bands()) {
        auto* label = new QGraphicsSimpleTextItem(gBandAttributeText(document, *mLane, *band, display.bandsAttributes),
                                                  this);
        label->setZValue(6.0);
        label->setFont(font);
        label->setBrush(color);
        const FloatPoint p = mLane->pointAt(band->position(OstrelNative::Band::PointPeak), Lane::RightEdge);
        const QRectF r = label->boundingRect();
        // Places the label mostly to the left of the lane's right edge at the height of the band's
        // peak. A label 26 wide and 14 high is moved 20 left and 10 up, leaving 6 beyond the edge.
        label->setPos(p.x - r.width() / 1.3, p.y - r.height() / 1.4);
        mAttributeLabels.append(label);
    }
}

// Drawing --------------------------------------------------------------------

void GraphicsLaneItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const ColorSettings colors = mFrameItem->colorSettings();
    // Starts from the item's own pen to keep its zero width; only the colour is replaced.
    QPen lanePen = pen();
    lanePen.setColor(colors.defaultColor(ColorSettings::Lane));
    ScanDataItem* document = mFrameItem->document();
    const DisplaySettings display = document ? document->displaySettings() : DisplaySettings();
    const int mode = mFrameItem->toolMode();

    if (display.showLanes) {
        if (isSelected())
            lanePen.setColor(colors.selectedColor(ColorSettings::Lane));
        painter->setPen(lanePen);
        painter->setBrush(Qt::NoBrush);
        std::vector<FloatPoint> left, right;
        // Both edges are read in the same direction, so joining first to first and last to last
        // closes the lane's two ends.
        mLane->edgePoints(Lane::LeftEdge, left, 20, false);
        mLane->edgePoints(Lane::RightEdge, right, 20, false);
        QPolygonF leftLine, rightLine;
        for (const FloatPoint& p : left)
            leftLine << toQt(p);
        for (const FloatPoint& p : right)
            rightLine << toQt(p);
        painter->drawPolyline(leftLine);
        painter->drawPolyline(rightLine);
        if (!left.empty() && !right.empty()) {
            painter->drawLine(leftLine.first(), rightLine.first());
            painter->drawLine(leftLine.last(), rightLine.last());
        }
        if (isSelected() && (mode == GraphicsLaneFrameItem::BendLane || mode == GraphicsLaneFrameItem::LaneWidth)) {
            painter->setBrush(Qt::white);
            if (mode == GraphicsLaneFrameItem::BendLane) {
                std::vector<FloatPoint> points;
                mLane->controlPoints(points);
                for (const FloatPoint& p : points)
                    painter->drawRect(mFrameItem->handleRect(toQt(p)));
            } else {
                // The width handles sit at the middle of the lane, 0.5, where mouseMoveEvent also
                // measures the new width.
                painter->drawRect(mFrameItem->handleRect(toQt(mLane->pointAt(0.5, Lane::LeftEdge))));
                painter->drawRect(mFrameItem->handleRect(toQt(mLane->pointAt(0.5, Lane::RightEdge))));
            }
            painter->setBrush(Qt::NoBrush);
        }
    }

    painter->setFont(mLabelFont);
    painter->setPen(lanePen);
    if (display.showLaneLabels) {
        painter->drawText(mLabelRect.bottomLeft(), QString("%1").arg(mLane->number()));
        if (!mLane->label().empty()) {
            painter->save();
            painter->translate(mLabelRect.x() + mLabelRect.width() / 2.0, mLabelRect.y());
            painter->rotate(-45.0);
            painter->drawText(QPointF(0.0, 0.0), QString::fromStdWString(mLane->label()));
            painter->restore();
        }
    }
    // An empty check box means that standard lanes are not being picked; only then can the "Std"
    // mark appear.
    if (mCheckBoxRect.isEmpty()) {
        if (!mStandardMarkRect.isEmpty() && display.showLaneLabels)
            painter->drawText(mStandardMarkRect.bottomLeft(), QStringLiteral("Std"));
    } else {
        painter->setRenderHint(QPainter::Antialiasing, true);
        QPen boxPen(QColor(10, 10, 10));
        boxPen.setWidth(1);
        painter->setPen(boxPen);
        painter->setBrush(Qt::lightGray);
        painter->drawRect(mCheckBoxRect);
        if (mLane->isStandardLane()) {
            const QImage mark(QStringLiteral(":/commonQt/GreenCheckMark.png"));
            painter->drawImage(QRect(static_cast<int>(mCheckBoxRect.x()), static_cast<int>(mCheckBoxRect.y() + 1.0),
                                     24, 24),
                               mark);
        }
    }
}

QRectF GraphicsLaneItem::boundingRect() const
{
    const OstrelNative::RectF r = mLane->boundingRect();
    QRectF rect(QPointF(r.x1, r.y1), QPointF(r.x2, r.y2));
    // The handles at the two ends reach past the lane, so a selected lane needs larger bounds.
    if (isSelected()) {
        std::vector<FloatPoint> points;
        mLane->controlPoints(points);
        if (!points.empty()) {
            rect |= mFrameItem->handleRect(toQt(points.front()));
            rect |= mFrameItem->handleRect(toQt(points.back()));
        }
    }
    rect |= mLabelRect;
    if (!mLabelOutline.isEmpty())
        rect |= mLabelOutline.boundingRect();
    if (!mStandardMarkRect.isEmpty())
        rect |= mStandardMarkRect;
    else if (!mCheckBoxRect.isEmpty())
        rect |= mCheckBoxRect;
    // Zero with the pen set in the constructor; it matters only if a wider pen is set.
    const double half = pen().widthF() / 2.0;
    return rect.adjusted(-half, -half, half, half);
}

QPainterPath GraphicsLaneItem::shape() const
{
    const bool widthMode = mFrameItem->toolMode() == GraphicsLaneFrameItem::LaneWidth;
    // In width mode the hit area grows by half the tolerance on each side, so a press just outside
    // an edge still reaches the lane: a tolerance of 5 adds 2.5 left and right.
    const float grow = widthMode ? mFrameItem->tolerance() / 2.0f : 0.0f;
    QPolygonF outline;
    std::vector<FloatPoint> right, left;
    // The outline runs along the right edge, round whatever hangs below the lane, back along the
    // left edge and round the number and label. The check box has to be part of it, or presses on
    // the box would not reach this item.
    mLane->edgePoints(Lane::RightEdge, right, 5, false);
    for (const FloatPoint& p : right)
        outline << QPointF(p.x + grow, p.y);
    if (!mStandardMarkRect.isEmpty()) {
        outline << mStandardMarkRect.bottomRight() << mStandardMarkRect.bottomLeft();
    } else if (!mCheckBoxRect.isEmpty()) {
        outline << mCheckBoxRect.bottomRight() << mCheckBoxRect.bottomLeft();
    } else if (isSelected()) {
        std::vector<FloatPoint> points;
        mLane->controlPoints(points);
        if (!points.empty()) {
            const QRectF handle = mFrameItem->handleRect(toQt(points.back()));
            outline << handle.bottomRight() << handle.bottomLeft();
        }
    }
    // The last argument differs from the right edge's, so the points come in the opposite order
    // and the outline does not cross itself.
    mLane->edgePoints(Lane::LeftEdge, left, 5, true);
    for (const FloatPoint& p : left)
        outline << QPointF(p.x - grow, p.y);
    outline << mLabelRect.bottomLeft() << mLabelRect.topLeft();
    // A polygon made from a rectangle has five points, the last repeating the first, so the last
    // is left out.
    for (int i = 0; i + 1 < mLabelOutline.size(); ++i)
        outline << mLabelOutline[i];
    outline << mLabelRect.topRight() << mLabelRect.bottomRight();
    QPainterPath path;
    path.addPolygon(outline);
    path.closeSubpath();
    return path;
}

// Events ---------------------------------------------------------------------

QPointF GraphicsLaneItem::eventPoint(const QGraphicsSceneMouseEvent* event) const
{
    // The lane lies in the frame item's coordinates.
    return mFrameItem->keptInImage(mapFromScene(event->scenePos()));
}

void GraphicsLaneItem::selectThisLane()
{
    setSelected(true);
    if (ScanDataItem* document = mFrameItem->document())
        document->laneAndBandManager()->setSelectedLane(mFrameItem->laneFrame().id(), laneId());
}

void GraphicsLaneItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    const QPointF p = eventPoint(event);
    const int mode = mFrameItem->toolMode();
    if (flags() & ItemIsSelectable) {
        const bool wasSelected = isSelected();
        QAbstractGraphicsShapeItem::mousePressEvent(event);
        // In the bend and width modes, the press that changes the selection does nothing more.
        // Otherwise a click meant to select a lane could also add a control point to it. The other
        // modes act on the same press.
        if (isSelected() != wasSelected) {
            if (ScanDataItem* document = mFrameItem->document())
                document->laneAndBandManager()->setSelectedLane(mFrameItem->laneFrame().id(), laneId());
            if (mode == GraphicsLaneFrameItem::BendLane || mode == GraphicsLaneFrameItem::LaneWidth)
                return;
        }
        updateCursor(p);
    }

    switch (mode) {
    case GraphicsLaneFrameItem::MoveLane:
        mMoving = true;
        mPressPos = p;
        break;
    case GraphicsLaneFrameItem::BendLane: {
        // A negative index means that no control point is within the tolerance. A left press on a
        // point drags it, a right press removes it, and a left press elsewhere adds one.
        const int index = mLane->findControlPoint(toFloat(p), mFrameItem->tolerance());
        if (index >= 0 && !(event->buttons() & Qt::RightButton)) {
            mDragging = true;
            mDragIndex = index;
            updateCursor(p);
        } else if (index >= 0) {
            removeAllBands();
            prepareGeometryChange();
            if (mLane->removeControlPoint(index, mFrameItem->laneFrame()))
                update();
            if (auto* graphicsScene = qobject_cast<GraphicsScene*>(scene()))
                graphicsScene->pressTaken = true;
            updateCursor(p);
        } else if (event->button() == Qt::LeftButton) {
            prepareGeometryChange();
            const int added = mLane->addControlPoint(toFloat(p), mFrameItem->tolerance());
            // A new point is dragged by the same press that made it. Zero or a negative result
            // starts no drag.
            if (added > 0) {
                mDragIndex = added;
                mDragging = true;
                update();
            }
            updateCursor(p);
        }
        break;
    }
    case GraphicsLaneFrameItem::LaneWidth: {
        const int handle = mLane->hitWidthHandle(toFloat(p), mFrameItem->tolerance());
        // -1 is the left handle and 1 the right; mouseMoveEvent uses the sign to choose the side
        // it measures.
        if (handle == -1 || handle == 1) {
            mDragging = true;
            mDragIndex = handle;
        }
        break;
    }
    case GraphicsLaneFrameItem::DeleteLane:
        mFrameItem->deleteLane(this);
        break;
    case GraphicsLaneFrameItem::AddBand: {
        const double t = mLane->relativePosition(toFloat(p));
        // Bands are placed by their relative position along the lane, 0 to 1; a press beyond
        // either end is ignored.
        if (t >= 0.0 && t <= 1.0)
            mFrameItem->requestAddBand(laneId(), t);
        break;
    }
    case GraphicsLaneFrameItem::PickStandardLanes: {
        ScanDataItem* document = mFrameItem->document();
        // Only the check box toggles the lane; a press elsewhere on it can still select it.
        if (!document || !mCheckBoxRect.contains(p))
            break;
        LaneFrame copy(mFrameItem->laneFrame());
        // Asks for the opposite of the present state, and reports the copy only when the editor
        // accepts the change.
        if (document->laneAndBandEditor()->toggleStandardLane(copy, laneId(), !mLane->isStandardLane()))
            mFrameItem->reportModified(LaneAndBandUndo::ModifyStandards, copy);
        break;
    }
    default:
        break;
    }
}

void GraphicsLaneItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    const QPointF p = eventPoint(event);
    if (mMoving) {
        removeAllBands();
        prepareGeometryChange();
        // Each move passes on just the step since the last one, and only sideways. Pressed at x
        // 100, moves to 103 and 105 give steps of 3 and 2. Without resetting mPressPos the second
        // would be 5 and the lane would run ahead of the mouse.
        const double dx = p.x() - mPressPos.x();
        mFrameItem->moveLane(this, static_cast<float>(dx));
        mPressPos = p;
        event->accept();
        return;
    }
    if (!mDragging) {
        QAbstractGraphicsShapeItem::mouseMoveEvent(event);
        return;
    }
    // The bands go as soon as a drag changes the lane's shape or width; further moves find none
    // left.
    removeAllBands();
    prepareGeometryChange();
    if (mFrameItem->toolMode() == GraphicsLaneFrameItem::BendLane) {
        mFrameItem->moveLaneControlPoint(this, static_cast<float>(p.x()), static_cast<float>(p.y()), mDragIndex);
    } else {
        const FloatPoint c = mLane->pointAt(0.5, Lane::CentreLine);
        // The width is twice the mouse's distance from the centre line on the handle's own side.
        // With the centre at 100, the right handle at 112 gives 24. The left handle dragged across
        // to 112 gives -12, which is raised to 1, so the width never falls below 2.
        double d = mDragIndex < 0 ? c.x - p.x() : p.x() - c.x;
        d = std::max(d, 1.0);
        mLane->setWidth(static_cast<int32_t>(2.0 * d));
    }
    update();
    event->accept();
}

void GraphicsLaneItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (mDragging) {
        mDragging = false;
        // The mode is read and the drag state cleared before the report, because the report hides
        // the frame item and leads to the items being rebuilt. Use nothing of this item after it.
        const int mode = mFrameItem->toolMode();
        mDragIndex = 0;
        mFrameItem->reportModified(mode == GraphicsLaneFrameItem::BendLane ? LaneAndBandUndo::AdjustLane
                                                                           : LaneAndBandUndo::ChangeLaneWidth);
    } else if (mMoving) {
        mMoving = false;
        mFrameItem->reportModified(LaneAndBandUndo::MoveLane);
    } else {
        updateCursor(mapFromScene(event->scenePos()));
    }
}

void GraphicsLaneItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    updateCursor(mapFromScene(event->scenePos()));
}

void GraphicsLaneItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*)
{
    unsetCursor();
}

void GraphicsLaneItem::updateCursor(const QPointF& itemPoint)
{
    // Tool cursors are shown only on a selected lane, since bending and widening need it selected
    // first.
    if (!isSelected())
        return;
    switch (mFrameItem->toolMode()) {
    case GraphicsLaneFrameItem::MoveLane:
        setCursor(Qt::SizeAllCursor);
        break;
    case GraphicsLaneFrameItem::BendLane: {
        const int index = mLane->findControlPoint(toFloat(itemPoint), mFrameItem->tolerance());
        if (index < 0)
            unsetCursor();
        else if (index == 0 || index == mLane->controlPointCount() - 1)
            setCursor(Qt::SizeHorCursor);
        else
            setCursor(Qt::SizeAllCursor);
        break;
    }
    case GraphicsLaneFrameItem::LaneWidth:
        if (mLane->hitWidthHandle(toFloat(itemPoint), mFrameItem->tolerance()) != 0)
            setCursor(Qt::SizeHorCursor);
        else
            unsetCursor();
        break;
    default:
        break;
    }
}

QVariant GraphicsLaneItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // Waits for the notice sent after the change, when isSelected() already has the new value that
    // rebuildAttributeLabels reads. The higher level puts the selected lane's handles above
    // neighbouring lanes.
    if (change == ItemSelectedHasChanged && scene()) {
        rebuildAttributeLabels();
        setZValue(value.toBool() ? 3.0 : 2.0);
    }
    return QAbstractGraphicsShapeItem::itemChange(change, value);
}
