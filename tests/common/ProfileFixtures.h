// Helpers for the profile toolkit tests.
#pragma once

#include "Profile.h"

#include <vector>

namespace LumistoTest {

inline std::vector<double> valuesOf(const OstrelNative::CProfile& p)
{
    std::vector<double> v(static_cast<std::size_t>(p.count()));
    p.readFromProfile(v.data());
    return v;
}

} // namespace LumistoTest
