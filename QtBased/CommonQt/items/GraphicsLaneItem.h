// One lane of a lane frame item: the outline along its curved centre line, its
// number and label above the top end, a "Std" mark or the standard-lane check
// box below the bottom end, the band attribute texts and, when selected in the
// lane edit modes, its handles. It edits the lane inside the frame item's own
// copy of the frame and reports finished edits through the frame item.
#pragma once

#include "model/Lane.h"

#include <QAbstractGraphicsShapeItem>
#include <QFont>
#include <QList>
#include <QPolygonF>
#include <QRectF>
#include <QString>

class GraphicsBandItem;
class GraphicsLaneFrameItem;
class QGraphicsSimpleTextItem;
class ScanDataItem;

namespace OstrelNative {
class Band;
class LaneFrame;
}

// The text of one band for a column of the lane-and-band table; the tables
// install it. Without one no attribute texts are drawn.
using BandAttributeTextFunction = QString (*)(const ScanDataItem* document, const OstrelNative::Lane& lane,
                                              const OstrelNative::Band& band, int column);

class GraphicsLaneItem : public QAbstractGraphicsShapeItem
{
public:
    enum { Type = QGraphicsItem::UserType + 891 };

    GraphicsLaneItem(OstrelNative::Lane* lane, GraphicsLaneFrameItem* frameItem);
    ~GraphicsLaneItem() override;

    int laneId() const { return mLane->id(); }
    OstrelNative::Lane* lane() const { return mLane; }
    GraphicsLaneFrameItem* frameItem() const { return mFrameItem; }

    // Lays out the labels for a zoom; -1 keeps the current font size.
    void setLabelZoom(double zoom);
    void updateGeometry(const OstrelNative::LaneFrame& frame, bool resetWidth);
    void removeAllBands();
    void deleteBand(GraphicsBandItem* item);
    QList<GraphicsBandItem*> bandItems() const;
    void rebuildAttributeLabels();
    void removeAttributeLabels();

    QFont labelFont() const { return mLabelFont; }
    QRectF labelRect() const { return mLabelRect; }
    QRectF checkBoxRect() const { return mCheckBoxRect; }
    QRectF standardMarkRect() const { return mStandardMarkRect; }
    QList<QGraphicsSimpleTextItem*> attributeLabels() const { return mAttributeLabels; }

    static void setBandAttributeTextFunction(BandAttributeTextFunction function);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget = nullptr) override;
    int type() const override { return Type; }

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    void updateCursor(const QPointF& itemPoint);
    // The event's scene position in item coordinates, kept inside the image.
    QPointF eventPoint(const QGraphicsSceneMouseEvent* event) const;
    void selectThisLane();

    GraphicsLaneFrameItem* mFrameItem;
    OstrelNative::Lane* mLane;
    int mDragIndex = 0;
    bool mDragging = false;
    QPointF mPressPos;
    bool mMoving = false;
    QFont mLabelFont;
    QRectF mLabelRect;
    QPolygonF mLabelOutline;
    QRectF mStandardMarkRect;
    QRectF mCheckBoxRect;
    QList<QGraphicsSimpleTextItem*> mAttributeLabels;
};
