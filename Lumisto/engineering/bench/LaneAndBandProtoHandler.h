// The bench's mouse tool on a document's zoom view: a Shift drag with the left
// button outlines an area of interest, a click picks a point. It only reports,
// in viewport pixels; every other event goes on to the view.
#pragma once

#include "views/ImageViewHandler.h"

#include <QPoint>
#include <QRect>

class QRubberBand;

class LaneAndBandProtoHandler : public ImageViewHandler
{
    Q_OBJECT

public:
    static constexpr int kId = 106;

    explicit LaneAndBandProtoHandler(ZoomViewWidget* view);
    ~LaneAndBandProtoHandler() override;

    bool mousePressEvent(QMouseEvent* event) override;
    bool mouseMoveEvent(QMouseEvent* event) override;
    bool mouseReleaseEvent(QMouseEvent* event) override;

    // True while a rectangle is being dragged.
    bool isDragging() const { return mRubberBand != nullptr; }

signals:
    // x1, y1, x2, y2 inclusive, viewport pixels.
    void areaOfInterestDefined(const QRect& area);
    void clickedOnImage(const QPoint& position);

private:
    ZoomViewWidget* mZoomView;
    QRubberBand* mRubberBand = nullptr;
    QPoint mOrigin;
};
