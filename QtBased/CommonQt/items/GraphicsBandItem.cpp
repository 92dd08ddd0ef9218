/*
 * Draws one band across its lane and turns mouse input on it into edits. A press in AdjustBand
 * mode picks the nearer edge through hitEdge, moves pass the pointer to the band's dragEdge, and
 * the release has the frame item report the change; a press in DeleteBand mode hands the item to
 * its lane item. Geometry is read afresh from the band and lane at each call, so nothing is cached
 * here. The tool mode, colours and hit tolerance come from the frame item.
 */
#include "items/GraphicsBandItem.h"

#include "items/GraphicsLaneFrameItem.h"
#include "items/GraphicsLaneItem.h"

#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"

#include "model/Band.h"
#include "model/Lane.h"

#include <QCursor>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>

using OstrelNative::Band;
using OstrelNative::FloatPoint;

namespace {

QPointF toQt(const FloatPoint& p)
{
    return QPointF(p.x, p.y);
}

} // namespace

GraphicsBandItem::GraphicsBandItem(Band* band, GraphicsLaneItem* laneItem, GraphicsLaneFrameItem* frameItem)
    : QAbstractGraphicsShapeItem(laneItem), mFrameItem(frameItem), mLaneItem(laneItem), mBand(band)
{
    // The edges shown while bands are edited stay one device pixel at every
    // zoom (Qt 5's default pen would widen them with the view).
    setPen(QPen(Qt::black, 0));
    setAcceptHoverEvents(true);
    setZValue(4.0);

    QString marker;
    if (mBand->isQuantityStandard())
        marker = QStringLiteral("A");
    // A band with both roles reads "A+R"; one with neither gets no text item, and mMarker stays
    // null.
    if (mBand->isReferenceBand()) {
        if (!marker.isEmpty())
            marker += QLatin1Char('+');
        marker += QLatin1Char('R');
    }
    if (!marker.isEmpty()) {
        mMarker = new QGraphicsSimpleTextItem(marker, this);
        mMarker->setZValue(6.0);
        QFont font(QStringLiteral("Arial"), 12);
        font.setBold(true);
        mMarker->setFont(font);
        mMarker->setBrush(QColor(Qt::darkGreen));
        const QRectF r = mMarker->boundingRect();
        const QPointF centre = toQt(mBand->point(Band::PointPeak));
        // The text's own centre is subtracted because setPos places its origin, not its middle.
        mMarker->setPos(centre - r.center());
    }
}

GraphicsBandItem::~GraphicsBandItem() = default;

int GraphicsBandItem::bandId() const
{
    return mBand->id();
}

int GraphicsBandItem::laneId() const
{
    return mLaneItem->laneId();
}

int GraphicsBandItem::laneFrameId() const
{
    return mFrameItem->laneFrame().id();
}

// Compares heights only, ignoring x and the band's tilt. With the top at 100, the bottom at 110
// and a tolerance of 8, y = 103 is 3 from the top and 7 from the bottom, so TopEdge wins. At 105
// both distances are 5, neither strict comparison holds and the answer is NoEdge.
int GraphicsBandItem::hitEdge(const QPointF& itemPoint) const
{
    const float tolerance = mFrameItem->tolerance();
    const float y = static_cast<float>(itemPoint.y());
    const float dTop = std::fabs(y - mBand->topPoint().y);
    const float dBottom = std::fabs(y - mBand->bottomPoint().y);
    if (dBottom > dTop && dTop < tolerance)
        return TopEdge;
    if (dBottom < dTop && dBottom < tolerance)
        return BottomEdge;
    return NoEdge;
}

// Drawing --------------------------------------------------------------------

void GraphicsBandItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    ScanDataItem* document = mFrameItem->document();
    if (document && !document->displaySettings().showBands)
        return;
    QPen bandPen = pen();
    bandPen.setColor(mFrameItem->colorSettings().defaultColor(ColorSettings::Band));
    painter->setPen(bandPen);

    const double hw = mLaneItem->lane()->width() / 2.0;
    // Rise of the tilted line over half the lane width. A lane 40 wide and an angle of 0.1 radian
    // give hw = 20 and dy of about 2, so the left end has a y 2 smaller than the centre and the
    // right end 2 larger.
    const double dy = std::tan(mBand->angle()) * hw;
    const int mode = mFrameItem->toolMode();
    if (mode == GraphicsLaneFrameItem::AdjustBand || mode == GraphicsLaneFrameItem::AddBand
        || mode == GraphicsLaneFrameItem::DeleteBand) {
        QPen dashed = painter->pen();
        dashed.setStyle(Qt::DashLine);
        painter->setPen(dashed);
        for (const FloatPoint& p : {mBand->topPoint(), mBand->bottomPoint()})
            painter->drawLine(QPointF(p.x - hw, p.y - dy), QPointF(p.x + hw, p.y + dy));
    }
    // A new pen built from the colour alone, so the dashes set for the edges do not carry over to
    // the centre line.
    QPen centrePen(painter->pen().color());
    centrePen.setWidth(2);
    centrePen.setCapStyle(Qt::RoundCap);
    painter->setPen(centrePen);
    painter->setRenderHint(QPainter::Antialiasing, true);
    const FloatPoint c = mBand->peakPoint();
    painter->drawLine(QPointF(c.x - hw, c.y - dy), QPointF(c.x + hw, c.y + dy));
}

