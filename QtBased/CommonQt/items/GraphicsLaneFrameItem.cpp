/*
 * Shows one lane frame on a scene and edits a private copy of it, with lane items, legend and
 * standard lines as children. setToolMode settles whether the frame, its lanes or their bands
 * receive presses. Drags change the copy step by step, and the release hides the item and emits a
 * new heap copy with the kind of edit. Moving the whole frame differs: only the item's position
 * changes until the release. The handle size mTolerance is set in paint and used by hit tests,
 * shape and bounds, so it reflects the zoom at which the frame was last drawn.
 */
#include "items/GraphicsLaneFrameItem.h"

#include "items/GraphicsBandItem.h"
#include "items/GraphicsLaneItem.h"

#include "document/LaneAndBandManager.h"
#include "document/ScanChannelData.h"
#include "document/ScanImage.h"
#include "settings/FKSettings.h"
#include "views/GraphicsRectItem.h"
#include "views/GraphicsScene.h"
#include "widgets/TypedNumber.h"

#include <QCursor>
#include <QFont>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsScene>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <vector>

using OstrelNative::FloatPoint;
using OstrelNative::LaneFrame;
using OstrelNative::RailReference;

namespace {

QPointF toQt(const FloatPoint& p)
{
    return QPointF(p.x, p.y);
}

// Narrows Qt's double coordinates to the single precision the frame's geometry takes.
FloatPoint toFloat(const QPointF& p)
{
    return FloatPoint(static_cast<float>(p.x()), static_cast<float>(p.y()));
}

QPolygonF polygon(const std::vector<FloatPoint>& points)
{
    QPolygonF result;
    result.reserve(static_cast<int>(points.size()));
    for (const FloatPoint& p : points)
        result << toQt(p);
    return result;
}

} // namespace

GraphicsLaneFrameItem::GraphicsLaneFrameItem(const LaneFrame& frame, ScanDataItem* document)
    : QObject(), QAbstractGraphicsShapeItem(), mLaneFrame(frame), mDocument(document)
{
    // Width 0: the rails, their handles and the standard lines stay one device
    // pixel at every zoom. Qt 5's default pen is one image pixel wide and would
    // thicken them as the view zooms in.
    setPen(QPen(Qt::black, 0));
    setZValue(1.0);
    setFlag(ItemIsSelectable, true);
    // Without this flag Qt sends no ItemPositionChange, and itemChange could neither hold the
    // frame inside the image nor notice a move.
    setFlag(ItemSendsGeometryChanges, true);
    setAcceptHoverEvents(true);
    mColorSettings = FKSettings().colorSettings();
    // Each lane item gets a raw pointer to a lane inside mLaneFrame, so those lanes must not be
    // swapped out while the items are in use. The items are owned as children and found again
    // through laneItems.
    for (const auto& lane : mLaneFrame.lanes())
        new GraphicsLaneItem(lane.get(), this);
    updateLaneItems(false);
    buildLegend();
    if (mDocument)
        connect(mDocument, &ScanDataItem::imageTransformChanged, this, &GraphicsLaneFrameItem::onImageTransformChanged);
}

GraphicsLaneFrameItem::~GraphicsLaneFrameItem() = default;

// Modes and selection --------------------------------------------------------

