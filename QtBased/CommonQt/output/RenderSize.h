// Sizes of rendered pictures in whole pixels. A size worked out in floating
// point from centimetres, dots per inch and scale factors lands a hair below
// the whole number it stands for (1200 becomes 1199.9999999999998), and plain
// truncation would lose a pixel row or column. Sizes are therefore rounded to
// a millionth of a pixel first and only then truncated.
#pragma once

#include <cmath>
#include <cstdint>

namespace RenderSize {

// Far beyond any picture that can be allocated, within what int64 and the
// rounding below can carry.
constexpr double kLargest = 1.0e12;

// Whole pixels of a size; 0 for a size that is not positive (or not a number).
inline int64_t wholePixels(double size)
{
    if (!(size > 0.0))
        return 0;
    if (size > kLargest)
        size = kLargest;
    return static_cast<int64_t>(std::floor(std::round(size * 1.0e6) / 1.0e6));
}

} // namespace RenderSize
