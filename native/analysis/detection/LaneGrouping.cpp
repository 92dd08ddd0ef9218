// Grouping of edge pairs into lanes. Pairs that still share an edge or overlap
// are settled in favour of the one whose width is closest to the median width;
// the survivors become full lanes; neighbouring lanes whose outlines collide
// are settled the same way, and lanes far narrower or wider than the median
// lane are dropped. Raster lines that end up in no lane leave the list.
#include "detection/LaneBoundaryFinder.h"

#include <algorithm>
#include <cmath>

namespace OstrelNative {

void LaneBoundaryFinder::resolveSharedLines(PairList& pairs) const
{
    const double typical = medianPairWidth(pairs);
    for (std::size_t o = 0; o < pairs.size(); ++o) {
        std::size_t s = o + 1;
        for (; s < pairs.size(); ++s)
            if (pairs[s].left.id == pairs[o].left.id || pairs[s].right.id == pairs[o].right.id)
                break;
        if (s == pairs.size())
            continue;
        const BoundaryLinePair& first = pairs[o];
        const BoundaryLinePair& second = pairs[s];
        // The four ways to combine the edges of the two pairs.
        const BoundaryLine* const lefts[4] = {&first.left, &first.left, &second.left, &second.left};
        const BoundaryLine* const rights[4] = {&first.right, &second.right, &second.right, &first.right};
        int best = 0;
        double bestDeviation = std::fabs(typical - pairWidth(*lefts[0], *rights[0]));
        for (int k = 1; k < 4; ++k) {
            const double d = std::fabs(typical - pairWidth(*lefts[k], *rights[k]));
            if (d < bestDeviation) {
                best = k;
                bestDeviation = d;
            }
        }
        // The edges are taken as the boundary lines they were made from; a
        // pair carries a copy of them, which stands in when the list lost one.
        const BoundaryLine* left = boundaryLineById(lefts[best]->id);
        const BoundaryLine* right = boundaryLineById(rights[best]->id);
        const BoundaryLinePair merged(left ? *left : *lefts[best], right ? *right : *rights[best]);
        pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(s));
        pairs[o] = merged;
    }
}

bool LaneBoundaryFinder::pairsOverlap(const BoundaryLinePair& a, const BoundaryLinePair& b)
{
    if (a.left.samples.empty() || a.right.samples.empty() || b.left.samples.empty() || b.right.samples.empty())
        return false;
    const float aL0 = a.left.samples.front().x;
    const float aR0 = a.right.samples.front().x;
    const float aL1 = a.left.samples.back().x;
    const float aR1 = a.right.samples.back().x;
    const float bL0 = b.left.samples.front().x;
    const float bR0 = b.right.samples.front().x;
    const float bL1 = b.left.samples.back().x;
    const float bR1 = b.right.samples.back().x;
    // An edge of b inside a's span at a's first or last sample row.
    return (aL0 < bL0 && bL0 < aR0) || (aL0 < bR0 && bR0 < aR0) || (aL1 < bL1 && bL1 < aR1)
        || (aL1 < bR1 && bR1 < aR1);
}

void LaneBoundaryFinder::cullOverlappingPairs(PairList& pairs) const
{
    const double typical = medianPairWidth(pairs);
    std::size_t o = 0;
    while (o < pairs.size()) {
        bool removedFirst = false;
        std::size_t h = o + 1;
        while (h < pairs.size()) {
            if (!pairsOverlap(pairs[o], pairs[h])) {
                ++h;
                continue;
            }
            if (std::fabs(pairs[h].width - typical) > std::fabs(pairs[o].width - typical)) {
                pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(h));
            } else {
                pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(o));
                removedFirst = true;
                break;
            }
        }
        // After losing, the pair that followed takes over at the same place.
        if (!removedFirst)
            ++o;
    }
}

