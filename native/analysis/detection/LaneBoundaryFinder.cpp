// The lane boundary finder's settings, its run from the raster line passes to
// the lane width check, and the hand-over of its lanes. The stages live in
// their own files: passes, line steps, edge pairs and their refinements, lane
// grouping, lane expansion.
#include "detection/LaneBoundaryFinder.h"

#include "system/ProgressIndicator.h"

#include <algorithm>

namespace OstrelNative {

namespace {

// Lanes narrower than this, in millimetres, are not lanes when the physical
// image size is known.
constexpr double kMinimumLaneWidthMm = 2.5;

void report(ProgressIndicator* progress, double fraction)
{
    if (progress)
        progress->setProgress(fraction);
}

} // namespace

LaneBoundaryFinder::LaneBoundaryFinder(const RawImage& image, float physicalWidthMm, float physicalHeightMm,
                                       int32_t largestLaneCount, const PixelRect& searchRect)
    : widthMm(physicalWidthMm), heightMm(physicalHeightMm), maxLanes(largestLaneCount), mImage(image),
      mSearchRect(searchRect), mPeakMap(&image), mBandObjectsFinder(&image)
{
    lanePeakParameters.stretchContrast = true;
    lanePeakParameters.meanRadius = 7;
    lanePeakParameters.sizeScale = 12;
    lanePeakParameters.sensitivity = 1000.0f;
    lanePeakParameters.noiseFilter = 6.0f;
    lanePeakParameters.shoulder = 5.0f;
    objectPeakParameters = lanePeakParameters;
    objectPeakParameters.sizeScale = 5;
    objectPeakParameters.noiseFilter = 5.0f;
    executionOrder = {JoinLines, FilterByMinimumLength, FilterNonEdgeLines};
    reset();
}

LaneBoundaryFinder::~LaneBoundaryFinder() = default;

void LaneBoundaryFinder::reset()
{
    mLanesTop = FLT_MAX;
    mLanesBottom = 0.0f;
    mNextLineId = 1;
    mRasterLines.clear();
    mBoundaryLines.clear();
    mPairs.clear();
    mUniquePairs.clear();
    mFullLanes.clear();
    mCandidates.clear();
}

bool LaneBoundaryFinder::run(ProgressIndicator* progress)
{
    if (!findBoundaryLines())
        return false;
    report(progress, 0.3);
    if (formLineDifferences)
        formEdgePairs();
    report(progress, 0.5);
    if (mPairs.empty())
        return false;
    if (groupCullLines) {
        resolveSharedLines(mPairs);
        cullOverlappingPairs(mPairs);
        report(progress, 0.6);
        buildFullLanes(mPairs);
        removeConflictingLanes(mFullLanes);
        removeWidthOutliers(mFullLanes);
    }
    report(progress, 0.7);
    bool accepted = !mFullLanes.empty() && mFullLanes.size() <= static_cast<std::size_t>(std::max(maxLanes, 0));
    double laneWidth = 0.0;
    if (laneExpansion && accepted) {
        expandLanes(mFullLanes);
        laneWidth = equaliseLaneWidths(mFullLanes);
    }
    if (!sizeEstimated) {
        // Without a width in pixels there is no scale; a width that is not a
        // number is no width either.
        const int32_t pixels = mImage.width();
        const double widthInMm =
            pixels > 0 ? laneWidth * (static_cast<double>(widthMm) / static_cast<double>(pixels)) : 0.0;
        if (!(widthInMm >= kMinimumLaneWidthMm))
            accepted = false;
    }
    report(progress, 0.8);
    return accepted;
}

std::vector<LaneCandidate> LaneBoundaryFinder::lanes()
{
    for (const FullLane& lane : mFullLanes)
        mCandidates.push_back(lane.toLaneCandidate());
    return mCandidates;
}

double LaneBoundaryFinder::medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(static_cast<double>(values.size()) * 0.5)];
}

double LaneBoundaryFinder::meanOf(const std::vector<double>& values)
{
    if (values.empty())
        return 0.0;
    double sum = 0.0;
    for (double v : values)
        sum += v;
    return sum / static_cast<double>(values.size());
}

} // namespace OstrelNative