void GraphicsLaneFrameItem::setToolMode(int mode, int laneId)
{
    // Dropped for every mode first; only ResizeFrame and AdjustFrame turn it on again.
    setFlag(ItemIsMovable, false);
    // -1 asks to keep the present selection. It has to be read here, because the switch below
    // deselects the lanes.
    if (laneId == -1)
        laneId = selectedLaneId();
    mToolMode = mode;

    const QList<GraphicsLaneItem*> lanes = laneItems();
    bool restore = false;
    switch (mode) {
    case None:
    case PickStandardLanes:
        for (GraphicsLaneItem* lane : lanes) {
            lane->setFlag(ItemIsSelectable, true);
            lane->setSelected(false);
            lane->setHandlesChildEvents(true);
        }
        setFlag(ItemIsSelectable, false);
        setHandlesChildEvents(false);
        mFrameVisible = true;
        restore = !lanes.isEmpty();
        break;
    case ResizeFrame:
    case AdjustFrame:
        for (GraphicsLaneItem* lane : lanes) {
            lane->setSelected(false);
            lane->setFlag(ItemIsSelectable, false);
            lane->setHandlesChildEvents(false);
        }
        // Selectable must come before setSelected, since Qt ignores a selection on an item without
        // the flag. mousePressEvent relies on it: in these two modes a frame not yet selected
        // spends its first press on being selected.
        setFlag(ItemIsSelectable, true);
        setSelected(true);
        setFlag(ItemIsMovable, true);
        setHandlesChildEvents(true);
        mFrameVisible = true;
        break;
    case MoveLane:
    case BendLane:
    case LaneWidth:
    case AddLane:
    case DeleteLane:
        for (GraphicsLaneItem* lane : lanes) {
            lane->setFlag(ItemIsSelectable, true);
            lane->setSelected(false);
            lane->setHandlesChildEvents(true);
        }
        setFlag(ItemIsSelectable, false);
        // In AddLane the frame answers the press itself, with the addLane signal. In the other
        // four modes the press belongs to the lane under the pointer.
        setHandlesChildEvents(mode == AddLane);
        mFrameVisible = true;
        restore = !lanes.isEmpty();
        break;
    case AdjustBand:
    case AddBand:
    case DeleteBand:
        for (GraphicsLaneItem* lane : lanes) {
            lane->setSelected(false);
            lane->setFlag(ItemIsSelectable, true);
            // AddBand presses go to the lane, while AdjustBand and DeleteBand presses are handled
            // by the band items themselves.
            lane->setHandlesChildEvents(mode == AddBand);
        }
        setSelected(false);
        setFlag(ItemIsSelectable, false);
        setHandlesChildEvents(false);
        mFrameVisible = false;
        restore = true;
        break;
    case OtherTool:
        // Qt deselects an item that loses this flag and refuses to select it again, so the restore
        // step below highlights no lane in this mode. It still tells the manager which lane is
        // current.
        for (GraphicsLaneItem* lane : lanes)
            lane->setFlag(ItemIsSelectable, false);
        setFlag(ItemIsSelectable, false);
        setHandlesChildEvents(true);
        unsetCursor();
        mFrameVisible = true;
        restore = true;
        break;
    default:
        break;
    }

    // An item that hands its presses to a parent does not take them at all,
    // so the parent becomes the mouse grabber and keeps the drag even when a
    // band under the pointer is dropped during it.
    const Qt::MouseButtons frameTakes = handlesChildEvents() ? Qt::MouseButtons(Qt::NoButton) : Qt::AllButtons;
    // Buttons follow the layer that takes the events. In ResizeFrame neither lanes nor bands
    // accept any, in MoveLane only the bands are shut out, and in DeleteBand both accept them all.
    for (GraphicsLaneItem* lane : lanes) {
        lane->setAcceptedMouseButtons(frameTakes);
        const bool laneTakes = lane->handlesChildEvents() || handlesChildEvents();
        for (GraphicsBandItem* band : lane->bandItems())
            band->setAcceptedMouseButtons(laneTakes ? Qt::MouseButtons(Qt::NoButton) : Qt::AllButtons);
    }

    LaneAndBandManager* manager = mDocument ? mDocument->laneAndBandManager() : nullptr;
    // The lane to select is, in this order, the caller's, the one selected on entry, the manager's
    // if it lies in this frame, and the first lane. An id that no lane has deselects them all and
    // leaves the manager's record as it was.
    if (restore) {
        if (laneId == -1 && manager) {
            int32_t frameId = -1, selected = -1;
            manager->selectedLane(frameId, selected);
            if (frameId == mLaneFrame.id() && selected != -1)
                laneId = selected;
            else if (!lanes.isEmpty())
                laneId = lanes.first()->laneId();
        } else if (laneId == -1 && !lanes.isEmpty()) {
            laneId = lanes.first()->laneId();
        }
        for (GraphicsLaneItem* lane : lanes) {
            const bool chosen = lane->laneId() == laneId;
            lane->setSelected(chosen);
            if (chosen && manager)
                manager->setSelectedLane(mLaneFrame.id(), laneId);
        }
    } else if (manager) {
        // Modes that work on the whole frame, or a frame without lanes, leave no lane current.
        manager->setSelectedLane(mLaneFrame.id(), -1);
    }

    if (mode == PickStandardLanes)
        buildStandardLines();
    else
        removeStandardLines();
    for (GraphicsLaneItem* lane : lanes)
        lane->setLabelZoom(-1.0);
    update();
}

