/*
 * Builds each new lane in place from the points given.
 */
#include "bench/OneDLaneFrame.h"

OneDLaneFrame::~OneDLaneFrame() = default;

void OneDLaneFrame::addLane(const OneDLane::Points& points)
{
    lanes.emplace_back(points);
}
