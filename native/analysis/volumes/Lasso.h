// Stored outlines of volumes: an origin corner and a closed chain of unit
// steps along pixel corners (corner (x, y) is the top-left corner of pixel
// (x, y)), with the inclusive bounds of the pixels the chain encloses. Every
// way of making a lasso keeps the chain closed and inside its bounds, and all
// its corners inside the 32-bit coordinate range, so a mask can be filled from
// it without checking each step against memory; outlines read from files or
// the clipboard are checked before they are taken.
#pragma once

#include "model/Geometry.h"

#include <array>
#include <cstdint>
#include <vector>

namespace OstrelNative {

class Path;

class Lasso
{
public:
    enum EStep : uint8_t { StepRight = 0, StepUp = 1, StepLeft = 2, StepDown = 3 };

    Lasso();
    Lasso(const Lasso& other);
    // The outline of a closed path; empty when the path has a gap or a
    // diagonal move.
    explicit Lasso(const Path& path);
    Lasso& operator=(const Lasso& other);
    virtual ~Lasso();

    // Replaces the lasso by the outline of the quadrilateral.
    void fromPolygon(const std::array<IntPoint, 4>& corners);

    // Both false, with the lasso unchanged, when the outline would leave the
    // 32-bit coordinate range.
    bool translate(const IntPoint& offset);
    bool moveTo(const IntPoint& point);

    bool operator==(const Lasso& other) const;
    bool operator!=(const Lasso& other) const { return !(*this == other); }

    // Clears the path and fills it with the origin and the corner after each
    // step; nothing for a null path.
    void toPath(Path* path) const;

    // 16 steps per word, 2 bits each, the first step in the lowest bits.
    void packSteps(std::vector<uint32_t>& words, int64_t& count) const;
    // Takes count steps from the words and the given bounds, keeping the
    // origin. Throws OstrelNative::Exception, leaving the lasso unchanged, when
    // the count exceeds the words, the steps do not return to the origin, or
    // the bounds are not those the steps enclose from the origin.
    void unpackSteps(const std::vector<uint32_t>& words, int64_t count, const PixelRect& bounds);

    const IntPoint& origin() const { return mOrigin; }
    const PixelRect& bounds() const { return mBounds; }
    const std::vector<uint8_t>& steps() const { return mSteps; }
    bool isEmpty() const { return mSteps.empty(); }

private:
    friend void rasterizeCircle(Lasso& lasso, const IntPoint& centre, uint16_t radius);

    void makeEmpty();

    IntPoint mOrigin;
    PixelRect mBounds;
    std::vector<uint8_t> mSteps;
};

// Replaces the lasso by the outline of a round volume: 2 * radius + 1 pixels
// across, symmetric about the centre pixel; radius 0 is the centre pixel alone.
// Empty when the outline would leave the 32-bit coordinate range.
void rasterizeCircle(Lasso& lasso, const IntPoint& centre, uint16_t radius);

} // namespace OstrelNative
