// The interpolation front end over the regression family. Logarithmic axes
// drop the points that have no logarithm and move the rest to log10 before the
// fit; every evaluation converts to and from the caller's units.
#include "curves/Interpolate.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

namespace OstrelNative {

namespace {

// Holds one fitted regression and translates between the caller's units and the axis units around
// it. The constructor filters and converts the points, and makeRegression picks the concrete class
// for the method number. After that evaluate and sampleCurve put x through log10 on the way in and
// raise ten to the result on the way out, as the two log flags ask; only a flag equal to 1 counts.
// evaluateAll goes through evaluate, while sampleCurve calls the regression directly and fills
// each slot with a number.
constexpr double kLogFloor = 1e-20;

// Indexed by EInterpolateMethod, so the order must follow the enum; a missing entry would leave a
// null name.
const char* const kMethodNames[kInterpolateMethodCount] = {
    "Linear", "Quadratic", "Cubic", "Logistic", "Point to Point", "Cubic Spline", "Elder Southern"};

// Only the linear method looks at `option`. An unknown method gives null, which the query methods
// take as no curve.
std::unique_ptr<Regression> makeRegression(int method, const double* xs, const double* ys, int n,
                                           bool option)
{
    switch (method) {
    case EInterpolateLinear:
        return std::make_unique<LinearRegression>(xs, ys, n, option);
    case EInterpolateQuadratic:
        return std::make_unique<QuadraticRegression>(xs, ys, n);
    case EInterpolateCubic:
        return std::make_unique<CubicRegression>(xs, ys, n);
    case EInterpolateLogistic:
        return std::make_unique<LogisticRegression>(xs, ys, n);
    case EInterpolatePointToPoint:
        return std::make_unique<PiecewiseLinearRegression>(xs, ys, n);
    case EInterpolateCubicSpline:
        return std::make_unique<CubicSplineRegression>(xs, ys, n, 0.0);
    case EInterpolateElderSouthern:
        return std::make_unique<ElderSouthernRegression>(xs, ys, n);
    default:
        return nullptr;
    }
}

} // namespace

const char* interpolateMethodName(int method)
{
    if (method < 0 || method >= kInterpolateMethodCount)
        return nullptr;
    return kMethodNames[method];
}

Interpolate::Interpolate(const std::vector<double>& xs, const std::vector<double>& ys, int method,
                         int32_t logX, int32_t logY, bool option)
    : mLogX(logX), mLogY(logY)
{
    // Leaves the regression null, so isValid answers false without touching the caller's error
    // code.
    if (xs.size() != ys.size())
        return;
    try {
        std::vector<double> keptX, keptY;
        keptX.reserve(xs.size());
        keptY.reserve(ys.size());
        for (size_t i = 0; i < xs.size(); ++i) {
            // The negated test drops NaN along with zero, negative values and the floor itself.
            // The whole point goes, so x and y stay paired.
            if (mLogX == 1 && !(xs[i] > kLogFloor))
                continue;
            if (mLogY == 1 && !(ys[i] > kLogFloor))
                continue;
            keptX.push_back(mLogX == 1 ? std::log10(xs[i]) : xs[i]);
            keptY.push_back(mLogY == 1 ? std::log10(ys[i]) : ys[i]);
        }
        // The count is kept in 32 bits; a longer list would not survive the cast below.
        if (keptX.size() > static_cast<size_t>(INT32_MAX))
            return;
        mPointCount = static_cast<int32_t>(keptX.size());
        // The kept lists die with this block, so a regression must copy whatever it needs later,
        // as LocalRegression does.
        mRegression = makeRegression(method, keptX.data(), keptY.data(), mPointCount, option);
    } catch (const std::bad_alloc&) {
        mRegression.reset();
    }
}

Interpolate::~Interpolate() = default;

bool Interpolate::isValid(uint32_t* errorCode) const
{
    if (!mRegression)
        return false;
    const bool fitted = mRegression->isFitted();
    if (!fitted && errorCode)
        *errorCode = mRegression->errorCode();
    return fitted;
}

bool Interpolate::evaluate(double x, double& y) const
{
    if (!mRegression)
        return false;
    double argument = x;
    if (mLogX == 1) {
        if (x < kLogFloor)
            return false;
        argument = std::log10(x);
    }
    double value = 0.0;
    if (!mRegression->evaluate(argument, value))
        return false;
    // The caller's y is written only on success. With a logarithmic y axis a fitted value of 3
    // comes back as 1000.
    y = mLogY == 1 ? std::pow(10.0, value) : value;
    return true;
}

int Interpolate::evaluateAll(double* xs, double* ys, int count) const
{
    if (!xs || !ys || count <= 0)
        return 0;
    int written = 0;
    for (int i = 0; i < count; ++i) {
        // Answers are packed in place, which works because `written` never passes `i`. On a
        // logarithmic x axis {1, -5, 10} becomes 1, 10 in front, with 2 returned if both evaluate.
        const double x = xs[i];
        if (mLogX == 1 && x < kLogFloor)
            continue;
        double y = 0.0;
        if (!evaluate(x, y))
            continue;
        xs[written] = x;
        ys[written] = y;
        ++written;
    }
    return written;
}

void Interpolate::sampleCurve(double* xs, double* ys, int n, double from, double to, double& minY,
                              double& maxY) const
{
    // Inverted limits let the first sample set both. With no samples they stay this way, minimum
    // above maximum.
    minY = DBL_MAX;
    maxY = -DBL_MAX;
    if (n <= 0 || !xs || !ys)
        return;
    // A single sample sits at `from`; there is no spacing to divide.
    const double intervals = n > 1 ? n - 1 : 1;
    double step = 0.0;
    if (mLogX == 1) {
        if (from <= kLogFloor)
            from = kLogFloor;
        // The step is in decades: four samples from 1 to 1000 give 3 / 3 = 1, hence 1, 10, 100 and
        // 1000.
        step = n > 1 ? std::log10(to / from) / intervals : 0.0;
    } else {
        step = n > 1 ? (to - from) / intervals : 0.0;
    }

    double sample = from;
    for (int k = 0; k < n; ++k) {
        if (mLogX == 1)
            sample = from * std::pow(10.0, k * step);
        else if (k > 0)
            sample += step;

        double argument = sample;
        // -20 is log10 of the floor, so the logarithm is not taken at or below it.
        if (mLogX == 1)
            argument = sample <= kLogFloor ? -20.0 : std::log10(sample);
        if (argument < -1e20)
            argument = -1e20;

        double value = 0.0;
        // A sample without an answer keeps the value 0, which a logarithmic y axis shows as 1, and
        // it counts towards minY and maxY.
        if (mRegression) {
            double evaluated = 0.0;
            if (mRegression->evaluate(argument, evaluated))
                value = evaluated;
        }
        // The clamp keeps the power between 1e-20 and 1e20; an exponent such as 400 would overflow
        // to infinity.
        const double output = mLogY == 1 ? std::pow(10.0, std::clamp(value, -20.0, 20.0)) : value;
        xs[k] = sample;
        ys[k] = output;
        minY = std::min(minY, output);
        maxY = std::max(maxY, output);
    }
}

} // namespace OstrelNative
