/*
 * Lays out a single page: title, footer and page frame first, then the image scaled into the space
 * between them. updateScene rebuilds everything from nothing, so it can be repeated at will. When
 * no image can be placed, the placed rectangle stays empty, and the inherited print job refuses to
 * start.
 */
#include "output/ImageNormalPrintView.h"

#include "document/ScanDataItem.h"

#include <QApplication>

#include <algorithm>

ImageNormalPrintView::ImageNormalPrintView(ApplicationWindow* applicationWindow, int pageFrame, int frameStyle,
                                           QWidget* parent)
    : ImagePrintView(applicationWindow, pageFrame, frameStyle, parent)
{
    QApplication::setOverrideCursor(Qt::BusyCursor);
    updateScene();
    QApplication::restoreOverrideCursor();
}

void ImageNormalPrintView::updateScene()
{
    if (!mScene || !mDocument)
        return;
    mScene->clear();
    // clear() deletes the scene's items, so the kept frame pointer must not outlive them.
    mPageFrameItem = nullptr;
    mPlacedRect = QRectF();
    const QRectF page = mPrinter.pageRect();
    // The printable area: the preview fits and scrolls what the page prints.
    mScene->setSceneRect(page);
    const double title = addTitle(mDocument->name());
    setTitle(mDocument->name());
    const double footer = addFooter(mDocument->fileDirectory(), 1, 1);
    addPageFrame();

    const double areaWidth = page.width() - 2.0;
    const double areaHeight = page.height() - title - footer - 2.0;
    if (!(areaWidth >= 1.0 && areaHeight >= 1.0))
        return;
    mImageAreaWidth = static_cast<int>(std::min(areaWidth, 1.0e9));
    mImageAreaHeight = static_cast<int>(std::min(areaHeight, 1.0e9));
    deleteSceneRendering();
    const QRectF b = sceneImageRect();
    if (b.width() <= 0.0 || b.height() <= 0.0) {
        deleteSceneRendering();
        return;
    }
    // The smaller factor fits both sides. An image of 1000 by 700 in an area of 500 by 700 gives
    // 0.5 and 1.0: it is scaled by 0.5 and moved down by 175.
    const double sx = areaWidth / b.width();
    const double sy = areaHeight / b.height();
    QPointF origin(page.x() + 1.0, page.y() + title);
    double scale = sx;
    if (sx > sy) {
        scale = sy;
        origin.rx() += (areaWidth - sy * b.width()) / 2.0;
    } else if (sy > sx) {
        origin.ry() += (areaHeight - sx * b.height()) / 2.0;
    }
    mPlacedRect = placeImage(scale, scale, origin);
    deleteSceneRendering();
    addImageFrame(mPlacedRect);
}
