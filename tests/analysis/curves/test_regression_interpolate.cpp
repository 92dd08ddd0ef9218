// The interpolation front end: method choice, logarithmic axes, lists and
// sampled curves.
#include "curves/Interpolate.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace OstrelNative;

namespace {

// Ascending, and paired with kSizes by index, so 0.08 belongs to 250. Both lists must stay equally
// long, because unequal lists produce no regression.
const std::vector<double> kPositions = {0.08, 0.16, 0.24, 0.31, 0.42,
                                        0.50, 0.62, 0.69, 0.78, 0.90};
const std::vector<double> kSizes = {250, 150, 100, 75, 50, 37, 25, 20, 15, 10};

// Dereferences regression() unchecked, so the curve passed in must have one. Returning a
// std::string keeps the text after the local buffer is gone.
std::string equationOf(const Interpolate& curve)
{
    char buffer[256];
    return curve.regression()->equation("x", "y", buffer, sizeof buffer);
}

} // namespace

TEST(Interpolate, MethodNames)
{
    // The index is the method number that these tests pass to Interpolate, so the order matters
    // and the loop bounds of 7 must follow the table.
    const char* const names[] = {"Linear",         "Quadratic",    "Cubic",         "Logistic",
                                 "Point to Point", "Cubic Spline", "Elder Southern"};
    for (int m = 0; m < 7; ++m)
        EXPECT_STREQ(interpolateMethodName(m), names[m]);
    // 7 is one past the last method. A number outside the table yields a null pointer, not an
    // empty string.
    EXPECT_EQ(interpolateMethodName(7), nullptr);
    EXPECT_EQ(interpolateMethodName(-1), nullptr);
}

// Each method number fits the class that carries it, on the caller's points.
TEST(Interpolate, MethodNumbersChooseTheirRegression)
{
    std::vector<double> logSizes;
    for (double s : kSizes)
        logSizes.push_back(std::log10(s));
    const double* x = kPositions.data();
    const double* y = logSizes.data();
    const int n = static_cast<int>(kPositions.size());
    // Each slot must hold the class for the method number equal to its index, since the loop below
    // compares direct[m] with method m.
    std::unique_ptr<Regression> direct[] = {
        std::make_unique<LinearRegression>(x, y, n),
        std::make_unique<QuadraticRegression>(x, y, n),
        std::make_unique<CubicRegression>(x, y, n),
        std::make_unique<LogisticRegression>(x, kSizes.data(), n),
        std::make_unique<PiecewiseLinearRegression>(x, y, n),
        std::make_unique<CubicSplineRegression>(x, y, n),
        std::make_unique<ElderSouthernRegression>(x, kSizes.data(), n),
    };
    for (int m = 0; m < 7; ++m) {
        // Logistic and Elder-Southern take the sizes themselves, the others their logarithm.
        const bool onSizes = m == 3 || m == 6;
        // Both axis flags are 0 because the caller has already taken the logarithms; a logarithmic
        // y flag would convert logSizes a second time.
        Interpolate curve(kPositions, onSizes ? kSizes : logSizes, m, 0, 0);
        ASSERT_TRUE(curve.isValid()) << m;
        EXPECT_EQ(curve.pointCount(), n);
        for (double probe : {0.12, 0.35, 0.55, 0.85}) {
            double expected = 0, got = 0;
            ASSERT_TRUE(direct[m]->evaluate(probe, expected));
            ASSERT_TRUE(curve.evaluate(probe, got));
            // Compared exactly, since both sides run the same regression on the same doubles; a
            // tolerance could hide a change made by the front end.
            EXPECT_EQ(got, expected) << interpolateMethodName(m) << " at " << probe;
        }
    }
    // The option forces the line through the origin.
    Interpolate origin(kPositions, logSizes, 0, 0, 0, true);
    EXPECT_EQ(origin.regression()->rSquared(), -1.0);
}

