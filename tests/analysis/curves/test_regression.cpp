// The regression family: fits against independent reference results, error
// codes and their messages, equation texts and inversion.
#include "curves/Regression.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace OstrelNative;

namespace {

// A protein ladder: relative band positions and log10 of the sizes in kDa.
const double kPositions[] = {0.08, 0.16, 0.24, 0.31, 0.42, 0.50, 0.62, 0.69, 0.78, 0.90};
// Sizes fall while positions rise, so the ladder is monotonic, as the spline and point-to-point
// curves require. Both tables must hold kLadder entries, since the pointers passed on carry no
// length.
const double kSizes[] = {250, 150, 100, 75, 50, 37, 25, 20, 15, 10};
constexpr int kLadder = 10;

std::vector<double> logSizes()
{
    std::vector<double> v;
    for (double s : kSizes)
        v.push_back(std::log10(s));
    return v;
}

std::string equationOf(const Regression& r, const char* x = "x", const char* y = "y")
{
    char buffer[256];
    return r.equation(x, y, buffer, sizeof buffer);
}

std::string errorTextOf(const Regression& r)
{
    char buffer[256];
    return r.errorText(buffer, sizeof buffer);
}

// Starting from NaN makes a failed evaluate show up in the caller too: if y is left unwritten, the
// caller's EXPECT_NEAR fails, because NaN is near nothing.
double valueAt(const Regression& r, double x)
{
    double y = std::nan("");
    EXPECT_TRUE(r.evaluate(x, y)) << x;
    return y;
}

} // namespace

// numpy.polyfit on the ladder (log10 sizes against positions).
TEST(Regression, PolynomialsMatchLeastSquaresReference)
{
    // The factories below capture y by reference and run only in the loop, so the vector has to
    // live until the end of the test.
    const std::vector<double> y = logSizes();
    const struct {
        std::function<Regression*()> make;
        std::vector<double> coefficients;
        double rSquared;
        double at035, at055, at085;
        double tolerance; // the cubic's correlation solution keeps about 11 digits
    } cases[] = {
        {[&] { return new LinearRegression(kPositions, y.data(), kLadder); },
         {2.429044413326836, -1.6381103426285597}, 0.9892350799967985, 1.8557057934068402,
         1.528083724881128, 1.0366506220925604, 1e-12},
        {[&] { return new QuadraticRegression(kPositions, y.data(), kLadder); },
         {2.538819328001676, -2.2809025403866188, 0.6652971922222364}, 0.9976383917123426,
         1.8220023449135838, 1.4855753314362623, 1.0807293900536161, 1e-12},
        {[&] { return new CubicRegression(kPositions, y.data(), kLadder); },
         {2.6247157235281144, -3.1545220840655332, 2.80197383377947, -1.4521902516307976},
         0.9997549678940866, 1.8016121317044926, 1.495717508895287, 1.0759717086953147, 1e-11},
    };
    for (const auto& c : cases) {
        std::unique_ptr<Regression> r(c.make());
        ASSERT_TRUE(r->isFitted());
        EXPECT_EQ(r->errorCode(), 0u);
        EXPECT_EQ(r->pointCount(), kLadder);
        double got[Regression::kMaxCoefficients] = {};
        // Coefficients come lowest power first, so the line at 0.35 is 2.42904 - 1.63811 · 0.35 =
        // 1.85571. The count must match before the loop compares the entries of got.
        ASSERT_EQ(r->coefficients(got, Regression::kMaxCoefficients),
                  static_cast<int>(c.coefficients.size()));
        for (size_t i = 0; i < c.coefficients.size(); ++i)
            EXPECT_NEAR(got[i], c.coefficients[i], 1e-10 * std::fabs(c.coefficients[i])) << i;
        EXPECT_NEAR(r->rSquared(), c.rSquared, c.tolerance);
        EXPECT_NEAR(valueAt(*r, 0.35), c.at035, c.tolerance);
        EXPECT_NEAR(valueAt(*r, 0.55), c.at055, c.tolerance);
        EXPECT_NEAR(valueAt(*r, 0.85), c.at085, c.tolerance);
    }
}

