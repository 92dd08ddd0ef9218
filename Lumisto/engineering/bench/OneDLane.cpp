/*
 * Holds the lane's constructor, which moves its points, and its destructor.
 */
#include "bench/OneDLane.h"

OneDLane::OneDLane(Points lanePoints)
    : points(std::move(lanePoints))
{
}

OneDLane::~OneDLane() = default;
