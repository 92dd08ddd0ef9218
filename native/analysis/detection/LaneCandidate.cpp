#include "detection/LaneCandidate.h"

namespace OstrelNative {

float LaneCandidate::xAt(float y) const
{
    if (points.size() == 1)
        return points.front().y == y ? points.front().x : 0.0f;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const FloatPoint& a = points[i];
        const FloatPoint& b = points[i + 1];
        if (a.y <= y && y <= b.y) {
            // Two points on one row enclose only that row: take the first.
            if (b.y == a.y)
                return a.x;
            return a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
        }
    }
    return 0.0f;
}

bool LaneCandidate::spansRow(float y) const
{
    return !points.empty() && y >= points.front().y && y <= points.back().y;
}

} // namespace OstrelNative
