// One lane of the bench's own lane model: the lane's points from top to
// bottom, x the image column and y the image row.
#pragma once

#include <deque>
#include <utility>

class OneDLane
{
public:
    using Point = std::pair<float, float>;
    using Points = std::deque<Point>;

    OneDLane() = default;
    explicit OneDLane(Points points);
    OneDLane(const OneDLane& other) = default;
    OneDLane& operator=(const OneDLane& other) = default;
    virtual ~OneDLane();

    Points points;
};
