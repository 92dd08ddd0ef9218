/*
 * Interpolates a list of points with a natural cubic spline and answers value, sampling and range
 * queries on it. Points are split into abscissas and values on the way in and joined again on the
 * way out, so the mathematics in between is the same for both orientations. One pass solves for
 * the second derivatives and derives a polynomial for each interval; evaluation and sampling read
 * the second derivatives, the range search reads the polynomials. New points make the old results
 * unusable, so the coefficients must be computed again before the curve is evaluated or sampled.
 */
#include "model/NaturalCubicSpline.h"

#include <cmath>

namespace OstrelNative {

namespace {

// Slopes and eliminations over an interval of zero length contribute nothing
// instead of dividing by zero.
double quotient(double numerator, double denominator)
{
    return denominator != 0.0 ? numerator / denominator : 0.0;
}

} // namespace

NaturalCubicSpline::NaturalCubicSpline(bool vertical) : mVertical(vertical) {}

void NaturalCubicSpline::setPoints(const std::vector<FloatPoint>& points)
{
    mAbscissas.clear();
    mValues.clear();
    mAbscissas.reserve(points.size());
    mValues.reserve(points.size());
    for (const FloatPoint& p : points) {
        mAbscissas.push_back(mVertical ? p.y : p.x);
        mValues.push_back(mVertical ? p.x : p.y);
    }
    // The intervals, second derivatives and pieces still belong to the previous points here.
    // Clearing the flag keeps evaluate and samplePoints from indexing them with the new point
    // count.
    mUsable = false;
    mRangeKnown = false;
}

// The end values of M are never assigned after the fill with 0, which is what makes the spline
// natural. Two points leave all of M at 0 and give a straight line.
void NaturalCubicSpline::computeCoefficients()
{
    const std::size_t n = mAbscissas.size();
    const std::vector<double>& x = mAbscissas;
    const std::vector<double>& y = mValues;
    std::vector<double>& M = mSecondDerivatives;
    std::vector<double>& h = mIntervals;
    M.clear();
    h.clear();
    mPieces.clear();

    if (n >= 2) {
        M.assign(n, 0.0);
        h.assign(n, 0.0);
        // h[j] is the interval that ends at point j, so the interval starting at point i is h[i +
        // 1] throughout.
        for (std::size_t j = 1; j < n; ++j)
            h[j] = x[j] - x[j - 1];
    }

    if (n >= 3) {
        // Tridiagonal system for the inner second derivatives M[1] .. M[n - 2].
        std::vector<double> sub(n, 0.0), diag(n, 0.0), super(n, 0.0), r(n, 0.0);
        for (std::size_t j = 1; j + 1 < n; ++j) {
            sub[j] = h[j] / 6.0;
            diag[j] = (h[j] + h[j + 1]) / 3.0;
            super[j] = h[j + 1] / 6.0;
            // The right side is the change of slope at point j. For (0,0), (1,1), (2,0) it is -1 -
            // 1 = -2 and diag is 2/3, so M[1] = -3.
            r[j] = quotient(y[j + 1] - y[j], h[j + 1]) - quotient(y[j] - y[j - 1], h[j]);
        }
        // The system is diagonally dominant for ascending abscissas, so no pivoting.
        for (std::size_t j = 2; j + 1 < n; ++j) {
            const double m = quotient(sub[j], diag[j - 1]);
            diag[j] -= m * super[j - 1];
            r[j] -= m * r[j - 1];
        }
        M[n - 2] = quotient(r[n - 2], diag[n - 2]);
        // The decrement sits in the condition, so the body runs from n - 3 down to 1 and is
        // skipped for three points.
        for (std::size_t j = n - 2; j-- > 1;)
            M[j] = quotient(r[j] - super[j] * M[j + 1], diag[j]);
    }

    if (n >= 2) {
        mPieces.resize(n - 1);
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const double u = h[i + 1];
            Piece& p = mPieces[i];
            p.a = y[i];
            // A piece of zero length keeps b, c and d at 0 and so stays at its left value.
            if (u != 0.0) {
                p.b = (y[i + 1] - y[i]) / u - u * (M[i + 1] / 6.0 + M[i] / 3.0);
                p.c = M[i] / 2.0;
                p.d = (M[i + 1] - M[i]) / (6.0 * u);
            }
        }
    }
    mUsable = true;
}

// The extremes can only lie at a control point or where a piece's slope is zero, so just those
// places are compared.
void NaturalCubicSpline::computeRange()
{
    if (!mUsable)
        computeCoefficients();
    const std::size_t n = mValues.size();
    if (n == 0) {
        mSmallest = mLargest = 0.0;
        mRangeKnown = true;
        return;
    }
    double smallest = mValues[0];
    double largest = mValues[0];
    auto take = [&](double v) {
        if (v < smallest)
            smallest = v;
        if (v > largest)
            largest = v;
    };
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const Piece& p = mPieces[i];
        const double span = mIntervals[i + 1];
        auto takeOffset = [&](double u) {
            // Roots outside the interval belong to the piece's polynomial but not to the curve.
            // The right end is left out because it is taken as a control point below.
            if (u >= 0.0 && u < span)
                take(p.a + u * (p.b + u * (p.c + u * p.d)));
        };
        // Critical points are the roots of b + 2cu + 3du^2. The roots are
        // taken in the form that does not cancel, so a nearly flat cubic term
        // (nearly equal second derivatives) still finds the extremum, and a
        // parabola (equal ones) finds its vertex.
        const double qa = 3.0 * p.d;
        const double qb = 2.0 * p.c;
        const double qc = p.b;
        if (qa == 0.0) {
            if (qb != 0.0)
                takeOffset(-qc / qb);
        } else {
            const double disc = qb * qb - 4.0 * qa * qc;
            if (disc >= 0.0) {
                const double q = -0.5 * (qb + std::copysign(std::sqrt(disc), qb));
                takeOffset(q / qa);
                // When q is 0 both roots coincide at offset 0, which q / qa has already supplied.
                if (q != 0.0)
                    takeOffset(qc / q);
            }
        }
        take(mValues[i + 1]);
    }
    mSmallest = smallest;
    mLargest = largest;
    mRangeKnown = true;
}

