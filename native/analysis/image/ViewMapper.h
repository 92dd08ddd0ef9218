// Geometry of one zoomed and panned view of an image, and the nearest-neighbour
// resampler that fills a view-sized buffer through it. The mapper keeps the
// image point at the view centre, the zoom (view pixels per image pixel) and
// the sizes, and derives the visible image rectangle and the view rectangle
// the image covers (both inclusive) whenever one of them changes.
#pragma once

#include "model/Geometry.h"

#include <cstdint>
#include <memory>

namespace OstrelNative {

class RawImage;

class ViewMapper
{
public:
    ViewMapper(const ImageSize& imageSize, const ImageSize& viewSize);
    // Centred on the visible rectangle, at the zoom given.
    ViewMapper(const ImageSize& imageSize, const ImageSize& viewSize, const PixelRect& visibleRect, double zoom);
    ViewMapper(const ViewMapper& other);
    ViewMapper& operator=(const ViewMapper& other);
    virtual ~ViewMapper();

    void setViewSize(const ImageSize& size);
    // Each coordinate is taken only inside 0..image width or height.
    void setCenter(float x, float y);
    void setZoom(double zoom);
    void setPanIncrement(float x, float y);
    // Turns this mapper into that of a rendering of the visible part at full
    // resolution, magnified at most maxMagnification times (0 for no limit).
    void fullResolutionMapper(int32_t maxMagnification);
    void recompute();

    const FloatPoint& center() const { return mCenter; }
    const FloatPoint& viewCenter() const { return mViewCenter; }
    double zoom() const { return mZoom; }
    const ImageSize& imageSize() const { return mImageSize; }
    const PixelRect& imageRect() const { return mImageRect; }
    const ImageSize& viewSize() const { return mViewSize; }
    const PixelRect& viewRect() const { return mViewRect; }
    const FloatPoint& panIncrement() const { return mPanIncrement; }
    bool isPanIncrementSet() const { return mPanIncrementSet; }

private:
    FloatPoint mCenter;
    FloatPoint mViewCenter;
    double mZoom = 1.0;
    ImageSize mImageSize;
    PixelRect mImageRect;
    ImageSize mViewSize;
    PixelRect mViewRect;
    FloatPoint mPanIncrement;
    bool mPanIncrementSet = false;
};

class ViewResampler
{
public:
    explicit ViewResampler(const RawImage& image);
    ~ViewResampler();
    ViewResampler(const ViewResampler&) = delete;
    ViewResampler& operator=(const ViewResampler&) = delete;

    // Reallocates each coordinate table whose length differs.
    void ensureTables(int32_t columns, int32_t rows);
    // Fills the destination, row after row, with the pixels of the mapper's
    // view rectangle; writes nothing when capacity (in values) is too small.
    void resample(uint16_t* destination, int64_t capacity, const ViewMapper& mapper);

private:
    const RawImage* mImage;
    std::unique_ptr<int32_t[]> mColumns;
    std::unique_ptr<int32_t[]> mRows;
    int32_t mColumnCount = 0;
    int32_t mRowCount = 0;
};

} // namespace OstrelNative
