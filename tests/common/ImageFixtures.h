// Small helpers shared by the test suites to build images from literal arrays.
#pragma once

#include "Image/RawImage.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

namespace LumistoTest {

// An image of the given rows (all rows equally long).
inline std::unique_ptr<OstrelNative::RawImage> imageFromRows(
    std::initializer_list<std::initializer_list<uint16_t>> rows, uint16_t maxValue = 65535)
{
    // The first row sets the width and the number of rows the height, so {{1, 2, 3}, {4, 5, 6}}
    // gives 3 x 2. An empty list gives 0 x 0, and the test on h keeps rows.begin() from being read
    // in that case.
    const int32_t h = static_cast<int32_t>(rows.size());
    const int32_t w = h ? static_cast<int32_t>(rows.begin()->size()) : 0;
    auto image = OstrelNative::createRawImage(OstrelNative::ImageSize{w, h}, maxValue);
    OstrelNative::RawImageClaim claim(*image);
    int32_t y = 0;
    for (const auto& row : rows) {
        int32_t x = 0;
        for (uint16_t v : row)
            claim.setPixel(x++, y, v);
        ++y;
    }
    // The claim refers to the image object and not to the unique_ptr, so handing the pointer out
    // while the claim is still in scope leaves it valid until its destructor has run.
    return image;
}

inline std::unique_ptr<OstrelNative::RawImage> filledImage(int32_t w, int32_t h, uint16_t value,
                                                           uint16_t maxValue = 65535)
{
    auto image = OstrelNative::createRawImage(OstrelNative::ImageSize{w, h}, maxValue);
    OstrelNative::RawImageClaim claim(*image);
    std::fill(claim.data(), claim.data() + claim.pixelCount(), value);
    return image;
}

// An image of width x height holding the given values row by row; not marked modified.
inline std::unique_ptr<OstrelNative::RawImage> imageFromPixels(int32_t width, int32_t height,
                                                               const std::vector<uint16_t>& values,
                                                               uint16_t maxValue = 65535)
{
    auto image = OstrelNative::createRawImage(OstrelNative::ImageSize{width, height}, maxValue);
    OstrelNative::RawImageClaim claim(*image);
    // The smaller of the two counts is copied: 5 values for a 4 x 2 image fill the first 5 pixels
    // and leave the other 3 as createRawImage made them, and surplus values are ignored.
    std::copy(values.begin(), values.begin() + std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(values.size()),
                                                                         claim.pixelCount()),
              claim.data());
    image->setModified(false);
    return image;
}

// Copies the pixels out under a read claim, so the result outlives both claim and image and can be
// compared with a literal vector.
inline std::vector<uint16_t> pixels(const OstrelNative::RawImage& image)
{
    OstrelNative::RawImageConstClaim claim(image);
    return std::vector<uint16_t>(claim.data(), claim.data() + claim.pixelCount());
}

} // namespace LumistoTest