void LaneBoundaryFinder::buildFullLanes(const PairList& pairs)
{
    mFullLanes.clear();
    std::vector<int32_t> kept;
    kept.reserve(pairs.size() * 2);
    for (const BoundaryLinePair& pair : pairs) {
        FullLane lane;
        lane.setNumber(pair.left.index);
        const VRasterLine left = rasterLineById(pair.left.id);
        const VRasterLine right = rasterLineById(pair.right.id);
        lane.setLeftLine(left);
        lane.setRightLine(right);
        kept.push_back(left.id());
        kept.push_back(right.id());
        lane.setSamples(pair.left.samples, pair.right.samples);
        lane.computeGeometry();
        mFullLanes.push_back(std::move(lane));
    }
    mRasterLines.remove_if([&kept](const VRasterLine& l) {
        return std::find(kept.begin(), kept.end(), l.id()) == kept.end();
    });
}

double LaneBoundaryFinder::medianLaneWidth(const std::vector<FullLane>& lanes)
{
    std::vector<double> widths;
    widths.reserve(lanes.size());
    for (const FullLane& lane : lanes)
        widths.push_back(lane.width());
    return medianOf(std::move(widths));
}

bool LaneBoundaryFinder::lanesConflict(const FullLane& a, const FullLane& b, double width)
{
    const std::array<FloatPoint, 4>& ca = a.corners();
    const std::array<FloatPoint, 4>& cb = b.corners();
    Quad qa(ca[0], ca[1], ca[2], ca[3]);
    Quad qb(cb[0], cb[1], cb[2], cb[3]);
    qa.normalize();
    qb.normalize();
    const float a0 = qa[0].x, a1 = qa[1].x, a2 = qa[2].x, a3 = qa[3].x;
    const float b0 = qb[0].x, b1 = qb[1].x, b2 = qb[2].x, b3 = qb[3].x;
    const bool top = (a0 < b0 && b0 < a3) || (b0 < a0 && a0 < b3 && a1 < b1 && b1 < a2) || (b1 < a1 && a1 < b2);
    const bool bottom =
        (a1 < b2 && b2 < a2) || (b1 < a2 && a2 < b2 && a1 < b1 && b1 < a2) || (b1 < a1 && a1 < b2);
    // Lanes further apart than one and a half lane widths never collide.
    const double reach = static_cast<double>(cb[FullLane::TopRight].x) - ca[FullLane::TopLeft].x;
    const bool near = reach <= 1.5 * width;
    return (top && near) || (bottom && near);
}

void LaneBoundaryFinder::removeConflictingLanes(std::vector<FullLane>& lanes)
{
    const double typical = medianLaneWidth(lanes);
    std::size_t q = 0;
    while (q + 1 < lanes.size()) {
        const std::size_t n = q + 1;
        if (!lanesConflict(lanes[q], lanes[n], typical)) {
            q = n;
            continue;
        }
        if (std::fabs(typical - lanes[n].width()) > std::fabs(typical - lanes[q].width())) {
            // The survivor is not compared with its new neighbour: the walk
            // goes on with the lane that followed the loser.
            lanes.erase(lanes.begin() + static_cast<std::ptrdiff_t>(n));
            q = n;
        } else {
            // The neighbour takes the loser's place and meets its own next lane.
            lanes.erase(lanes.begin() + static_cast<std::ptrdiff_t>(q));
        }
    }
}

void LaneBoundaryFinder::removeWidthOutliers(std::vector<FullLane>& lanes)
{
    const double typical = medianLaneWidth(lanes);
    std::vector<FullLane> kept;
    kept.reserve(lanes.size());
    for (FullLane& lane : lanes) {
        if (lane.width() < 0.5 * typical || lane.width() > 2.5 * typical) {
            removeRasterLine(lane.leftLineId());
            removeRasterLine(lane.rightLineId());
        } else {
            kept.push_back(std::move(lane));
        }
    }
    lanes.swap(kept);
}

} // namespace OstrelNative
