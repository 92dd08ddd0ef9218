// Rolling-disk background of profiles. See ProfileBackground.h.
#include "profiles/ProfileBackground.h"

#include "model/Geometry.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace OstrelNative {

namespace {

// Doubles as the largest sample value, so a contact of 65535 cannot be told from an unset position
// and is filled from its neighbours.
constexpr uint16_t kUnset = 65535;
constexpr int32_t kLargestDisk = 1000;
constexpr int32_t kCachedRadii = 200;

// Lane profiles of one document share their radius: the table of small disks
// is kept per thread and rebuilt only when the radius changes.
struct DiskTable
{
    // -1 means that no valid table is held; a disk that gets as far as the table has a radius of
    // at least 2.
    int32_t radius = -1;
    std::vector<int64_t> heights;
};

thread_local DiskTable tDisk;

// heights[k] = round(sqrt(r^2 - k^2)), k < length.
void fillDisk(std::vector<int64_t>& heights, int32_t radius, int32_t length)
{
    // length must not exceed radius, or the root would be taken of a negative number. Radius 5
    // gives the heights 5, 5, 5, 4, 3.
    heights.resize(static_cast<size_t>(length));
    const double r2 = static_cast<double>(radius) * radius;
    for (int32_t k = 0; k < length; ++k)
        heights[k] = static_cast<int64_t>(std::floor(std::sqrt(r2 - static_cast<double>(k) * k) + 0.5));
}

// Adds contacts at the lowest point of every run where the profile dips
// below the interpolated background, until there is none.
void refineContacts(uint16_t* background, const uint16_t* profile, int32_t count, std::vector<uint16_t>& line)
{
    // Every pass that changes something sets a new contact, so count passes
    // are enough.
    for (int32_t pass = 0; pass <= count; ++pass) {
        std::copy(background, background + count, line.begin());
        profileBaselineInterpolate(line.data(), count, true);
        bool changed = false;
        int32_t i = 0;
        while (i < count) {
            if (profile[i] >= line[i]) {
                ++i;
                continue;
            }
            int32_t lowest = i;
            // Walks to the end of the dip and leaves i there, so each run yields one contact per
            // pass, the leftmost one where several samples are equally low.
            for (; i < count && profile[i] < line[i]; ++i) {
                if (profile[i] < profile[lowest])
                    lowest = i;
            }
            if (background[lowest] != profile[lowest]) {
                background[lowest] = profile[lowest];
                changed = true;
            }
        }
        if (!changed)
            return;
    }
}

} // namespace

int profileBaselineInterpolate(uint16_t* samples, int32_t count, bool extend)
{
    if (!samples || count < 1)
        return -1;
    int32_t first = -1;
    int32_t previous = -1;
    for (int32_t j = 0; j < count; ++j) {
        if (samples[j] == kUnset)
            continue;
        // Fills the gap once its right end is known. Contacts 10 at index 2 and 18 at index 6 put
        // 12, 14 and 16 between them.
        if (previous >= 0 && j - previous > 1) {
            const float d = samples[previous];
            const float rise = static_cast<float>(samples[j]) - d;
            const float span = static_cast<float>(j - previous);
            for (int32_t t = 1; previous + t < j; ++t)
                samples[previous + t] = static_cast<uint16_t>(roundToInt(d + static_cast<float>(t) * rise / span));
        }
        if (first < 0)
            first = j;
        previous = j;
    }
    if (first < 0) {
        std::fill(samples, samples + count, uint16_t(0));
        return -1;
    }
    // Without extend the unset samples before the first and after the last contact stay at 65535.
    if (extend) {
        std::fill(samples, samples + first, samples[first]);
        std::fill(samples + previous + 1, samples + count, samples[previous]);
    }
    return 0;
}

