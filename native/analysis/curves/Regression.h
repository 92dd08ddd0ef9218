// The regression family: curves fitted to (x, y) points that can be evaluated
// (y for an x), inverted (x for a y) and printed as an equation. They carry the
// molecular-weight and quantity standard curves and the smoothing curves of
// lane detection.
//
// A regression never throws: a failed fit leaves the object unfitted with an
// error code, and an inverse that has no answer says so by its result and the
// code. Constructors read the caller's arrays and keep nothing of them.
#pragma once

#include "curves/CurveFitting.h"

#include <cstdint>
#include <vector>

namespace OstrelNative {

// printf into a caller's buffer of `size` characters (end included), with the
// full stop as decimal point whatever the process locale; nothing for size 0.
__attribute__((format(printf, 3, 4))) void formatCurveText(char* buffer, uint16_t size,
                                                           const char* format, ...);

class Regression
{
public:
    enum EErrorCode : uint32_t {
        ENoError = 0,
        ENotMonotonic = 1,
        ETooFewPoints = 2,
        ETooManyPoints = 3,
        EMathError = 4,
        EMultipleSolutions = 5,
        EOutsideDataRange = 6, // a warning: the inverse still answers
        ENoRealRoot = 7,
    };

    // The most coefficients any regression hands out.
    static constexpr int kMaxCoefficients = 5;

    virtual ~Regression();

    // Copies up to `capacity` coefficients into `out` and returns how many the
    // class has (0 for the classes without a single formula).
    virtual int coefficients(double* out, int capacity) const;
    // The x at which the curve takes the value y.
    virtual bool solveX(double y, double& x) = 0;
    // The curve's value at x.
    virtual bool evaluate(double x, double& y) const = 0;
    // The fit quality, -1 when the method has none.
    virtual double rSquared() const;
    // The curve's equation with the two axis names, or the error text when the
    // curve is not fitted. Writes at most `size` characters including the end.
    virtual char* equation(const char* xName, const char* yName, char* buffer,
                           uint16_t size) const = 0;

    // The message of the error code, or the empty text while fitted.
    char* errorText(char* buffer, uint16_t size) const;
    // The message that belongs to an error code.
    static const char* errorMessage(uint32_t code);

    bool isFitted() const { return mFitted; }
    int32_t pointCount() const { return mPointCount; }
    uint32_t errorCode() const { return mErrorCode; }
    double xMin() const { return mXMin; }
    double xMax() const { return mXMax; }
    double yMin() const { return mYMin; }
    double yMax() const { return mYMax; }

    Regression(const Regression&) = delete;
    Regression& operator=(const Regression&) = delete;

protected:
    // Records the ranges of all n points.
    Regression(const double* xs, const double* ys, int n);

    // Starts an inverse: clears the code, and sets 7 when not fitted.
    bool beginSolve();
    // Sets the out-of-range warning when y lies outside the points' y range.
    void checkRange(double y);
    // Sets the no-answer code and answers false.
    bool noAnswer();

    bool mFitted = false;
    int32_t mPointCount = 0;
    double mXMin;
    double mXMax;
    double mYMin;
    double mYMax;
    uint32_t mErrorCode = ENoError;
};

// y = slope·x + intercept, optionally forced through the origin.
class LinearRegression : public Regression
{
public:
    LinearRegression(const double* xs, const double* ys, int n, bool throughOrigin = false);
    ~LinearRegression() override;

    int coefficients(double* out, int capacity) const override; // intercept, slope
    bool solveX(double y, double& x) override;
    bool evaluate(double x, double& y) const override;
    double rSquared() const override;
    char* equation(const char* xName, const char* yName, char* buffer,
                   uint16_t size) const override;

private:
    double mIntercept = 0.0;
    double mSlope = 0.0;
    double mRSquared = -1.0;
};

// y = c0 + c1·x + c2·x².
class QuadraticRegression : public Regression
{
public:
    QuadraticRegression(const double* xs, const double* ys, int n);
    ~QuadraticRegression() override;

