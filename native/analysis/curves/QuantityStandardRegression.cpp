// The quantity standard curve and its method and unit tables. Forcing a curve
// through the origin adds the point (0, 0), except for a straight line fitted
// to several standards, which uses the slope Σxy/Σx² instead.
#include "curves/QuantityStandardRegression.h"

#include <cfloat>
#include <new>

namespace OstrelNative {

namespace {

// Puts the three quantity methods on top of Interpolate and turns its state into texts for the
// user. The constructor decides how the origin enters the fit, then builds one curve with both
// axes linear. The query methods pass their calls on to that curve and have a fallback for when
// it, or its regression, does not exist. The free functions check the method or index before they
// touch a table.
const wchar_t* const kMethodNames[] = {L"Linear", L"Point to Point", L"Cubic Spline"};

// Shares its index with kUnitAbbreviations, so both tables must change together: index 3 is
// nanogram in one and ng in the other.
const wchar_t* const kUnitNames[kQuantityUnitCount] = {
    L"none",      L"milligram", L"microgram", L"nanogram",    L"picogram",       L"femtogram",
    L"nanomole",  L"picomole",  L"femtomole", L"grams/litre", L"grams/decilitre"};

const wchar_t* const kUnitAbbreviations[kQuantityUnitCount] = {
    L"", L"mg", L"ug", L"ng", L"pg", L"fg", L"nmole", L"pmole", L"fmole", L"g/l", L"g/dl"};

// Relies on the enum values being consecutive, and guards the index into kMethodNames.
bool isKnownMethod(int method)
{
    return method >= EQuantityLinear && method <= EQuantityCubicSpline;
}

// An unknown method ends up as a straight line. The constructor gives it no origin handling,
// because it asks isKnownMethod first.
int curveMethodOf(int method)
{
    switch (method) {
    case EQuantityPointToPoint:
        return EInterpolatePointToPoint;
    case EQuantityCubicSpline:
        return EInterpolateCubicSpline;
    default:
        return EInterpolateLinear;
    }
}

} // namespace

std::wstring quantityRegressionName(int method, bool throughOrigin)
{
    if (!isKnownMethod(method))
        return std::wstring();
    std::wstring name = kMethodNames[method];
    if (throughOrigin)
        name += L" through origin";
    return name;
}

int quantityRegressionMinimumPoints(int method, bool throughOrigin)
{
    if (!isKnownMethod(method))
        return 2;
    // Must agree with the count tests in the regression constructors. The origin stands in for one
    // standard, so a spline needs 5 without it and 4 with it.
    const int fewest = method == EQuantityCubicSpline ? 5 : 2;
    return throughOrigin ? fewest - 1 : fewest;
}

std::wstring quantityUnitName(int index)
{
    if (index < 0 || index >= kQuantityUnitCount)
        return std::wstring();
    return kUnitNames[index];
}

std::wstring quantityUnitAbbreviation(int index)
{
    if (index < 0 || index >= kQuantityUnitCount)
        return std::wstring();
    return kUnitAbbreviations[index];
}

QuantityStandardRegression::QuantityStandardRegression(std::vector<double> volumes,
                                                       std::vector<double> quantities,
                                                       int method, bool throughOrigin)
    : mMethod(method), mThroughOrigin(throughOrigin)
{
    try {
        bool lineThroughOrigin = false;
        if (throughOrigin && isKnownMethod(method)) {
            // One standard and the origin make an ordinary line through two points.
            if (method == EQuantityLinear && volumes.size() != 1) {
                // An empty list comes this way too and then fails for too few points, since no
                // origin point is added.
                lineThroughOrigin = true;
            } else {
                // Both lists grow together, as Interpolate refuses unequal lengths. They are the
                // constructor's own copies. For point to point and the spline, a standard whose
                // quantity is already 0 makes a repeated y, which fails the strict monotonic test.
                volumes.push_back(0.0);
                quantities.push_back(0.0);
            }
        }
        // The log flags must stay 0 here: a logarithmic axis would drop the origin point.
        mCurve = std::make_unique<Interpolate>(volumes, quantities, curveMethodOf(method), 0, 0,
                                               lineThroughOrigin);
    } catch (const std::bad_alloc&) {
        mCurve.reset();
    }
}

QuantityStandardRegression::~QuantityStandardRegression() = default;

bool QuantityStandardRegression::isValid(std::string& message) const
{
    // Preset because Interpolate::isValid leaves the code alone when there is no regression.
    uint32_t code = 0;
    if (mCurve && mCurve->isValid(&code))
        return true;
    if (!mCurve || !mCurve->regression())
        message = "Regression failed";
    else if (code == Regression::ENotMonotonic)
        message = "The data must be monotonic to use the selected regression method";
    else if (code == Regression::ETooFewPoints)
        message = "Too few data points for selected regression method";
    else
        message = "Regression failed";
    return false;
}

bool QuantityStandardRegression::evaluate(double volume, double& quantity) const
{
    return mCurve && mCurve->evaluate(volume, quantity);
}

char* QuantityStandardRegression::equation(const char* xName, const char* yName, char* buffer,
                                           uint16_t size) const
{
    if (!buffer || size == 0)
        return buffer;
    const Regression* regression = mCurve ? mCurve->regression() : nullptr;
    if (!regression) {
        buffer[0] = '\0';
        return buffer;
    }
    // The intercept is left out of the text, so a rounding remainder cannot show. coefficients
    // puts the slope second: one standard at (5, 10) reads "y = 2 * x".
    if (mMethod == EQuantityLinear && mThroughOrigin && regression->isFitted()) {
        double c[2] = {0.0, 0.0};
        regression->coefficients(c, 2);
        formatCurveText(buffer, size, "%s = %.3G * %s", yName ? yName : "", c[1],
                        xName ? xName : "");
        return buffer;
    }
    return regression->equation(xName, yName, buffer, size);
}

double QuantityStandardRegression::rSquared() const
{
    const Regression* regression = mCurve ? mCurve->regression() : nullptr;
    // -1.0 is also the base class's answer for a regression without a fit quality.
    return regression ? regression->rSquared() : -1.0;
}

void QuantityStandardRegression::sampleCurve(double* xs, double* ys, int n, double from,
                                             double to, double& minY, double& maxY) const
{
    if (mCurve) {
        mCurve->sampleCurve(xs, ys, n, from, to, minY, maxY);
        return;
    }
    minY = DBL_MAX;
    maxY = -DBL_MAX;
}

} // namespace OstrelNative
