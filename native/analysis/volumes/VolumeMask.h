// The pixels of a volume as one bit per pixel of its bounds, filled from the
// volume's outline by toggling a mark at each of the outline's vertical edges
// and filling between pairs of marks (even-odd rule). An unrotated rectangle
// is every pixel of its bounds and keeps no bits. Each row holds one spare
// position so that the parity fill can run over all rows at once. Built for
// one computation; not copyable.
#pragma once

#include "model/Geometry.h"

#include <cstdint>
#include <memory>

namespace OstrelNative {

class Lasso;
class Volume;

class VolumeMask
{
public:
    // The most pixels the bounds of a mask with bits may cover: a 16384 x
    // 16384 square, far more than any imager or scanner makes. Larger bounds
    // come from a damaged document and are refused before anything is built,
    // so a small stored outline cannot make a mask of hundreds of megabytes.
    static constexpr int64_t kMaxPixels = int64_t(1) << 28;

    // Throws OstrelNative::Exception "Insufficient memory." when the bits
    // cannot be had, which includes a round, turned or freehand volume whose
    // bounds cover more than kMaxPixels.
    explicit VolumeMask(const Volume& volume);
    explicit VolumeMask(const Lasso& lasso);
    VolumeMask(const VolumeMask&) = delete;
    VolumeMask& operator=(const VolumeMask&) = delete;
    ~VolumeMask();

    // Fills bounds and bits from the lasso. Throws OstrelNative::Exception when
    // the bits cannot be had (also when the bounds cover more than kMaxPixels)
    // or the outline leaves its bounds.
    void fromLasso(const Lasso& lasso);

    bool contains(int32_t x, int32_t y) const { return containsAt(x, y); }
    // Contained, with at least one of the eight neighbours not contained.
    bool isEdge(int32_t x, int32_t y) const;
    // Not contained, with a contained pixel on the square ring at the
    // distance; false for distances below 0 or with 2 * distance + 1 past 32767.
    bool isNear(int32_t x, int32_t y, int16_t distance) const;

    bool isPlain() const { return mPlain; }
    const PixelRect& bounds() const { return mBounds; }
    int32_t bitCount() const { return mBitCount; }
    int32_t byteCount() const { return mByteCount; }
    int32_t rowLength() const { return mRowLength; }

private:
    bool containsAt(int64_t x, int64_t y) const
    {
        if (x < mBounds.left || x > mBounds.right || y < mBounds.top || y > mBounds.bottom)
            return false;
        if (mPlain)
            return true;
        if (!mBits)
            return false;
        const int64_t i = (x - mBounds.left) + (y - mBounds.top) * mRowLength;
        return (mBits[size_t(i >> 3)] >> (i & 7)) & 1u;
    }
    void makeEmpty();

    bool mPlain = false;
    PixelRect mBounds;
    std::unique_ptr<uint8_t[]> mBits;
    int32_t mBitCount = -1;
    int32_t mByteCount = -1;
    int32_t mRowLength = -1;
};

} // namespace OstrelNative
