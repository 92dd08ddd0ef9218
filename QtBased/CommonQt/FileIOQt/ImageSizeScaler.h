// Resizes an image to a budget of bytes of 16-bit pixels, keeping its aspect,
// with bicubic interpolation. Smaller images are enlarged to the same budget.
#pragma once

#include "image/RawImage.h"

#include <cstdint>
#include <memory>

class ImageSizeScaler
{
public:
    explicit ImageSizeScaler(const OstrelNative::RawImage& source, int64_t byteBudget = 614400,
                             int interpolation = 5);
    virtual ~ImageSizeScaler();

    // The size the budget gives; the source's size when either side would be 0.
    OstrelNative::ImageSize targetSize() const;
    // A new image of the target size with the source's maximum value.
    std::unique_ptr<OstrelNative::RawImage> resize() const;

private:
    const OstrelNative::RawImage& mSource;
    int64_t mByteBudget;
    int mInterpolation;
};