QRectF GraphicsBandItem::boundingRect() const
{
    const OstrelNative::RectF r = mBand->boundingRect();
    const double half = pen().widthF() / 2.0;
    // The centre line is drawn 2 wide.
    const double grow = std::max(half, 1.0);
    return QRectF(QPointF(r.x1, r.y1), QPointF(r.x2, r.y2)).adjusted(-grow, -grow, grow, grow);
}

QPainterPath GraphicsBandItem::shape() const
{
    const double hw = mLaneItem->lane()->width() / 2.0;
    const double dy = std::tan(mBand->angle()) * hw;
    const double t = mFrameItem->tolerance();
    const FloatPoint top = mBand->topPoint();
    const FloatPoint bottom = mBand->bottomPoint();
    QPolygonF outline;
    outline << QPointF(top.x - hw, top.y - dy - t) << QPointF(top.x + hw, top.y + dy - t)
            << QPointF(bottom.x + hw, bottom.y + dy + t) << QPointF(bottom.x - hw, bottom.y - dy + t);
    QPainterPath path;
    path.addPolygon(outline);
    path.closeSubpath();
    return path;
}

// Events ---------------------------------------------------------------------

void GraphicsBandItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    const QPointF p = mFrameItem->keptInImage(mapFromScene(event->scenePos()));
    const int mode = mFrameItem->toolMode();
    if (mode == GraphicsLaneFrameItem::AdjustBand) {
        const int edge = hitEdge(p);
        if (edge == TopEdge || edge == BottomEdge) {
            // Only a press on an edge starts a drag; elsewhere on the band mDragging stays false
            // and the release reports nothing.
            mDragging = true;
            mDragEdge = edge;
        }
        updateCursor(p);
    } else if (mode == GraphicsLaneFrameItem::DeleteBand) {
        // Last step of this branch: the item does not touch itself again once the lane item has
        // it.
        mLaneItem->deleteBand(this);
    }
}

void GraphicsBandItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (!mDragging) {
        QAbstractGraphicsShapeItem::mouseMoveEvent(event);
        return;
    }
    const QPointF p = mFrameItem->keptInImage(mapFromScene(event->scenePos()));
    // boundingRect is computed from the band, so the scene must hear of the change before dragEdge
    // alters it.
    prepareGeometryChange();
    mBand->dragEdge(mDragEdge, FloatPoint(static_cast<float>(p.x()), static_cast<float>(p.y())),
                    *mLaneItem->lane());
    event->accept();
}

void GraphicsBandItem::mouseReleaseEvent(QGraphicsSceneMouseEvent*)
{
    if (!mDragging)
        return;
    mDragging = false;
    // The edited band's lane becomes the selected one, on the scene and in the document's manager,
    // before the report.
    if (!mLaneItem->isSelected()) {
        mLaneItem->setSelected(true);
        if (ScanDataItem* document = mFrameItem->document())
            document->laneAndBandManager()->setSelectedLane(mFrameItem->laneFrame().id(), laneId());
    }
    // Comes last because it hides the frame item, and this band with it.
    mFrameItem->reportModified(LaneAndBandUndo::AdjustBand);
}

void GraphicsBandItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    if (!mDragging)
        updateCursor(mapFromScene(event->scenePos()));
}

void GraphicsBandItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*)
{
    // The pointer may run off the band during a drag; the resize cursor is kept until the drag is
    // over.
    if (!mDragging)
        unsetCursor();
}

void GraphicsBandItem::updateCursor(const QPointF& itemPoint)
{
    if (mFrameItem->toolMode() != GraphicsLaneFrameItem::AdjustBand)
        return;
    const int edge = hitEdge(itemPoint);
    if (edge == TopEdge || edge == BottomEdge)
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
}
