// The image filter set: each filter reads a source image and returns a new,
// filtered image of the same size and description (marked modified), or null
// on failure; the source is never changed. Four filters work over a disk (the
// source grown by the radius first, so the edges repeat), one is a separable
// Gaussian blur, nine are square-window filters that keep the source's frame
// of (window - 1) / 2 pixels, and one is a k-nearest-neighbour filter.
#pragma once

#include "image/RawImage.h"

#include <cstdint>
#include <memory>

namespace OstrelNative {

class ProgressIndicator;

class ImageFilters
{
public:
    explicit ImageFilters(const RawImage* image);
    virtual ~ImageFilters();

    std::unique_ptr<RawImage> meanCircular(int32_t radius);
    std::unique_ptr<RawImage> medianCircular(int32_t radius);
    std::unique_ptr<RawImage> minimumCircular(int32_t radius);
    std::unique_ptr<RawImage> maximumCircular(int32_t radius);
    // Kernel of 2 radius + 1 weights spanning three standard deviations; rows
    // first, then columns, each pass rounded to 16 bits; edges reflected.
    // Null unless the radius is smaller than both sides.
    std::unique_ptr<RawImage> gaussianBlur(int32_t radius);

    // Window size 5, 7 or 9; any other size filters with 3 x 3. Null for an
    // image of fewer than 10 rows or columns.
    std::unique_ptr<RawImage> weightedMean(int32_t size, ProgressIndicator* progress = nullptr);
    std::unique_ptr<RawImage> outOfRangePixel(int32_t size, ProgressIndicator* progress = nullptr);
    std::unique_ptr<RawImage> median(int32_t size, ProgressIndicator* progress = nullptr);
    std::unique_ptr<RawImage> maximum(int32_t size, ProgressIndicator* progress = nullptr);
    std::unique_ptr<RawImage> minimum(int32_t size, ProgressIndicator* progress = nullptr);
    std::unique_ptr<RawImage> midValue(int32_t size, ProgressIndicator* progress = nullptr);
    std::unique_ptr<RawImage> powerMean(int32_t size, ProgressIndicator* progress = nullptr);
    std::unique_ptr<RawImage> contraHarmonicMean(int32_t size, ProgressIndicator* progress = nullptr);
    std::unique_ptr<RawImage> adaptive(int32_t size, ProgressIndicator* progress = nullptr);

    // Mean of the k values of the size x size window (clipped to the image)
    // nearest to the window's middle collected value. Null for size < 1 or k < 1.
    std::unique_ptr<RawImage> kNearestNeighbour(int32_t size, int32_t k, ProgressIndicator* progress = nullptr);

private:
    enum EDiskKind { EDiskMean, EDiskMedian, EDiskMaximum, EDiskMinimum };
    std::unique_ptr<RawImage> applyCircular(EDiskKind kind, int32_t radius);
    std::unique_ptr<RawImage> applyFilter(int type, int32_t size, ProgressIndicator* progress);

    const RawImage* mImage;
};

} // namespace OstrelNative
