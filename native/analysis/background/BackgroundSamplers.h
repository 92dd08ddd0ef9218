// The sample finders of the grid background methods: where a background sample
// lies near a point (floating ball, floating square) or along scanned lines
// (bi-disk points, dark runs of boxes). They read the source through claims and
// only find values; BackgroundInterpolator places them on its node grid.
#pragma once

#include "model/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace OstrelNative {

class RawImage;
class RawImageConstClaim;
class ProgressIndicator;

// A spheroid of radius n pixels and height c grey values raised from below
// until it touches the image.
class FloatingBallBackground
{
public:
    // A negative radius counts as 0. reach: the largest offset a search will
    // look at (an image's larger side less one); the table of heights stops
    // there, so a ball far wider than the image costs no more memory than
    // one as wide. Negative: the radius. Throws Exception when the table
    // cannot be had.
    FloatingBallBackground(int32_t radius, uint16_t height, int32_t reach = -1);

    // The pixel the ball raised under the point touches first; ties keep the
    // pixel nearest the point in the search order (the point itself first).
    IntPoint findContact(const RawImageConstClaim& image, const IntPoint& point) const;

    uint32_t radius() const { return mRadius; }
    uint16_t ballHeight() const { return mBallHeight; }
    // Surface height at offset (dx, dy), |dx|, |dy| <= min(radius, reach).
    uint16_t height(int32_t dx, int32_t dy) const
    {
        return mHeights[rowStart(dy < 0 ? -dy : dy) + mReach + (dx < 0 ? -dx : dx)];
    }
    uint16_t chord(int32_t dy) const { return mChords[static_cast<std::size_t>(dy)]; }

private:
    std::size_t rowStart(int32_t dy) const { return static_cast<std::size_t>(dy) * (2 * std::size_t{mReach} + 1); }

    uint32_t mRadius;
    uint16_t mBallHeight;
    uint32_t mReach; // min(radius, reach)
    // Per row offset 0..reach the heights of dx = -reach..reach, so that a
    // row of the footprint is one contiguous run.
    std::vector<uint16_t> mHeights;
    std::vector<uint16_t> mChords; // n + 1
};

// The darkest pixel of a square around a point.
class FloatingSquareBackground
{
public:
    // A negative half-size counts as 0.
    explicit FloatingSquareBackground(int32_t halfSize);

    IntPoint findContact(const RawImageConstClaim& image, const IntPoint& point) const;
    int32_t halfSize() const { return mHalfSize; }

private:
    int32_t mHalfSize;
};

// Background points along every fifth column and row. A line's points are
// where a disk of the given radius (grey values counted like pixels), rolled
// under the line's averaged profile, touches it: slopes of any steepness are
// touched, features narrower than the disk are passed underneath.
class DiskBackgroundPoints
{
public:
    struct Line
    {
        std::vector<int32_t> positions; // along the line
        std::vector<uint16_t> values;
    };

    explicit DiskBackgroundPoints(const ImageSize& size);

    // lineWidthCode: profile averaging as for ImageLineProfile (2 = 5 lines).
    // Throws Exception when the image is not of the size given at construction.
    void compute(const RawImage& image, int32_t lineWidthCode, int32_t diskRadius, ProgressIndicator* progress);

    int32_t lineStep() const { return kLineStep; }
    // Capacities: width / 5 column slots, height / 5 row slots.
    int32_t columnSlots() const { return mColumnSlots; }
    int32_t rowSlots() const { return mRowSlots; }
    // Filled slots, from the first one on: one per scanned line with points.
    const std::vector<Line>& columnLines() const { return mColumns; }
    const std::vector<Line>& rowLines() const { return mRows; }

private:
    static constexpr int32_t kLineStep = 5;
    int32_t mWidth;
    int32_t mHeight;
    int32_t mColumnSlots;
    int32_t mRowSlots;
    std::vector<Line> mColumns;
    std::vector<Line> mRows;
};

// A grid of boxes over the image, each with a low percentile of its pixels and
// the dark runs of its columns: stretches of rows where the profile averaged
// over three columns lies below the box value.
class BoxBackgroundValues
{
public:
    struct DarkRun
    {
        int32_t x;
        int32_t y0;
        int32_t y1;      // inclusive
        uint16_t value;  // mean of the averaged profile over the run, below the box value
    };

    struct Box
    {
        PixelRect rect; // inclusive; empty (right < left) when the grid is finer than the image
        uint16_t value = 0;
        std::vector<DarkRun> runs;
    };

    // Fewer than one box column or row gives no boxes.
    BoxBackgroundValues(int32_t boxColumns, int32_t boxRows, const ImageSize& size);

    // Throws Exception when the image is not of the size given at construction.
    void compute(const RawImage& image, float fraction, ProgressIndicator* progress);

    int32_t boxColumns() const { return mBoxColumns; }
    int32_t boxRows() const { return mBoxRows; }
    const std::vector<Box>& boxes() const { return mBoxes; }

private:
    int32_t mBoxColumns;
    int32_t mBoxRows;
    ImageSize mSize;
    std::vector<Box> mBoxes;
};

} // namespace OstrelNative
