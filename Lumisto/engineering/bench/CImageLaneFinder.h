// The bench's own lane detector: vertical lanes in a 16-bit gel image found by
// correlation alone. The lane period comes from the self-similarity of the
// column profile, one lane's shape becomes a template, and every lane is
// where the template correlates well with the column profile. In its
// two-dimensional mode each lane is then followed down the gel half strip by
// half strip and a smoothing spline (or a straight line) fitted through the
// positions found. Works on a bare row-major pixel buffer it does not own and
// never copies.
#pragma once

#include <cstdint>

class CImageLaneFinderResults;

class CImageLaneFinder
{
public:
    static constexpr uint32_t kMinimumSide = 40;

    // Throws CError code 2 when the image has fewer than 40 rows or columns.
    CImageLaneFinder(const uint16_t* pixels, uint32_t rows, uint32_t columns);

    // True with a new results object (owned by the caller) in *results when
    // lanes were found. False otherwise: *results is set to null when no lane
    // candidate was seen or something failed inside, and left alone when the
    // search gave up earlier. followLanes 1 follows the lanes down the gel.
    bool mFindLanes(CImageLaneFinderResults** results, double laneFillRatio, double defaultLaneSpacing,
                    int32_t maxStrips, int32_t followLanes) const;

    // How the rows are cut into strips: the strip height and count for an
    // image of that many rows. False when maxStrips is below 1.
    static bool stripGeometry(uint32_t rows, int32_t maxStrips, uint32_t& stripHeight, uint32_t& stripCount);

private:
    bool findLanes(CImageLaneFinderResults** results, double laneFillRatio, double defaultLaneSpacing,
                   int32_t maxStrips, int32_t followLanes) const;

    const uint16_t* mPixels;
    uint32_t mRows;
    uint32_t mColumns;
};
