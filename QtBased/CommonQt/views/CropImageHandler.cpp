/*
 * Lets the user place a crop rectangle on the view and choose from a menu what to do with it. init
 * builds the item from the initial rectangle, setCropRect moves it when settings are loaded, and
 * cropRect reads it back. The handler does not crop anything itself: it emits a signal and leaves
 * the work to the receiver. Pixel rectangles here include their last row and column, while the
 * item has a position and a size, so the conversions add or subtract one.
 */
#include "views/CropImageHandler.h"

#include "views/CropGraphicsRectItem.h"
#include "views/CropSettings.h"
#include "views/GraphicsScene.h"
#include "views/ZoomViewWidget.h"

#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "widgets/ApplicationWindow.h"

#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

CropImageHandler::CropImageHandler(const OstrelNative::PixelRect& rect)
    : ImageViewHandler(kId, kDefaultPriority), mInitialRect(rect)
{
}

CropImageHandler::~CropImageHandler()
{
    // Deleting the item takes it off the scene.
    delete mCropItem;
}

void CropImageHandler::init(ApplicationWindow* applicationWindow, ZoomViewWidget* view, ScanDataItem* document)
{
    ImageViewHandler::init(applicationWindow, view, document);
    ScanImage* image = document ? document->channelImage(0) : nullptr;
    const OstrelNative::PixelRect& r = mInitialRect;
    // Columns 10 to 19 make a width of 10. The item's own rectangle starts at 0,0 and its position
    // carries left and top, which cropRect relies on.
    mCropItem = new CropGraphicsRectItem(image, r.right - r.left + 1, r.bottom - r.top + 1);
    mCropItem->moveBy(r.left, r.top);
    mCropItem->setFlag(QGraphicsItem::ItemIsMovable);
    mCropItem->setFlag(QGraphicsItem::ItemIsSelectable);
    mCropItem->setKeepInImage(true);
    mCropItem->setSnapToPixels(true);
    mCropItem->setAlwaysShowHandles(true);
    mCropItem->setResizable(true);
    if (view && view->graphicsScene())
        view->graphicsScene()->addItem(mCropItem);
}

OstrelNative::PixelRect CropImageHandler::cropRect() const
{
    OstrelNative::PixelRect r;
    // Before init there is no item, so the initial rectangle is the answer.
    if (!mCropItem)
        return mInitialRect;
    const QPointF p = mCropItem->pos();
    const QRectF box = mCropItem->rect();
    r.left = static_cast<int32_t>(std::trunc(p.x()));
    r.top = static_cast<int32_t>(std::trunc(p.y()));
    // The inverse of the size made in init: position 10 and width 10 give 19. Fractions are cut
    // off, so 10.6 and 10 give left 10 and right 19.
    r.right = static_cast<int32_t>(std::trunc(box.width() + p.x() - 1.0));
    r.bottom = static_cast<int32_t>(std::trunc(box.height() + p.y() - 1.0));
    return r;
}

void CropImageHandler::setCropRect(const OstrelNative::PixelRect& rect)
{
    const ScanImage* image = document() ? document()->channelImage(0) : nullptr;
    if (!mCropItem || !image)
        return;
    // On an image 1000 pixels wide, columns 900 to 1100 become 900 to 999.
    OstrelNative::PixelRect r = rect.clippedTo(image->size());
    if (r.isEmpty())
        r = OstrelNative::PixelRect{0, image->height() - 1, image->width() - 1, 0};
    mCropItem->setRect(0.0, 0.0, r.right - r.left + 1, r.bottom - r.top + 1);
    // moveBy is relative, so the old position is cleared first.
    mCropItem->setPos(0.0, 0.0);
    mCropItem->moveBy(r.left, r.top);
}

QAction* CropImageHandler::runMenu(QMenu& menu, const QPoint& globalPos)
{
    return menu.exec(globalPos);
}

bool CropImageHandler::mousePressEvent(QMouseEvent* event)
{
    // Other presses are left unhandled by returning false, so the rectangle can still be dragged
    // and resized.
    if (!(event->buttons() & Qt::RightButton))
        return false;
    QMenu menu;
    QAction* crop = menu.addAction(tr("Crop"));
    menu.addSeparator();
    QAction* load = menu.addAction(tr("Load Crop Settings"));
    QAction* save = menu.addAction(tr("Save Crop Settings"));
    QAction* remove = menu.addAction(tr("Delete Crop Settings"));
    menu.addSeparator();
    QAction* cancel = menu.addAction(tr("Cancel"));
    const bool haveSettings = hasCropSettings();
    load->setEnabled(haveSettings);
    remove->setEnabled(haveSettings);

    // The result is null when the menu is closed without a choice; no branch matches then, and the
    // press still counts as handled.
    QAction* chosen = runMenu(menu, event->globalPos());
    QWidget* parent = applicationWindow();
    if (chosen == cancel) {
        emit cropCanceled(this);
    } else if (chosen == crop) {
        emit cropImage(this);
    } else if (chosen == load) {
        OstrelNative::PixelRect loaded;
        if (loadCropSettingsDialog(loaded, parent))
            setCropRect(loaded);
    } else if (chosen == save) {
        saveCropSettingsAs(cropRect(), parent);
    } else if (chosen == remove) {
        deleteCropSettingsDialog(parent);
    }
    return true;
}
