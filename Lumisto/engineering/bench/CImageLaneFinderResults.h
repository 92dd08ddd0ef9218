// What the correlation lane finder found in one image: the lane centre
// columns, the rows of the lane region, and for each lane its centre column at
// a set of interpolation rows down the gel (one row, the region's top, when
// the lanes were not followed). Accessors check their indices and throw
// OstrelNative::Exception, so a caller's loop bound mistake cannot read past
// the tables.
#pragma once

#include <cstdint>
#include <vector>

class CImageLaneFinderResults
{
public:
    // Lanes followed down the gel: controlPoints holds lane j at interpolation
    // row k at index j + laneCount * k.
    CImageLaneFinderResults(const std::vector<int32_t>& lanePositions, int32_t topRow, int32_t bottomRow,
                            const std::vector<int32_t>& interpolationRows,
                            const std::vector<int32_t>& controlPoints, int32_t imageRows,
                            int32_t imageColumns);
    // Lane positions only: one interpolation row (the top row), one control
    // point per lane equal to its position.
    CImageLaneFinderResults(const std::vector<int32_t>& lanePositions, int32_t topRow, int32_t bottomRow,
                            int32_t imageRows, int32_t imageColumns);
    virtual ~CImageLaneFinderResults();

    int32_t mGetLaneControlPoint(int32_t lane, int32_t interpolationNumber) const;
    int32_t mGetLaneInterpolationNumber(int32_t interpolationNumber) const;
    int32_t mGetLastLaneNumber() const { return laneCount() - 1; }
    int32_t mGetLastInterpolationNumber() const { return interpolationCount() - 1; }

    int32_t laneCount() const { return static_cast<int32_t>(mLanePositions.size()); }
    int32_t interpolationCount() const { return static_cast<int32_t>(mInterpolationRows.size()); }
    const std::vector<int32_t>& lanePositions() const { return mLanePositions; }
    int32_t topRow() const { return mTopRow; }
    int32_t bottomRow() const { return mBottomRow; }
    int32_t imageRows() const { return mImageRows; }
    int32_t imageColumns() const { return mImageColumns; }

private:
    std::vector<int32_t> mLanePositions;
    int32_t mTopRow = 0;
    int32_t mBottomRow = 0;
    std::vector<int32_t> mControlPoints;
    std::vector<int32_t> mInterpolationRows;
    int32_t mImageRows = 0;
    int32_t mImageColumns = 0;
};
