// One band of a lane item: a short line across the lane at the band's centre,
// tilted by the band's angle, with dashed top and bottom edges in the band
// modes. The band tools drag its edges and delete it; a small marker text shows
// a quantity-standard ("A") or reference ("R") band. It edits the band inside
// the frame item's copy of the frame.
#pragma once

#include <QAbstractGraphicsShapeItem>

class GraphicsLaneFrameItem;
class GraphicsLaneItem;
class QGraphicsSimpleTextItem;

namespace OstrelNative {
class Band;
}

class GraphicsBandItem : public QAbstractGraphicsShapeItem
{
public:
    enum { Type = QGraphicsItem::UserType + 892 };
    // Results of the edge hit test.
    enum EEdge { TopEdge = 0, BottomEdge = 2, NoEdge = 3 };

    GraphicsBandItem(OstrelNative::Band* band, GraphicsLaneItem* laneItem, GraphicsLaneFrameItem* frameItem);
    ~GraphicsBandItem() override;

    int bandId() const;
    int laneId() const;
    int laneFrameId() const;
    OstrelNative::Band* band() const { return mBand; }
    // Null when the band has no quantity role.
    QGraphicsSimpleTextItem* markerText() const { return mMarker; }
    int hitEdge(const QPointF& itemPoint) const;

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

private:
    void updateCursor(const QPointF& itemPoint);

    GraphicsLaneFrameItem* mFrameItem;
    GraphicsLaneItem* mLaneItem;
    OstrelNative::Band* mBand;
    int mDragEdge = NoEdge;
    bool mDragging = false;
    QGraphicsSimpleTextItem* mMarker = nullptr;
};
