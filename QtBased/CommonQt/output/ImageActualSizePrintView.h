// The document image with its overlays at its physical size, one inch of the
// scan to one inch of paper, cut into tiles over as many pages as it needs,
// left to right, then top to bottom. An image without a known physical size
// has no page here (page count 0).
#pragma once

#include "output/ImagePrintView.h"

#include <QRectF>

#include <cstdint>

class ImageActualSizePrintView : public ImagePrintView
{
    Q_OBJECT

public:
    ImageActualSizePrintView(ApplicationWindow* applicationWindow, int pageFrame, int frameStyle,
                             QWidget* parent = nullptr);

    int pageCount() const override { return mPageCount; }
    int currentPage() const override { return mCurrentPage; }
    // Pages outside 1 to the page count change nothing.
    void setCurrentPage(int page) override;
    void updateScene() override;

    int pagesAcross() const { return mPagesAcross; }
    // The image's bounds with its overlays, in image pixels.
    QRectF imageRect() const { return mImageRect; }

    // Pages needed along one side: an image length over an area length, both
    // in inches; 0 when either is not positive. Whole multiples stay whole.
    static int64_t pagesAlong(double imageInches, double areaInches);
    // The start and length of tile `index` along one side of an image
    // `imageLength` long, with tiles `tileLength` long (image pixels).
    static void tileSpan(int64_t index, int64_t tileLength, int64_t imageLength, int64_t* start, int64_t* length);

private:
    void computeTiling();
    void addHeaderAndFooter();

    bool mComputed = false;
    QRectF mImageRect;
    double mImageWidth = -1.0;
    double mImageHeight = -1.0;
    QRectF mImageArea;
    int mCurrentPage = 1;
    int mPageCount = 0;
    int mPagesAcross = 0;
};
