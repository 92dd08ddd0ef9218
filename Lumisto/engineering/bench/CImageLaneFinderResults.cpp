/*
 * Stores the lane tables and guards the reading of them. Both constructors copy the caller's
 * vectors and report a failure as an Exception, and a search without following is kept as a table
 * of one row so that readers index it the same way. The accessors rely on the table sizes settled
 * at construction and reject an index outside them before reading.
 */
#include "bench/CImageLaneFinderResults.h"

#include "system/Exception.h"

#include <new>
#include <stdexcept>

CImageLaneFinderResults::CImageLaneFinderResults(const std::vector<int32_t>& lanePositions, int32_t topRow,
                                                 int32_t bottomRow,
                                                 const std::vector<int32_t>& interpolationRows,
                                                 const std::vector<int32_t>& controlPoints,
                                                 int32_t imageRows, int32_t imageColumns)
    : mTopRow(topRow), mBottomRow(bottomRow), mImageRows(imageRows), mImageColumns(imageColumns)
{
    // The vectors are assigned in the body, not in the initialiser list, so that a failed
    // allocation reaches this handler. The length error goes through it too, which leaves callers
    // one exception type to expect.
    try {
        // The control table must cover every lane at every row, or an
        // accessor inside the valid ranges would read past it.
        if (controlPoints.size() != lanePositions.size() * interpolationRows.size())
            throw std::length_error("control points");
        mLanePositions = lanePositions;
        mInterpolationRows = interpolationRows;
        mControlPoints = controlPoints;
    } catch (...) {
        throw OstrelNative::Exception(L"Constructor in CImageImageLaneFinderResults");
    }
}

CImageLaneFinderResults::CImageLaneFinderResults(const std::vector<int32_t>& lanePositions, int32_t topRow,
                                                 int32_t bottomRow, int32_t imageRows, int32_t imageColumns)
    : mTopRow(topRow), mBottomRow(bottomRow), mImageRows(imageRows), mImageColumns(imageColumns)
{
    try {
        mLanePositions = lanePositions;
        // With a single row the lane positions serve as the control table as they are: row 0 adds
        // nothing to the lane index.
        mInterpolationRows.assign(1, topRow);
        mControlPoints = lanePositions;
    } catch (...) {
        throw OstrelNative::Exception(L"Constructor CImageImageLaneFinderResults");
    }
}

CImageLaneFinderResults::~CImageLaneFinderResults() = default;

int32_t CImageLaneFinderResults::mGetLaneControlPoint(int32_t lane, int32_t interpolationNumber) const
{
    if (lane < 0 || lane >= laneCount())
        throw OstrelNative::Exception(
            L"Invalid laneNUmber in mReturnLaneControlPoint() in CImageImageLaneFinderResults");
    if (interpolationNumber < 0 || interpolationNumber >= interpolationCount())
        throw OstrelNative::Exception(
            L"Invalid laneInterpolationNumber in mGetLaneControlPoint() in CImageImageLaneFinderResults");
    // Lanes vary fastest. With 3 lanes, lane 1 at interpolation number 2 is entry 1 + 3 * 2 = 7.
    return mControlPoints[static_cast<std::size_t>(lane)
                          + mLanePositions.size() * static_cast<std::size_t>(interpolationNumber)];
}

int32_t CImageLaneFinderResults::mGetLaneInterpolationNumber(int32_t interpolationNumber) const
{
    if (interpolationNumber < 0 || interpolationNumber >= interpolationCount())
        throw OstrelNative::Exception(
            L"Invalid argument in mGetLaneInterpolationNumber() in CImageImageLaneFinderResults");
    return mInterpolationRows[static_cast<std::size_t>(interpolationNumber)];
}