    int coefficients(double* out, int capacity) const override; // c0, c1, c2
    bool solveX(double y, double& x) override;
    bool evaluate(double x, double& y) const override;
    double rSquared() const override;
    char* equation(const char* xName, const char* yName, char* buffer,
                   uint16_t size) const override;

private:
    double mC[3] = {0.0, 0.0, 0.0};
    double mRSquared = -1.0;
    double mMeanX = 0.0;
};

// y = c0 + c1·x + c2·x² + c3·x³.
class CubicRegression : public Regression
{
public:
    CubicRegression(const double* xs, const double* ys, int n);
    ~CubicRegression() override;

    int coefficients(double* out, int capacity) const override; // c0 .. c3
    bool solveX(double y, double& x) override;
    bool evaluate(double x, double& y) const override;
    double rSquared() const override;
    char* equation(const char* xName, const char* yName, char* buffer,
                   uint16_t size) const override;

private:
    double mC[4] = {0.0, 0.0, 0.0, 0.0};
    double mRSquared = -1.0;
    double mMeanX = 0.0;
};

// y = (A - D) / (1 + (x / C)^B) + D, over the points with x >= 1e-10.
class LogisticRegression : public Regression
{
public:
    LogisticRegression(const double* xs, const double* ys, int n);
    ~LogisticRegression() override;

    int coefficients(double* out, int capacity) const override; // A, B, C, D
    bool solveX(double y, double& x) override;
    bool evaluate(double x, double& y) const override;
    char* equation(const char* xName, const char* yName, char* buffer,
                   uint16_t size) const override;

private:
    double mA = 0.0;
    double mB = 0.0;
    double mC = 0.0;
    double mD = 0.0;
};

// The hyperbola (x - x0)·(y - y0) = K, that is y = K / (x - x0) + y0.
class ElderSouthernRegression : public Regression
{
public:
    ElderSouthernRegression(const double* xs, const double* ys, int n);
    ~ElderSouthernRegression() override;

    // K, y0, y at x = 0, x0, 1 / (y(0) - y0)
    int coefficients(double* out, int capacity) const override;
    bool solveX(double y, double& x) override;
    bool evaluate(double x, double& y) const override;
    double rSquared() const override;
    char* equation(const char* xName, const char* yName, char* buffer,
                   uint16_t size) const override;

private:
    double mK = 0.0;
    double mY0 = 0.0;
    double mYAtZero = 0.0;
    double mX0 = 0.0;
    double mInverseSpan = 0.0;
    double mFitQuality = 0.0;
};

// Curves made of pieces between neighbouring points. Keeps its own copy of the
// points sorted by x; an inverse needs the y values to be strictly monotonic.
class LocalRegression : public Regression
{
public:
    ~LocalRegression() override;

    char* equation(const char* xName, const char* yName, char* buffer,
                   uint16_t size) const override;

    // The segment [i, i + 1] of the sorted points that holds y; sets the
    // out-of-range warning at and beyond the ends.
    int segmentOf(double y);

    bool isMonotonic() const { return mMonotonic; }
    bool isIncreasing() const { return mIncreasing; }

protected:
    LocalRegression(const double* xs, const double* ys, int n);

    std::vector<double> mX;
    std::vector<double> mY;
    bool mMonotonic = true;
    bool mIncreasing = false;
};

// Straight segments between neighbouring points; flat beyond the ends when
// evaluated, extended along the end segments when inverted.
class PiecewiseLinearRegression : public LocalRegression
{
public:
    PiecewiseLinearRegression(const double* xs, const double* ys, int n);
    ~PiecewiseLinearRegression() override;

    bool solveX(double y, double& x) override;
    bool evaluate(double x, double& y) const override;
};

// A cubic spline through 5 to 95 points; smoothing weight 0 interpolates.
class CubicSplineRegression : public LocalRegression
{
public:
    CubicSplineRegression(const double* xs, const double* ys, int n, double smoothing = 0.0);
    ~CubicSplineRegression() override;

    bool solveX(double y, double& x) override;
    bool evaluate(double x, double& y) const override;

private:
    double mSmoothing = 0.0;
    double mA[kSplineTableSize] = {};
    double mB[kSplineTableSize] = {};
    double mC[kSplineTableSize] = {};
    double mD[kSplineTableSize] = {};
};

} // namespace OstrelNative