int GraphicsLaneFrameItem::selectedLaneId() const
{
    for (GraphicsLaneItem* lane : laneItems()) {
        if (lane->isSelected())
            return lane->laneId();
    }
    return -1;
}

// Unlike setToolMode, an id that no lane has is passed on to the manager as -1, so its record is
// cleared together with the selection on the scene.
void GraphicsLaneFrameItem::selectLane(int laneId)
{
    bool found = false;
    for (GraphicsLaneItem* lane : laneItems()) {
        const bool chosen = lane->laneId() == laneId;
        lane->setSelected(chosen);
        found = found || chosen;
    }
    if (mDocument)
        mDocument->laneAndBandManager()->setSelectedLane(mLaneFrame.id(), found ? laneId : -1);
}

void GraphicsLaneFrameItem::updateDisplay(const ColorSettings* colors)
{
    if (colors) {
        mColorSettings = *colors;
        // legendColor reads mColorSettings, so the new settings must be stored before this call.
        // The existing legend items are recoloured in place; lines need a changed copy of their
        // pen, texts only a brush.
        const QColor color = legendColor();
        for (QGraphicsItem* item : mLegendItems) {
            if (auto* text = qgraphicsitem_cast<QGraphicsSimpleTextItem*>(item)) {
                text->setBrush(color);
            } else if (auto* line = qgraphicsitem_cast<QGraphicsLineItem*>(item)) {
                QPen pen = line->pen();
                pen.setColor(color);
                line->setPen(pen);
            }
        }
    }
    const DisplaySettings display = mDocument ? mDocument->displaySettings() : DisplaySettings();
    for (GraphicsLaneItem* lane : laneItems()) {
        if (display.showBandsAttributes)
            lane->rebuildAttributeLabels();
        else
            lane->removeAttributeLabels();
    }
    // An empty item list stands for "no legend shown", so the legend is built or removed only
    // where the setting and the list disagree.
    if (!mLegendItems.isEmpty() && !display.showMWLegend)
        removeLegend();
    else if (mLegendItems.isEmpty() && display.showMWLegend)
        buildLegend();
    for (GraphicsLaneItem* lane : laneItems())
        lane->setLabelZoom(-1.0);
    update();
}

void GraphicsLaneFrameItem::onZoomChanged(double zoom)
{
    for (GraphicsLaneItem* lane : laneItems())
        lane->setLabelZoom(zoom);
}

void GraphicsLaneFrameItem::onImageTransformChanged(ScanDataItem*, ChannelNumber)
{
    // The legend's colour depends on whether channel 0 is inverted, so a new transform can turn it
    // from black to white or back.
    buildLegend();
}

// Services of the children ---------------------------------------------------

QRectF GraphicsLaneFrameItem::handleRect(const QPointF& centre) const
{
    // A square with side mTolerance around the point: 8 at (100, 50) covers x 96 to 104 and y 46
    // to 54.
    return QRectF(centre.x() - mTolerance / 2.0, centre.y() - mTolerance / 2.0, mTolerance, mTolerance);
}

void GraphicsLaneFrameItem::reportModified(LaneAndBandUndo::ELaneAndBandCommand kind)
{
    reportModified(kind, mLaneFrame);
}

void GraphicsLaneFrameItem::reportModified(LaneAndBandUndo::ELaneAndBandCommand kind, const LaneFrame& frame)
{
    // None of the methods here shows the item again after a report. The emitted copy is neither
    // kept nor deleted here, so it is the receiver's to manage.
    setVisible(false);
    emit laneFrameModified(new LaneFrame(frame), kind);
}

void GraphicsLaneFrameItem::requestAddBand(int laneId, double position)
{
    // Hidden and disabled, the item and its children take no more input while the receiver, which
    // gets the item itself, deals with the request.
    setVisible(false);
    setEnabled(false);
    emit addBand(this, laneId, position);
}

