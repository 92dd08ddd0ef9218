// Scan-line flood fill over vertical runs with 4-connectivity: replaces the
// region of the seed's value by a new value and reports its size and bounds.
#pragma once

#include "model/Geometry.h"
#include "image/RawImage.h"

#include <cstdint>
#include <vector>

namespace OstrelNative {

class FloodFill
{
public:
    // The claim must stay open for the fill's life; width and height are the image's.
    FloodFill(RawImageClaim& claim, int32_t width, int32_t height);
    virtual ~FloodFill();

    // Fills the 4-connected region of the seed's value with newValue and returns
    // the number of pixels changed. The bounding box goes to rect when given.
    int32_t fill(int32_t x, int32_t y, uint16_t newValue, PixelRect* rect = nullptr);

    int32_t count() const { return mCount; }

private:
    RawImageClaim& mClaim;
    int32_t mWidth;
    int32_t mHeight;
    std::vector<int32_t> mStack;
    int32_t mCount = 0;
    int32_t mMinX = 0;
    int32_t mMaxX = 0;
    int32_t mMinY = 0;
    int32_t mMaxY = 0;
};

} // namespace OstrelNative
