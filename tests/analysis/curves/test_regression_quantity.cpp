// The quantity standard curve and its method and unit tables.
#include "curves/QuantityStandardRegression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace OstrelNative;

namespace {

// Band volumes of four quantity standards and their known amounts.
const std::vector<double> kVolumes = {1200, 2500, 5100, 9800};
// Nearly proportional to the volumes (10 / 1200 is about 0.0083, 80 / 9800 about 0.0082), so lines
// with and without the origin almost agree.
const std::vector<double> kAmounts = {10, 20, 40, 80};

std::string equationOf(const QuantityStandardRegression& curve)
{
    char buffer[256];
    return curve.equation("x", "y", buffer, sizeof buffer);
}

// For curves expected to be invalid. If isValid() left the message alone, "unset" would come back
// and the caller's comparison would fail.
std::string messageOf(const QuantityStandardRegression& curve)
{
    std::string message = "unset";
    EXPECT_FALSE(curve.isValid(message));
    return message;
}

} // namespace

TEST(QuantityStandardRegression, MethodAndUnitTables)
{
    EXPECT_EQ(quantityRegressionName(0, false), L"Linear");
    EXPECT_EQ(quantityRegressionName(1, false), L"Point to Point");
    EXPECT_EQ(quantityRegressionName(2, false), L"Cubic Spline");
    EXPECT_EQ(quantityRegressionName(1, true), L"Point to Point through origin");
    // An unknown method gives an empty name, without the origin suffix even when the flag is set.
    EXPECT_EQ(quantityRegressionName(3, true), L"");
    EXPECT_EQ(quantityRegressionName(-1, false), L"");

    // The origin counts as one point, so it lowers the minimum of the three known methods by one,
    // as from 5 to 4 for the spline. Unknown methods stay at 2 either way.
    const struct { int method; bool origin; int fewest; } minimum[] = {
        {0, false, 2}, {0, true, 1}, {1, false, 2}, {1, true, 1},
        {2, false, 5}, {2, true, 4}, {3, false, 2}, {3, true, 2}, {-1, true, 2}};
    for (const auto& m : minimum)
        EXPECT_EQ(quantityRegressionMinimumPoints(m.method, m.origin), m.fewest)
            << m.method << " " << m.origin;

    // The index is the unit number. This table and the abbreviations below run in parallel, so an
    // entry added to one needs its partner in the other.
    const wchar_t* const names[] = {L"none",        L"milligram",  L"microgram",
                                    L"nanogram",    L"picogram",   L"femtogram",
                                    L"nanomole",    L"picomole",   L"femtomole",
                                    L"grams/litre", L"grams/decilitre"};
    const wchar_t* const abbreviations[] = {L"",      L"mg",    L"ug",    L"ng",  L"pg",  L"fg",
                                            L"nmole", L"pmole", L"fmole", L"g/l", L"g/dl"};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(quantityUnitName(i), names[i]);
        EXPECT_EQ(quantityUnitAbbreviation(i), abbreviations[i]);
    }
    EXPECT_EQ(quantityUnitName(11), L"");
    EXPECT_EQ(quantityUnitAbbreviation(-1), L"");
}

// numpy.polyfit for the ordinary line; Σxy/Σx² through the origin.
TEST(QuantityStandardRegression, LinearCurves)
{
    // The rounded equation confirms the value at 7000: 0.00815 * 7000 - 0.399 is about 56.65.
    QuantityStandardRegression line(kVolumes, kAmounts, 0, false);
    std::string message;
    ASSERT_TRUE(line.isValid(message));
    double amount = 0;
    ASSERT_TRUE(line.evaluate(7000, amount));
    EXPECT_NEAR(amount, 56.653179190751445, 1e-11);
    EXPECT_NEAR(line.rSquared(), 0.9992963056044232, 1e-13);
    EXPECT_EQ(equationOf(line), "y = 0.00815 * x - 0.399");

    QuantityStandardRegression origin(kVolumes, kAmounts, 0, true);
    ASSERT_TRUE(origin.isValid(message));
    ASSERT_TRUE(origin.evaluate(7000, amount));
    EXPECT_NEAR(amount, 56.65176506859874, 1e-11);
    // A line forced through the origin reports -1 in place of a coefficient.
    EXPECT_EQ(origin.rSquared(), -1.0);
    EXPECT_EQ(equationOf(origin), "y = 0.00809 * x");
    EXPECT_EQ(origin.curve()->pointCount(), 4); // no origin point added
}

