// The band-object method of lane detection: band objects (pixel rectangles
// around bands) that lie in one vertical lane are grouped, and every group
// becomes a lane candidate through its objects' centres with their mean
// width. An optional angle filter drops centres that step sideways too
// steeply; the objects behind them are left out and the grouping is redone.
#pragma once

#include "model/Geometry.h"
#include "detection/LaneCandidate.h"

#include <deque>
#include <vector>

namespace OstrelNative {

class LaneFinder
{
public:
    // Largest sideways step of a lane, in pixels per pixel of height.
    static constexpr float kMaximumSlope = 0.2f;

    LaneFinder();
    virtual ~LaneFinder();

    // Groups a copy of the objects (the caller's list is not changed).
    void run(const std::vector<PixelRect>& objects, const PixelRect& rect);
    std::vector<LaneCandidate> lanes() const { return mCandidates; }

    bool filterAngles() const { return mFilterAngles; }
    void setFilterAngles(bool on) { mFilterAngles = on; }
    const PixelRect& rect() const { return mRect; }
    // Centres the angle filter removed in the last run.
    const std::deque<FloatPoint>& outlierPoints() const { return mOutlierPoints; }

private:
    void findCandidates(const std::vector<PixelRect>& objects, const PixelRect& rect);
    void makeCandidate(const std::vector<PixelRect>& group);
    void removeSteepPoints(LaneCandidate& candidate);

    bool mFilterAngles = true;
    PixelRect mRect;
    std::vector<LaneCandidate> mCandidates;
    std::deque<FloatPoint> mOutlierPoints;
};

} // namespace OstrelNative
