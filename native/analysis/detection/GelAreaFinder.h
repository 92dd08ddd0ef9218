// Finds the rectangle of an image that the gel occupies, from the mean
// intensity of every row and column of a small (about 640 wide) normalised
// working copy. No state survives between calls.
#pragma once

#include "model/Geometry.h"
#include "image/RawImage.h"

#include <memory>
#include <vector>

namespace OstrelNative {

class GelAreaFinder
{
public:
    explicit GelAreaFinder(const RawImage& image);

    // Preset 0 (general use) and 1 (automatic exposure); any other preset gives
    // the all-zero rectangle.
    PixelRect findGelArea(int32_t preset) const;
    // The band of columnPercent of the columns and rowPercent of the rows with
    // the largest summed mean, cut at its brighter row end by marginPercent and
    // at the other end by trimPercent of the row window. Right and bottom are
    // one past the window.
    PixelRect findBySums(double columnPercent, double rowPercent, double marginPercent, double trimPercent) const;
    PixelRect findByVariance(bool cutBrightBand) const;
    PixelRect findByThreshold(double marginPercent) const;

    // The normalised, resized working copy; null for an image without pixels
    // or without contrast (a uniform image has no gel area).
    std::unique_ptr<RawImage> workingImage() const;

private:
    struct Profiles
    {
        std::vector<double> rows;    // r[y]
        std::vector<double> columns; // c[x]
    };
    bool profiles(Profiles& out) const;
    PixelRect scaleBack(const Profiles& p, int32_t left, int32_t bottom, int32_t right, int32_t top) const;

    const RawImage& mImage;
};

} // namespace OstrelNative
