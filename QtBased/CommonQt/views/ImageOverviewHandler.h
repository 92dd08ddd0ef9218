// The overview navigator's mouse tool. It owns the red rectangle that marks,
// on the small overview of the whole image, the part the master view (the
// image view of the active document window) shows; dragging the rectangle
// pans the master, and the wheel over the overview zooms the master instead
// of the overview. While the master is hidden (the 3-D page is up) the
// rectangle is locked and the wheel goes nowhere.
#pragma once

#include "views/ImageViewHandler.h"

#include <QPointF>
#include <QRect>
#include <QWheelEvent>

class ImageOverviewRect;
class ImageZoomViewWidget;
class ScanDataItem;

class ImageOverviewHandler : public ImageViewHandler
{
    Q_OBJECT

public:
    static constexpr int kId = 103;

    ImageOverviewHandler(int id = kId, int priority = kDefaultPriority);
    ~ImageOverviewHandler() override;

    bool wheelEvent(QWheelEvent* event) override;

    void setMasterHidden(bool hidden);
    bool isMasterHidden() const { return masterHidden; }
    void removeRect();
    ImageOverviewRect* rectItem() const { return mRectItem; }
    QRect shownRect() const { return mShownRect; }

    // The overview whose scene holds the rectangle; set by the host.
    ImageZoomViewWidget* overviewView = nullptr;
    bool masterHidden = false;

    // The rectangle was dragged: the master view centres on this image point.
    void rectMoved(const QPointF& topLeft, const QSizeF& size);

signals:
    void panOriginal(const QPointF& scenePoint);
    void overviewWheeled(QWheelEvent* event);

public slots:
    void masterViewChanged(ImageZoomViewWidget* view, ScanDataItem* document);

private:
    void createRect();

    QRect mShownRect;
    QRect mVisibleRect;
    ImageOverviewRect* mRectItem = nullptr;
};
