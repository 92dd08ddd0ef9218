// The hood's zoom-dependent flats: flats are stored at the eleven zoom steps
// 100, 90, ..., 0 and the flat for any zoom blends the two stored flats that
// bracket it. Bracket k holds the flats at 100 - 10 k (upper) and 90 - 10 k
// (lower). Below 0 the flat at 0 is used as it is, from 100 up the flat at 100.
// A binned acquisition takes the flat reduced to the binning by the mean of
// each block.
#pragma once

#include "corrections/FlatFieldImage.h"

#include <cstdint>
#include <memory>

namespace OstrelNative {

struct FlatZoomStep
{
    int16_t bracket = 0;   // 0 (flats at 100 and 90) to 9 (flats at 10 and 0)
    double weight = 0.0;   // share of the upper flat: 0 gives the lower flat, 1 the upper
    int upperZoom() const { return 100 - 10 * bracket; }
    int lowerZoom() const { return 90 - 10 * bracket; }
};

// The bracket and the weight of a zoom position in percent. A zoom that is
// no number counts as 0.
FlatZoomStep flatZoomStep(double zoom);

// (1 - weight) * lower + weight * upper per pixel, truncated; the result has
// the upper flat's size and maximum value. Weight 0 and 1 copy a flat
// exactly. Flats of different sizes are refused.
std::unique_ptr<FlatFieldImage> blendFlats(const FlatFieldImage& lower, const FlatFieldImage& upper, double weight);

// A flat of width / binning x height / binning whose pixels are the truncated
// means of the binning x binning blocks; leftover columns and rows are
// dropped. A binning of 1 or less gives a copy.
std::unique_ptr<FlatFieldImage> binFlat(const FlatFieldImage& flat, int binning);

} // namespace OstrelNative