void GraphicsLaneFrameItem::deleteLane(GraphicsLaneItem* item)
{
    if (mLaneFrame.lanes().size() < 2) {
        // Deleting the last lane deletes the frame.
        reportModified(LaneAndBandUndo::DeleteAllLanes);
        return;
    }
    // The lane item is the one whose press asks for this: it must outlive its
    // own event handler, so the edit is made on a copy and the item waits,
    // hidden, for the rebuild.
    LaneFrame edited(mLaneFrame);
    // Bands are dropped only if a lane was really removed; the report goes out in either case.
    if (edited.removeLane(item->laneId()))
        edited.removeAllBands();
    reportModified(LaneAndBandUndo::DeleteLane, edited);
}

void GraphicsLaneFrameItem::moveLane(GraphicsLaneItem* item, float dx)
{
    prepareGeometryChange();
    // A move the lane refuses leaves the bands in place. An accepted one removes them all, on
    // every lane, before the lane items are laid out again. No report is made here or in
    // moveLaneControlPoint; both change the frame copy only.
    if (item->lane()->moveBy(dx, mLaneFrame)) {
        removeAllBands();
        updateLaneItems(false);
    }
}

void GraphicsLaneFrameItem::moveLaneControlPoint(GraphicsLaneItem* item, float x, float y, int index)
{
    prepareGeometryChange();
    if (item->lane()->moveControlPoint(index, FloatPoint(x, y), mLaneFrame)) {
        removeAllBands();
        updateLaneItems(false);
    }
}

QList<GraphicsLaneItem*> GraphicsLaneFrameItem::laneItems() const
{
    QList<GraphicsLaneItem*> result;
    for (QGraphicsItem* child : childItems()) {
        // Legend and standard-line items are children as well, so the type is checked before the
        // cast. The result is a snapshot, unaffected by children that go while a caller loops over
        // it.
        if (child->type() == GraphicsLaneItem::Type)
            result.append(static_cast<GraphicsLaneItem*>(child));
    }
    return result;
}

void GraphicsLaneFrameItem::removeAllBands()
{
    for (GraphicsLaneItem* lane : laneItems())
        lane->removeAllBands();
    mLaneFrame.setFlag(LaneFrame::BandsAdjusted, false);
}

void GraphicsLaneFrameItem::updateLaneItems(bool resetWidths)
{
    for (GraphicsLaneItem* lane : laneItems())
        lane->updateGeometry(mLaneFrame, resetWidths);
}

QRectF GraphicsLaneFrameItem::imageBounds() const
{
    const ScanImage* image = mDocument ? mDocument->channelImage(0) : nullptr;
    // The bounds end at the last pixel's coordinate: an image 1000 wide gives x from 0 to 999.
    // Without a loaded image the scene's image rectangle is used, and with neither the null
    // rectangle tells callers to apply no limit.
    if (image && image->rawImage() && image->width() > 0 && image->height() > 0)
        return QRectF(0.0, 0.0, image->width() - 1, image->height() - 1);
    if (auto* graphicsScene = qobject_cast<GraphicsScene*>(scene())) {
        const QRect r = graphicsScene->imageRect;
        if (r.width() > 0 && r.height() > 0)
            return QRectF(r.x(), r.y(), r.width() - 1, r.height() - 1);
    }
    return QRectF();
}

QPointF GraphicsLaneFrameItem::keptInImage(const QPointF& itemPoint) const
{
    const QRectF bounds = imageBounds();
    if (bounds.isNull())
        return itemPoint;
    // The item may stand away from (0, 0) while it is being moved.
    const QPointF offset = pos();
    // Clamped in scene terms, then converted back. With bounds 0 to 999 and the item at x = 5, an
    // item x of 1000 becomes 1005, is cut to 999 and returns as 994.
    const double x = std::clamp(itemPoint.x() + offset.x(), bounds.left(), bounds.right()) - offset.x();
    const double y = std::clamp(itemPoint.y() + offset.y(), bounds.top(), bounds.bottom()) - offset.y();
    return QPointF(x, y);
}