// Semi-log ladder curves: numpy.polyfit and numpy.interp on log10 of the sizes.
TEST(Interpolate, SemiLogCurvesReadSizes)
{
    // The last flag fits log10 of the sizes, and evaluate() raises 10 to the result: at 0.35 the
    // rounded equation gives -1.64 * 0.35 + 2.43 = 1.856, and 10^1.856 is about 71.8.
    Interpolate line(kPositions, kSizes, 0, 0, 1);
    ASSERT_TRUE(line.isValid());
    double size = 0;
    ASSERT_TRUE(line.evaluate(0.35, size));
    EXPECT_NEAR(size, 71.73081964495368, 1e-12 * 71.7);
    ASSERT_TRUE(line.evaluate(0.85, size));
    EXPECT_NEAR(size, 10.880544314398712, 1e-12 * 10.9);
    // The equation speaks of the logarithms.
    EXPECT_EQ(equationOf(line), "y = -1.64 * x + 2.43");

    // Segments are straight between logarithms: 0.35 lies 4/11 of the way from 0.31 to 0.42, so
    // the size is 75 * (50/75)^(4/11), about 64.7. Straight interpolation of the sizes would give
    // 65.9.
    Interpolate segments(kPositions, kSizes, 4, 0, 1);
    ASSERT_TRUE(segments.evaluate(0.35, size));
    EXPECT_NEAR(size, 64.71844565733612, 1e-12 * 64.7);
    ASSERT_TRUE(segments.evaluate(0.55, size));
    EXPECT_NEAR(size, 31.423846354785656, 1e-12 * 31.4);
}

TEST(Interpolate, LogarithmicAxesDropPointsWithoutALogarithm)
{
    // The point at x = 0 goes, leaving logarithms 0, 1, 2 against 2, 3, 4, hence a slope of 1 and
    // an intercept of 2.
    Interpolate logX({0, 1, 10, 100}, {1, 2, 3, 4}, 0, 1, 0);
    EXPECT_EQ(logX.pointCount(), 3);
    ASSERT_TRUE(logX.isValid());
    EXPECT_EQ(equationOf(logX), "y = 1 * x + 2");
    double y = 0;
    ASSERT_TRUE(logX.evaluate(1000, y));
    EXPECT_NEAR(y, 5.0, 1e-12);
    // The smallest accepted x is 1e-20 itself; anything below it is refused, although 1e-21 does
    // have a logarithm.
    EXPECT_FALSE(logX.evaluate(1e-21, y));
    ASSERT_TRUE(logX.evaluate(1e-20, y)); // evaluated at -20
    EXPECT_NEAR(y, -18.0, 1e-12);
    EXPECT_FALSE(logX.evaluate(-3, y));

    Interpolate logY({1, 2, 3}, {10, 100, 1000}, 0, 0, 1);
    ASSERT_TRUE(logY.isValid());
    EXPECT_EQ(equationOf(logY), "y = 1 * x + 0");
    ASSERT_TRUE(logY.evaluate(4, y));
    EXPECT_NEAR(y, 10000.0, 1e-9);

    // A point goes as a whole when either coordinate lacks a logarithm. The three left have equal
    // coordinates, so 10000 maps to itself.
    Interpolate both({0, 1, 10, 100, 1000}, {5, -1, 10, 100, 1000}, 0, 1, 1);
    EXPECT_EQ(both.pointCount(), 3); // x = 0 and y = -1 have no logarithm
    ASSERT_TRUE(both.evaluate(10000, y));
    EXPECT_NEAR(y, 10000.0, 1e-8);

    // Only the flag value 1 means logarithmic.
    Interpolate notLog({0, 1, 2}, {0, 1, 2}, 0, 2, -1);
    // The point (0, 0) is still counted; a logarithmic axis would have dropped it.
    EXPECT_EQ(notLog.pointCount(), 3);
}

