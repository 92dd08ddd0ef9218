// The lane frame of a scan document on an image view: its top and bottom
// rails, one lane item per lane (each with one band item per band), the
// molecular-weight legend and, while standard lanes are picked, the standard
// lines. The item is the hub of the lane and band tools: it edits its own copy
// of the frame while the mouse moves, so the user sees the change at once, and
// when an edit is complete it hides itself and hands a fresh copy with the kind
// of edit to the document's lane-and-band controller, which records it and
// rebuilds the items of every view. It never writes the document itself.
//
// Scene coordinates are image pixels. Every point the mouse gives is kept
// inside the image before it changes the frame.
#pragma once

#include "document/LaneAndBandUndo.h"
#include "document/ScanDataItem.h"
#include "settings/ColorSettings.h"

#include "model/LaneFrame.h"

#include <QAbstractGraphicsShapeItem>
#include <QList>
#include <QObject>
#include <QPointF>

class GraphicsLaneItem;
class QGraphicsPathItem;

class GraphicsLaneFrameItem : public QObject, public QAbstractGraphicsShapeItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)

public:
    enum { Type = QGraphicsItem::UserType + 890 };

    // What the mouse does; the lane and band tool boxes choose it.
    enum EToolMode {
        None = 0,
        ResizeFrame = 1,
        AdjustFrame = 2,
        MoveLane = 3,
        BendLane = 4,
        LaneWidth = 5,
        AddLane = 6,
        DeleteLane = 7,
        AdjustBand = 8,
        AddBand = 9,
        DeleteBand = 10,
        PickStandardLanes = 11,
        OtherTool = 12
    };

    // Handle size and hit tolerance in view pixels.
    static constexpr float kHandlePixels = 5.0f;

    GraphicsLaneFrameItem(const OstrelNative::LaneFrame& frame, ScanDataItem* document);
    ~GraphicsLaneFrameItem() override;

    // Switches the mode and selects a lane (-1: keep the selected one).
    void setToolMode(int mode, int laneId = -1);
    int toolMode() const { return mToolMode; }
    // The lane id of the first selected lane item, -1 when none.
    int selectedLaneId() const;
    // Selects the lane item of that id alone and tells the manager.
    void selectLane(int laneId);

    float tolerance() const { return mTolerance; }
    OstrelNative::LaneFrame& laneFrame() { return mLaneFrame; }
    const OstrelNative::LaneFrame& laneFrame() const { return mLaneFrame; }
    ScanDataItem* document() const { return mDocument; }
    ColorSettings colorSettings() const { return mColorSettings; }
    bool isDragging() const { return mDragging; }

    // After the colour preferences (when given) or the display flags changed.
    void updateDisplay(const ColorSettings* colors);

    // Services of the lane and band items.
    QRectF handleRect(const QPointF& centre) const;
    // Hides the item and hands a copy of the frame with the kind to the controller.
    void reportModified(LaneAndBandUndo::ELaneAndBandCommand kind);
    // The same with an edited copy, for edits whose items must not go while
    // their own event is being handled.
    void reportModified(LaneAndBandUndo::ELaneAndBandCommand kind, const OstrelNative::LaneFrame& frame);
    void requestAddBand(int laneId, double position);
    void deleteLane(GraphicsLaneItem* item);
    void moveLane(GraphicsLaneItem* item, float dx);
    void moveLaneControlPoint(GraphicsLaneItem* item, float x, float y, int index);
    QList<GraphicsLaneItem*> laneItems() const;
    // A child's labels change size: this item's bounds follow.
    void childGeometryChanging() { prepareGeometryChange(); }
    void removeAllBands();
    void updateLaneItems(bool resetWidths);
    // The point moved into the document's image, in item coordinates.
    QPointF keptInImage(const QPointF& itemPoint) const;

    QList<QGraphicsItem*> legendItems() const { return mLegendItems; }
    QList<QGraphicsPathItem*> standardLineItems() const { return mStandardLineItems; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget = nullptr) override;
    int type() const override { return Type; }

signals:
    // The receiver owns and deletes the frame.
    void laneFrameModified(OstrelNative::LaneFrame* frame, LaneAndBandUndo::ELaneAndBandCommand kind);
    void addLane(GraphicsLaneFrameItem* item, QPointF point);
    void addBand(GraphicsLaneFrameItem* item, int laneId, double position);

public slots:
    void onZoomChanged(double zoom);
    void onImageTransformChanged(ScanDataItem* document, ChannelNumber channel);

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    void resizeFrameTo(const QPointF& scenePoint);
    void adjustFrameTo(const QPointF& scenePoint);
    void updateCursor(const QPointF& itemPoint);
    void buildLegend();
    void removeLegend();
    QColor legendColor() const;
    void buildStandardLines();
    void removeStandardLines();
    // The image rectangle (pixel centres), empty when the document has no image.
    QRectF imageBounds() const;
    // The move offset that keeps the frame from going further out of the image.
    QPointF keptMoveOffset(const QPointF& offset) const;

    OstrelNative::LaneFrame mLaneFrame;
    ScanDataItem* mDocument;
    int mToolMode = None;
    bool mDragging = false;
    OstrelNative::RailReference mDragHandle;
    float mTolerance = kHandlePixels;
    bool mMoved = false;
    bool mFrameVisible = true;
    QList<QGraphicsPathItem*> mStandardLineItems;
    QList<QGraphicsItem*> mLegendItems;
    ColorSettings mColorSettings;
};
