// The interpolation front end: one object that fits a regression of a chosen
// method to measured points, optionally on base-10 logarithmic axes, and then
// evaluates the curve for single values, for lists and for plots. The owned
// regression works in the axis units after the logarithms; it gives the
// inverse, the equation text and the fit quality. Failures are answers of
// false and error codes, never exceptions.
#pragma once

#include "curves/Regression.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace OstrelNative {

// Method numbers of the front end.
enum EInterpolateMethod : int {
    EInterpolateLinear = 0,
    EInterpolateQuadratic = 1,
    EInterpolateCubic = 2,
    EInterpolateLogistic = 3,
    EInterpolatePointToPoint = 4,
    EInterpolateCubicSpline = 5,
    EInterpolateElderSouthern = 6,
};

constexpr int kInterpolateMethodCount = 7;

// The display name of a method number, or null outside 0..6.
const char* interpolateMethodName(int method);

class Interpolate
{
public:
    // A log flag of 1 puts that axis on base-10 logarithms; `option` is the
    // through-origin flag of the linear method.
    Interpolate(const std::vector<double>& xs, const std::vector<double>& ys, int method,
                int32_t logX, int32_t logY, bool option = false);
    virtual ~Interpolate();

    Interpolate(const Interpolate&) = delete;
    Interpolate& operator=(const Interpolate&) = delete;

    // Whether the curve is fitted; when it is not and there is a regression,
    // its error code is written to `errorCode` (when given).
    bool isValid(uint32_t* errorCode = nullptr) const;

    // The curve's y for an x, both in the caller's units.
    bool evaluate(double x, double& y) const;
    // Evaluates `count` values; the x values that give an answer are moved to
    // the front of `xs` and their answers written to `ys` in the same order.
    // Returns how many there are.
    int evaluateAll(double* xs, double* ys, int count) const;
    // n samples from `from` to `to` for a plot (evenly spaced on the x axis's
    // scale), with the smallest and largest value written.
    void sampleCurve(double* xs, double* ys, int n, double from, double to, double& minY,
                     double& maxY) const;

    int32_t pointCount() const { return mPointCount; }
    int32_t logX() const { return mLogX; }
    int32_t logY() const { return mLogY; }
    // Null when the lists differed in length or the method is unknown.
    const Regression* regression() const { return mRegression.get(); }
    Regression* regression() { return mRegression.get(); }

private:
    int32_t mPointCount = 0;
    int32_t mLogX = 0;
    int32_t mLogY = 0;
    std::unique_ptr<Regression> mRegression;
};

} // namespace OstrelNative
