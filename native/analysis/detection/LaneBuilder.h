// Completes the rough lane candidates of either detection method into a
// regular set of lanes that span the same rows: single-point candidates go,
// short candidates are extended alongside their regularly spaced neighbours,
// every candidate is stretched to the frame rectangle and resampled to 32
// points along a fitted curve, and lanes missing where the spacing is a
// multiple of the lane width are inserted. Candidates are assumed to be in
// left-to-right order with their points from top to bottom.
#pragma once

#include "model/Geometry.h"
#include "detection/LaneCandidate.h"

#include <vector>

namespace OstrelNative {

// Horizontal distances between neighbouring candidates: entry i is the
// distance from candidate i to candidate i + 1.
class LaneSpacing
{
public:
    LaneSpacing();
    virtual ~LaneSpacing();

    void compute(const std::vector<LaneCandidate>& candidates);
    // 0 for an index outside the list.
    float spacingAt(int index) const;
    int count() const { return static_cast<int>(mSpacings.size()); }

private:
    std::vector<float> mSpacings;
};

class LaneBuilder
{
public:
    // The number of points of every resampled candidate.
    static constexpr int kResampledPoints = 32;

    LaneBuilder();
    virtual ~LaneBuilder();

    // Runs the whole builder over the caller's candidates, which are replaced
    // by the result; frameRect receives the rectangle the lanes were extended
    // to. rect is the search rectangle the lanes must stay in.
    void build(RectF& frameRect, std::vector<LaneCandidate>& candidates, const PixelRect& rect);

    // A candidate fitted (x over y) and sampled at 32 evenly spaced rows from
    // its first to its last point. Fewer than two points, or points a curve
    // cannot be fitted through, are kept as they are.
    static LaneCandidate resample(const LaneCandidate& candidate);

    bool addMissingLanes() const { return mAddMissingLanes; }
    void setAddMissingLanes(bool on) { mAddMissingLanes = on; }
    // -1 lets build estimate the width from the candidates.
    float expectedWidth() const { return mExpectedWidth; }
    void setExpectedWidth(float width) { mExpectedWidth = width; }
    const PixelRect& rect() const { return mRect; }
    const std::vector<LaneCandidate>& candidates() const { return mCandidates; }

private:
    bool hasUsableWidth() const;
    void extendGroups(const LaneSpacing& spacing);
    void extendInner(int first, int last);
    void extendPairs(int first, int last);
    RectF frameRectangle(float margin) const;
    void insertMissingLanes(std::vector<LaneCandidate>& output, const LaneSpacing& spacing,
                            const std::vector<LaneCandidate>& lanes) const;

    bool mAddMissingLanes = true;
    PixelRect mRect;
    std::vector<LaneCandidate> mCandidates;
    float mExpectedWidth = -1.0f;
};

} // namespace OstrelNative
