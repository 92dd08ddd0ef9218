/*
 * Groups band objects into lane candidates by sweeping them from left to right and starting a new
 * lane when the next object lies clear of the current group. Each group becomes a chain of centres
 * sorted by height, with the mean object width. With the angle filter on, points reached by too
 * steep a step are removed and collected in mOutlierPoints. If there are any, run repeats the
 * grouping without the objects that contain them, and that second result replaces the first.
 */
#include "detection/LaneFinder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace OstrelNative {

namespace {

// Centres in integer division, as the objects are whole pixels.
int32_t centreX(const PixelRect& r) { return static_cast<int32_t>((static_cast<int64_t>(r.left) + r.right) / 2); }
int32_t centreY(const PixelRect& r) { return static_cast<int32_t>((static_cast<int64_t>(r.top) + r.bottom) / 2); }

bool containsPoint(const PixelRect& r, const FloatPoint& p)
{
    return r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom;
}

} // namespace

LaneFinder::LaneFinder() = default;
LaneFinder::~LaneFinder() = default;

void LaneFinder::run(const std::vector<PixelRect>& objects, const PixelRect& rect)
{
    mOutlierPoints.clear();
    std::vector<PixelRect> sorted(objects);
    // The sweep in findCandidates relies on this order; equal centres are ordered from top to
    // bottom.
    std::stable_sort(sorted.begin(), sorted.end(), [](const PixelRect& a, const PixelRect& b) {
        const int32_t ax = centreX(a), bx = centreX(b);
        return ax != bx ? ax < bx : centreY(a) < centreY(b);
    });
    findCandidates(sorted, rect);
    if (mOutlierPoints.empty())
        return;

    // The objects behind steep steps belong to no lane: group without them.
    std::vector<PixelRect> kept;
    kept.reserve(sorted.size());
    for (const PixelRect& r : sorted) {
        bool outlier = false;
        // An outlier is the centre of its object, so that object is dropped, along with others
        // that overlap the point.
        for (const FloatPoint& p : mOutlierPoints)
            if (containsPoint(r, p)) {
                outlier = true;
                break;
            }
        if (!outlier)
            kept.push_back(r);
    }
    // Outliers found in this pass are cut from their candidates too, but no third pass follows.
    findCandidates(kept, rect);
}

void LaneFinder::findCandidates(const std::vector<PixelRect>& objects, const PixelRect& rect)
{
    mRect = rect;
    mCandidates.clear();
    std::vector<PixelRect> group;
    for (const PixelRect& object : objects) {
        if (!group.empty()) {
            // The member nearest in height decides: when it ends left of the
            // new object's centre, the new object starts the next lane.
            const int32_t y = centreY(object);
            std::size_t nearest = 0;
            int64_t best = -1;
            for (std::size_t i = 0; i < group.size(); ++i) {
                const int64_t d = std::llabs(static_cast<int64_t>(centreY(group[i])) - y);
                if (best < 0 || d < best) {
                    best = d;
                    nearest = i;
                }
            }
            // With the nearest member ending at 40, an object centred at 45 starts a new lane and
            // one centred at 40 still joins.
            if (group[nearest].right < centreX(object)) {
                makeCandidate(group);
                group.clear();
            }
        }
        group.push_back(object);
    }
    // The loop closes a group only when a later object starts the next one, so the last group is
    // closed here.
    makeCandidate(group);

    if (mFilterAngles)
        for (LaneCandidate& c : mCandidates)
            removeSteepPoints(c);
}

void LaneFinder::makeCandidate(const std::vector<PixelRect>& group)
{
    if (group.empty())
        return;
    LaneCandidate c;
    float widthSum = 0.0f;
    for (const PixelRect& r : group) {
        c.points.push_back(FloatPoint(static_cast<float>(centreX(r)), static_cast<float>(centreY(r))));
        widthSum += static_cast<float>(r.width());
    }
    // The mean covers the whole group, including objects whose points are removed as steep
    // afterwards.
    c.width = widthSum / static_cast<float>(group.size());
    std::stable_sort(c.points.begin(), c.points.end(),
                     [](const FloatPoint& a, const FloatPoint& b) { return a.y < b.y; });
    mCandidates.push_back(c);
}

void LaneFinder::removeSteepPoints(LaneCandidate& candidate)
{
    std::deque<FloatPoint>& points = candidate.points;
    std::size_t i = 0;
    while (i + 1 < points.size()) {
        const FloatPoint current = points[i];
        const FloatPoint next = points[i + 1];
        // Also keeps the division below from meeting a zero height.
        if (next.y > current.y) {
            const float ratio = std::fabs(current.x - next.x) / std::fabs(current.y - next.y);
            if (ratio > kMaximumSlope) {
                mOutlierPoints.push_back(next);
                // i stays put after a removal, so the following point is measured against the same
                // current point.
                points.erase(points.begin() + static_cast<std::ptrdiff_t>(i + 1));
            } else {
                ++i;
            }
        } else if (next.y == current.y) {
            // A second centre on the same row adds nothing to the lane's course.
            points.erase(points.begin() + static_cast<std::ptrdiff_t>(i + 1));
        } else {
            ++i;
        }
    }
}

} // namespace OstrelNative
