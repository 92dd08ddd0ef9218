/*
 * Implements a size standard as a plain value and the lookup of molecular-weight regression
 * methods by number. The standard's queries read its own fields and list and change nothing. The
 * regression functions share one table lookup, so they agree on how an unknown number is treated.
 */
#include "model/Standard.h"

namespace OstrelNative {

Standard::Standard(const std::wstring& name, int32_t typeValue, int32_t unitsValue)
    : mName(name), type(typeValue), units(unitsValue)
{
}

std::wstring Standard::unitsText() const
{
    switch (units) {
    case UnitsKDa:
        return L"KDa";
    case UnitsBp:
        return L"bp";
    case UnitsKb:
        return L"kb";
    case UnitsMb:
        return L"Mb";
    default:
        return std::wstring();
    }
}

// Values are compared position by position and exactly, so the same entries in another order make
// a different standard.
bool Standard::operator==(const Standard& other) const
{
    if (mName != other.mName || type != other.type || units != other.units
        || mValues.size() != other.mValues.size())
        return false;
    for (std::size_t i = 0; i < mValues.size(); ++i) {
        const StandardValue& a = mValues[i];
        const StandardValue& b = other.mValues[i];
        if (a.label != b.label || a.value != b.value || a.notVisibleInNM != b.notVisibleInNM)
            return false;
    }
    return true;
}

bool Standard::isDefined() const
{
    return !mName.empty() && !mValues.empty();
}

StandardValue Standard::valueAt(std::size_t index) const
{
    return index < mValues.size() ? mValues[index] : StandardValue();
}

// Counts without regard to position; three values of which one is flagged give 2.
int Standard::visibleValueCount() const
{
    int count = 0;
    for (const StandardValue& v : mValues)
        if (!v.notVisibleInNM)
            ++count;
    return count;
}

namespace {

struct MwRegressionMethod
{
    const wchar_t* name;
    int minimumPoints;
    bool semiLog;
    int interpolateMethod;
};

// The position in this table is the method number that callers pass, so reordering rows would
// change the meaning of numbers already held by lane frames. The last column is a separate
// numbering: method 1 maps to 4.
const MwRegressionMethod kMwRegressionMethods[] = {
    {L"Linear (semi-log)", 2, true, 0},
    {L"Point to Point (semi-log)", 2, true, 4},
    {L"Logistic", 5, false, 3},
    {L"Cubic Spline", 5, false, 5},
};
// Stands in for numbers outside the table. It shares the minimum of 2 points and interpolation
// method 0 with the first row but is not semi-log.
const MwRegressionMethod kUnknownMwRegressionMethod = {L"", 2, false, 0};

const MwRegressionMethod& mwRegressionMethod(int index)
{
    // The count follows the table, so an added row is found without a change here. Both results of
    // the lookup are static objects, so the reference stays valid.
    const int count = static_cast<int>(sizeof(kMwRegressionMethods) / sizeof(kMwRegressionMethods[0]));
    return index >= 0 && index < count ? kMwRegressionMethods[index] : kUnknownMwRegressionMethod;
}

} // namespace

std::wstring mwRegressionName(int index)
{
    return mwRegressionMethod(index).name;
}

int mwRegressionMinimumPoints(int index)
{
    return mwRegressionMethod(index).minimumPoints;
}

bool isSemiLogRegression(int index)
{
    return mwRegressionMethod(index).semiLog;
}

int mwRegressionInterpolateMethod(int index)
{
    return mwRegressionMethod(index).interpolateMethod;
}

} // namespace OstrelNative
