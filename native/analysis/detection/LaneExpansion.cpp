// Lane expansion and lane width. The edges were traced only inside the search
// rows; each lane's two edges are followed further down and up the gel through
// the peak map of the last pass (whose visited marks keep an edge from running
// into another line's pixels), refit, and the lane is rebuilt from them. All
// lanes then get one width, 5 % above their median. The typical lane width
// handed to the lane builder is that width corrected by the mean deviation of
// the lane pitch from it, over the neighbours whose pitch is within 20 %.
#include "detection/LaneBoundaryFinder.h"


#include <algorithm>
#include <cmath>

namespace OstrelNative {

namespace {

// Edges are never extended closer than this to the top or bottom image row.
constexpr int32_t kExpansionMargin = 10;

// Extends a raster line down to the row limit and up to the top margin along
// the flags of its side; a line without points has nowhere to start.
VRasterLine extendedEdge(const PeakMap& map, const VRasterLine& edge, uint16_t mask, int32_t lowestRow)
{
    VRasterLine line = edge;
    if (line.pointCount() == 0)
        return line;
    const std::vector<IntPoint> down = map.traceRidge(line.lastSegmentPoint(), lowestRow, 0, 1, mask, 1, 1);
    if (!down.empty()) {
        VRasterLine below(0);
        below.addSegment(down);
        line.append(below);
    }
    std::vector<IntPoint> up = map.traceRidge(line.firstSegmentPoint(), kExpansionMargin, 0, -1, mask, 1, 1);
    if (!up.empty()) {
        // The segments of a line run downwards.
        std::reverse(up.begin(), up.end());
        VRasterLine above(line.id());
        above.setSide(line.side());
        above.addSegment(up);
        above.append(line);
        line = above;
    }
    return line;
}

} // namespace

void LaneBoundaryFinder::expandLanes(std::vector<FullLane>& lanes)
{
    const PeakMap& map = mPeakMap;
    const int32_t lowestRow = static_cast<int32_t>(std::min<int64_t>(map.rows(), INT32_MAX)) - kExpansionMargin;
    for (FullLane& lane : lanes) {
        VRasterLine left = extendedEdge(map, lane.leftLine(), kSteepestRise, lowestRow);
        VRasterLine right = extendedEdge(map, lane.rightLine(), kSteepestFall, lowestRow);
        left.refit(laneSideRegression);
        right.refit(laneSideRegression);
        FullLane expanded = lane;
        expanded.setLeftLine(left);
        expanded.setRightLine(right);
        expanded.setSamples(left.curvePoints(), right.curvePoints());
        expanded.computeGeometry();
        lane = std::move(expanded);
    }
    for (const FullLane& lane : lanes) {
        mLanesTop = std::min(mLanesTop, lane.corners()[FullLane::TopLeft].y);
        mLanesBottom = std::max(mLanesBottom, lane.corners()[FullLane::BottomRight].y);
    }
}

double LaneBoundaryFinder::equaliseLaneWidths(std::vector<FullLane>& lanes)
{
    const double width = 1.05 * medianLaneWidth(lanes);
    for (FullLane& lane : lanes) {
        const LaneCandidate c = lane.toLaneCandidate();
        lane.setQuad(c.points.front(), c.points.back(), width);
    }
    return width;
}

float LaneBoundaryFinder::typicalLaneWidth() const
{
    const double median = medianLaneWidth(mFullLanes);
    std::vector<double> deviations;
    for (std::size_t i = 0; i + 1 < mCandidates.size(); ++i) {
        const LaneCandidate& a = mCandidates[i];
        const LaneCandidate& b = mCandidates[i + 1];
        if (a.points.empty() || b.points.empty())
            continue;
        const float ys = std::max(a.points.front().y, b.points.front().y);
        const float ye = std::min(a.points.back().y, b.points.back().y);
        double pitch = 0.0;
        if (ye < ys) {
            // No common row: compare the tops.
            pitch = static_cast<double>(b.points.front().x) - a.points.front().x;
        } else {
            const float middle = static_cast<float>(ys + (ye - ys) * 0.5);
            pitch = static_cast<double>(b.xAt(middle)) - a.xAt(middle);
        }
        const double deviation = std::fabs(pitch - median);
        if (deviation < median && deviation / median < 0.2)
            deviations.push_back(deviation);
    }
    if (deviations.empty())
        return static_cast<float>(median + 0.1 * median);
    return static_cast<float>(median + meanOf(deviations));
}

} // namespace OstrelNative
