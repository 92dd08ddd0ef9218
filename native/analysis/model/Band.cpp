/*
 * Keeps a band's fractions along the lane and the image points derived from them in step. Each
 * change of a position ends in updatePoints, which asks the lane for the centre-line points and
 * its width. The lane's centre line must therefore be current first, and Lane::updateGeometry
 * rebuilds it before updating its bands. Dragging works on the stored points, and outlines are
 * drawn from them without the lane.
 */
#include "model/Band.h"

#include "model/Lane.h"

#include <algorithm>
#include <cmath>

namespace OstrelNative {

Band::Band(int32_t id, double top, double peak, double bottom, const Lane& lane)
    : mId(id), mTop(top), mPeak(peak), mBottom(bottom)
{
    updatePoints(lane);
}

int32_t Band::updatePoints(const Lane& lane)
{
    mTopPoint = lane.pointAt(mTop, Lane::CentreLine);
    mPeakPoint = lane.pointAt(mPeak, Lane::CentreLine);
    mBottomPoint = lane.pointAt(mBottom, Lane::CentreLine);
    mWidth = lane.width();
    return mWidth;
}

FloatPoint Band::point(int index) const
{
    switch (index) {
    case PointTop:
        return mTopPoint;
    case PointPeak:
        return mPeakPoint;
    case PointBottom:
        return mBottomPoint;
    default:
        return FloatPoint();
    }
}

float Band::position(int index) const
{
    switch (index) {
    case PointTop:
        return static_cast<float>(mTop);
    case PointPeak:
        return static_cast<float>(mPeak);
    case PointBottom:
        return static_cast<float>(mBottom);
    default:
        return 0.0f;
    }
}

void Band::setPosition(int index, double value, const Lane& lane)
{
    switch (index) {
    case PointTop:
        mTop = value;
        break;
    case PointPeak:
        mPeak = value;
        break;
    case PointBottom:
        mBottom = value;
        break;
    default:
        return;
    }
    updatePoints(lane);
}

void Band::dragEdge(int edge, const FloatPoint& p, const Lane& lane)
{
    if (edge != PointTop && edge != PointBottom)
        return;
    const Band* previous = nullptr;
    const Band* next = nullptr;
    // Neighbours are found by address in list order, so this must be the lane's own band; a copy
    // would get none and lose the 1 pixel limits.
    lane.neighbourBands(*this, previous, next);
    // The pixel limits apply in image y, before the conversion to a position.
    float y = p.y;
    if (edge == PointBottom) {
        if (next)
            y = std::min(y, next->topPoint().y - 1.0f);
        // Applied after the neighbour limit, so the 2 pixel height wins when both cannot hold.
        // With the top at 100 and the next band's top at 102, y first drops to 101 and then
        // becomes 102.
        if (y - mTopPoint.y < 2.0f)
            y = mTopPoint.y + 2.0f;
    } else {
        if (previous)
            y = std::max(y, previous->bottomPoint().y + 1.0f);
        if (mBottomPoint.y - y < 2.0f)
            y = mBottomPoint.y - 2.0f;
    }
    const double t = std::clamp(lane.relativePosition(FloatPoint(p.x, y)), 0.0, 1.0);
    if (edge == PointBottom)
        mBottom = t;
    else
        mTop = t;
    updatePoints(lane);
}

void Band::outline(Quad& quad) const
{
    const double h = mWidth * 0.5;
    // Half the height difference between left and right ends: width 40 and angle 0.1 give about 2
    // pixels up on the left and 2 down on the right.
    const double b = std::tan(mAngle) * h;
    quad = Quad(FloatPoint(static_cast<float>(mTopPoint.x - h), static_cast<float>(mTopPoint.y - b)),
                FloatPoint(static_cast<float>(mTopPoint.x + h), static_cast<float>(mTopPoint.y + b)),
                FloatPoint(static_cast<float>(mBottomPoint.x + h), static_cast<float>(mBottomPoint.y + b)),
                FloatPoint(static_cast<float>(mBottomPoint.x - h), static_cast<float>(mBottomPoint.y - b)));
    quad.normalize();
}

RectF Band::boundingRect() const
{
    Quad quad;
    outline(quad);
    return quad.boundingRect();
}

} // namespace OstrelNative
