/*
 * Places an image on paper at its physical size, on one page or cut into tiles over several. The
 * first updateScene with a document measures image and page through computeTiling, which does its
 * work once; later calls rebuild the scene for the current page from the stored sizes. Pages count
 * from 1, row by row. A page count of zero means that no tiling was found, and the page then shows
 * title, footer and frame without an image.
 */
#include "output/ImageActualSizePrintView.h"

#include "document/ScanDataItem.h"
#include "document/ScanImage.h"

#include <QApplication>

#include <algorithm>
#include <climits>
#include <cmath>

ImageActualSizePrintView::ImageActualSizePrintView(ApplicationWindow* applicationWindow, int pageFrame,
                                                   int frameStyle, QWidget* parent)
    : ImagePrintView(applicationWindow, pageFrame, frameStyle, parent)
{
    QApplication::setOverrideCursor(Qt::BusyCursor);
    updateScene();
    QApplication::restoreOverrideCursor();
}

int64_t ImageActualSizePrintView::pagesAlong(double imageInches, double areaInches)
{
    if (!(imageInches > 0.0) || !(areaInches > 0.0))
        return 0;
    const double ratio = imageInches / areaInches;
    // Also refuses a ratio that is not a number, and bounds the result so that the conversion
    // below stays in range.
    if (!(ratio < 1.0e9))
        return 0;
    // A length that fills exactly two areas must not ask for a third page
    // because of a rounding error in the last digit.
    return static_cast<int64_t>(std::ceil(ratio - 1.0e-9));
}

// The last tile is cut to what is left: with tiles of 400 and an image of 1000, index 2 gives
// start 800 and length 200, and index 3 gives length 0.
void ImageActualSizePrintView::tileSpan(int64_t index, int64_t tileLength, int64_t imageLength, int64_t* start,
                                        int64_t* length)
{
    *start = tileLength * index;
    *length = tileLength;
    if (*start + *length > imageLength)
        *length = std::max<int64_t>(imageLength - *start, 0);
}

void ImageActualSizePrintView::setCurrentPage(int page)
{
    if (page < 1 || page > mPageCount)
        return;
    mCurrentPage = page;
    updateScene();
}

void ImageActualSizePrintView::addHeaderAndFooter()
{
    addTitle(tr("Actual Size Image: %1").arg(mDocument ? mDocument->name() : QString()));
    addFooter(mDocument ? mDocument->fileDirectory() : QString(), currentPage(), pageCount());
}

void ImageActualSizePrintView::computeTiling()
{
    if (mComputed)
        return;
    // Set before the early returns below, so a failed measurement is not repeated at every page
    // change.
    mComputed = true;
    mPageCount = 0;
    mPagesAcross = 0;

    // First the image at its own resolution, only to measure it.
    mImageAreaWidth = -1;
    mImageAreaHeight = -1;
    deleteSceneRendering();
    mImageRect = sceneImageRect();
    deleteSceneRendering();

    mScene->clear();
    // Clearing the scene deleted its items, so the pointer must not be kept.
    mPageFrameItem = nullptr;
    // Laid out here for the area below, which leaves out the title's and footer's heights. The
    // page count is still 0; updateScene adds both again with the final one.
    addHeaderAndFooter();
    const QRectF page = mPrinter.pageRect();
    mImageArea = QRectF(page.x() + 1.0, page.y() + mTitleHeight, page.width() - 2.0,
                        page.height() - mTitleHeight - mFooterHeight - 2.0);
    const double r = mPrinter.printer() ? mPrinter.printer()->resolution() : 0.0;
    const ScanImage* image = mDocument ? mDocument->channelImage(0) : nullptr;
    if (!image || !(r > 0.0) || mImageRect.width() <= 0.0 || mImageRect.height() <= 0.0
        || mImageArea.width() <= 0.0 || mImageArea.height() <= 0.0)
        return;
    const std::pair<float, float> resolution = image->resolution();
    if (!(resolution.first > 0.0f) || !(resolution.second > 0.0f))
        return;
    // Pixels divided by pixels per inch: 3000 at 300 per inch are 10 inches, which on an area 7.5
    // inches wide take two pages.
    mImageWidth = mImageRect.width() / resolution.first;
    mImageHeight = mImageRect.height() / resolution.second;

    // The rendering is made at the printer's resolution; the scene renderer
    // holds it to what can be allocated.
    const double areaWidth = r * mImageWidth;
    const double areaHeight = r * mImageHeight;
    mImageAreaWidth = static_cast<int>(std::min(areaWidth, double(INT_MAX)));
    mImageAreaHeight = static_cast<int>(std::min(areaHeight, double(INT_MAX)));

    const int64_t across = pagesAlong(mImageWidth, mImageArea.width() / r);
    const int64_t down = pagesAlong(mImageHeight, mImageArea.height() / r);
    // pagesAlong gives at most 1e9, so the product fits 64 bits before it is compared with
    // INT_MAX.
    const int64_t count = across * down;
    if (across < 1 || down < 1 || count > INT_MAX)
        return;
    mPagesAcross = static_cast<int>(across);
    mPageCount = static_cast<int>(count);
}

void ImageActualSizePrintView::updateScene()
{
    if (!mScene || !mDocument)
        return;
    computeTiling();
    mScene->clear();
    mPageFrameItem = nullptr;
    mPlacedRect = QRectF();
    mScene->setSceneRect(mPrinter.paperRect());
    addHeaderAndFooter();
    setTitle(mDocument->name());
    addPageFrame();
    if (mPageCount < 1)
        return;

    const QRectF page = mPrinter.pageRect();
    const QRectF& b = mImageRect;
    const double r = mPrinter.printer()->resolution();
    // Image pixels per inch of paper, and device pixels per image pixel.
    const double p = b.width() > b.height() ? b.width() / mImageWidth : b.height() / mImageHeight;
    const double scale = r / p;
    if (mPageCount < 2) {
        const QPointF position(page.x() + 1.0 + (mImageArea.width() - b.width() * scale) / 2.0,
                               page.y() + mTitleHeight + (mImageArea.height() - b.height() * scale) / 2.0);
        mPlacedRect = placeImage(scale, scale, position);
    } else {
        // With three pages across, page 5 gives column 1 and row 1, both counted from 0.
        const int64_t column = (mCurrentPage - 1) % mPagesAcross;
        const int64_t row = (mCurrentPage - 1) / mPagesAcross;
        const auto whole = [](double v) { return static_cast<int64_t>(std::min(v, 1.0e15)); };
        int64_t tileX = 0, tileWidth = 0, tileY = 0, tileHeight = 0;
        // The tile length is the area in image pixels: 4500 device pixels at 600 per inch and 300
        // image pixels per inch make 2250, so a width of 3000 leaves 750 for the second column.
        tileSpan(column, whole(mImageArea.width() / r * p), whole(b.width()), &tileX, &tileWidth);
        tileSpan(row, whole(mImageArea.height() / r * p), whole(b.height()), &tileY, &tileHeight);
        if (tileWidth > 0 && tileHeight > 0) {
            const QRectF source(b.x() + double(tileX), b.y() + double(tileY), double(tileWidth), double(tileHeight));
            mPlacedRect = placeImage(scale, scale, QPointF(page.x() + 1.0, page.y() + mTitleHeight), &source);
        }
    }
    addImageFrame(mPlacedRect);
}