QPointF GraphicsLaneFrameItem::keptMoveOffset(const QPointF& offset) const
{
    const QRectF bounds = imageBounds();
    if (bounds.isNull())
        return offset;
    // mLaneFrame does not change during a move, so the limits are measured from where it began.
    // With bounds 0 to 999, a frame from x 10 to 900 may shift by -10 to 99; one starting at -20
    // gets a lower limit of 0 and can only go right. Zero always lies between the limits, which
    // keeps lower no greater than upper, as std::clamp requires.
    const OstrelNative::RectF frame = mLaneFrame.boundingRect();
    // A frame already partly outside may move back in, never further out.
    const double loX = std::min(0.0, bounds.left() - frame.x1);
    const double hiX = std::max(0.0, bounds.right() - frame.x2);
    const double loY = std::min(0.0, bounds.top() - frame.y1);
    const double hiY = std::max(0.0, bounds.bottom() - frame.y2);
    return QPointF(std::clamp(offset.x(), loX, hiX), std::clamp(offset.y(), loY, hiY));
}

// Frame edits ----------------------------------------------------------------

void GraphicsLaneFrameItem::resizeFrameTo(const QPointF& scenePoint)
{
    const QPointF p = keptInImage(mapFromScene(scenePoint));
    // Tried on a copy first, so a refused corner position leaves the real frame as it was and
    // announces no geometry change. adjustFrameTo works the same way for a single rail point.
    LaneFrame trial(mLaneFrame);
    if (!trial.moveCorner(mDragHandle, static_cast<float>(p.x()), static_cast<float>(p.y()), true))
        return;
    prepareGeometryChange();
    mLaneFrame.moveCorner(mDragHandle, static_cast<float>(p.x()), static_cast<float>(p.y()), false);
    // The one call that asks the lanes to reset their widths; every other edit here passes false.
    updateLaneItems(true);
}

void GraphicsLaneFrameItem::adjustFrameTo(const QPointF& scenePoint)
{
    const QPointF p = keptInImage(mapFromScene(scenePoint));
    LaneFrame trial(mLaneFrame);
    if (!trial.moveRailPoint(mDragHandle, toFloat(p), true))
        return;
    prepareGeometryChange();
    mLaneFrame.moveRailPoint(mDragHandle, toFloat(p), false);
    updateLaneItems(false);
}

// Events ---------------------------------------------------------------------

void GraphicsLaneFrameItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    const QPointF p = mapFromScene(event->scenePos());
    // Read before the base class handles the press, because that call may itself select the item.
    // The press that selects a frame must not also grab a handle.
    const bool wasSelected = isSelected();
    QAbstractGraphicsShapeItem::mousePressEvent(event);
    if ((mToolMode == ResizeFrame || mToolMode == AdjustFrame) && !wasSelected)
        return;

    if (mToolMode == ResizeFrame) {
        // A press that misses the handles starts no drag here, and the movable item then moves as
        // a whole through the base class.
        const RailReference hit = mLaneFrame.findRailPoint(toFloat(p), mTolerance);
        if (hit.kind != LaneFrame::NoRail) {
            mDragging = true;
            mDragHandle = hit;
        }
    } else if (mToolMode == AdjustFrame) {
        const RailReference hit = mLaneFrame.findRailPoint(toFloat(p), mTolerance);
        if (hit.kind != LaneFrame::NoRail) {
            // With the right button down the handle's rail point is removed instead of dragged.
            // The scene's pressTaken is set even when the frame refuses the removal.
            if (!(event->buttons() & Qt::RightButton)) {
                mDragging = true;
                mDragHandle = hit;
            } else {
                if (mLaneFrame.removeRailPoint(hit)) {
                    prepareGeometryChange();
                    updateLaneItems(false);
                    update();
                }
                if (auto* graphicsScene = qobject_cast<GraphicsScene*>(scene()))
                    graphicsScene->pressTaken = true;
            }
        } else if (event->button() == Qt::LeftButton) {
            // A left press away from the existing points tries to add one, kept inside the image,
            // and drags it at once. If the answer is NoRail, mDragging stays false and moving the
            // mouse shifts the whole frame.
            const QPointF q = keptInImage(p);
            prepareGeometryChange();
            const RailReference added = mLaneFrame.addRailPoint(toFloat(q), mTolerance);
            if (added.kind != LaneFrame::NoRail) {
                mDragging = true;
                mDragHandle = added;
                updateLaneItems(false);
                update();
            }
        }
    } else if (mToolMode == AddLane) {
        // Taken, so the scene does not pass it on while the item waits hidden.
        event->accept();
        setVisible(false);
        setEnabled(false);
        emit addLane(this, keptInImage(p));
        return;
    }
    updateCursor(p);
}

void GraphicsLaneFrameItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (mDragging) {
        // Bands go as soon as rails are dragged. The base class is left out of this branch, since
        // it would move the whole item along with the handle.
        removeAllBands();
        if (mToolMode == ResizeFrame)
            resizeFrameTo(event->scenePos());
        else if (mToolMode == AdjustFrame)
            adjustFrameTo(event->scenePos());
        return;
    }
    if (isSelected()) {
        // Moving the whole frame drops the bands too; the base class then sets the position, which
        // itemChange limits.
        removeAllBands();
        QAbstractGraphicsShapeItem::mouseMoveEvent(event);
    }
}

void GraphicsLaneFrameItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    // The drag state is cleared before anything is reported. A press and release on a handle
    // without movement still counts as a drag and is reported.
    const bool wasDragging = mDragging;
    mDragging = false;
    mDragHandle = RailReference();
    QAbstractGraphicsShapeItem::mouseReleaseEvent(event);
    if (wasDragging) {
        if (mToolMode == AdjustFrame)
            reportModified(LaneAndBandUndo::AdjustAllLanes);
        else if (mToolMode == ResizeFrame)
            reportModified(LaneAndBandUndo::ResizeAllLanes);
        return;
    }
    if (mMoved) {
        mMoved = false;
        // Only now does the item's position become part of the frame: at pos (12, -3) a frame
        // spanning x 100 to 500 is sent out as 112 to 512. mLaneFrame itself keeps the old
        // coordinates.
        auto* copy = new LaneFrame(mLaneFrame);
        copy->moveBy(static_cast<float>(pos().x()), static_cast<float>(pos().y()));
        // The lanes hang on the rails by fractions; their points follow.
        for (const auto& lane : copy->lanes())
            lane->updateGeometry(copy);
        setVisible(false);
        emit laneFrameModified(copy, LaneAndBandUndo::MoveAllLanes);
    }
}

QVariant GraphicsLaneFrameItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // Qt asks before the position changes and uses the returned value in place of the wanted one.
    // The value is the whole offset from the start, not one step, and mMoved stays set until the
    // release even if the drag comes back to the start.
    if (change == ItemPositionChange && scene()) {
        const QPointF wanted = QAbstractGraphicsShapeItem::itemChange(change, value).toPointF();
        const QPointF kept = keptMoveOffset(wanted);
        if (std::fabs(kept.x()) > 1e-12 || std::fabs(kept.y()) > 1e-12)
            mMoved = true;
        return kept;
    }
    return QAbstractGraphicsShapeItem::itemChange(change, value);
}

void GraphicsLaneFrameItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    if (mDragging || mToolMode == OtherTool)
        return;
    updateCursor(mapFromScene(event->scenePos()));
}

void GraphicsLaneFrameItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*)
{
    if (!mDragging && mToolMode != OtherTool)
        unsetCursor();
}

void GraphicsLaneFrameItem::keyPressEvent(QKeyEvent* event)
{
    QAbstractGraphicsShapeItem::keyPressEvent(event);
}

void GraphicsLaneFrameItem::updateCursor(const QPointF& itemPoint)
{
    if (!isSelected())
        return;
    const RailReference hit = mLaneFrame.findRailPoint(toFloat(itemPoint), mTolerance);
    if (hit.kind == LaneFrame::NoRail) {
        unsetCursor();
        return;
    }
    // Index 0 is the left end and the last index the right one. On a rail of five points, 0 and 4
    // get diagonal cursors, mirrored between top and bottom, and 1 to 3 the vertical one.
    const int last = mLaneFrame.railPointCount(hit.kind) - 1;
    Qt::CursorShape shape = Qt::SizeVerCursor;
    if (hit.kind == LaneFrame::TopRail) {
        if (hit.index == 0)
            shape = Qt::SizeFDiagCursor;
        else if (hit.index == last)
            shape = Qt::SizeBDiagCursor;
    } else {
        if (hit.index == 0)
            shape = Qt::SizeBDiagCursor;
        else if (hit.index == last)
            shape = Qt::SizeFDiagCursor;
    }
    setCursor(shape);
}

