/*
 * Walks the volume's bounding box, grown by one pixel and clipped to the image, and lets the mask
 * sort each pixel into inside, touching ring or neither. Both groups are summed in integers during
 * that single pass. The volume is written only after the loop, with the valid flag set last.
 */
#include "volumes/VolumeStatistics.h"

#include "image/RawImage.h"
#include "volumes/Volume.h"
#include "volumes/VolumeMask.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace OstrelNative {

namespace {

// Saturates instead of wrapping: a count of 4294967296 is stored as 4294967295, not as 0.
uint32_t clampCount(uint64_t n)
{
    return n > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : uint32_t(n);
}

} // namespace

void measureVolume(Volume& volume, const RawImageConstClaim& claim)
{
    const VolumeMask mask(volume);
    const int64_t w = claim.width();
    const int64_t h = claim.height();

    uint64_t n = 0;
    uint64_t sum = 0;
    uint64_t sumOfSquares = 0;
    uint64_t ringCount = 0;
    uint64_t ringSum = 0;
    // Reversed extremes, so the first pixel inside replaces both. With no pixel counted they are
    // stored as they stand, 65535 and 0.
    uint16_t minimum = 65535;
    uint16_t maximum = 0;

    // The bounds grown by the ring, each limit clipped into the image.
    const PixelRect& b = mask.bounds();
    // Without this test w - 1 or h - 1 could be -1, and std::clamp needs its low limit not above
    // its high one.
    if (w > 0 && h > 0 && !b.isEmpty()) {
        // A box wholly off the image collapses onto an edge: with w = 100, limits 149 and 161 both
        // become 99, and the mask tests decide on that column.
        const int64_t left = std::clamp<int64_t>(int64_t(b.left) - 1, 0, w - 1);
        const int64_t right = std::clamp<int64_t>(int64_t(b.right) + 1, 0, w - 1);
        const int64_t top = std::clamp<int64_t>(int64_t(b.top) - 1, 0, h - 1);
        const int64_t bottom = std::clamp<int64_t>(int64_t(b.bottom) + 1, 0, h - 1);
        for (int64_t y = top; y <= bottom; ++y) {
            const uint16_t* row = claim.row(int32_t(y));
            for (int64_t x = left; x <= right; ++x) {
                const uint16_t v = row[x];
                if (mask.contains(int32_t(x), int32_t(y))) {
                    ++n;
                    sum += v;
                    // Widened before multiplying, because 65535 * 65535 does not fit the 32-bit
                    // int that two 16-bit values promote to.
                    sumOfSquares += uint64_t(v) * v;
                    minimum = std::min(minimum, v);
                    maximum = std::max(maximum, v);
                } else if (mask.isNear(int32_t(x), int32_t(y), 1)) {
                    ++ringCount;
                    ringSum += v;
                }
            }
        }
    }

    volume.setVolume(double(sum));
    volume.setBorderSum(double(ringSum));
    volume.setPixelCount(clampCount(n));
    volume.setBorderPixelCount(clampCount(ringCount));
    volume.setMinimum(minimum);
    volume.setMaximum(maximum);
    // Population deviation from n * sum of squares - sum * sum, formed exactly
    // in 128 bits (never negative); a volume with no pixel in the image has none.
    double deviation = 0.0;
    if (n > 0) {
        // For the values 2 and 4 this is 2 * 20 - 6 * 6 = 4, and the deviation is sqrt(4) / 2 = 1.
        const unsigned __int128 spread =
            (unsigned __int128)n * sumOfSquares - (unsigned __int128)sum * sum;
        deviation = std::sqrt(double(spread)) / double(n);
    }
    volume.setStandardDeviation(deviation);
    // -1 marks a volume without ring pixels; a mean of unsigned values cannot be negative.
    volume.setMeanBorderValue(ringCount > 0 ? double(ringSum) / double(ringCount) : -1.0);
    volume.setStatisticsValid(true);
}

} // namespace OstrelNative
