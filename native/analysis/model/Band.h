// One band of a lane: a stretch between a top and a bottom position with its
// peak between them, all fractions 0..1 along the lane, plus the results the
// lane-and-band calculations write into it. Image points are derived from the
// positions and the lane, which is passed in wherever it is needed: a band
// never points back to its lane.
#pragma once

#include "model/Geometry.h"

#include <cstdint>
#include <string>

namespace OstrelNative {

class Lane;

class Band
{
public:
    // Index of the three positions and points.
    enum EPoint { PointTop = 0, PointPeak = 1, PointBottom = 2 };

    Band(int32_t id, double top, double peak, double bottom, const Lane& lane);

    // Recomputes the three points on the lane's centre line and takes the
    // lane's width; returns the width.
    int32_t updatePoints(const Lane& lane);

    // (0, 0) and 0 for an index other than 0, 1 or 2.
    FloatPoint point(int index) const;
    float position(int index) const;
    void setPosition(int index, double value, const Lane& lane);

    // Moves the top (PointTop) or bottom (PointBottom) edge to a dragged point,
    // keeping 2 pixels between its own edges and 1 pixel from its neighbours.
    void dragEdge(int edge, const FloatPoint& p, const Lane& lane);

    // The parallelogram drawn for the band: as wide as the lane, edges through
    // the top and bottom points, tilted by the angle.
    void outline(Quad& quad) const;
    RectF boundingRect() const;

    int32_t id() const { return mId; }
    void setId(int32_t id) { mId = id; }
    double topPosition() const { return mTop; }
    double peakPosition() const { return mPeak; }
    double bottomPosition() const { return mBottom; }
    double angle() const { return mAngle; }
    void setAngle(double radians) { mAngle = radians; }
    const std::wstring& label() const { return mLabel; }
    void setLabel(const std::wstring& label) { mLabel = label; }
    bool isStandardBand() const { return mStandardBand; }
    void setStandardBand(bool on) { mStandardBand = on; }
    bool isReferenceBand() const { return mReferenceBand; }
    void setReferenceBand(bool on) { mReferenceBand = on; }
    bool isQuantityStandard() const { return mQuantityStandard; }
    void setQuantityStandard(bool on) { mQuantityStandard = on; }
    double quantity() const { return mQuantity; }
    void setQuantity(double quantity) { mQuantity = quantity; }

    FloatPoint topPoint() const { return mTopPoint; }
    FloatPoint peakPoint() const { return mPeakPoint; }
    FloatPoint bottomPoint() const { return mBottomPoint; }
    int32_t width() const { return mWidth; }

    int32_t number() const { return mNumber; }
    void setNumber(int32_t number) { mNumber = number; }
    double centroidPosition() const { return mCentroid; }
    void setCentroidPosition(double position) { mCentroid = position; }
    uint32_t intensity() const { return mIntensity; }
    void setIntensity(uint32_t intensity) { mIntensity = intensity; }
    double bandPercentage() const { return mBandPercentage; }
    void setBandPercentage(double percentage) { mBandPercentage = percentage; }
    double lanePercentage() const { return mLanePercentage; }
    void setLanePercentage(double percentage) { mLanePercentage = percentage; }
    double mwValue() const { return mMwValue; }
    void setMwValue(double value) { mMwValue = value; }
    bool isOutsideRange() const { return mOutsideRange; }
    void setOutsideRange(bool on) { mOutsideRange = on; }
    double relativeQuantity() const { return mRelativeQuantity; }
    void setRelativeQuantity(double quantity) { mRelativeQuantity = quantity; }
    bool isQuantityOutsideRange() const { return mQuantityOutsideRange; }
    void setQuantityOutsideRange(bool on) { mQuantityOutsideRange = on; }

private:
    int32_t mId = 0;
    double mTop = 0.0;
    double mPeak = 0.0;
    double mBottom = 0.0;
    double mAngle = 0.0; // radians; positive lowers the right end
    std::wstring mLabel;
    bool mStandardBand = false;
    bool mReferenceBand = false;
    bool mQuantityStandard = false;
    double mQuantity = 0.0;
    FloatPoint mTopPoint;
    FloatPoint mPeakPoint;
    FloatPoint mBottomPoint;
    int32_t mWidth = 0;
    int32_t mNumber = -1;
    double mCentroid = 0.0;
    uint32_t mIntensity = 0;
    double mBandPercentage = 0.0;
    double mLanePercentage = 0.0;
    double mMwValue = -1.0;
    bool mOutsideRange = false;
    double mRelativeQuantity = 0.0;
    bool mQuantityOutsideRange = false;
};

} // namespace OstrelNative
