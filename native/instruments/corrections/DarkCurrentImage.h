// Dark-current images: what the sensor collects without light (dark current
// and read-out offset), subtracted from every acquisition. A plain dark is
// subtracted as it is; a reference dark, taken at a known exposure time, is
// scaled to the exposure of the image it corrects. Saturated pixels keep
// their value, and a negative difference is folded to its magnitude, which
// keeps the noise of dark areas instead of clipping half of it to 0.
// Developer mode can switch the subtraction off ("NO_DARK") or add a constant
// first ("DRK_SUB_OFFSET").
#pragma once

#include "image/RawImage.h"

#include <cstdint>

namespace OstrelNative {

class DarkCurrentImage : public RawImage
{
public:
    DarkCurrentImage(const ImageSize& size, uint16_t maxValue, bool allocate = true);
    ~DarkCurrentImage() override;

    // Subtracts the dark unscaled, in place. Throws, leaving the image as it
    // was, when its size or maximum value differs from the dark's.
    virtual void subtract(RawImage& image) const;

protected:
    // scale < 0 subtracts unscaled in integer arithmetic.
    void subtractScaled(RawImage& image, double scale) const;
};

class DarkCurrentReferenceImage : public DarkCurrentImage
{
public:
    DarkCurrentReferenceImage(uint32_t exposureTimeMs, const ImageSize& size, uint16_t maxValue,
                              bool allocate = true);
    ~DarkCurrentReferenceImage() override;

    uint32_t exposureTime() const { return mExposureTime; }

    using DarkCurrentImage::subtract;
    // Subtracts the dark times exposure / reference exposure. A reference
    // without exposure time cannot be scaled and is refused before any pixel
    // changes.
    virtual void subtract(RawImage& image, uint32_t exposureTimeMs) const;

private:
    uint32_t mExposureTime;
};

} // namespace OstrelNative