// Blends the two end values by their distances f and e, then adds the bend from the second
// derivatives. The bend vanishes at f = 0 and f = u, so control points are met. With the points
// (0,0), (1,1), (2,0), offset 0.5 in interval 0 gives 0.5 * (1 + 0.375) = 0.6875.
double NaturalCubicSpline::intervalValue(int g, double f) const
{
    const std::size_t i = static_cast<std::size_t>(g);
    const double u = mIntervals[i + 1];
    if (u == 0.0)
        return mValues[i];
    const double e = u - f;
    const double* M = mSecondDerivatives.data();
    return (f * (mValues[i + 1] - e * (f + u) * M[i + 1] / 6.0)
            + e * (mValues[i] - f * (e + u) * M[i] / 6.0)) / u;
}

double NaturalCubicSpline::evaluate(double abscissa) const
{
    const int n = pointCount();
    if (!mUsable || n == 0)
        return 0.0;
    if (n == 1)
        return mValues[0];
    const std::vector<double>& x = mAbscissas;
    double X = abscissa;
    if (X < x[0])
        X = x[0];
    if (X > x[n - 1])
        X = x[n - 1];
    int g = -1;
    for (int j = 0; j + 1 < n; ++j) {
        if (x[j] <= X && X <= x[j + 1]) {
            g = j;
            break;
        }
    }
    // With ascending abscissas the clamped X lies in some interval, so only a NaN or points out of
    // order get here. A NaN fails both distance tests and yields 0.
    if (g < 0) {
        if (std::fabs(X - x[0]) < 0.01)
            g = 0;
        else if (std::fabs(X - x[n - 1]) < 0.01)
            g = n - 2;
        else
            return 0.0;
    }
    return intervalValue(g, X - x[g]);
}

FloatPoint NaturalCubicSpline::imagePoint(double abscissa, double value) const
{
    const float a = static_cast<float>(abscissa);
    const float v = static_cast<float>(value);
    return mVertical ? FloatPoint(v, a) : FloatPoint(a, v);
}

FloatPoint NaturalCubicSpline::point(int index) const
{
    if (index < 0 || index >= pointCount())
        return FloatPoint();
    const std::size_t i = static_cast<std::size_t>(index);
    return imagePoint(mAbscissas[i], mValues[i]);
}

int NaturalCubicSpline::findPoint(const FloatPoint& p, float tolerance) const
{
    for (int i = 0; i < pointCount(); ++i) {
        const FloatPoint c = point(i);
        if (RectF(c.x - tolerance, c.y - tolerance, c.x + tolerance, c.y + tolerance).contains(p))
            return i;
    }
    return -1;
}

// A fraction outside 0..1 moves the abscissa past the span while evaluate holds the end value.
FloatPoint NaturalCubicSpline::pointAtFraction(double t) const
{
    if (mAbscissas.empty())
        return FloatPoint();
    const double first = mAbscissas.front();
    // Narrowed to float before evaluating, so the value belongs to exactly the abscissa the
    // returned point carries.
    const float a = static_cast<float>(first + t * (mAbscissas.back() - first));
    return imagePoint(a, evaluate(a));
}

void NaturalCubicSpline::samplePoints(std::vector<FloatPoint>& list, int k, bool backwards) const
{
    const int n = pointCount();
    if (!mUsable || n == 0)
        return;
    const std::vector<double>& x = mAbscissas;
    const std::vector<double>& h = mIntervals;
    // A k of zero or less must not reach the conversion to size_t. Three points with k = 4 reserve
    // 1 + 4 * 2 = 9 entries.
    if (k > 0 && n > 1)
        list.reserve(list.size() + 1 + static_cast<std::size_t>(k) * static_cast<std::size_t>(n - 1));
    if (!backwards) {
        list.push_back(point(0));
        for (int i = 1; i < n; ++i) {
            for (int j = 1; j <= k; ++j) {
                const double m = j * h[static_cast<std::size_t>(i)] / k;
                list.push_back(imagePoint(x[i - 1] + m, intervalValue(i - 1, m)));
            }
        }
    } else {
        list.push_back(point(n - 1));
        for (int i = n - 1; i >= 1; --i) {
            // Starts at k - 1 because offset k is the control point already appended, by the
            // previous interval or as the starting point. The forward loop leaves out offset 0 for
            // the same reason.
            for (int j = k - 1; j >= 0; --j) {
                const double m = j * h[static_cast<std::size_t>(i)] / k;
                list.push_back(imagePoint(x[i - 1] + m, intervalValue(i - 1, m)));
            }
        }
    }
}

void NaturalCubicSpline::valueRange(double& smallest, double& largest) const
{
    if (mRangeKnown) {
        smallest = mSmallest;
        largest = mLargest;
    } else {
        smallest = 0.0;
        largest = 0.0;
    }
}

} // namespace OstrelNative
