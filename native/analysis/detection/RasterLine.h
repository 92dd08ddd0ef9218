// Traced lane edges and the lanes made of them. A raster line is a roughly
// vertical chain of pixel points, kept as segments that each run from top to
// bottom, with a curve fitted x over y and the intensities measured on both
// sides of it. A full lane joins a left and a right raster line into a lane
// with sample points along both edges, a width and a four-corner outline, and
// hands itself to the lane builder as a lane candidate. Coordinates are image
// pixels, y downwards.
#pragma once

#include "model/Geometry.h"
#include "detection/LaneCandidate.h"

#include <array>
#include <cstdint>
#include <vector>

namespace OstrelNative {

class VRasterLine
{
public:
    // Side of a lane edge: a left edge is traced along the steepest rises of a
    // row scan (the lane lies to its right), a right edge along the falls.
    enum Side : int32_t { LeftEdge = 0, RightEdge = 1 };

    // The number of points of a fitted curve.
    static constexpr int kCurvePoints = 50;

    explicit VRasterLine(int32_t id = 0);
    virtual ~VRasterLine();
    VRasterLine(const VRasterLine&) = default;
    VRasterLine& operator=(const VRasterLine&) = default;
    VRasterLine(VRasterLine&&) = default;
    VRasterLine& operator=(VRasterLine&&) = default;

    // Lines are the same line when their ids are equal, whatever their points.
    bool operator==(const VRasterLine& other) const { return mId == other.mId; }
    bool operator!=(const VRasterLine& other) const { return mId != other.mId; }

    int32_t id() const { return mId; }
    void setId(int32_t id) { mId = id; }
    int32_t side() const { return mSide; }
    void setSide(int32_t side) { mSide = side; }

    int32_t pointCount() const { return mPointCount; }
    const std::vector<std::vector<IntPoint>>& segments() const { return mSegments; }

    // Replaces every segment by the given points.
    void addSegment(const std::vector<IntPoint>& points);
    // Appends the other line's segments after this line's. The curve and the
    // measured values no longer describe the line, so they are cleared.
    void append(const VRasterLine& other);
    // Appends every point, segment by segment.
    void points(std::vector<IntPoint>& out) const;

    // Fits x over y through all points with an interpolation method number and
    // samples the fit at kCurvePoints rows from the first to the last point's
    // row. A line without points gets no curve.
    void refit(int method);
    std::vector<FloatPoint> curvePoints() const { return mCurve; }
    const std::vector<FloatPoint>& curve() const { return mCurve; }
    // First and last point of the curve; (0, 0) without a curve.
    FloatPoint firstPoint() const;
    FloatPoint lastPoint() const;

    // First point of the first segment and last point of the last segment;
    // (0, 0) for a line without points.
    IntPoint firstSegmentPoint() const;
    IntPoint lastSegmentPoint() const;
    // Rows between the first and the last segment point; 0 without points.
    int32_t verticalSpan() const;
    // Mean x of the segment points, and of the curve points; 0 when empty.
    float meanPointX() const;
    float meanX() const;

    // Keep the mean intensities measured beside every point, on the side away
    // from the lane and on the lane side, with their statistics.
    void setOutsideValues(const std::vector<float>& values);
    void setInsideValues(const std::vector<float>& values);
    const std::vector<float>& outsideValues() const { return mOutsideValues; }
    const std::vector<float>& insideValues() const { return mInsideValues; }
    float outsideMean() const { return mOutsideMean; }
    float outsideMedian() const { return mOutsideMedian; }
    float outsideDeviation() const { return mOutsideDeviation; }
    float insideMean() const { return mInsideMean; }
    float insideMedian() const { return mInsideMedian; }
    float insideDeviation() const { return mInsideDeviation; }

    // Orders lines by decreasing vertical span.
    static bool longerSpan(const VRasterLine& a, const VRasterLine& b);

private:
    void recount();
    void clearDerived();

    int32_t mId = 0;
    int32_t mSide = LeftEdge;
    std::vector<std::vector<IntPoint>> mSegments;
    int32_t mPointCount = 0;
    std::vector<FloatPoint> mCurve;
    std::vector<float> mOutsideValues;
    std::vector<float> mInsideValues;
    float mOutsideMean = 0.0f;
    float mOutsideMedian = 0.0f;
    float mOutsideDeviation = 0.0f;
    float mInsideMean = 0.0f;
    float mInsideMedian = 0.0f;
    float mInsideDeviation = 0.0f;
};

class FullLane
{
public:
    static constexpr int32_t kSampleCount = 200;

    // Corner indices of the outline.
    enum Corner { TopLeft = 0, BottomLeft = 1, BottomRight = 2, TopRight = 3 };

    FullLane();
    virtual ~FullLane();
    FullLane(const FullLane&) = default;
    FullLane& operator=(const FullLane&) = default;
    FullLane(FullLane&&) = default;
    FullLane& operator=(FullLane&&) = default;

    int32_t sampleCount() const { return mSampleCount; }
    int32_t number() const { return mNumber; }
    void setNumber(int32_t number) { mNumber = number; }
    double width() const { return mWidth; }

    VRasterLine leftLine() const { return mLeftLine; }
    VRasterLine rightLine() const { return mRightLine; }
    int32_t leftLineId() const { return mLeftLine.id(); }
    int32_t rightLineId() const { return mRightLine.id(); }
    void setLeftLine(const VRasterLine& line) { mLeftLine = line; }
    void setRightLine(const VRasterLine& line) { mRightLine = line; }

    // Sample points along both edges, from top to bottom.
    void setSamples(const std::vector<FloatPoint>& left, const std::vector<FloatPoint>& right);
    const std::vector<FloatPoint>& leftSamples() const { return mLeftSamples; }
    const std::vector<FloatPoint>& rightSamples() const { return mRightSamples; }

    // Width and outline from the first and last samples of both edges; the
    // width is the mean of the top and bottom distances, padded by 20 %.
    // Without samples on both sides the lane keeps width 0 and no outline.
    void computeGeometry();
    // An outline of the given width centred on the two points.
    void setQuad(const FloatPoint& topCentre, const FloatPoint& bottomCentre, double width);
    // Top left, bottom left, bottom right, top right.
    const std::array<FloatPoint, 4>& corners() const { return mCorners; }

    // The lane as ten centre points from its top to its bottom with its width.
    LaneCandidate toLaneCandidate() const;

private:
    int32_t mSampleCount = kSampleCount;
    int32_t mNumber = 0;
    double mWidth = 0.0;
    VRasterLine mLeftLine;
    VRasterLine mRightLine;
    std::vector<FloatPoint> mLeftSamples;
    std::vector<FloatPoint> mRightSamples;
    std::array<FloatPoint, 4> mCorners{};
};

} // namespace OstrelNative
