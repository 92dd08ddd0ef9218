// One band on the lane profile: the area between trace and background over
// the band's stretch, its limits on the trace and across the lane strip, and a
// label with the chosen band attribute. Its top or bottom limit can be
// dragged along the trace; the drag changes the band in the controller's copy
// of the lane frame, and its end is reported once, after the mouse is
// released, so the document records one step per drag.
#pragma once

#include "results/BandAttributes.h"

#include <QGraphicsItem>
#include <QObject>
#include <QPainterPath>
#include <QRectF>

class LPController;
class LPScene;
class QGraphicsTextItem;

namespace OstrelNative {
class Band;
class Lane;
} // namespace OstrelNative

class TraceBandItem : public QObject, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)

public:
    enum EEdge { TopEdge = 0, BottomEdge = 2, NoEdge = 3 };

    TraceBandItem(LPController* controller, LPScene* scene, OstrelNative::Lane* lane, OstrelNative::Band* band,
                  BandAttributes::EBandAttribute attribute, const QRectF& laneStripRect, const QRectF& traceRect);
    ~TraceBandItem() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // Half the width of the strip around an edge where a press grabs it, in
    // scene units; shrinks as the view zooms in, but keeps a few screen
    // pixels at any zoom.
    double grabMargin() const;
    bool isNearEdge(double x) const;
    int bottomIndex() const { return mBottom; }
    int draggedEdge() const { return mEdge; }
    const OstrelNative::Band* band() const { return mBand; }
    QGraphicsTextItem* label() const { return mLabel; }
    const QPainterPath& area() const { return mArea; }

    static double grabMarginAt(double zoom);
    // After the trace was rebuilt: indices and area again.
    void refreshGeometry();

signals:
    void bandAdjusted();

public slots:
    void onUpdateBandAttribute(BandAttributes::EBandAttribute attribute);
    void onUpdateTextFromView();

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    void updateIndices();
    void updateArea();
    void updateCursorFor(double x);
    double horizontalZoom() const;
    QPointF labelPosition() const;
    void placeLabel();

    LPController* mController;
    LPScene* mScene;
    OstrelNative::Band* mBand;
    OstrelNative::Lane* mLane;
    QRectF mLaneStripRect;
    QRectF mTraceRect;
    int mEdge = NoEdge;
    BandAttributes::EBandAttribute mAttribute;
    QGraphicsTextItem* mLabel = nullptr;
    int mTop = 0;
    int mCentre = 0;
    int mBottom = 0;
    QPainterPath mArea;
    bool mHover = false;
};
