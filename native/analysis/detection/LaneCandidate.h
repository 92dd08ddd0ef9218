// A lane candidate: one rough lane found by lane detection, a chain of centre
// points down the gel (ascending y, image pixels) with a width. Producers
// store the points from top to bottom; the readers below rely on that order.
#pragma once

#include "model/Geometry.h"

#include <deque>

namespace OstrelNative {

struct LaneCandidate
{
    std::deque<FloatPoint> points;
    // Lane width in pixels; 0 for lanes the builder inserted.
    float width = 0.0f;

    // The x at row y, interpolated between the first pair of points that
    // encloses y; 0 above the first and below the last point (and for a
    // one-point candidate anywhere but its own row).
    float xAt(float y) const;
    // Whether y lies between the first and the last point's rows, inclusive.
    bool spansRow(float y) const;
};

} // namespace OstrelNative