TEST(Interpolate, WithoutACurve)
{
    // A marker value that shows whether isValid() wrote to the code.
    uint32_t code = 99;
    Interpolate unequal({1, 2, 3}, {1, 2}, 0, 0, 0);
    EXPECT_EQ(unequal.regression(), nullptr);
    EXPECT_FALSE(unequal.isValid(&code));
    EXPECT_EQ(code, 99u); // not written without a regression

    Interpolate unknown({1, 2, 3}, {1, 2, 3}, 7, 0, 0);
    EXPECT_EQ(unknown.regression(), nullptr);
    EXPECT_FALSE(unknown.isValid());
    double y = 0;
    EXPECT_FALSE(unknown.evaluate(1, y));
    double xs[] = {1, 2};
    double ys[] = {0, 0};
    EXPECT_EQ(unknown.evaluateAll(xs, ys, 2), 0);

    double sx[3], sy[3], lo = 0, hi = 0;
    // Without a regression the x positions are still laid out, and every y is 0.
    unknown.sampleCurve(sx, sy, 3, 0, 1, lo, hi);
    EXPECT_EQ(sy[0], 0.0);
    EXPECT_EQ(sy[2], 0.0);
    EXPECT_EQ(sx[2], 1.0);
    Interpolate unknownLog({1, 2, 3}, {1, 2, 3}, -1, 0, 1);
    // With logarithmic y that 0 still passes through the power of ten, so a missing curve reads as
    // 1 here.
    unknownLog.sampleCurve(sx, sy, 3, 0, 1, lo, hi);
    EXPECT_EQ(sy[1], 1.0); // 10^0

    // One point is too few for a line, but here the code is written, unlike for the unequal lists
    // above.
    Interpolate onePoint({1}, {1}, 0, 0, 0);
    EXPECT_FALSE(onePoint.isValid(&code));
    EXPECT_EQ(code, 2u);
    EXPECT_FALSE(onePoint.evaluate(1, y));
}

TEST(Interpolate, EvaluateAllCompactsTheAnswers)
{
    Interpolate logX({1, 10, 100}, {2, 3, 4}, 0, 1, 0);
    double xs[] = {1e-21, 10, -5, 100, 1e-20};
    double ys[5] = {};
    // Answers are packed to the front of both arrays in input order, overwriting the caller's xs.
    // 1e-21 and -5 are refused, so 10, 100 and 1e-20 move to slots 0 to 2.
    ASSERT_EQ(logX.evaluateAll(xs, ys, 5), 3);
    EXPECT_EQ(xs[0], 10);
    EXPECT_EQ(xs[1], 100);
    EXPECT_EQ(xs[2], 1e-20);
    EXPECT_NEAR(ys[0], 3, 1e-12);
    EXPECT_NEAR(ys[1], 4, 1e-12);
    EXPECT_NEAR(ys[2], -18, 1e-12);

    // Answers the regression refuses are skipped too (the hyperbola's asymptote).
    std::vector<double> hx = {1.5, 2, 3, 5, 9, 17}, hy;
    for (double x : hx)
        hy.push_back(2.0 / (x - 1.0) + 3.0);
    // The points follow y = 2 / (x - 1) + 3, so x = 1 has no answer and x = 3 gives 4.
    Interpolate hyperbola(hx, hy, 6, 0, 0);
    double qx[] = {1.0, 3.0};
    double qy[2] = {};
    ASSERT_EQ(hyperbola.evaluateAll(qx, qy, 2), 1);
    EXPECT_EQ(qx[0], 3.0);
    EXPECT_NEAR(qy[0], 4.0, 1e-12);
    EXPECT_EQ(hyperbola.evaluateAll(nullptr, qy, 2), 0);
}

