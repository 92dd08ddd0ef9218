// Helpers for the volume, outline and mask tests.
#pragma once

#include "Volume.h"
#include "VolumeMask.h"

#include <cstdint>
#include <set>
#include <utility>

namespace LumistoTest {

using Pixels = std::set<std::pair<int32_t, int32_t>>;

// The pixels a mask covers, as (x, y) pairs.
inline Pixels pixelsOf(const OstrelNative::VolumeMask& mask)
{
    Pixels pixels;
    const OstrelNative::PixelRect& b = mask.bounds();
    for (int32_t y = b.top; y <= b.bottom; ++y)
        for (int32_t x = b.left; x <= b.right; ++x)
            if (mask.contains(x, y))
                pixels.insert({x, y});
    return pixels;
}

inline OstrelNative::Volume rectangleVolume(int32_t x, int32_t y, int32_t w, int32_t h, double angle)
{
    OstrelNative::Volume v(1, OstrelNative::Volume::ShapeRectangle, OstrelNative::Volume::KindUnknown);
    v.moveTo({x, y});
    v.setSize(w, h);
    v.setAngle(angle);
    return v;
}

} // namespace LumistoTest
