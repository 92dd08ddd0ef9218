// The quantity curve settings that a document's lane-and-band analysis and its
// volumes each keep: the curve method (a quantity regression method number),
// whether the curve is forced through the origin, and the quantity unit number.
#pragma once

#include <cstdint>

struct RegressionSettings
{
    int32_t method = 0;
    bool forceThroughOrigin = false;
    int32_t units = 0;

    bool operator==(const RegressionSettings& o) const
    {
        return method == o.method && forceThroughOrigin == o.forceThroughOrigin && units == o.units;
    }
    bool operator!=(const RegressionSettings& o) const { return !(*this == o); }
};