// Drawing --------------------------------------------------------------------

void GraphicsLaneFrameItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!mFrameVisible || (mDocument && !mDocument->displaySettings().showLaneFrame))
        return;
    // Converts a fixed size on screen to item units: at scale 2 the handles measure half as many
    // units as at scale 1, so they look equally large.
    mTolerance = static_cast<float>(kHandlePixels / GraphicsRectItem::painterScale(painter->worldTransform()));

    QPen framePen = pen();
    framePen.setColor(isSelected() ? mColorSettings.selectedColor(ColorSettings::LaneFrame)
                                   : mColorSettings.defaultColor(ColorSettings::LaneFrame));
    if (mDragging)
        framePen.setStyle(Qt::DashLine);
    painter->setPen(framePen);
    painter->setBrush(Qt::NoBrush);

    std::vector<FloatPoint> samples;
    mLaneFrame.railPoints(samples, 20);
    painter->drawPolygon(polygon(samples));

    if (isSelected()) {
        std::vector<FloatPoint> handles;
        mLaneFrame.outline(handles);
        painter->setBrush(Qt::white);
        for (const FloatPoint& p : handles)
            painter->drawRect(handleRect(toQt(p)));
    }
}

QPainterPath GraphicsLaneFrameItem::shape() const
{
    QPolygonF outline;
    if (isSelected()) {
        // The rails pushed outwards, so handles on the edges can be hit.
        std::vector<FloatPoint> top, bottom;
        mLaneFrame.topRail().samplePoints(top, 5, false);
        // Sampled in reverse, so the outline runs left to right along the top and right to left
        // along the bottom without crossing itself. That is why the first bottom sample is pushed
        // right and the last one left. With a tolerance of 8, a top left corner at (100, 50) moves
        // to (92, 42).
        mLaneFrame.bottomRail().samplePoints(bottom, 5, true);
        for (std::size_t i = 0; i < top.size(); ++i) {
            FloatPoint p = top[i];
            p.y -= mTolerance;
            if (i == 0)
                p.x -= mTolerance;
            if (i + 1 == top.size())
                p.x += mTolerance;
            outline << toQt(p);
        }
        for (std::size_t i = 0; i < bottom.size(); ++i) {
            FloatPoint p = bottom[i];
            p.y += mTolerance;
            if (i == 0)
                p.x += mTolerance;
            if (i + 1 == bottom.size())
                p.x -= mTolerance;
            outline << toQt(p);
        }
    } else {
        std::vector<FloatPoint> samples;
        mLaneFrame.railPoints(samples, 5);
        outline = polygon(samples);
    }
    QPainterPath path;
    path.addPolygon(outline);
    path.closeSubpath();
    return path;
}

QRectF GraphicsLaneFrameItem::boundingRect() const
{
    const OstrelNative::RectF r = mLaneFrame.boundingRect();
    const double grow = mTolerance / 2.0 + pen().widthF() / 2.0;
    QRectF rect(QPointF(r.x1, r.y1), QPointF(r.x2, r.y2));
    rect.adjust(-grow, -grow, grow, grow);
    // Legend and line items lie partly outside the frame and count here, so adding or deleting
    // them changes these bounds.
    return rect | childrenBoundingRect();
}

// Legend and standard lines --------------------------------------------------

QColor GraphicsLaneFrameItem::legendColor() const
{
    QColor color = mColorSettings.defaultColor(ColorSettings::MWLegend);
    // Only a legend set to exactly black is ever switched; any other colour is used as chosen.
    // With channel 0 inverted it stays black.
    if (mDocument && color == QColor(Qt::black)) {
        const ScanImage* image = mDocument->channelImage(0);
        const bool inverted = mDocument->channelCount() > 0 && mDocument->channelData(0)->transform.invert;
        // A black legend would vanish on a dark image.
        if (image && image->rawImage() && image->zeroIs() && !inverted)
            color = Qt::white;
    }
    return color;
}

void GraphicsLaneFrameItem::removeLegend()
{
    prepareGeometryChange();
    for (QGraphicsItem* item : mLegendItems)
        delete item;
    // The deleted items leave their parent by themselves, but this list would keep dangling
    // pointers, and updateDisplay takes a filled list for a legend on show.
    mLegendItems.clear();
}

