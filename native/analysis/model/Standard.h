// Size standards (protein and nucleic-acid ladders) and the tables that
// describe the molecular-weight regression methods a lane frame can use.
// A standard lists its values in band order from the top of the gel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace OstrelNative {

struct StandardValue
{
    std::wstring label;
    float value = 0.0f;
    // The band does not show in images made with Nimbra imaging.
    bool notVisibleInNM = false;
};

class Standard
{
public:
    enum EType { ProteinStandard = 1, NucleicAcidStandard = 2 };
    enum EUnits { UnitsKDa = 1, UnitsBp = 2, UnitsKb = 3, UnitsMb = 4 };

    Standard() = default;
    Standard(const std::wstring& name, int32_t type, int32_t units);
    virtual ~Standard() = default;

    Standard(const Standard&) = default;
    Standard& operator=(const Standard&) = default;
    Standard(Standard&&) = default;
    Standard& operator=(Standard&&) = default;

    std::wstring name() const { return mName; }
    void setName(const std::wstring& name) { mName = name; }
    // "KDa", "bp", "kb" or "Mb"; empty for unknown units.
    std::wstring unitsText() const;

    bool operator==(const Standard& other) const;
    bool operator!=(const Standard& other) const { return !(*this == other); }

    // A name and at least one value.
    bool isDefined() const;
    // The entry at the index, or a default entry past the end.
    StandardValue valueAt(std::size_t index) const;
    int visibleValueCount() const;
    void addValue(const StandardValue& value) { mValues.push_back(value); }
    std::vector<StandardValue> values() const { return mValues; }

private:
    std::wstring mName;

public:
    // Read and set directly by the standards reader and editor.
    int32_t type = ProteinStandard;
    int32_t units = UnitsKDa;

private:
    std::vector<StandardValue> mValues;
};

// Molecular-weight regression methods 0 to 3.
std::wstring mwRegressionName(int index);
int mwRegressionMinimumPoints(int index);
// Methods fitted to the base-10 logarithm of the standard values.
bool isSemiLogRegression(int index);
// The curve-fit method of the interpolation front end that carries the method.
int mwRegressionInterpolateMethod(int index);

} // namespace OstrelNative