TEST(Regression, LineThroughOriginAndRanges)
{
    const double xs[] = {1, 2, 3};
    const double ys[] = {2, 3, 7};
    LinearRegression r(xs, ys, 3, true);
    ASSERT_TRUE(r.isFitted());
    double c[2];
    r.coefficients(c, 2);
    EXPECT_EQ(c[0], 0.0);
    EXPECT_DOUBLE_EQ(c[1], 29.0 / 14.0);
    EXPECT_EQ(r.rSquared(), -1.0);
    EXPECT_EQ(r.xMin(), 1);
    EXPECT_EQ(r.xMax(), 3);
    EXPECT_EQ(r.yMin(), 2);
    EXPECT_EQ(r.yMax(), 7);

    // A partial copy never writes past the caller's capacity.
    double one[1] = {-5};
    // The result is the number of coefficients the method has, not the number copied, so a caller
    // can tell that its buffer was too small.
    EXPECT_EQ(r.coefficients(one, 1), 2);
    EXPECT_EQ(one[0], 0.0);
}

// scipy CubicSpline(bc_type='natural') and numpy.interp on the ladder.
TEST(Regression, LocalCurvesMatchReference)
{
    const std::vector<double> y = logSizes();
    CubicSplineRegression spline(kPositions, y.data(), kLadder);
    PiecewiseLinearRegression segments(kPositions, y.data(), kLadder);
    ASSERT_TRUE(spline.isFitted());
    ASSERT_TRUE(segments.isFitted());
    EXPECT_TRUE(spline.isMonotonic());
    EXPECT_FALSE(spline.isIncreasing());
    EXPECT_EQ(spline.rSquared(), -1.0);
    EXPECT_EQ(spline.coefficients(nullptr, 0), 0);

    // The curves differ outside the data: the spline continues its end cubics, while the segments
    // hold the end values log10(250) = 2.39794 and log10(10) = 1. Inside, the segment from 0.31 to
    // 0.42 gives 1.87506 - 0.04/0.11 · 0.17609 = 1.81103 at 0.35.
    const struct { double x, spline, segments; } cases[] = {
        {0.05, 2.4843747977027033, 2.3979400086720375}, // below the first point
        {0.35, 1.8103169569870352, 1.8110280782805432},
        {0.55, 1.4942969213285053, 1.4972593426524294},
        {0.85, 1.0743848557229752, 1.0733713579398674},
        {0.95, 0.9256151442770251, 1.0}, // beyond the last point
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(valueAt(spline, c.x), c.spline, 1e-13) << c.x;
        EXPECT_NEAR(valueAt(segments, c.x), c.segments, 1e-13) << c.x;
    }
}

TEST(Regression, LocalCurvesSortTheirPoints)
{
    const double xs[] = {0.5, 0.1, 0.3, 0.9, 0.7};
    const double ys[] = {5, 1, 3, 9, 7};
    // In the given order the y values 5, 1, 3, 9, 7 would fail the monotonic check, so the points
    // must be sorted before that check is made.
    CubicSplineRegression spline(xs, ys, 5);
    ASSERT_TRUE(spline.isFitted());
    EXPECT_TRUE(spline.isIncreasing());
    EXPECT_NEAR(valueAt(spline, 0.4), 4.0, 1e-12); // the points lie on a line
    PiecewiseLinearRegression segments(xs, ys, 5);
    EXPECT_NEAR(valueAt(segments, 0.2), 2.0, 1e-12);
}

