// Curve-fitting routines: sums, polynomial fits, the logistic iteration, the
// root rules, the smoothing spline and the hyperbola fit.
#include "curves/CurveFitting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace OstrelNative;

namespace {

// The tolerance grows with the size of the expected value, so one figure serves both 0.12 and 75.
// An expected value of 0 would leave no tolerance and demand an exact match. A failure is reported
// at the line inside this helper, so what has to name the quantity.
void expectRelative(double actual, double expected, double tolerance, const char* what = "")
{
    EXPECT_NEAR(actual, expected, tolerance * std::fabs(expected)) << what;
}

} // namespace

TEST(CurveFitting, SafeSqrtAndPointOrder)
{
    EXPECT_EQ(safeSqrt(-4.0), 0.0);
    // A NaN compares false with everything, so a test for x < 0 alone would let it through to
    // std::sqrt and NaN would come back instead of 0.
    EXPECT_EQ(safeSqrt(std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_EQ(safeSqrt(9.0), 3.0);

    EXPECT_EQ(compareByX({2, 0}, {1, 5}), 1);
    EXPECT_EQ(compareByX({1, 0}, {2, 5}), -1);
    EXPECT_EQ(compareByX({1, 0}, {1, 5}), 0);

    CurvePoint points[] = {{3, 30}, {-1, -10}, {2, 20}, {0, 0}, {2.5, 25}};
    sortPoints(points, 5);
    const double sortedX[] = {-1, 0, 2, 2.5, 3};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(points[i].x, sortedX[i]);
        EXPECT_EQ(points[i].y, sortedX[i] * 10); // pairs stay together
    }
}

TEST(CurveFitting, LineSumsOfEachKind)
{
    const CurvePoint points[] = {{1, 2}, {2, 3}, {4, 7}};
    LineSums s;
    ASSERT_TRUE(lineSums(1, points, 3, s));
    EXPECT_EQ(s.n, 3);
    EXPECT_DOUBLE_EQ(s.sumX, 7);
    EXPECT_DOUBLE_EQ(s.sumY, 12);
    EXPECT_DOUBLE_EQ(s.sumXX, 21);
    EXPECT_DOUBLE_EQ(s.sumYY, 62);
    EXPECT_DOUBLE_EQ(s.sumXY, 36);
    // The centred sums follow from the raw ones: sxx = 21 - 7²/3 = 14/3, sxy = 36 - 7·12/3 = 8 and
    // syy = 62 - 12²/3 = 14. The slope is sxy/sxx = 12/7 and the intercept 4 - 12/7 · 7/3 = 0.
    EXPECT_DOUBLE_EQ(s.sxx, 14.0 / 3.0);
    EXPECT_DOUBLE_EQ(s.sxy, 8);
    EXPECT_DOUBLE_EQ(s.syy, 14);
    EXPECT_DOUBLE_EQ(s.slope, 12.0 / 7.0);
    EXPECT_NEAR(s.intercept, 0.0, 1e-14);
    EXPECT_DOUBLE_EQ(s.r, 8.0 / std::sqrt(14.0 / 3.0 * 14.0));
    EXPECT_EQ(s.minX, 1);
    EXPECT_EQ(s.maxY, 7);

    // Kind 6 regresses x² on x³.
    ASSERT_TRUE(lineSums(6, points, 3, s));
    // The points become (1, 1), (8, 4) and (64, 16), so ranges and sums describe the transformed
    // values and the given y plays no part. The product sum is 1·1 + 8·4 + 64·16.
    EXPECT_EQ(s.minX, 1);
    EXPECT_EQ(s.maxX, 64);
    EXPECT_EQ(s.minY, 1);
    EXPECT_EQ(s.maxY, 16);
    EXPECT_DOUBLE_EQ(s.sumXY, 1 + 32 + 1024);
}

TEST(CurveFitting, LineSumsRefusesDegenerateInput)
{
    // Equal abscissae make sxx 0, which leaves the slope sxy/sxx without a value; a single point
    // ends the same way.
    const CurvePoint sameX[] = {{2, 1}, {2, 5}, {2, 9}};
    LineSums s;
    EXPECT_FALSE(lineSums(1, sameX, 3, s));
    EXPECT_FALSE(lineSums(1, sameX, 1, s));
    EXPECT_FALSE(lineSums(1, nullptr, 3, s));
    const CurvePoint withNaN[] = {{1, 1}, {std::numeric_limits<double>::quiet_NaN(), 2}, {3, 3}};
    EXPECT_FALSE(lineSums(1, withNaN, 3, s));
}

TEST(CurveFitting, LineThroughTwoPointsAndThroughOrigin)
{
    const double xs[] = {1.5, 4.0};
    const double ys[] = {-2.0, 8.0};
    double intercept = 0, slope = 0, r2 = 0;
    ASSERT_TRUE(linearFit(xs, ys, 2, intercept, slope, r2, false));
    EXPECT_DOUBLE_EQ(slope, 4.0);
    EXPECT_DOUBLE_EQ(intercept, -8.0);
    EXPECT_NEAR(r2, 1.0, 1e-15);

    const double ox[] = {1, 2, 3};
    const double oy[] = {2, 3, 7};
    // With the last argument true the intercept is held at 0 and the slope is Σxy/Σx² = 29/14. r2
    // is then -1, a value no squared correlation can have.
    ASSERT_TRUE(linearFit(ox, oy, 3, intercept, slope, r2, true));
    EXPECT_EQ(intercept, 0.0);
    EXPECT_DOUBLE_EQ(slope, (2 + 6 + 21) / 14.0);
    EXPECT_EQ(r2, -1.0);

    EXPECT_FALSE(linearFit(ox, oy, 1, intercept, slope, r2, false));
    EXPECT_FALSE(linearFit(nullptr, oy, 3, intercept, slope, r2, false));
}

TEST(CurveFitting, PolynomialsNeedEnoughDifferentAbscissae)
{
    // Three points on two abscissae determine no parabola; four on three no cubic.
    const double xs[] = {1, 1, 2, 2};
    const double ys[] = {1, 2, 3, 5};
    double c[4] = {};
    double r2 = 0;
    // Only the first three points are used, with abscissae 1, 1 and 2. Their number alone would do
    // for a parabola, so the different abscissae have to be counted.
    EXPECT_FALSE(quadraticFit(xs, ys, 3, c, r2));
    const double x3[] = {0, 1, 1, 2};
    const double y3[] = {0, 1, 1.5, 4};
    EXPECT_FALSE(cubicFit(x3, y3, 4, c, r2));
    EXPECT_TRUE(quadraticFit(x3, y3, 4, c, r2));
    EXPECT_FALSE(quadraticFit(xs, ys, 2, c, r2));
    EXPECT_FALSE(cubicFit(xs, ys, 3, c, r2));
}

TEST(CurveFitting, PolynomialsRecoverExactCurves)
{
    std::vector<double> xs, y2, y3;
    for (int i = 0; i < 9; ++i) {
        const double x = 10.0 + 12.5 * i; // pixel rows, far from the origin
        xs.push_back(x);
        y2.push_back(3.0 - 0.25 * x + 0.004 * x * x);
        y3.push_back(-1.0 + 0.5 * x - 0.01 * x * x + 2e-5 * x * x * x);
    }
    double c[4] = {};
    double r2 = 0;
    ASSERT_TRUE(quadraticFit(xs.data(), y2.data(), 9, c, r2));
    EXPECT_NEAR(c[0], 3.0, 1e-8);
    EXPECT_NEAR(c[1], -0.25, 1e-10);
    EXPECT_NEAR(c[2], 0.004, 1e-12);
    EXPECT_NEAR(r2, 1.0, 1e-12);
    ASSERT_TRUE(cubicFit(xs.data(), y3.data(), 9, c, r2));
    // The tolerances shrink with the power of x so that each term may be off by a similar amount
    // at the far end, x = 110: 1e-8 · 110, 1e-10 · 110² and 1e-12 · 110³ are each about 1e-6.
    EXPECT_NEAR(c[0], -1.0, 1e-6);
    EXPECT_NEAR(c[1], 0.5, 1e-8);
    EXPECT_NEAR(c[2], -0.01, 1e-10);
    EXPECT_NEAR(c[3], 2e-5, 1e-12);
    EXPECT_NEAR(r2, 1.0, 1e-10);
}

TEST(CurveFitting, WeightedLine)
{
    WeightedSums sums;
    addWeightedPoint(sums, 0, 1, 1);
    addWeightedPoint(sums, 1, 3, 2);
    addWeightedPoint(sums, 2, 5, 0.5);
    addWeightedPoint(sums, 7, 100, 0); // no weight, no influence
    EXPECT_DOUBLE_EQ(sums.w, 3.5);
    EXPECT_DOUBLE_EQ(sums.wyy, 1 + 18 + 12.5);
    double slope = 0, intercept = 0;
    // From Σw = 3.5, Σwx = 3, Σwy = 9.5, Σwx² = 4 and Σwxy = 11 the slope is (3.5·11 - 3·9.5) /
    // (3.5·4 - 3²) = 10/5 = 2. The count of 4 includes the point without weight.
    weightedLineFit(sums, 4, slope, intercept);
    EXPECT_DOUBLE_EQ(slope, 2.0);
    EXPECT_DOUBLE_EQ(intercept, 1.0);

    WeightedSums empty;
    // slope and intercept still hold 2 and 1 from the fit above, so the zeros show that empty sums
    // overwrite both outputs.
    weightedLineFit(empty, 0, slope, intercept);
    EXPECT_EQ(slope, 0.0);
    EXPECT_EQ(intercept, 0.0);
}

TEST(CurveFitting, LogisticFitPreconditions)
{
    const double xs[] = {1, 2, 4, 8, 16, 32};
    const double rising[] = {0.1, 0.3, 0.9, 1.6, 2.0, 2.2};
    const double flatEnds[] = {1.0, 0.3, 0.9, 1.6, 1.0};
    double a, b, c, d;
    EXPECT_FALSE(logisticFit(xs, rising, 4, a, b, c, d));
    EXPECT_FALSE(logisticFit(xs, flatEnds, 5, a, b, c, d)); // first and last y equal after sorting
    EXPECT_TRUE(logisticFit(xs, rising, 6, a, b, c, d));
}

TEST(CurveFitting, LogisticFitOnDoseResponse)
{
    const double xs[] = {0.5, 1, 2, 4, 8, 16, 32, 64};
    const double ys[] = {0.164, 0.212, 0.391, 0.724, 1.251, 1.731, 2.164, 2.339};
    double a, b, c, d;
    // The four parameters have no initial value, so a refused fit must end the test before they
    // are read.
    ASSERT_TRUE(logisticFit(xs, ys, 8, a, b, c, d));
    // The four weighted passes, recomputed by a separate Python implementation.
    expectRelative(a, 0.1204583620730153, 1e-12, "A");
    expectRelative(b, 1.4322614235037237, 1e-12, "B");
    expectRelative(c, 8.364266936848919, 1e-12, "C");
    expectRelative(d, 2.4331774130875026, 1e-12, "D");

    // Against an unweighted least-squares fit (scipy curve_fit): four passes stop
    // short of the optimum, so the curves agree to about one percent of the span.
    auto curve = [&](double x) { return (a - d) / (1 + std::pow(x / c, b)) + d; };
    const struct { double x, y; } optimum[] = {
        {0.5, 0.15101043859244045}, {3.0, 0.5649135882965364},
        {10.0, 1.4088058840898154}, {50.0, 2.2897151295947955}};
    for (const auto& p : optimum)
        EXPECT_NEAR(curve(p.x), p.y, 0.03) << p.x;
}

TEST(CurveFitting, SolveLinearAndQuadratic)
{
    double x = 0;
    EXPECT_TRUE(solveLinearX(1, 2, 7, x));
    EXPECT_EQ(x, 3.0);
    // A slope this small counts as zero; dividing by it would give an x of 6e21.
    EXPECT_FALSE(solveLinearX(1, 1e-21, 7, x));

    // x² = 4: the positive root wins only when it is nearer and positive.
    EXPECT_TRUE(solveQuadraticX(0, 0, 1, 4, 3, x));
    EXPECT_DOUBLE_EQ(x, 2.0);
    EXPECT_TRUE(solveQuadraticX(0, 0, 1, 4, -3, x));
    EXPECT_DOUBLE_EQ(x, -2.0);
    // Roots -1 and -3 (both negative): the smaller-signed rule keeps r-.
    EXPECT_TRUE(solveQuadraticX(3, 4, 1, 0, -1.1, x));
    // The hint -1.1 is only 0.1 away from -1, but nearness counts for a positive root alone, so -3
    // is returned.
    EXPECT_DOUBLE_EQ(x, -3.0);

    EXPECT_FALSE(solveQuadraticX(5, 0, 1, 4, 0, x)); // x² + 5 = 4
    EXPECT_TRUE(solveQuadraticX(1, 2, 0, 7, 0, x));  // straight line
    EXPECT_DOUBLE_EQ(x, 3.0);
    EXPECT_FALSE(solveQuadraticX(1, 0, 0, 7, 0, x)); // flat
}

TEST(CurveFitting, CubicRootRule)
{
    // (x - 1)(x - 2)(x - 3) = x³ - 6x² + 11x - 6. The angle offsets of the
    // three-root formula are 2π and 4π to ten digits, which bounds the accuracy.
    const struct { double expected, root; } cases[] = {{0.9, 1}, {2.2, 2}, {9, 3}, {1.4, 1}};
    for (const auto& c : cases) {
        double x = 0;
        // The coefficients run from the constant term upwards, followed by the y to reach and the
        // hint. The nearest root wins: for the hint 1.4, root 1 is 0.4 away and root 2 is 0.6
        // away.
        ASSERT_TRUE(splineSegmentSolveX(-6, 11, -6, 1, 0, c.expected, x)) << c.expected;
        EXPECT_NEAR(x, c.root, 1e-9) << c.expected;
    }
    // One real root: x³ + x - 10 = 0 at x = 2.
    double x = 0;
    ASSERT_TRUE(splineSegmentSolveX(-10, 1, 0, 1, 0, 100, x));
    EXPECT_NEAR(x, 2.0, 1e-12);
    // Negative R branch: x³ + x + 10 = 0 at x = -2.
    ASSERT_TRUE(splineSegmentSolveX(10, 1, 0, 1, 0, 0, x));
    EXPECT_NEAR(x, -2.0, 1e-12);
    // A vanishing cubic term falls back to the quadratic rule.
    ASSERT_TRUE(splineSegmentSolveX(0, 0, 1, 1e-21, 4, 3, x));
    EXPECT_DOUBLE_EQ(x, 2.0);
}

TEST(CurveFitting, CubicRootRuleFindsTripleRootAndRefusesNoNumber)
{
    // (x - 2)³: Q = R = 0, where the angle of the three-root formula is 0 / 0.
    double x = -1;
    ASSERT_TRUE(splineSegmentSolveX(-8, 12, -6, 1, 0, 0, x));
    EXPECT_NEAR(x, 2.0, 1e-12);
    // (x - 1)²(x - 2): a double root where the cosine touches -1.
    ASSERT_TRUE(splineSegmentSolveX(-2, 5, -4, 1, 0, 0.8, x));
    // At a double root the curve only touches zero, so a rounding error of 1e-16 in y can shift x
    // by its square root, about 1e-8. The simple root at 2 can be held to a tighter limit.
    EXPECT_NEAR(x, 1.0, 1e-7);
    ASSERT_TRUE(splineSegmentSolveX(-2, 5, -4, 1, 0, 2.4, x));
    EXPECT_NEAR(x, 2.0, 1e-12);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    x = 123;
    // A NaN y leaves no equation to solve, and a NaN hint leaves no nearest root.
    EXPECT_FALSE(splineSegmentSolveX(-6, 11, -6, 1, nan, 0, x));
    EXPECT_FALSE(splineSegmentSolveX(-6, 11, -6, 1, 0, nan, x));
    EXPECT_EQ(x, 123); // nothing made up
}

TEST(CurveFitting, NaturalSplineThroughPoints)
{
    const double xs[] = {0, 1, 2, 3, 4};
    const double ys[] = {0, 1, 0, 1, 0};
    double a[kSplineTableSize] = {}, b[kSplineTableSize] = {}, c[kSplineTableSize] = {},
           d[kSplineTableSize] = {};
    ASSERT_TRUE(smoothingSplineFit(xs, ys, 5, a, b, c, d, 0.0));
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(a[i], ys[i], 1e-14) << i;
    // With unit spacing each inner knot obeys c[i-1] + 4c[i] + c[i+1] = 3(y[i-1] - 2y[i] +
    // y[i+1]), here -6, 6 and -6. Zero ends and symmetry then give c[2] = 18/7 and c[1] = c[3] =
    // -15/7.
    EXPECT_EQ(c[0], 0.0);
    EXPECT_EQ(c[4], 0.0);
    // scipy CubicSpline(bc_type='natural'): second derivative / 2 at the inner knots.
    EXPECT_NEAR(c[1], -15.0 / 7.0, 1e-13);
    EXPECT_NEAR(c[2], 18.0 / 7.0, 1e-13);
    EXPECT_NEAR(c[3], -15.0 / 7.0, 1e-13);

    // Queries out of order, below the first and beyond the last point.
    const double queries[] = {0.5, 3.5, 1.5, -1.0, 5.0, 4.0};
    double out[6] = {};
    ASSERT_TRUE(smoothingSplineEvaluate(5, a, b, c, d, xs, queries, out, 6));
    // Outside the data the end cubic is continued, not its tangent: the first segment is 12/7·t -
    // 5/7·t³, which gives -1 at t = -1 where the tangent would give -12/7. By symmetry 5.0 gives
    // -1 too.
    const double expected[] = {0.7678571428571429, 0.7678571428571427, 0.4464285714285714,
                               -1.0, -1.0, 0.0};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(out[i], expected[i], 1e-13) << queries[i];
}

TEST(CurveFitting, SmoothingSplineMeetsItsResidualTarget)
{
    double xs[12];
    const double ys[12] = {10, 12, 15, 30, 60, 85, 70, 40, 22, 15, 12, 11};
    for (int i = 0; i < 12; ++i)
        xs[i] = i;
    double a[kSplineTableSize] = {}, b[kSplineTableSize] = {}, c[kSplineTableSize] = {},
           d[kSplineTableSize] = {};
    ASSERT_TRUE(smoothingSplineFit(xs, ys, 12, a, b, c, d, 0.02));
    // Penalised least squares with weights 1/y² solved densely in numpy, the
    // penalty chosen so that Σ((g - y)/y)² = 0.02.
    const double knots[12] = {10.007710877859173, 11.879386632097535, 15.164271620962516,
                              31.151810134608848, 58.45734425005779,  75.2645950988028,
                              66.47292249169413,  41.62509407669308,  22.366738938398317,
                              14.887488169419644, 12.009530171622004, 10.988728727380982};
    double residual = 0;
    for (int i = 0; i < 12; ++i) {
        expectRelative(a[i], knots[i], 1e-5, "knot");
        // Residuals are relative to y. The peak uses most of the budget: 75.26 against 85 is 11.5
        // percent off and takes about 0.0131 of the 0.02.
        residual += (a[i] - ys[i]) * (a[i] - ys[i]) / (ys[i] * ys[i]);
    }
    // The lower bound matters as much as the upper one: an interpolating curve has a residual of 0
    // and would pass the upper bound without any smoothing.
    EXPECT_GE(residual, 0.9999 * 0.02 - 1e-9);
    EXPECT_LE(residual, 0.02 + 1e-9);
    expectRelative(c[5], -15.338859163703713, 1e-5, "curvature");
}

TEST(CurveFitting, SmoothingSplineRefusals)
{
    double a[kSplineTableSize], b[kSplineTableSize], c[kSplineTableSize], d[kSplineTableSize];
    const double repeated[] = {0, 1, 1, 2};
    const double ys[] = {1, 2, 3, 4};
    // The repeated 1 makes an interval of width 0, by which the spline equations divide.
    EXPECT_FALSE(smoothingSplineFit(repeated, ys, 4, a, b, c, d, 0.0));
    const double nanY[] = {1, std::numeric_limits<double>::quiet_NaN(), 3, 4};
    const double xs[] = {0, 1, 2, 3};
    // A NaN residual compares false with the target in either direction, so a search that waits
    // for the target would never end.
    EXPECT_FALSE(smoothingSplineFit(xs, nanY, 4, a, b, c, d, 0.5)); // must not spin
    EXPECT_FALSE(smoothingSplineFit(xs, ys, 1, a, b, c, d, 0.0));

    std::vector<double> many(kMaxSplinePoints + 1);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<double>(i);
    EXPECT_FALSE(smoothingSplineFit(many.data(), many.data(), kMaxSplinePoints + 1, a, b, c, d, 0));
    EXPECT_TRUE(smoothingSplineFit(many.data(), many.data(), kMaxSplinePoints, a, b, c, d, 0));
    EXPECT_NEAR(a[kMaxSplinePoints - 1], kMaxSplinePoints - 1, 1e-9);
}

TEST(CurveFitting, ElderSouthernHyperbola)
{
    const double xs[] = {1.5, 2, 3, 5, 9, 17};
    double ys[6];
    // The curve is (x - 1)(y - 3) = 2, and its value at x = 0 is 2/(0 - 1) + 3 = 1.
    for (int i = 0; i < 6; ++i)
        ys[i] = 2.0 / (xs[i] - 1.0) + 3.0;
    double k = 0, y0 = 0, yAtZero = 0;
    ASSERT_TRUE(elderSouthernFit(xs, ys, 6, k, y0, yAtZero));
    EXPECT_NEAR(k, 2.0, 1e-12);
    EXPECT_NEAR(y0, 3.0, 1e-12);
    EXPECT_NEAR(yAtZero, 1.0, 1e-12);

    EXPECT_FALSE(elderSouthernFit(xs, ys, 0, k, y0, yAtZero));
    const double line[] = {1, 2, 3};
    // Linearised, the hyperbola reads xy = const + y0·x + x0·y. With y = x the last two columns
    // are identical, so y0 and x0 cannot be told apart.
    EXPECT_FALSE(elderSouthernFit(line, line, 3, k, y0, yAtZero)); // singular system
}
