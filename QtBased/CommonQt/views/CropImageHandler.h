// The crop tool: a movable, resizable rectangle on the image with its size in
// pixels and millimetres, and a right-button menu to crop, to load, save or
// delete named crop rectangles, or to cancel. The tool box that installed it
// hears the choice through the two signals (queued, so it acts after the
// mouse hook has returned).
#pragma once

#include "views/ImageViewHandler.h"

#include "model/Geometry.h"

class CropGraphicsRectItem;
class QAction;
class QMenu;
class QPoint;

class CropImageHandler : public ImageViewHandler
{
    Q_OBJECT

public:
    static constexpr int kId = 101;

    explicit CropImageHandler(const OstrelNative::PixelRect& rect);
    ~CropImageHandler() override;

    void init(ApplicationWindow* applicationWindow, ZoomViewWidget* view, ScanDataItem* document) override;
    bool mousePressEvent(QMouseEvent* event) override;

    // The rectangle as the item shows it: inclusive pixels, top the smaller row.
    OstrelNative::PixelRect cropRect() const;
    CropGraphicsRectItem* cropItem() const { return mCropItem; }
    // Places the item on the part of the rectangle inside the image; the whole
    // image when nothing of it lies inside.
    void setCropRect(const OstrelNative::PixelRect& rect);

signals:
    void cropCanceled(CropImageHandler* handler);
    void cropImage(CropImageHandler* handler);

protected:
    // Runs the menu at the global position and returns the chosen entry.
    virtual QAction* runMenu(QMenu& menu, const QPoint& globalPos);

private:
    OstrelNative::PixelRect mInitialRect;
    CropGraphicsRectItem* mCropItem = nullptr;
};