TEST(QuantityStandardRegression, OneStandardThroughTheOrigin)
{
    // With a single standard the origin is added as a real second point, and an ordinary line
    // through (0, 0) and (1000, 10) has slope 0.01. That is why rSquared() is 1 here and not the
    // -1 of a forced line.
    QuantityStandardRegression curve({1000}, {10}, 0, true);
    std::string message;
    ASSERT_TRUE(curve.isValid(message));
    EXPECT_EQ(curve.curve()->pointCount(), 2);
    EXPECT_EQ(equationOf(curve), "y = 0.01 * x");
    double amount = 0;
    ASSERT_TRUE(curve.evaluate(500, amount));
    EXPECT_NEAR(amount, 5.0, 1e-12);
    EXPECT_NEAR(curve.rSquared(), 1.0, 1e-12); // an ordinary line through two points

    // Without the origin one standard makes no line.
    QuantityStandardRegression alone({1000}, {10}, 0, false);
    // isValid() and equation() word the same failure differently, so both texts are pinned.
    EXPECT_EQ(messageOf(alone), "Too few data points for selected regression method");
    EXPECT_EQ(equationOf(alone), "Unable to calculate regression: Too few data points");
}

TEST(QuantityStandardRegression, PointToPointFromTheOrigin)
{
    // The origin becomes the first point: 50 lies halfway from (0, 0) to (100, 4) and gives 2,
    // while 150 lies halfway from 4 to 6 and gives 5.
    QuantityStandardRegression curve({100, 200}, {4, 6}, 1, true);
    std::string message;
    ASSERT_TRUE(curve.isValid(message));
    double amount = 0;
    ASSERT_TRUE(curve.evaluate(50, amount));
    EXPECT_DOUBLE_EQ(amount, 2.0);
    ASSERT_TRUE(curve.evaluate(150, amount));
    EXPECT_DOUBLE_EQ(amount, 5.0);
    EXPECT_EQ(curve.rSquared(), -1.0);
    EXPECT_EQ(equationOf(curve), "A single equation is not available for this method");

    // The amounts fall from 20 to 15 between rising ones, which breaks the monotonic order this
    // method requires.
    QuantityStandardRegression bent(kVolumes, {10, 20, 15, 80}, 1, false);
    EXPECT_EQ(messageOf(bent), "The data must be monotonic to use the selected regression method");
}

// scipy CubicSpline(bc_type='natural') through the standards and the origin.
TEST(QuantityStandardRegression, CubicSplineNeedsFivePoints)
{
    // Four standards are one short of the spline's minimum of five, and evaluate() then refuses to
    // answer.
    QuantityStandardRegression four(kVolumes, kAmounts, 2, false);
    EXPECT_EQ(messageOf(four), "Too few data points for selected regression method");
    double amount = 0;
    EXPECT_FALSE(four.evaluate(7000, amount));

    // The origin supplies the fifth point, so the same four standards now suffice.
    QuantityStandardRegression withOrigin(kVolumes, kAmounts, 2, true);
    std::string message;
    ASSERT_TRUE(withOrigin.isValid(message));
    ASSERT_TRUE(withOrigin.evaluate(7000, amount));
    EXPECT_NEAR(amount, 55.698906056239764, 1e-11);
    EXPECT_EQ(withOrigin.rSquared(), -1.0);

    double xs[3], ys[3], lo = 0, hi = 0;
    // Three samples fall at 0, 4900 and 9800. The spline passes through its points, so the ends
    // give the origin's 0 and the last standard's 80.
    withOrigin.sampleCurve(xs, ys, 3, 0, 9800, lo, hi);
    EXPECT_NEAR(ys[0], 0.0, 1e-12);
    EXPECT_NEAR(ys[2], 80.0, 1e-12);
    EXPECT_NEAR(hi, 80.0, 1e-12);
    EXPECT_EQ(xs[1], 4900);
}

TEST(QuantityStandardRegression, FailedCurves)
{
    // Standards of one volume: the line cannot be fitted.
    QuantityStandardRegression sameVolume({500, 500, 500}, {1, 2, 3}, 0, false);
    // Three standards satisfy the line's minimum of two, so the failure comes from the fit itself:
    // equal volumes leave no spread from which to compute a slope.
    EXPECT_EQ(messageOf(sameVolume), "Regression failed");
    EXPECT_EQ(equationOf(sameVolume), "Unable to calculate regression: Internal math error");

    QuantityStandardRegression unequal({1, 2, 3}, {1, 2}, 1, false);
    EXPECT_EQ(messageOf(unequal), "Regression failed");
    // Lists of unequal length leave the equation empty, whereas the failed fit above returns an
    // explanation.
    EXPECT_EQ(equationOf(unequal), "");
    EXPECT_EQ(unequal.rSquared(), -1.0);
    double amount = 0;
    EXPECT_FALSE(unequal.evaluate(1, amount));

    // An unknown method is an ordinary line, never forced through the origin.
    QuantityStandardRegression unknown(kVolumes, kAmounts, 5, true);
    std::string message;
    ASSERT_TRUE(unknown.isValid(message));
    EXPECT_NEAR(unknown.rSquared(), 0.9992963056044232, 1e-13);
    EXPECT_EQ(equationOf(unknown), "y = 0.00815 * x - 0.399");
}
