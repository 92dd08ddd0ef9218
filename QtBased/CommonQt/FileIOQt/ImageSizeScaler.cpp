/*
 * Finds the size at which 16-bit pixels fill the byte budget, then copies or resamples the source
 * into a new image of that size. The source is held by reference and must outlive the scaler.
 */
#include "ImageSizeScaler.h"

#include <CImg.h>

#include <algorithm>
#include <cmath>

ImageSizeScaler::ImageSizeScaler(const OstrelNative::RawImage& source, int64_t byteBudget, int interpolation)
    : mSource(source), mByteBudget(byteBudget), mInterpolation(interpolation)
{
}

ImageSizeScaler::~ImageSizeScaler() = default;

OstrelNative::ImageSize ImageSizeScaler::targetSize() const
{
    const int32_t w = mSource.width(), h = mSource.height();
    if (w <= 0 || h <= 0)
        return mSource.size();
    // The root spreads the byte ratio over both sides. 1392 x 1040 takes 2895360 bytes; a budget
    // of 614400 gives a scale of about 0.4607 and, cut down to whole pixels, 641 x 479, which is
    // 614078 bytes.
    const double scale = std::sqrt(static_cast<double>(mByteBudget) / (static_cast<double>(w) * h * 2.0));
    const int32_t nw = static_cast<int32_t>(w * scale);
    const int32_t nh = static_cast<int32_t>(h * scale);
    if (nw <= 0 || nh <= 0)
        return mSource.size();
    return OstrelNative::ImageSize{nw, nh};
}

std::unique_ptr<OstrelNative::RawImage> ImageSizeScaler::resize() const
{
    const OstrelNative::ImageSize size = targetSize();
    auto result = OstrelNative::createRawImage(size, mSource.maxValue());
    // Both claims must last until the copying is done, since the pixel pointers come from them.
    OstrelNative::RawImageConstClaim source(mSource);
    OstrelNative::RawImageClaim target(*result);
    if (size.width == mSource.width() && size.height == mSource.height()) {
        std::copy(source.data(), source.data() + source.pixelCount(), target.data());
    } else {
        // The last argument makes CImg share the source's pixels instead of copying them;
        // get_resize returns a new image, so the source stays unchanged.
        cimg_library::CImg<uint16_t> work(source.data(), static_cast<unsigned>(mSource.width()),
                                          static_cast<unsigned>(mSource.height()), 1, 1, true);
        const cimg_library::CImg<uint16_t> resized = work.get_resize(size.width, size.height, 1, 1, mInterpolation);
        std::copy(resized.data(), resized.data() + target.pixelCount(), target.data());
    }
    result->setModified(true);
    return result;
}