void GraphicsLaneFrameItem::buildLegend()
{
    // Clearing first means repeated calls never stack up labels, and a call with the legend
    // switched off just leaves none.
    removeLegend();
    if (mDocument && !mDocument->displaySettings().showMWLegend)
        return;
    const QColor color = legendColor();
    QFont font(QStringLiteral("Arial"), 12);
    font.setBold(true);
    QPen linePen(color);
    linePen.setWidth(2);
    QLocale plain;
    // Labels carry no thousands separator, so a value of 10000 reads as "10000".
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    for (const OstrelNative::StandardPoint& point : mLaneFrame.standardPoints()) {
        // front and back on an empty vector are undefined, so a standard point without positions
        // gets no label.
        if (point.positions.empty())
            continue;
        // The standard's value as the standard keeps it (a single-precision
        // number): a 2.5 kb ruler's 17.5 is no 18, and 250 stays 250.
        const QString text = shownNumber(static_cast<float>(point.value), 0, plain);
        // The left label stands at the height of the first position and the right one at that of
        // the last, so the two may differ when a standard does not run level.
        const FloatPoint l = mLaneFrame.sidePointAt(point.positions.front(), false);
        const FloatPoint r = mLaneFrame.sidePointAt(point.positions.back(), true);

        auto* leftLine = new QGraphicsLineItem(l.x - 10.0, l.y, l.x, l.y, this);
        leftLine->setPen(linePen);
        leftLine->setZValue(5.0);
        auto* leftText = new QGraphicsSimpleTextItem(text, this);
        leftText->setFont(font);
        leftText->setBrush(color);
        leftText->setZValue(5.0);
        const QRectF lb = leftText->boundingRect();
        // With l.x = 100 and a label 30 wide, the tick runs from 90 to 100 and the text starts at
        // 58, ending 2 short of the tick. Half the text height centres it on the tick; the right
        // side mirrors this.
        leftText->setPos(l.x - 10.0 - lb.width() - 2.0, l.y - lb.height() / 2.0);

        auto* rightLine = new QGraphicsLineItem(r.x, r.y, r.x + 10.0, r.y, this);
        rightLine->setPen(linePen);
        rightLine->setZValue(5.0);
        auto* rightText = new QGraphicsSimpleTextItem(text, this);
        rightText->setFont(font);
        rightText->setBrush(color);
        rightText->setZValue(5.0);
        const QRectF rb = rightText->boundingRect();
        rightText->setPos(r.x + 10.0 + 2.0, r.y - rb.height() / 2.0);

        mLegendItems << leftLine << leftText << rightLine << rightText;
    }
}

void GraphicsLaneFrameItem::removeStandardLines()
{
    prepareGeometryChange();
    for (QGraphicsPathItem* item : mStandardLineItems)
        delete item;
    mStandardLineItems.clear();
}

void GraphicsLaneFrameItem::buildStandardLines()
{
    removeStandardLines();
    const auto& lanes = mLaneFrame.lanes();
    for (const OstrelNative::StandardPoint& point : mLaneFrame.standardPoints()) {
        if (point.positions.empty())
            continue;
        QPainterPath path(toQt(mLaneFrame.sidePointAt(point.positions.front(), false)));
        // Position i belongs to lane i; the loop ends with the shorter of the two lists.
        for (std::size_t i = 0; i < point.positions.size() && i < lanes.size(); ++i) {
            const FloatPoint p = lanes[i]->pointAt(point.positions[i], OstrelNative::Lane::CentreLine);
            // A point with either coordinate exactly 0 is left out, and the line runs straight on
            // to the next one.
            if (p.x == 0.0f || p.y == 0.0f)
                continue;
            path.lineTo(toQt(p));
        }
        path.lineTo(toQt(mLaneFrame.sidePointAt(point.positions.back(), true)));
        auto* item = new QGraphicsPathItem(path, this);
        QPen linePen(Qt::red);
        // Takes the item's own pen width of 0, so these lines too stay one device pixel wide at
        // every zoom.
        linePen.setWidthF(pen().widthF());
        item->setPen(linePen);
        item->setZValue(5.0);
        mStandardLineItems.append(item);
    }
}