// Linearised least squares xy = k + y0·x + x0·y by numpy.linalg.lstsq, then K as
// the mean of (x - x0)(y - y0).
TEST(Regression, ElderSouthernMatchesReference)
{
    ElderSouthernRegression r(kPositions, kSizes, kLadder);
    ASSERT_TRUE(r.isFitted());
    double c[5];
    ASSERT_EQ(r.coefficients(c, 5), 5);
    // Expanding (x - x0)(y - y0) = K gives the linear form above, with the constant K - x0·y0. The
    // value at zero is derived: y0 - K/x0 = -30.948 + 696.674 = 665.726. x0 and y0 are negative,
    // so their tolerances below change the sign to stay positive.
    const double K = 38.35440211516315, y0 = -30.948235280019837, yAtZero = 665.7260460563878,
                 x0 = -0.05505356397194561;
    EXPECT_NEAR(c[0], K, 1e-10 * K);
    EXPECT_NEAR(c[1], y0, 1e-10 * -y0);
    EXPECT_NEAR(c[2], yAtZero, 1e-10 * yAtZero);
    EXPECT_NEAR(c[3], x0, 1e-10 * -x0);
    EXPECT_NEAR(c[4], 1.0 / (yAtZero - y0), 1e-10 / (yAtZero - y0));
    EXPECT_NEAR(valueAt(r, 0.5), K / (0.5 - x0) + y0, 1e-9);
    // This method reports 0, whereas the logistic, the spline and the line through the origin
    // report -1.
    EXPECT_EQ(r.rSquared(), 0.0);
}

TEST(Regression, LogisticOnLadder)
{
    LogisticRegression r(kPositions, kSizes, kLadder);
    ASSERT_TRUE(r.isFitted());
    double c[4];
    ASSERT_EQ(r.coefficients(c, 4), 4);
    // The four weighted passes, recomputed by a separate Python implementation.
    const double expected[] = {289.9144081423317, 1.9230773932592675, 0.17671457415794317,
                               0.18013721639611546};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(c[i], expected[i], 1e-11 * expected[i]) << i;
    EXPECT_NEAR(valueAt(r, 0.2), 127.88604147632576, 1e-9);
    EXPECT_NEAR(valueAt(r, 0.55), 29.51530854813981, 1e-9);
    EXPECT_EQ(r.rSquared(), -1.0);

    double y = 0;
    // A negative x has no real value under the fractional power (x/C)^B, so evaluate refuses it.
    // At x = 0 the power is 0 and the curve gives (A - D)/1 + D = A.
    EXPECT_FALSE(r.evaluate(-0.1, y));
    EXPECT_FALSE(r.evaluate(std::nan(""), y));
    EXPECT_TRUE(r.evaluate(0.0, y));
    EXPECT_NEAR(y, expected[0], 1e-9); // A at the origin
}

TEST(Regression, LogisticLeavesOutPointsAtTheOrigin)
{
    const double xs[] = {0, 1, 0, 2, 4, 8};
    const double ys[] = {0.1, 0.2, 0.1, 0.5, 0.9, 1.2};
    LogisticRegression r(xs, ys, 6);
    EXPECT_FALSE(r.isFitted());
    EXPECT_EQ(r.errorCode(), 2u);
    // Two of the six points have x = 0, and the 4 that remain are too few for the fit. The count
    // reports the points left, not those passed in.
    EXPECT_EQ(r.pointCount(), 4);
    EXPECT_EQ(r.xMin(), 0.0); // the ranges still cover every point given
}