TEST(Interpolate, SampledCurves)
{
    Interpolate line({0, 1, 2}, {1, 3, 5}, 0, 0, 0);
    double xs[5], ys[5], lo = 0, hi = 0;
    // Both ends are sampled, so five samples from 0 to 1 are 1 / (5 - 1) = 0.25 apart.
    line.sampleCurve(xs, ys, 5, 0, 1, lo, hi);
    for (int k = 0; k < 5; ++k) {
        EXPECT_DOUBLE_EQ(xs[k], 0.25 * k);
        EXPECT_NEAR(ys[k], 1 + 0.5 * k, 1e-12);
    }
    EXPECT_NEAR(lo, 1, 1e-12);
    EXPECT_NEAR(hi, 3, 1e-12);

    // A falling curve with only negative values reports a negative largest value.
    Interpolate falling({0, 1, 2}, {-1, -2, -3}, 0, 0, 0);
    // The range runs past the data to x = 4, where y = -1 - x gives -5. A largest value that
    // started from 0 would wrongly stay at 0.
    falling.sampleCurve(xs, ys, 5, 0, 4, lo, hi);
    EXPECT_NEAR(hi, -1, 1e-12);
    EXPECT_NEAR(lo, -5, 1e-12);

    // Logarithmic x: evenly spaced decades; a start at 0 is raised to 1e-20.
    Interpolate logX({1, 10, 100}, {2, 3, 4}, 0, 1, 0);
    logX.sampleCurve(xs, ys, 4, 1, 1000, lo, hi);
    const double decades[] = {1, 10, 100, 1000};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(xs[k], decades[k], 1e-12 * decades[k]);
        EXPECT_NEAR(ys[k], 2 + k, 1e-12);
    }
    // The exponents run from -20 to 0, which puts the middle sample at 10^-10.
    logX.sampleCurve(xs, ys, 3, 0, 1, lo, hi);
    EXPECT_EQ(xs[0], 1e-20);
    EXPECT_NEAR(ys[0], -18, 1e-12);
    EXPECT_NEAR(xs[1], 1e-10, 1e-22);

    // Logarithmic y: values beyond 10^20 are reported as 10^20.
    Interpolate steep({0, 1, 2}, {1, 1e10, 1e20}, 0, 0, 1);
    // The fitted exponent is 10 * x, so x = 3 would give 10^30; the cap applies to the sample and
    // to the reported largest value.
    steep.sampleCurve(xs, ys, 4, 0, 3, lo, hi);
    EXPECT_NEAR(ys[1], 1e10, 1e-2);
    EXPECT_EQ(ys[3], 1e20);
    EXPECT_EQ(hi, 1e20);

    // A failed evaluation leaves 0 (the logistic curve has no negative x).
    Interpolate logistic({0.5, 1, 2, 4, 8, 16, 32, 64},
                         {0.164, 0.212, 0.391, 0.724, 1.251, 1.731, 2.164, 2.339}, 3, 0, 0);
    logistic.sampleCurve(xs, ys, 2, -1, 1, lo, hi);
    EXPECT_EQ(ys[0], 0.0);
    EXPECT_GT(ys[1], 0.1);
}

TEST(Interpolate, SampleCountsAtTheEdges)
{
    Interpolate line({0, 1, 2}, {1, 3, 5}, 0, 0, 0);
    // The -7 entries reveal any write beyond the requested number of samples.
    double xs[2] = {-7, -7}, ys[2] = {-7, -7}, lo = 0, hi = 0;
    line.sampleCurve(xs, ys, 0, 0, 1, lo, hi);
    EXPECT_EQ(xs[0], -7);
    EXPECT_EQ(lo, DBL_MAX);
    EXPECT_EQ(hi, -DBL_MAX);

    // One sample has no spacing: it sits at the start, never at a made-up x.
    line.sampleCurve(xs, ys, 1, 0.5, 2, lo, hi);
    EXPECT_EQ(xs[0], 0.5);
    EXPECT_NEAR(ys[0], 2, 1e-12);
    EXPECT_EQ(xs[1], -7);
    Interpolate logX({1, 10, 100}, {2, 3, 4}, 0, 1, 0);
    logX.sampleCurve(xs, ys, 1, 10, 1000, lo, hi);
    EXPECT_EQ(xs[0], 10);
    EXPECT_NEAR(ys[0], 3, 1e-12);
}
