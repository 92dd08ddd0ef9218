// Background of a one-dimensional 16-bit profile by rolling a disk along its
// underside: the background follows the profile where the disk touches it and
// bridges the peaks in between; the gaps are then filled by straight lines.
// The value 65535 marks a background sample as not yet set while it is built.
// The disk table is cached per thread, so lane profiles may be computed in
// several threads at once.
#pragma once

#include <cstdint>

namespace OstrelNative {

enum RollingDiskOption : int32_t {
    RollingDiskContactsOnly = 0x01,  // keep only positions where the disk touches the profile itself
    RollingDiskInterpolate = 0x02,   // fill unset samples by straight lines, extend the ends
    RollingDiskInterpolate2 = 0x04,  // the same (either bit)
    RollingDiskRefineContacts = 0x40 // add contacts until the background nowhere exceeds the profile
};

// What every lane profile uses: contacts only, interpolated, refined.
constexpr int32_t kRollingDiskProfileOptions = 71;

// Unset samples of the marker value 65535 are filled by linear interpolation
// between their set neighbours; with extend, the ends take the nearest set
// value. Returns 0, or -1 when no sample was set (every sample becomes 0).
int profileBaselineInterpolate(uint16_t* samples, int32_t count, bool extend);

// background[0 .. count - 1] = the rolling-disk background of profile (the two
// arrays must not overlap). ceiling <= 0 means none; positions at or above it
// never carry the disk. Radius below 2 copies the profile; a radius larger
// than half the profile gives the profile minimum. Returns 0, or -1 when an
// array is missing or memory runs out (background then undefined).
int rollingDiskBaseline(uint16_t* background, const uint16_t* profile, int32_t count, int32_t ceiling,
                        int32_t radius, int32_t options);

} // namespace OstrelNative
