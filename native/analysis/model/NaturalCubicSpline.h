// Natural cubic spline (second derivative zero at both ends) through a list of
// control points. A horizontal spline gives y as a function of x (rails,
// profiles); a vertical one gives x as a function of y (lane centre lines).
// Points go in and come out in image orientation either way. The control
// points are expected with strictly increasing abscissas; zero-length
// intervals are tolerated (they contribute their left value) but never bend
// the curve.
#pragma once

#include "model/Geometry.h"

#include <vector>

namespace OstrelNative {

class NaturalCubicSpline
{
public:
    explicit NaturalCubicSpline(bool vertical = false);
    virtual ~NaturalCubicSpline() = default;

    NaturalCubicSpline(const NaturalCubicSpline&) = default;
    NaturalCubicSpline& operator=(const NaturalCubicSpline&) = default;
    NaturalCubicSpline(NaturalCubicSpline&&) = default;
    NaturalCubicSpline& operator=(NaturalCubicSpline&&) = default;

    // Replaces the control points; the curve is unusable until recomputed.
    void setPoints(const std::vector<FloatPoint>& points);
    void computeCoefficients();
    // Computes the coefficients first when needed, then the value range.
    void computeRange();

    // The curve's value at the abscissa, clamped to the span; 0 when unusable.
    double evaluate(double abscissa) const;

    int pointCount() const { return static_cast<int>(mAbscissas.size()); }
    // Control point in image orientation; (0, 0) for an index out of range.
    FloatPoint point(int index) const;
    // Index of the first control point within a square of half-size tolerance; -1 when none.
    int findPoint(const FloatPoint& p, float tolerance) const;
    // The curve point at a fraction 0..1 of the span, in image orientation.
    FloatPoint pointAtFraction(double t) const;
    // Appends a polyline with pointsPerInterval points per interval (plus the
    // starting control point), from the first control point or, backwards,
    // from the last one.
    void samplePoints(std::vector<FloatPoint>& list, int pointsPerInterval, bool backwards) const;
    // Smallest and largest value over the span when known, else 0 and 0.
    void valueRange(double& smallest, double& largest) const;

    bool isVertical() const { return mVertical; }
    bool isUsable() const { return mUsable; }
    bool isRangeKnown() const { return mRangeKnown; }

private:
    struct Piece
    {
        double a = 0.0;
        double b = 0.0;
        double c = 0.0;
        double d = 0.0;
    };

    FloatPoint imagePoint(double abscissa, double value) const;
    // Value inside interval g (between control points g and g + 1) at offset f from its start.
    double intervalValue(int g, double f) const;

    bool mVertical = false;
    std::vector<double> mAbscissas;
    std::vector<double> mValues;
    std::vector<double> mSecondDerivatives; // M, empty until computed
    std::vector<double> mIntervals;         // h, h[0] = 0, empty until computed
    std::vector<Piece> mPieces;
    bool mUsable = false;
    double mSmallest = 0.0;
    double mLargest = 0.0;
    bool mRangeKnown = false;
};

} // namespace OstrelNative
