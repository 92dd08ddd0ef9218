// The frame-limit marker tool of the lane-detection harness: four red lines
// across the image at the expected top and bottom ranges of an image's lane
// frame. It takes no events itself, so the lines are dragged as ordinary
// scene items; their positions, sorted from the top, are the new limits.
#pragma once

#include "harness/ImageItem.h"

#include "views/ImageViewHandler.h"

#include <QPointer>

class GraphicsHorizLineItem;
class ZoomViewWidget;
class QGraphicsScene;

class LDTImageHandler : public ImageViewHandler
{
    Q_OBJECT

public:
    static constexpr int kHandlerId = 109;

    LDTImageHandler(const ImageItem& image, ZoomViewWidget* view);
    ~LDTImageHandler() override;

    // Puts the four lines at the image record's limits.
    void showMarkers();
    void setTopMaxLine(double y);
    void setTopMinLine(double y);
    void setBottomMaxLine(double y);
    void setBottomMinLine(double y);

    // The rows of the four lines in scene coordinates, sorted ascending; the
    // index picks one (0 for any other index).
    double markerPosition(int index) const;
    double topMax() const { return markerPosition(0); }
    double topMin() const { return markerPosition(1); }
    double bottomMax() const { return markerPosition(2); }
    double bottomMin() const { return markerPosition(3); }

    GraphicsHorizLineItem* line(int index) const { return index >= 0 && index < 4 ? mLines[index] : nullptr; }

private:
    void setLine(int index, double y);

    QPointer<ZoomViewWidget> mView;
    QPointer<QGraphicsScene> mScene;
    ImageItem mImage;
    GraphicsHorizLineItem* mLines[4] = {nullptr, nullptr, nullptr, nullptr};
};