// For each position the disk is centred there and lowered until it fits under the profile; the
// sample that stops it is its contact. The positions that stop their own disk, or with other
// options the disk's top, form the raw background, which is then refined and interpolated.
int rollingDiskBaseline(uint16_t* background, const uint16_t* profile, int32_t count, int32_t ceiling,
                        int32_t radius, int32_t options)
{
    if (!background || !profile)
        return -1;
    if (count < 1)
        return 0;
    if (radius < 2) {
        std::copy(profile, profile + count, background);
        return 0;
    }
    const bool interpolate = (options & (RollingDiskInterpolate | RollingDiskInterpolate2)) != 0;
    const bool hasCeiling = ceiling > 0;

    std::fill(background, background + count, kUnset);
    const uint16_t* lowestAt = std::min_element(profile, profile + count);
    const int64_t m = *lowestAt;

    // So wide a disk can rest only on the lowest sample. If interpolation was not asked for, the
    // other samples stay unset.
    if (radius > count / 2) {
        background[lowestAt - profile] = static_cast<uint16_t>(m);
        if (interpolate)
            profileBaselineInterpolate(background, count, true);
        return 0;
    }

    // Past 1000 samples the disk is as good as flat for the search; its
    // heights still come from the true radius.
    const int32_t reach = std::min(radius, kLargestDisk);
    std::vector<int64_t> ownHeights;
    std::vector<uint16_t> line;
    const int64_t* h = nullptr;
    try {
        // Below this limit reach equals radius, so the radius alone identifies a cached table.
        if (radius < kCachedRadii) {
            if (tDisk.radius != radius) {
                // Marked invalid before it is refilled: if the allocation fails, the next call
                // must not take a half-built table for a finished one.
                tDisk.radius = -1;
                fillDisk(tDisk.heights, radius, reach);
                tDisk.radius = radius;
            }
            h = tDisk.heights.data();
        } else {
            fillDisk(ownHeights, radius, reach);
            h = ownHeights.data();
        }
        // Reserved here so that everything that may run out of memory happens before the first
        // background value is computed.
        if ((options & RollingDiskRefineContacts) && interpolate)
            line.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return -1;
    }

    // The contact of the latest disk that was stopped by a sample to its left; later disks do not
    // search past it.
    int32_t leftLimit = 0;
    for (int32_t i = 0; i < count; ++i) {
        // Lower the disk centred at i until it rests on the profile.
        int64_t e = static_cast<int64_t>(profile[i]) - h[0];
        // e is the height of the disk's centre, and each search below lowers it to the smallest
        // profile[k] - h[j]. Ties keep the earlier contact, so on a level stretch every position
        // counts as its own contact.
        int32_t contact = i;
        if (i >= 2) {
            const int32_t stop = std::max(i - reach + 1, leftLimit);
            for (int32_t k = i - 1; k >= stop; --k) {
                const int32_t j = i - k;
                // No sample is lower than m and h only shrinks with distance, so once e + h[j] is
                // below m nothing farther out can push the disk lower.
                if (e + h[j] < m)
                    break;
                if (profile[k] - h[j] < e) {
                    e = profile[k] - h[j];
                    contact = k;
                }
            }
        }
        if (i + 1 < count - 1) {
            const int32_t stop = static_cast<int32_t>(std::min<int64_t>(count - 1, static_cast<int64_t>(i) + reach - 1));
            for (int32_t k = i + 1; k <= stop; ++k) {
                const int32_t j = k - i;
                if (e + h[j] < m)
                    break;
                if (profile[k] - h[j] < e) {
                    e = profile[k] - h[j];
                    contact = k;
                }
            }
        }
        if (options & RollingDiskContactsOnly) {
            if (contact == i && (!hasCeiling || profile[i] < ceiling))
                background[i] = profile[i];
        } else {
            const int64_t top = e + reach;
            if (!hasCeiling || top < ceiling)
                background[i] = static_cast<uint16_t>(std::max<int64_t>(0, std::min<int64_t>(kUnset, top)));
        }
        if (contact < i)
            leftLimit = contact;
    }

    // Must come before the final interpolation, because it needs the unset marks to tell contacts
    // from gaps.
    if ((options & RollingDiskRefineContacts) && interpolate)
        refineContacts(background, profile, count, line);
    if (interpolate)
        profileBaselineInterpolate(background, count, true);
    return 0;
}

} // namespace OstrelNative
