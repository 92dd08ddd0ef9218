// The background filters: the image filter object with three methods that
// turn its buffer, in place, into an estimate of the slowly varying background
// under it. A ball is rolled under the image (a large one once, or a small one
// many times), or a small disk minimum is taken many times. Border rows and
// columns are mirrored from inside between passes. Any failure inside a method
// is thrown as Exception with that method's allocation text.
#pragma once

#include "image/DovraImageFilter.h"

#include <cstdint>

namespace OstrelNative {

class BackgroundImageFilter : public DovraImageFilter
{
public:
    using DovraImageFilter::DovraImageFilter;

    // Quick roller ball: radius clamped to 3..200, radius / 3 passes of a ball
    // of radius 3 after a 3 x 3 median.
    void mFastRollerBall(int32_t radius);
    // Slow roller ball: one pass of a ball of radius (d - 1) / 2, d the radius
    // clamped to 3..200 and made odd.
    void mRollerBall(int32_t radius);
    // Rank leveling: radius / 2 passes of the 21-pixel disk minimum after a
    // 3 x 3 median (at most rows + columns passes, after which nothing changes).
    void mMinimum2RCircle(int32_t radius);
};

} // namespace OstrelNative