TEST(Regression, ErrorCodesAndMessages)
{
    const double one[] = {1};
    const double flatX[] = {2, 2, 2, 2};
    const double rising[] = {1, 2, 3, 4};
    const double zigzagX[] = {1, 2, 3, 4, 5};
    const double zigzagY[] = {1, 3, 2, 4, 5};
    std::vector<double> manyX(96), manyY(96);
    for (int i = 0; i < 96; ++i) {
        manyX[i] = i;
        manyY[i] = 2.0 * i;
    }
    // y = 3 on one line, x = 1 on another: no hyperbola.
    const double crossX[] = {1, 1, 2, 4};
    // All four points satisfy (x - 1)(y - 3) = 0. The linear system has a unique solution with x0
    // = 1 and y0 = 3, but K comes out as 0, so a check for a singular system alone would not
    // notice this case.
    const double crossY[] = {5, 6, 3, 3};

    const struct {
        const char* what;
        std::function<Regression*()> make;
        uint32_t code;
        const char* message;
    } cases[] = {
        {"one point line", [&] { return new LinearRegression(one, one, 1); }, 2,
         "Unable to calculate regression: Too few data points"},
        {"two point quadratic", [&] { return new QuadraticRegression(rising, rising, 2); }, 2,
         "Unable to calculate regression: Too few data points"},
        {"three point cubic", [&] { return new CubicRegression(rising, rising, 3); }, 2,
         "Unable to calculate regression: Too few data points"},
        {"one point hyperbola", [&] { return new ElderSouthernRegression(one, one, 1); }, 2,
         "Unable to calculate regression: Too few data points"},
        {"one point segments", [&] { return new PiecewiseLinearRegression(one, one, 1); }, 2,
         "Unable to calculate regression: Too few data points"},
        {"four point spline", [&] { return new CubicSplineRegression(rising, rising, 4); }, 2,
         "Unable to calculate regression: Too few data points"},
        {"96 point spline",
         [&] { return new CubicSplineRegression(manyX.data(), manyY.data(), 96); }, 3,
         "Unable to calculate regression: Too many data points"},
        {"zigzag spline", [&] { return new CubicSplineRegression(zigzagX, zigzagY, 5); }, 1,
         "Unable to calculate regression: Data must be monotonic"},
        {"zigzag segments",
         [&] { return new PiecewiseLinearRegression(zigzagX, zigzagY, 5); }, 1,
         "Unable to calculate regression: Data must be monotonic"},
        {"vertical line", [&] { return new LinearRegression(flatX, rising, 4); }, 4,
         "Unable to calculate regression: Internal math error"},
        {"spline on repeated x",
         [&] {
             // The y values, taken from zigzagX, rise steadily, so the monotonic check passes and
             // the repeated 2 is what fails. static keeps the array alive after the lambda has
             // returned.
             static const double x[] = {1, 2, 2, 3, 4};
             return new CubicSplineRegression(x, zigzagX, 5);
         },
         4, "Unable to calculate regression: Internal math error"},
        {"degenerate hyperbola",
         [&] { return new ElderSouthernRegression(crossX, crossY, 4); }, 4,
         "Unable to calculate regression: Internal math error"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<Regression> r(c.make());
        EXPECT_FALSE(r->isFitted()) << c.what;
        // The order of these checks matters: solveX below replaces the constructor's code with 7,
        // and errorText follows it, so the reason for the failed fit has to be read first. Until
        // then equation returns that same reason in place of a formula.
        EXPECT_EQ(r->errorCode(), c.code) << c.what;
        EXPECT_EQ(errorTextOf(*r), c.message) << c.what;
        EXPECT_EQ(equationOf(*r), c.message) << c.what;
        double y = 0;
        EXPECT_FALSE(r->evaluate(1.0, y)) << c.what;
        double x = 0;
        EXPECT_FALSE(r->solveX(1.0, x)) << c.what;
        EXPECT_EQ(r->errorCode(), 7u) << c.what;
        EXPECT_EQ(errorTextOf(*r), "There is no real root") << c.what;
    }

    // The index is the code. Code 8 and the far larger 1000 give the same general text, so an
    // unknown code must not be used as an index past the table.
    const char* const table[] = {"",
                                 "Unable to calculate regression: Data must be monotonic",
                                 "Unable to calculate regression: Too few data points",
                                 "Unable to calculate regression: Too many data points",
                                 "Unable to calculate regression: Internal math error",
                                 "Multiple solutions were found.",
                                 "The y value is below YMin or above YMax.",
                                 "There is no real root",
                                 "Unable to calculate regression"};
    for (uint32_t code = 0; code < 9; ++code)
        EXPECT_STREQ(Regression::errorMessage(code), table[code]) << code;
    EXPECT_STREQ(Regression::errorMessage(1000), "Unable to calculate regression");
}

TEST(Regression, SplineAcceptsNinetyFivePoints)
{
    std::vector<double> xs(95), ys(95);
    for (int i = 0; i < 95; ++i) {
        xs[i] = i;
        ys[i] = std::sqrt(i + 1.0);
    }
    CubicSplineRegression r(xs.data(), ys.data(), 95);
    ASSERT_TRUE(r.isFitted());
    EXPECT_NEAR(valueAt(r, 94), std::sqrt(95.0), 1e-12);
    double x = 0;
    // 95 points are accepted where 96 give code 3. √50 is the y of the knot at x = 49, so the
    // inverse has to land on it.
    ASSERT_TRUE(r.solveX(std::sqrt(50.0), x));
    EXPECT_NEAR(x, 49.0, 1e-12);
}

TEST(Regression, ErrorTextRespectsTheBuffer)
{
    const double one[] = {1};
    LinearRegression r(one, one, 1);
    char small[10];
    // Nine characters and the terminator fill the ten bytes: a long text is cut but stays
    // terminated.
    EXPECT_STREQ(r.errorText(small, sizeof small), "Unable to");
    char untouched[4] = {'a', 'b', 'c', '\0'};
    // With a capacity of 0 there is no room even for the terminator, so nothing may be written.
    r.errorText(untouched, 0);
    EXPECT_STREQ(untouched, "abc");
    EXPECT_STREQ(r.equation("x", "y", small, sizeof small), "Unable to");

    // A fitted curve reports no error text, even after a range warning.
    const double xs[] = {1, 2, 3};
    LinearRegression line(xs, xs, 3);
    double x = 0;
    EXPECT_TRUE(line.solveX(-5, x));
    EXPECT_EQ(line.errorCode(), 6u);
    EXPECT_EQ(errorTextOf(line), "");
}

TEST(Regression, EquationTexts)
{
    auto linear = [](double slope, double intercept) {
        const double xs[] = {0, 1, 2, 4};
        double ys[4];
        for (int i = 0; i < 4; ++i)
            ys[i] = slope * xs[i] + intercept;
        return std::make_unique<LinearRegression>(xs, ys, 4);
    };
    // The sign of a later term goes into the operator, giving "x - 3" and not "x + -3", while the
    // leading term keeps its own sign.
    EXPECT_EQ(equationOf(*linear(2, -3)), "y = 2 * x - 3");
    EXPECT_EQ(equationOf(*linear(-0.5, 1.25)), "y = -0.5 * x + 1.25");
    // Numbers carry at most three significant digits, as with %.3G: 12345 becomes 1.23E+04,
    // 0.0001234 stays in plain notation, and 1.5e-5 is small enough to need an exponent.
    EXPECT_EQ(equationOf(*linear(12345, 0.0001234), "Rf", "MW"), "MW = 1.23E+04 * Rf + 0.000123");
    EXPECT_EQ(equationOf(*linear(1.5e-5, -0.02)), "y = 1.5E-05 * x - 0.02");
    EXPECT_EQ(equationOf(*linear(4.5e7, -1.23e8)), "y = 4.5E+07 * x - 1.23E+08");

    const double xs[] = {-2, -1, 0, 1, 2, 3};
    double q[6], c[6];
    for (int i = 0; i < 6; ++i) {
        const double x = xs[i];
        q[i] = -0.5 * x * x + 2 * x - 3;
        c[i] = 2 * x * x * x - x * x + 0.5 * x - 7;
    }
    // The layouts differ by method: the quadratic writes its linear term as "2 x", the cubic as
    // "0.5 * x". A coefficient of 1 is written out in both. The comparison is exact, down to the
    // blanks.
    EXPECT_EQ(equationOf(QuadraticRegression(xs, q, 6)), "y = -0.5 * (x)^2 + 2 x - 3");
    double q2[6];
    for (int i = 0; i < 6; ++i)
        q2[i] = xs[i] * xs[i] - 4 * xs[i] + 1;
    EXPECT_EQ(equationOf(QuadraticRegression(xs, q2, 6)), "y = 1 * (x)^2 - 4 x + 1");
    EXPECT_EQ(equationOf(CubicRegression(xs, c, 6)),
              "y = 2 * (x)^3 - 1 * (x)^2 + 0.5 * x - 7");

    const double doses[] = {0.5, 1, 2, 4, 8, 16, 32, 64};
    const double response[] = {0.164, 0.212, 0.391, 0.724, 1.251, 1.731, 2.164, 2.339};
    // Negating the responses mirrors the curve: A and D change sign while B and C stay. D is
    // printed twice, first subtracted and then added, so a negative D turns the first operator
    // into + and the second into -.
    double negated[8];
    for (int i = 0; i < 8; ++i)
        negated[i] = -response[i];
    EXPECT_EQ(equationOf(LogisticRegression(doses, response, 8)),
              "y = (0.12 - 2.43 ) / ( 1 + ( x / 8.36 )^1.43) + 2.43");
    // A negative D: one sign character, never two.
    EXPECT_EQ(equationOf(LogisticRegression(doses, negated, 8)),
              "y = (-0.12 + 2.43 ) / ( 1 + ( x / 8.36 )^1.43) - 2.43");

    double hyperbola[6];
    const double hx[] = {1.5, 2, 3, 5, 9, 17};
    for (int i = 0; i < 6; ++i)
        hyperbola[i] = 2.0 / (hx[i] - 1.0) + 3.0;
    EXPECT_EQ(equationOf(ElderSouthernRegression(hx, hyperbola, 6)),
              " (y - 3) * ( x - 1) = 2");
    // Both asymptotes are negative here, so subtracting them prints as +: y0 = -30.948 gives "y +
    // 30.9" and x0 = -0.05505 gives "x + 0.0551". The leading blank belongs to the text.
    EXPECT_EQ(equationOf(ElderSouthernRegression(kPositions, kSizes, kLadder)),
              " (y + 30.9) * ( x + 0.0551) = 38.4");

    const double ly[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(equationOf(PiecewiseLinearRegression(ly, ly, 5)),
              "A single equation is not available for this method");
    EXPECT_EQ(equationOf(CubicSplineRegression(ly, ly, 5)),
              "A single equation is not available for this method");
    // Null names print as empty text; the blanks around them remain, hence two between * and -.
    EXPECT_EQ(equationOf(*linear(2, -3), nullptr, nullptr), " = 2 *  - 3");
}

// For every method: the x found for a y is the x that evaluates to it.
TEST(Regression, InverseUndoesEvaluation)
{
    const std::vector<double> y = logSizes();
    const struct {
        const char* name;
        std::function<Regression*()> make;
        // The cubic and the spline are inverted by solving a cubic equation, and the three-root
        // formula holds its angle constants to only ten digits. They get 1e-9 where the other
        // methods are held to 1e-12.
        double tolerance;
    } methods[] = {
        {"linear", [&] { return new LinearRegression(kPositions, y.data(), kLadder); }, 1e-12},
        {"quadratic", [&] { return new QuadraticRegression(kPositions, y.data(), kLadder); },
         1e-12},
        {"cubic", [&] { return new CubicRegression(kPositions, y.data(), kLadder); }, 1e-9},
        {"logistic", [&] { return new LogisticRegression(kPositions, kSizes, kLadder); }, 1e-12},
        {"point to point",
         [&] { return new PiecewiseLinearRegression(kPositions, y.data(), kLadder); }, 1e-12},
        {"cubic spline",
         [&] { return new CubicSplineRegression(kPositions, y.data(), kLadder); }, 1e-9},
        {"elder southern",
         [&] { return new ElderSouthernRegression(kPositions, kSizes, kLadder); }, 1e-12},
    };
    const double probes[] = {0.1, 0.2, 0.31, 0.45, 0.58, 0.66, 0.83, 0.88};
    for (const auto& m : methods) {
        std::unique_ptr<Regression> r(m.make());
        ASSERT_TRUE(r->isFitted()) << m.name;
        for (double x : probes) {
            const double value = valueAt(*r, x);
            double back = -1;
            ASSERT_TRUE(r->solveX(value, back)) << m.name << " at " << x;
            EXPECT_NEAR(back, x, m.tolerance) << m.name << " at " << x;
            // yMin and yMax belong to the data, not to the fitted curve, so a least-squares fit
            // can leave the range even at an inner x: the line at 0.88 gives 2.42904 - 1.63811 ·
            // 0.88 = 0.98751, below log10(10) = 1, and code 6 is expected.
            const bool inside = value >= r->yMin() && value <= r->yMax();
            EXPECT_EQ(r->errorCode(), inside ? 0u : 6u) << m.name << " at " << x;
        }
    }
}

TEST(Regression, InverseOutsideTheDataStillAnswers)
{
    const std::vector<double> y = logSizes();
    // log10(300) lies above the largest size: extrapolated answers with warning 6.
    const double high = std::log10(300.0);
    LinearRegression line(kPositions, y.data(), kLadder);
    double x = 0;
    ASSERT_TRUE(line.solveX(high, x));
    EXPECT_EQ(line.errorCode(), 6u);
    // The answer is 0.04808 / -1.63811 = -0.0293, a position before the start of the ladder. It
    // still counts as success: code 6 is a warning, not a failure.
    EXPECT_NEAR(x, (high - 2.429044413326836) / -1.6381103426285597, 1e-12);

    CubicSplineRegression spline(kPositions, y.data(), kLadder);
    ASSERT_TRUE(spline.solveX(high, x));
    EXPECT_EQ(spline.errorCode(), 6u);
    EXPECT_LT(x, kPositions[0]);
    // Feeding x back shows that solveX and evaluate extend the curve below the first position in
    // the same way.
    EXPECT_NEAR(valueAt(spline, x), high, 1e-9);

    // A y equal to an end value is answered but still warned about.
    ASSERT_TRUE(spline.solveX(y[0], x));
    EXPECT_EQ(spline.errorCode(), 6u);
    EXPECT_NEAR(x, kPositions[0], 1e-9);

    // The next inverse starts from a clean code.
    ASSERT_TRUE(spline.solveX(y[4], x));
    // The 6 from the previous call must not linger. y[4] belongs to an inner point, so no warning
    // is due.
    EXPECT_EQ(spline.errorCode(), 0u);
}

TEST(Regression, PointToPointEndsAndExtrapolation)
{
    const double xs[] = {1, 2, 3};
    const double ys[] = {10, 20, 30};
    PiecewiseLinearRegression r(xs, ys, 3);
    EXPECT_EQ(valueAt(r, 0), 10);
    EXPECT_EQ(valueAt(r, 4), 30);
    double x = 0;
    // evaluate holds the end values outside the data, but solveX extends the last segment: 3 + (40
    // - 30)/10 = 4. The two are not inverses out there, since evaluate at 4 gives 30.
    ASSERT_TRUE(r.solveX(40, x));
    EXPECT_DOUBLE_EQ(x, 4);
    EXPECT_EQ(r.errorCode(), 6u);
    ASSERT_TRUE(r.solveX(10, x));
    EXPECT_DOUBLE_EQ(x, 1);
    EXPECT_EQ(r.errorCode(), 6u);
    ASSERT_TRUE(r.solveX(25, x));
    EXPECT_DOUBLE_EQ(x, 2.5);
    EXPECT_EQ(r.errorCode(), 0u);

    // Falling data: segment search runs the other way.
    const double down[] = {30, 20, 10};
    PiecewiseLinearRegression falling(xs, down, 3);
    // On falling data segment 0 covers y from 30 to 20 and segment 1 from 20 to 10. A y outside
    // goes to the nearer end segment and sets code 6; solveX then extends that segment, so y = 5
    // gives 2 + (20 - 5)/10 = 3.5.
    EXPECT_EQ(falling.segmentOf(25), 0);
    EXPECT_EQ(falling.segmentOf(15), 1);
    EXPECT_EQ(falling.segmentOf(35), 0);
    EXPECT_EQ(falling.errorCode(), 6u);
    EXPECT_EQ(falling.segmentOf(5), 1);
    ASSERT_TRUE(falling.solveX(5, x));
    EXPECT_DOUBLE_EQ(x, 3.5);
}

TEST(Regression, InverseWithoutAnAnswer)
{
    // A curve that takes one value only: no x for any other y.
    const double xs[] = {1, 2, 3, 4};
    const double flat[] = {5, 5, 5, 5};
    QuadraticRegression constant(xs, flat, 4);
    ASSERT_TRUE(constant.isFitted());
    double x = -1;
    EXPECT_FALSE(constant.solveX(6, x));
    EXPECT_EQ(constant.errorCode(), 7u);
    // A failed inverse leaves x as it was, so the -1 set above must survive.
    EXPECT_EQ(x, -1);

    // A parabola opening upwards never goes below its vertex.
    const double bx[] = {1, 2, 3, 5};
    double bowl[4];
    for (int i = 0; i < 4; ++i)
        bowl[i] = (bx[i] - 2.5) * (bx[i] - 2.5) + 1;
    QuadraticRegression parabola(bx, bowl, 4);
    EXPECT_FALSE(parabola.solveX(0.5, x));
    // 0.5 is also below yMin = 1.25, which alone would mean code 6; the missing root takes
    // precedence.
    EXPECT_EQ(parabola.errorCode(), 7u);
    // Above it both roots exist (2 and 3); the one nearer the mean x (2.75) wins.
    ASSERT_TRUE(parabola.solveX(1.25, x));
    EXPECT_NEAR(x, 3.0, 1e-12);
    ASSERT_TRUE(parabola.solveX(5, x)); // roots 0.5 and 4.5
    EXPECT_NEAR(x, 4.5, 1e-12);

    LinearRegression level(xs, flat, 4);
    // 5 is the height of the line itself, so each x would do. A zero slope singles out none of
    // them, and the inverse fails.
    EXPECT_FALSE(level.solveX(5, x));
    EXPECT_EQ(level.errorCode(), 7u);

    // Logistic values beyond the asymptotes are never taken.
    const double doses[] = {0.5, 1, 2, 4, 8, 16, 32, 64};
    const double response[] = {0.164, 0.212, 0.391, 0.724, 1.251, 1.731, 2.164, 2.339};
    LogisticRegression logistic(doses, response, 8);
    // Inverting needs (x/C)^B = (A - y)/(y - D). With A about 0.12 and D about 2.43, both y = 3
    // and y = 0 make the right side negative, and no positive x has such a power.
    EXPECT_FALSE(logistic.solveX(3.0, x));
    EXPECT_EQ(logistic.errorCode(), 7u);
    EXPECT_FALSE(logistic.solveX(0.0, x));
    EXPECT_EQ(logistic.errorCode(), 7u);

    double hyperbola[6];
    const double hx[] = {1.5, 2, 3, 5, 9, 17};
    for (int i = 0; i < 6; ++i)
        hyperbola[i] = 2.0 / (hx[i] - 1.0) + 3.0;
    ElderSouthernRegression es(hx, hyperbola, 6);
    EXPECT_FALSE(es.solveX(3.0, x)); // the horizontal asymptote
    EXPECT_EQ(es.errorCode(), 7u);
    double y = 0;
    EXPECT_FALSE(es.evaluate(1.0, y)); // the vertical one
}

TEST(Regression, QuadraticWithoutCurvatureInvertsAsALine)
{
    const double xs[] = {0, 1, 2, 3, 4};
    const double ys[] = {1, 3, 5, 7, 9};
    QuadraticRegression r(xs, ys, 5);
    ASSERT_TRUE(r.isFitted());
    double c[3];
    r.coefficients(c, 3);
    // The fit may leave a curvature of rounding size instead of an exact 0. The quadratic formula
    // would divide by that tiny number, so solveX has to treat the curve as a line: (6 - 1)/2 =
    // 2.5.
    ASSERT_LT(std::fabs(c[2]), 1e-10);
    double x = 0;
    ASSERT_TRUE(r.solveX(6, x));
    EXPECT_NEAR(x, 2.5, 1e-12);
}

// Equation texts are stored with the analysis and must not change with the
// process locale (the application sets the user's locale at start-up).
TEST(Regression, EquationNumbersIgnoreTheProcessLocale)
{
    // A null second argument only asks for the current name. The result is copied because a later
    // setlocale call may overwrite the storage it points to.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE"))
        GTEST_SKIP() << "no locale with a decimal comma installed";
    const double xs[] = {0, 1, 2, 4};
    const double ys[] = {1.25, 0.75, 0.25, -0.75};
    LinearRegression line(xs, ys, 4);
    const std::string text = equationOf(line);
    // The text is built while the comma locale is active, and the old locale is restored before
    // the comparison. An ASSERT or a return between the two would leave the comma locale set for
    // later tests in the same process.
    std::setlocale(LC_NUMERIC, before.c_str());
    EXPECT_EQ(text, "y = -0.5 * x + 1.25");
}
