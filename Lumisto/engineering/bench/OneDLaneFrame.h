// The bench's lanes, left to right. The four numbers travel with the frame
// and mean nothing to the bench itself.
#pragma once

#include "bench/OneDLane.h"

#include <cstdint>
#include <vector>

class OneDLaneFrame
{
public:
    OneDLaneFrame() = default;
    OneDLaneFrame(const OneDLaneFrame& other) = default;
    OneDLaneFrame& operator=(const OneDLaneFrame& other) = default;
    virtual ~OneDLaneFrame();

    // Appends a lane made of a copy of the points.
    void addLane(const OneDLane::Points& points);

    int32_t field1 = 0;
    int32_t field2 = 0;
    int32_t field3 = 0;
    int32_t field4 = 0;
    std::vector<OneDLane> lanes;
};
