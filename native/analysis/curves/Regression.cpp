// The regression classes: fits through the curve-fitting routines, evaluation,
// inversion with its error codes, and the equation texts. Numbers in the texts
// are written with a full stop whatever the process locale, so a text reads the
// same on every machine.
#include "curves/Regression.h"

#include <algorithm>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <locale.h>
#include <new>
#include <numeric>

namespace OstrelNative {

namespace {

// Each regression fits itself in its constructor and leaves the outcome in mFitted and mErrorCode.
// evaluate then goes from x to y, and solveX goes back from y to x. solveX also rewrites
// mErrorCode: beginSolve clears it, a range check may set a warning, and noAnswer records a
// failure. The point-to-point and spline classes build on LocalRegression, which sorts the points
// and tests their direction; their own constructors decide whether the fit stands. The base
// constructor gathers the y limits that the range checks use.
constexpr double kFlat = 1e-10;

const char* nameOr(const char* name)
{
    return name ? name : "";
}

// Used with fabs so that a negative term prints as "- 3" and not "+ -3". Zero takes the plus sign.
char signOf(double v)
{
    return v < 0.0 ? '-' : '+';
}

// Null lists and negative counts become zero points, so bad input ends as too few points and is
// not read.
int usableCount(const double* xs, const double* ys, int n)
{
    return (xs && ys && n > 0) ? n : 0;
}

// Returns the full count whatever the capacity, so a null `out` can be used to ask how many there
// are. A negative capacity copies nothing.
int copyCoefficients(const double* values, int count, double* out, int capacity)
{
    if (out)
        std::copy(values, values + std::min(count, std::max(capacity, 0)), out);
    return count;
}

} // namespace

void formatCurveText(char* buffer, uint16_t size, const char* format, ...)
{
    if (!buffer || size == 0)
        return;
    // uselocale changes the calling thread only, so other threads keep their number format. The
    // locale object is made once and kept. If it cannot be made, the text is written in the
    // current locale.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    const locale_t previous = cLocale ? uselocale(cLocale) : locale_t(0);
    va_list args;
    va_start(args, format);
    // Cuts a long text to `size` and still ends it with a null character.
    std::vsnprintf(buffer, size, format, args);
    va_end(args);
    // The thread's former locale must come back, or the caller's own number formatting would
    // change.
    if (cLocale)
        uselocale(previous);
}

// --- Regression ------------------------------------------------------------

Regression::Regression(const double* xs, const double* ys, int n)
    : mXMin(DBL_MAX), mXMax(-DBL_MAX), mYMin(DBL_MAX), mYMax(-DBL_MAX)
{
    // With no points the limits keep their inverted starting values, minimum above maximum.
    mPointCount = usableCount(xs, ys, n);
    for (int i = 0; i < mPointCount; ++i) {
        mXMin = std::min(mXMin, xs[i]);
        mXMax = std::max(mXMax, xs[i]);
        mYMin = std::min(mYMin, ys[i]);
        mYMax = std::max(mYMax, ys[i]);
    }
}

Regression::~Regression() = default;

const char* Regression::errorMessage(uint32_t code)
{
    switch (code) {
    case Regression::ENoError:
        return "";
    case Regression::ENotMonotonic:
        return "Unable to calculate regression: Data must be monotonic";
    case Regression::ETooFewPoints:
        return "Unable to calculate regression: Too few data points";
    case Regression::ETooManyPoints:
        return "Unable to calculate regression: Too many data points";
    case Regression::EMathError:
        return "Unable to calculate regression: Internal math error";
    case Regression::EMultipleSolutions:
        return "Multiple solutions were found.";
    case Regression::EOutsideDataRange:
        return "The y value is below YMin or above YMax.";
    case Regression::ENoRealRoot:
        return "There is no real root";
    default:
        return "Unable to calculate regression";
    }
}

int Regression::coefficients(double*, int) const
{
    return 0;
}

// -1.0 stands for "no fit quality" in a class that does not override this.
double Regression::rSquared() const
{
    return -1.0;
}

char* Regression::errorText(char* buffer, uint16_t size) const
{
    // A fitted curve gives an empty text, even when an earlier solveX left a code behind.
    formatCurveText(buffer, size, "%s", mFitted ? "" : errorMessage(mErrorCode));
    return buffer;
}

// Must run first in solveX. On an unfitted curve it replaces the fit's own error with ENoRealRoot,
// so read that error before solving.
bool Regression::beginSolve()
{
    mErrorCode = ENoError;
    if (!mFitted) {
        mErrorCode = ENoRealRoot;
        return false;
    }
    return true;
}

// A warning, not a failure: with fitted y from 10 to 50, asking a sloped line for 60 sets the code
// and still extrapolates. A later noAnswer overwrites it.
void Regression::checkRange(double y)
{
    if (y < mYMin || y > mYMax)
        mErrorCode = EOutsideDataRange;
}

bool Regression::noAnswer()
{
    mErrorCode = ENoRealRoot;
    return false;
}

// --- LinearRegression ------------------------------------------------------

LinearRegression::LinearRegression(const double* xs, const double* ys, int n, bool throughOrigin)
    : Regression(xs, ys, n)
{
    // Testing the count first also keeps null lists, counted as zero points, away from the fit
    // routine.
    if (mPointCount < 2) {
        mErrorCode = ETooFewPoints;
        return;
    }
    if (!linearFit(xs, ys, mPointCount, mIntercept, mSlope, mRSquared, throughOrigin)) {
        mErrorCode = EMathError;
        return;
    }
    mFitted = true;
}

LinearRegression::~LinearRegression() = default;

int LinearRegression::coefficients(double* out, int capacity) const
{
    const double values[] = {mIntercept, mSlope};
    return copyCoefficients(values, 2, out, capacity);
}

bool LinearRegression::solveX(double y, double& x)
{
    if (!beginSolve())
        return false;
    checkRange(y);
    // Written as a negation so that a NaN slope is refused along with a nearly flat one, where the
    // division would blow up.
    if (!(std::fabs(mSlope) > kFlat))
        return noAnswer();
    // With slope 2 and intercept 1, y = 7 gives (7 - 1) / 2 = 3.
    x = (y - mIntercept) / mSlope;
    return true;
}

bool LinearRegression::evaluate(double x, double& y) const
{
    if (!mFitted)
        return false;
    y = mSlope * x + mIntercept;
    return true;
}

double LinearRegression::rSquared() const
{
    return mRSquared;
}

char* LinearRegression::equation(const char* xName, const char* yName, char* buffer,
                                 uint16_t size) const
{
    if (!mFitted)
        return errorText(buffer, size);
    formatCurveText(buffer, size, "%s = %.3G * %s %c %.3G", nameOr(yName), mSlope, nameOr(xName),
               signOf(mIntercept), std::fabs(mIntercept));
    return buffer;
}

// --- QuadraticRegression ---------------------------------------------------

QuadraticRegression::QuadraticRegression(const double* xs, const double* ys, int n)
    : Regression(xs, ys, n)
{
    if (mPointCount < 3) {
        mErrorCode = ETooFewPoints;
        return;
    }
    // Kept for solveX, which uses it to choose between two roots.
    mMeanX = std::accumulate(xs, xs + mPointCount, 0.0) / mPointCount;
    if (!quadraticFit(xs, ys, mPointCount, mC, mRSquared)) {
        mErrorCode = EMathError;
        return;
    }
    mFitted = true;
}

QuadraticRegression::~QuadraticRegression() = default;

int QuadraticRegression::coefficients(double* out, int capacity) const
{
    return copyCoefficients(mC, 3, out, capacity);
}

bool QuadraticRegression::solveX(double y, double& x)
{
    if (!beginSolve())
        return false;
    checkRange(y);
    // Without a real square term the root formula would divide by almost zero, so the curve is
    // solved as a straight line.
    if (std::fabs(mC[2]) < kFlat) {
        if (std::fabs(mC[1]) < 1e-20)
            return noAnswer(); // a flat curve takes one value only
        x = (y - mC[0]) / mC[1];
        return true;
    }
    // Discriminant of the curve shifted down by y. A negative value means the parabola never
    // reaches y; the negated test below also refuses NaN.
    const double disc = mC[1] * mC[1] - 4.0 * mC[2] * (mC[0] - y);
    if (!(disc >= 0.0))
        return noAnswer();
    const double root = std::sqrt(disc);
    const double rMinus = (-root - mC[1]) / (2.0 * mC[2]);
    const double rPlus = (root - mC[1]) / (2.0 * mC[2]);
    // Takes the root nearer the mean of the measured x values. For y = x² with mean 3, y = 4 gives
    // -2 and 2 at distances 5 and 1, so 2 wins. A tie takes rMinus.
    x = std::fabs(rMinus - mMeanX) > std::fabs(rPlus - mMeanX) ? rPlus : rMinus;
    return true;
}

bool QuadraticRegression::evaluate(double x, double& y) const
{
    if (!mFitted)
        return false;
    y = mC[0] + x * (mC[1] + x * mC[2]);
    return true;
}

double QuadraticRegression::rSquared() const
{
    return mRSquared;
}

char* QuadraticRegression::equation(const char* xName, const char* yName, char* buffer,
                                    uint16_t size) const
{
    if (!mFitted)
        return errorText(buffer, size);
    const char* x = nameOr(xName);
    formatCurveText(buffer, size, "%s = %.3G * (%s)^2 %c %.3G %s %c %.3G", nameOr(yName), mC[2], x,
               signOf(mC[1]), std::fabs(mC[1]), x, signOf(mC[0]), std::fabs(mC[0]));
    return buffer;
}

// --- CubicRegression -------------------------------------------------------

CubicRegression::CubicRegression(const double* xs, const double* ys, int n)
    : Regression(xs, ys, n)
{
    // Four coefficients need at least four points.
    if (mPointCount < 4) {
        mErrorCode = ETooFewPoints;
        return;
    }
    mMeanX = std::accumulate(xs, xs + mPointCount, 0.0) / mPointCount;
    if (!cubicFit(xs, ys, mPointCount, mC, mRSquared)) {
        mErrorCode = EMathError;
        return;
    }
    mFitted = true;
}

CubicRegression::~CubicRegression() = default;

int CubicRegression::coefficients(double* out, int capacity) const
{
    return copyCoefficients(mC, 4, out, capacity);
}

bool CubicRegression::solveX(double y, double& x)
{
    if (!beginSolve())
        return false;
    checkRange(y);
    // The same solver serves the spline segments. Here the whole cubic is one segment starting at
    // x = 0, and the mean x goes in where the spline passes half a segment's width.
    if (!splineSegmentSolveX(mC[0], mC[1], mC[2], mC[3], y, mMeanX, x))
        return noAnswer();
    return true;
}

bool CubicRegression::evaluate(double x, double& y) const
{
    if (!mFitted)
        return false;
    y = mC[0] + x * (mC[1] + x * (mC[2] + x * mC[3]));
    return true;
}

double CubicRegression::rSquared() const
{
    return mRSquared;
}

char* CubicRegression::equation(const char* xName, const char* yName, char* buffer,
                                uint16_t size) const
{
    if (!mFitted)
        return errorText(buffer, size);
    const char* x = nameOr(xName);
    formatCurveText(buffer, size, "%s = %.3G * (%s)^3 %c %.3G * (%s)^2 %c %.3G * %s %c %.3G",
               nameOr(yName), mC[3], x, signOf(mC[2]), std::fabs(mC[2]), x, signOf(mC[1]),
               std::fabs(mC[1]), x, signOf(mC[0]), std::fabs(mC[0]));
    return buffer;
}

// --- LogisticRegression ----------------------------------------------------

LogisticRegression::LogisticRegression(const double* xs, const double* ys, int n)
    : Regression(xs, ys, n)
{
    try {
        // A logistic curve lives on x > 0; points at the origin carry no shape.
        std::vector<double> keptX, keptY;
        keptX.reserve(static_cast<size_t>(mPointCount));
        keptY.reserve(static_cast<size_t>(mPointCount));
        for (int i = 0; i < mPointCount; ++i) {
            // Negative x values go as well. The y limits from the base constructor still include
            // the dropped points.
            if (xs[i] < 1e-10)
                continue;
            keptX.push_back(xs[i]);
            keptY.push_back(ys[i]);
        }
        // From here the count means the points used: six standards with one at x = 0 leave five,
        // just enough to fit.
        mPointCount = static_cast<int32_t>(keptX.size());
        if (mPointCount < 5) {
            mErrorCode = ETooFewPoints;
            return;
        }
        if (!logisticFit(keptX.data(), keptY.data(), mPointCount, mA, mB, mC, mD)) {
            mErrorCode = EMathError;
            return;
        }
        mFitted = true;
    } catch (const std::bad_alloc&) {
        // An allocation failure is reported as a math error and does not leave the constructor.
        mErrorCode = EMathError;
    }
}

LogisticRegression::~LogisticRegression() = default;

int LogisticRegression::coefficients(double* out, int capacity) const
{
    const double values[] = {mA, mB, mC, mD};
    return copyCoefficients(values, 4, out, capacity);
}

bool LogisticRegression::solveX(double y, double& x)
{
    if (!beginSolve())
        return false;
    // Only values between the two asymptotes are taken by the curve.
    const bool between = mD > mA ? (mA <= y && y < mD) : (mD < y && y <= mA);
    // The interval includes mA but excludes mD, where the next division would be by zero.
    if (!between)
        return noAnswer();
    // w equals (x / mC)^mB, the curve equation solved for its power term. With mA = 100, mD = 0,
    // mC = 10 and mB = 1, y = 25 gives w = 75 / 25 = 3 and x = 30.
    const double w = (mA - y) / (y - mD);
    // Zero raised to a negative power is infinite, and an mB near zero would make 1 / mB explode.
    if ((w < 1e-10 && mB <= 0.0) || std::fabs(mB) < 1e-20)
        return noAnswer();
    x = mC * std::pow(w, 1.0 / mB);
    return true;
}

bool LogisticRegression::evaluate(double x, double& y) const
{
    // A negative x would put a negative base under a fractional power, which gives NaN; mC is a
    // divisor.
    if (!mFitted || !(x >= 0.0) || std::fabs(mC) <= kFlat)
        return false;
    y = (mA - mD) / (1.0 + std::pow(x / mC, mB)) + mD;
    return true;
}

char* LogisticRegression::equation(const char* xName, const char* yName, char* buffer,
                                   uint16_t size) const
{
    if (!mFitted)
        return errorText(buffer, size);
    // mD appears twice with opposite sign rules: it is subtracted in the first bracket, so 5
    // prints as "- 5" there, and added at the end as "+ 5".
    formatCurveText(buffer, size, "%s = (%.3G %c %.3G ) / ( 1 + ( %s / %.3G )^%.3G) %c %.3G",
               nameOr(yName), mA, mD > 0.0 ? '-' : '+', std::fabs(mD), nameOr(xName), mC, mB,
               signOf(mD), std::fabs(mD));
    return buffer;
}

// --- ElderSouthernRegression -----------------------------------------------

ElderSouthernRegression::ElderSouthernRegression(const double* xs, const double* ys, int n)
    : Regression(xs, ys, n)
{
    if (mPointCount < 2) {
        mErrorCode = ETooFewPoints;
        return;
    }
    if (!elderSouthernFit(xs, ys, mPointCount, mK, mY0, mYAtZero)) {
        mErrorCode = EMathError;
        return;
    }
    // y0 = y(0) means K = 0: the points lie on two straight lines, not on a
    // hyperbola, and x0 cannot be had from them.
    if (std::fabs(mY0 - mYAtZero) < kFlat) {
        mErrorCode = EMathError;
        return;
    }
    // Follows from setting x = 0 in y = mK / (x - mX0) + mY0. With mK = 100, mY0 = -5 and y(0) =
    // 20, mX0 is 100 / -25 = -4, and evaluate(0) returns 100 / 4 - 5 = 20. The flatness test above
    // keeps both divisions finite.
    mX0 = mK / (mY0 - mYAtZero);
    mInverseSpan = 1.0 / (mYAtZero - mY0);
    mFitted = true;
}

ElderSouthernRegression::~ElderSouthernRegression() = default;

int ElderSouthernRegression::coefficients(double* out, int capacity) const
{
    const double values[] = {mK, mY0, mYAtZero, mX0, mInverseSpan};
    return copyCoefficients(values, 5, out, capacity);
}

bool ElderSouthernRegression::solveX(double y, double& x)
{
    if (!beginSolve())
        return false;
    // mY0 is the level the hyperbola approaches but does not reach, so no finite x belongs to it.
    if (!(std::fabs(y - mY0) >= kFlat))
        return noAnswer();
    checkRange(y);
    // Inverts the hyperbola through the reciprocal of y - mY0. Continuing the example,
    // mInverseSpan is 1 / 25 = 0.04, so y = 5 gives (0.1 - 0.04) * 100 = 6, and evaluate(6)
    // returns 5.
    x = (1.0 / (y - mY0) - mInverseSpan) * mK;
    return true;
}

bool ElderSouthernRegression::evaluate(double x, double& y) const
{
    // The curve has a pole at mX0, so x values right next to it get no answer.
    if (!mFitted || !(std::fabs(x - mX0) >= kFlat))
        return false;
    y = mK / (x - mX0) + mY0;
    return true;
}

double ElderSouthernRegression::rSquared() const
{
    return mFitQuality;
}

char* ElderSouthernRegression::equation(const char* xName, const char* yName, char* buffer,
                                        uint16_t size) const
{
    if (!mFitted)
        return errorText(buffer, size);
    // Both offsets are subtracted, hence the flipped signs: mY0 = -5 prints as "+ 5".
    formatCurveText(buffer, size, " (%s %c %.3G) * ( %s %c %.3G) = %.3G", nameOr(yName),
               mY0 > 0.0 ? '-' : '+', std::fabs(mY0), nameOr(xName), mX0 > 0.0 ? '-' : '+',
               std::fabs(mX0), mK);
    return buffer;
}

// --- LocalRegression -------------------------------------------------------

LocalRegression::LocalRegression(const double* xs, const double* ys, int n)
    : Regression(xs, ys, n)
{
    try {
        const size_t count = static_cast<size_t>(mPointCount);
        std::vector<CurvePoint> points(count);
        for (size_t i = 0; i < count; ++i)
            points[i] = CurvePoint{xs[i], ys[i]};
        // The segment searches need ascending x. The stable sort keeps points with equal x in the
        // order they were given.
        std::stable_sort(points.begin(), points.end(),
                         [](const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
        mX.resize(count);
        mY.resize(count);
        for (size_t i = 0; i < count; ++i) {
            mX[i] = points[i].x;
            mY[i] = points[i].y;
        }
    } catch (const std::bad_alloc&) {
        mX.clear();
        mY.clear();
        mPointCount = 0;
        // The derived constructors recognise a failed allocation by this code, so they must test
        // for it before the point count, which is now 0.
        mErrorCode = EMathError;
        return;
    }
    const size_t count = mY.size();
    // The direction comes from the first and last y alone, and each neighbouring pair must then
    // follow it strictly. {1, 3, 2, 4} counts as rising and fails at 2; two equal y values fail
    // too.
    mIncreasing = count > 0 && mY[count - 1] > mY[0];
    for (size_t i = 1; i < count && mMonotonic; ++i)
        mMonotonic = mIncreasing ? mY[i] > mY[i - 1] : mY[i] < mY[i - 1];
    if (!mMonotonic)
        mErrorCode = ENotMonotonic;
    // Set even for points that are not monotonic; a derived constructor withdraws it where its
    // method cannot use them.
    mFitted = true;
}

LocalRegression::~LocalRegression() = default;

char* LocalRegression::equation(const char*, const char*, char* buffer, uint16_t size) const
{
    if (!mFitted)
        return errorText(buffer, size);
    formatCurveText(buffer, size, "%s", "A single equation is not available for this method");
    return buffer;
}

// Finds i so that y lies between points i and i + 1, or the end segment to extrapolate from.
// Callers must hold a fitted curve, which guarantees that point i + 1 exists.
int LocalRegression::segmentOf(double y)
{
    const int n = static_cast<int>(mY.size());
    if (!mFitted || !mMonotonic || n < 2)
        return 0;
    if (y <= mYMin) {
        mErrorCode = EOutsideDataRange;
        // The smallest y sits at the left end of a rising curve and at the right end of a falling
        // one. For falling y {9, 5, 1}, a value of 0 gives segment 1 and 10 gives segment 0.
        return mIncreasing ? 0 : n - 2;
    }
    if (y >= mYMax) {
        mErrorCode = EOutsideDataRange;
        return mIncreasing ? n - 2 : 0;
    }
    for (int i = 0; i + 1 < n; ++i) {
        // Open at one end, so a y on an inner point belongs to one segment only: 5 in {1, 5, 9}
        // gives segment 0.
        if (mIncreasing ? (mY[i] < y && y <= mY[i + 1]) : (mY[i] > y && y >= mY[i + 1]))
            return i;
    }
    return 0;
}

// --- PiecewiseLinearRegression ---------------------------------------------

PiecewiseLinearRegression::PiecewiseLinearRegression(const double* xs, const double* ys, int n)
    : LocalRegression(xs, ys, n)
{
    // The order matters: after a failed allocation the count is 0, and testing that first would
    // hide the cause behind "too few points".
    if (mErrorCode == EMathError) {
        mFitted = false;
    } else if (mPointCount < 2) {
        mErrorCode = ETooFewPoints;
        mFitted = false;
    } else if (!mMonotonic) {
        mErrorCode = ENotMonotonic;
        mFitted = false;
    }
}

PiecewiseLinearRegression::~PiecewiseLinearRegression() = default;

bool PiecewiseLinearRegression::solveX(double y, double& x)
{
    if (!beginSolve())
        return false;
    const int i = segmentOf(y);
    const double rise = mY[i + 1] - mY[i];
    if (!(std::fabs(rise) > kFlat))
        return noAnswer();
    // Outside the data this carries the end segment on: with points (0, 10) and (10, 30), y = 40
    // gives x = 15 and the out-of-range code.
    x = mX[i] + (mX[i + 1] - mX[i]) * (y - mY[i]) / rise;
    return true;
}

bool PiecewiseLinearRegression::evaluate(double x, double& y) const
{
    if (!mFitted)
        return false;
    const int n = static_cast<int>(mX.size());
    // Beyond the ends the curve holds its end value and does not extrapolate, so there evaluate
    // and solveX are not inverses: x = 15 in the example above gives 30.
    if (x <= mX[0]) {
        y = mY[0];
        return true;
    }
    if (x >= mX[n - 1]) {
        y = mY[n - 1];
        return true;
    }
    for (int i = 0; i + 1 < n; ++i) {
        if (mX[i] < x && x <= mX[i + 1]) {
            const double run = mX[i + 1] - mX[i];
            // Two points almost on the same x have no usable slope between them.
            if (run <= kFlat)
                return false;
            y = mY[i] + (mY[i + 1] - mY[i]) / run * (x - mX[i]);
            return true;
        }
    }
    // A NaN x fails each comparison and ends here.
    return false;
}

// --- CubicSplineRegression -------------------------------------------------

CubicSplineRegression::CubicSplineRegression(const double* xs, const double* ys, int n,
                                             double smoothing)
    : LocalRegression(xs, ys, n), mSmoothing(smoothing)
{
    if (mErrorCode == EMathError) {
        mFitted = false;
        return;
    }
    // Takes back the flag LocalRegression set, so that each early return below leaves the curve
    // unfitted.
    mFitted = false;
    if (mPointCount < 5) {
        mErrorCode = ETooFewPoints;
        return;
    }
    if (mPointCount > kMaxSplinePoints) {
        mErrorCode = ETooManyPoints;
        return;
    }
    if (!mMonotonic) {
        mErrorCode = ENotMonotonic;
        return;
    }
    if (!smoothingSplineFit(mX.data(), mY.data(), mPointCount, mA, mB, mC, mD, mSmoothing)) {
        mErrorCode = EMathError;
        return;
    }
    mFitted = true;
}

CubicSplineRegression::~CubicSplineRegression() = default;

bool CubicSplineRegression::solveX(double y, double& x)
{
    if (!beginSolve())
        return false;
    // A fitted spline has at least five points, so i + 1 is a valid index.
    const int i = segmentOf(y);
    double t = 0.0;
    // The segment's cubic is solved in t, the distance from its left point, which is why mX[i] is
    // added afterwards. Half the segment's width is handed over where CubicRegression passes its
    // mean x.
    if (!splineSegmentSolveX(mA[i], mB[i], mC[i], mD[i], y, (mX[i + 1] - mX[i]) / 2.0, t))
        return noAnswer();
    const double answer = mX[i] + t;
    // Beyond the ends the answer must lie on the side the value points to.
    if (mIncreasing) {
        // A y outside this segment's end values occurs only beyond the data, where the cubic may
        // bend back and give a root on the wrong side. On a rising curve a y below the first point
        // needs an x at or left of it. A refusal here keeps EOutsideDataRange as the code and
        // leaves the caller's x alone.
        if (y < mY[i] && !(answer <= mX[i]))
            return false;
        if (y > mY[i + 1] && !(answer >= mX[i + 1]))
            return false;
    } else {
        // The mirror case for a falling curve: a y above the first point lies to the left, one
        // below the last point to the right.
        if (y > mY[i] && !(answer <= mX[i]))
            return false;
        if (y < mY[i + 1] && !(answer >= mX[i + 1]))
            return false;
    }
    x = answer;
    return true;
}

bool CubicSplineRegression::evaluate(double x, double& y) const
{
    if (!mFitted)
        return false;
    // The routine works on lists; this asks it for a single value.
    return smoothingSplineEvaluate(mPointCount, mA, mB, mC, mD, mX.data(), &x, &y, 1);
}

} // namespace OstrelNative
