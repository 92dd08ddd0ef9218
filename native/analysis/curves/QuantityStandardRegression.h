// The quantity standard curve: known amounts of some bands or volumes against
// their measured volumes, read back for every other band or volume. Three
// methods (a straight line, point to point, a cubic spline), each optionally
// forced through the origin; plus the names of the methods and the quantity
// units shown with the results. Works on plain lists of volumes and amounts.
#pragma once

#include "curves/Interpolate.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace OstrelNative {

enum EQuantityRegressionMethod : int {
    EQuantityLinear = 0,
    EQuantityPointToPoint = 1,
    EQuantityCubicSpline = 2,
};

constexpr int kQuantityUnitCount = 11;

// The method's name, with " through origin" when the flag is set; empty for an
// unknown method.
std::wstring quantityRegressionName(int method, bool throughOrigin);
// The fewest standards the method can be fitted with.
int quantityRegressionMinimumPoints(int method, bool throughOrigin);
// Unit names and abbreviations for indices 0..10; empty outside.
std::wstring quantityUnitName(int index);
std::wstring quantityUnitAbbreviation(int index);

class QuantityStandardRegression
{
public:
    QuantityStandardRegression(std::vector<double> volumes, std::vector<double> quantities,
                               int method, bool throughOrigin);
    virtual ~QuantityStandardRegression();

    QuantityStandardRegression(const QuantityStandardRegression&) = delete;
    QuantityStandardRegression& operator=(const QuantityStandardRegression&) = delete;

    // True when the curve is fitted; otherwise false with the reason for the user.
    bool isValid(std::string& message) const;
    bool evaluate(double volume, double& quantity) const;
    char* equation(const char* xName, const char* yName, char* buffer, uint16_t size) const;
    double rSquared() const;
    void sampleCurve(double* xs, double* ys, int n, double from, double to, double& minY,
                     double& maxY) const;

    int32_t method() const { return mMethod; }
    bool throughOrigin() const { return mThroughOrigin; }
    const Interpolate* curve() const { return mCurve.get(); }

private:
    int32_t mMethod = EQuantityLinear;
    bool mThroughOrigin = false;
    std::unique_ptr<Interpolate> mCurve;
};

} // namespace OstrelNative
