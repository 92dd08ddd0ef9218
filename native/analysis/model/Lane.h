// One lane of a lane frame: a strip of constant width in pixels from a
// position on the frame's top rail to one on its bottom rail, along a centre
// line bent through control points relative to its two ends. A lane owns its
// bands and profiles and never points back to its frame: operations that need
// the rails take the frame as an argument, so copies stay independent.
#pragma once

#include "model/Band.h"
#include "model/Geometry.h"
#include "model/NaturalCubicSpline.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace OstrelNative {

class LaneFrame;
class Standard;

class Lane
{
public:
    // Which line of the lane a point lies on.
    enum EEdge { LeftEdge = 0, CentreLine = 1, RightEdge = 2 };

    Lane(int32_t id, double topPosition, double bottomPosition, int32_t width, const LaneFrame& frame);
    Lane(const Lane& other);
    Lane& operator=(const Lane& other);
    Lane(Lane&&) = default;
    Lane& operator=(Lane&&) = default;
    ~Lane();

    // Geometry -------------------------------------------------------------

    // With a frame the end points are taken from its rails first; then the
    // centre line and every band's points are rebuilt.
    void updateGeometry(const LaneFrame* frame);
    void setTopPosition(double t, const LaneFrame& frame);
    void setBottomPosition(double t, const LaneFrame& frame);
    // Stores the rail position under the point's x (clamped to 0..1) for one
    // end and reports whether the lane is now first or last on that rail. The
    // geometry is left to the caller.
    void setRailPosition(bool bottomEnd, const FloatPoint& p, const LaneFrame& frame, bool& first, bool& last);

    FloatPoint pointAt(double t, int which) const;
    // (p.y - top end y) / (bottom end y - top end y); 0 for a lane without height.
    double relativePosition(const FloatPoint& p) const;
    // Appends the centre line sampled with k points per interval, shifted to
    // the requested edge.
    void edgePoints(int which, std::vector<FloatPoint>& list, int pointsPerInterval, bool backwards) const;
    RectF boundingRect() const;
    // -1 on the left width handle, 1 on the right one, 0 elsewhere.
    int hitWidthHandle(const FloatPoint& p, float tolerance) const;

    int controlPointCount() const { return mCentreLine.pointCount(); }
    int findControlPoint(const FloatPoint& p, float tolerance) const;
    void controlPoints(std::vector<FloatPoint>& list) const;
    // Returns true only when an end moved and the frame was refitted.
    bool moveControlPoint(int index, const FloatPoint& p, LaneFrame& frame);
    bool removeControlPoint(int index, const LaneFrame& frame);
    // Index of the new control point, or -1.
    int addControlPoint(const FloatPoint& p, float tolerance);
    void appendControlPoint(const RelativePoint& point);
    // Moves both ends sideways; true when the frame was refitted.
    bool moveBy(float dx, LaneFrame& frame);

    // Profiles ---------------------------------------------------------------

    void setProfile(const uint16_t* samples, int32_t count);
    // Kept only when as long as the intensity profile.
    void setBackgroundProfile(const uint16_t* samples, int32_t count);
    int32_t profileLength() const { return static_cast<int32_t>(mProfile.size()); }
    // Null when there is none.
    const uint16_t* profile() const { return mProfile.empty() ? nullptr : mProfile.data(); }
    const uint16_t* backgroundProfile() const { return mBackground.empty() ? nullptr : mBackground.data(); }

    // Bands ------------------------------------------------------------------

    Band* addBand(const Band& band);
    Band* band(int32_t id);
    const Band* band(int32_t id) const;
    Band* bandAt(double t);
    const Band* bandAt(double t) const;
    // The nearest bands by centre above and below a position.
    void bandsAround(double t, Band*& above, Band*& below);
    void bandsAround(double t, const Band*& above, const Band*& below) const;
    // The bands before and after the given one in the lane's list.
    void neighbourBands(const Band& band, Band*& previous, Band*& next);
    void neighbourBands(const Band& band, const Band*& previous, const Band*& next) const;
    bool removeBand(int32_t id);
    void removeAllBands();
    // Band tilt along the lane, interpolated between the bands' angles.
    double bandAngleAt(double t) const;
    void clearStandard();
    void applyStandard(const Standard& standard);
    // applyStandard for a lane that holds `held` already (the same standard
    // again, or as read from a file): a label the user typed on a band stays
    // with the band. A typed label is one that is neither empty nor the label
    // `held` gives the value the band holds; the others become the standard's.
    void reapplyStandard(const Standard& standard, const Standard& held);

    // Plain accessors --------------------------------------------------------

    int32_t id() const { return mId; }
    void setId(int32_t id) { mId = id; }
    const std::wstring& label() const { return mLabel; }
    std::wstring name() const { return mLabel; }
    void setLabel(const std::wstring& label) { mLabel = label; }
    double topPosition() const { return mTop; }
    double bottomPosition() const { return mBottom; }
    const ControlPointList& centreLinePoints() const { return mCentrePoints; }
    // Takes effect with the next geometry update.
    void setCentreLinePoints(const ControlPointList& points) { mCentrePoints = points; }
    int32_t width() const { return mWidth; }
    void setWidth(int32_t width) { mWidth = width; }
    // width / 2 in integer division.
    int32_t halfWidth() const { return mWidth / 2; }
    const std::vector<std::unique_ptr<Band>>& bands() const { return mBands; }
    std::vector<std::unique_ptr<Band>>& bands() { return mBands; }
    bool isStandardLane() const { return mStandardLane; }
    void setStandardLane(bool on) { mStandardLane = on; }
    int32_t bandDetectionMode() const { return mBandDetectionMode; }
    void setBandDetectionMode(int32_t mode) { mBandDetectionMode = mode; }
    float bandSensitivity() const { return mBandSensitivity; }
    void setBandSensitivity(float sensitivity) { mBandSensitivity = sensitivity; }
    int32_t backgroundSubtraction() const { return mBackgroundSubtraction; }
    void setBackgroundSubtraction(int32_t setting) { mBackgroundSubtraction = setting; }
    FloatPoint topEnd() const { return mTopEnd; }
    FloatPoint bottomEnd() const { return mBottomEnd; }
    const NaturalCubicSpline& centreLine() const { return mCentreLine; }
    int32_t number() const { return mNumber; }
    void setNumber(int32_t number) { mNumber = number; }
    const std::string& mwRegressionEquation() const { return mRegressionText; }
    void setMwRegressionEquation(const std::string& text) { mRegressionText = text; }
    const std::string& mwRSquaredText() const { return mFitQualityText; }
    void setMwRSquaredText(const std::string& text) { mFitQualityText = text; }

private:
    int32_t mId = 0;
    std::wstring mLabel;
    double mTop = 0.0;
    double mBottom = 0.0;
    ControlPointList mCentrePoints;
    int32_t mWidth = 0;
    std::vector<std::unique_ptr<Band>> mBands;
    bool mStandardLane = false;
    int32_t mBandDetectionMode = -1;
    float mBandSensitivity = 0.0f;
    int32_t mBackgroundSubtraction = 10;
    FloatPoint mTopEnd;
    FloatPoint mBottomEnd;
    NaturalCubicSpline mCentreLine{true};
    int32_t mNumber = -1;
    std::vector<uint16_t> mProfile;
    std::vector<uint16_t> mBackground;
    std::string mRegressionText;
    std::string mFitQualityText;
};

// The image rows a lane covers: from the ceiling of its top end's y to the
// floor of its bottom end's y (an empty range when last < first).
void laneRowRange(const Lane& lane, int32_t& firstRow, int32_t& lastRow);

} // namespace OstrelNative
