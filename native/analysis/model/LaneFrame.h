// The lane frame: the four-cornered region of a gel image that holds its
// lanes. The top and bottom edges (rails) are natural cubic splines through
// the corners and relative bends; lanes store fractions along the rails, so
// every edit of the frame carries them along. A frame owns its lanes outright:
// copies are deep and share nothing. Edits report refusal through their
// results and never throw.
#pragma once

#include "model/Geometry.h"
#include "model/Lane.h"
#include "model/NaturalCubicSpline.h"
#include "model/Standard.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace OstrelNative {

// A control point of one rail: kind 1 top, 2 bottom, 0 none; index 0 is the
// left corner, the last index the right corner.
struct RailReference
{
    int kind = 0;
    int index = 0;
    bool operator==(const RailReference& o) const { return kind == o.kind && index == o.index; }
    bool operator!=(const RailReference& o) const { return !(*this == o); }
};

// One standard value of the last molecular-weight calculation: its band
// position in each lane of the frame, in lane order, and the value.
struct StandardPoint
{
    std::vector<double> positions;
    double value = 0.0;
};

class LaneFrame
{
public:
    enum ERail { NoRail = 0, TopRail = 1, BottomRail = 2 };
    enum ESide { LeftSide = 0, RightSide = 1 };
    enum EHistoryFlag : uint16_t {
        LanesDetected = 1,
        LanesCreatedManually = 2,
        LanesAdjusted = 4,
        BandsAdjusted = 8,
        SingleLaneBandDetection = 16
    };

    explicit LaneFrame(const RectF& rect);
    LaneFrame(const LaneFrame& other);
    LaneFrame& operator=(const LaneFrame& other);
    LaneFrame(LaneFrame&&) = default;
    LaneFrame& operator=(LaneFrame&&) = default;
    ~LaneFrame();

    // Queries ----------------------------------------------------------------

    Lane* lane(int32_t id);
    const Lane* lane(int32_t id) const;
    bool hasBands() const;
    // Smallest and largest top (kind 1) or bottom rail position over all
    // lanes; 1 and 0 without lanes.
    void laneRange(double& smallest, double& largest, int kind) const;
    FloatPoint railPointAt(int kind, double t) const;
    // The rail position under x, not clamped; 0 on a rail without width.
    double railFraction(int kind, double x) const;
    FloatPoint sidePointAt(double t, bool rightSide) const;
    int railPointCount(int kind) const;
    RailReference findRailPoint(const FloatPoint& p, float tolerance) const;
    // A closed outline: the top rail sampled left to right, then the bottom
    // rail right to left.
    void railPoints(std::vector<FloatPoint>& list, int pointsPerInterval) const;
    void outline(std::vector<FloatPoint>& list) const;
    RectF boundingRect() const;
    int32_t defaultLaneWidth() const;
    bool isOrdered() const;
    bool cornersSquare() const;
    // Rebuilds bent rails and checks that they neither touch nor cross.
    bool updateRails();
    bool testFlag(uint16_t bits) const { return (mFlags & bits) != 0; }
    Standard standard() const { return mStandard; }

    // Edits ------------------------------------------------------------------

    void setFlag(uint16_t bits, bool on);
    void updateTopRail();
    void updateBottomRail();
    // Moves the corners and rails; the lanes are left to the caller.
    void moveBy(float dx, float dy);
    RailReference addRailPoint(const FloatPoint& p, float tolerance);
    bool removeRailPoint(const RailReference& ref);
    // Moves one corner or bend freely. With trial the rails are not rebuilt
    // and the result is whether the frame is still valid; a refused trial
    // leaves the frame as it was.
    bool moveRailPoint(const RailReference& ref, const FloatPoint& p, bool trial);
    // Moves a corner or a whole rail while keeping the frame's shape; trial as
    // for moveRailPoint.
    bool moveCorner(const RailReference& ref, float x, float y, bool trial);
    Lane* addLane(int32_t id, double topPosition, double bottomPosition, int32_t width);
    // Adds a lane through a point; true when a side was refitted.
    bool addLaneAt(int32_t id, const FloatPoint& p);
    bool removeLane(int32_t id);
    void removeAllBands();
    // Moves one side to the outermost lanes; false when nothing moved or
    // there is no lane.
    bool fitToLanes(int side);

    // Plain accessors --------------------------------------------------------

    int32_t id() const { return mId; }
    void setId(int32_t id) { mId = id; }
    FloatPoint topLeft() const { return mTopLeft; }
    FloatPoint topRight() const { return mTopRight; }
    FloatPoint bottomLeft() const { return mBottomLeft; }
    FloatPoint bottomRight() const { return mBottomRight; }
    // Corner setters take effect with the next rail update.
    void setTopLeft(const FloatPoint& p) { mTopLeft = p; }
    void setTopRight(const FloatPoint& p) { mTopRight = p; }
    void setBottomLeft(const FloatPoint& p) { mBottomLeft = p; }
    void setBottomRight(const FloatPoint& p) { mBottomRight = p; }
    const ControlPointList& topRailPoints() const { return mTopRailPoints; }
    const ControlPointList& bottomRailPoints() const { return mBottomRailPoints; }
    void setTopRailPoints(const ControlPointList& points) { mTopRailPoints = points; }
    void setBottomRailPoints(const ControlPointList& points) { mBottomRailPoints = points; }
    const std::vector<std::unique_ptr<Lane>>& lanes() const { return mLanes; }
    std::vector<std::unique_ptr<Lane>>& lanes() { return mLanes; }
    float laneGap() const { return mLaneGap; }
    void setLaneGap(float fraction) { mLaneGap = fraction; }
    void setStandard(const Standard& standard) { mStandard = standard; }
    int32_t regressionMethod() const { return mRegressionMethod; }
    void setRegressionMethod(int32_t method) { mRegressionMethod = method; }
    uint16_t flags() const { return mFlags; }
    void setFlags(uint16_t flags) { mFlags = flags; }
    const NaturalCubicSpline& topRail() const { return mTopRail; }
    const NaturalCubicSpline& bottomRail() const { return mBottomRail; }
    std::vector<StandardPoint> standardPoints() const { return mStandardPoints; }
    void setStandardPoints(const std::vector<StandardPoint>& points) { mStandardPoints = points; }

private:
    // What a move of corners and bends changes, kept to undo a refused trial.
    struct RailGeometry
    {
        FloatPoint topLeft, topRight, bottomLeft, bottomRight;
        ControlPointList topRailPoints, bottomRailPoints;
        NaturalCubicSpline topRail, bottomRail;
    };

    const NaturalCubicSpline& rail(int kind) const { return kind == TopRail ? mTopRail : mBottomRail; }
    RailGeometry railGeometry() const;
    void restoreRailGeometry(const RailGeometry& saved);

    int32_t mId = -1;
    FloatPoint mTopLeft;
    FloatPoint mTopRight;
    FloatPoint mBottomLeft;
    FloatPoint mBottomRight;
    ControlPointList mTopRailPoints;
    ControlPointList mBottomRailPoints;
    std::vector<std::unique_ptr<Lane>> mLanes;
    float mLaneGap = 0.2f;
    Standard mStandard;
    int32_t mRegressionMethod = 0;
    uint16_t mFlags = 0;
    NaturalCubicSpline mTopRail{false};
    NaturalCubicSpline mBottomRail{false};
    std::vector<StandardPoint> mStandardPoints;
};

} // namespace OstrelNative
