/*
 * Checks the rolling-disk background of a profile: samples that stop a disk rolling along below
 * the profile are contacts, the others hold the marker 65535 until interpolation fills them.
 * Profiles come from makeProfile or are written out by hand, go through the helper background(),
 * and the result is held against bounds or exact values. Further tests call the interpolation step
 * by itself and run two radii in parallel. The last test compares whole results with
 * referenceRollingDisk, a slow second implementation kept here, so a deliberate change to the
 * disk's rules has to be made in both places.
 */
#include "profiles/ProfileBackground.h"
#include "SyntheticProfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

using namespace OstrelNative;
using TestProfiles::makeProfile;
using TestProfiles::Peak;

namespace {

// Runs the disk with a ceiling of 0 unless told otherwise, which means that no sample is excluded
// as saturated.
std::vector<uint16_t> background(const std::vector<uint16_t>& profile, int32_t radius,
                                 int32_t options = kRollingDiskProfileOptions, int32_t ceiling = 0)
{
    // The preset 12345 is neither the unset marker 65535 nor the 0 of a profile without contacts,
    // so a sample the call fails to write is not mistaken for either.
    std::vector<uint16_t> bg(profile.size(), 12345);
    EXPECT_EQ(rollingDiskBaseline(bg.data(), profile.data(), static_cast<int32_t>(profile.size()), ceiling, radius,
                                  options),
              0);
    return bg;
}

void expectUnderProfile(const std::vector<uint16_t>& bg, const std::vector<uint16_t>& profile)
{
    // ASSERT_LE returns from this helper only; the calling test goes on after a failure. bg must
    // be at least as long as profile.
    for (size_t i = 0; i < profile.size(); ++i)
        ASSERT_LE(bg[i], profile[i]) << "at " << i;
}

// The last peak sits at 700, so profiles built from this list need more than 700 samples to hold
// them all.
const std::vector<Peak> kNarrowPeaks = {{100, 15000, 3}, {250, 8000, 3}, {420, 20000, 2}, {600, 12000, 4}, {700, 9000, 3}};

} // namespace

TEST(ProfileBackground, FollowsASlowlyVaryingBaselineUnderNarrowPeaks)
{
    const double pi = std::acos(-1.0);
    // One full cosine period over the 801 samples: 5500 at either end and 2500 in the middle, at i
    // = 400.
    const auto baseline = [pi](int i) { return 4000.0 + 1500.0 * std::cos(2.0 * pi * i / 800.0); };
    const struct
    {
        double noise;
        double tolerance;
    } cases[] = {{0.0, 100.0}, {100.0, 450.0}}; // chords under the crests sag by up to ~80
    for (const auto& c : cases) {
        SCOPED_TRACE(c.noise);
        const auto profile = makeProfile(801, baseline, kNarrowPeaks, c.noise, 5);
        const auto bg = background(profile, 10);
        expectUnderProfile(bg, profile);
        double offset = 0.0;
        for (int i = 0; i < 801; ++i) {
            ASSERT_NEAR(bg[i], baseline(i), c.tolerance) << "at " << i;
            // The difference is summed with its sign, so the mean shows a bias to one side that
            // the per-sample tolerance would let through.
            offset += bg[i] - baseline(i);
        }
        // On noise the disk rests on the low samples: a little under the baseline.
        offset /= 801;
        EXPECT_LE(offset, 0.0);
        // The lower bound widens with the noise: -40 without noise, -340 at noise 100.
        EXPECT_GE(offset, -3.0 * c.noise - 40.0);
    }
}

TEST(ProfileBackground, NarrowPeakOnAFlatFloorIsBridged)
{
    const auto profile = makeProfile(120, 1000, {{30, 20000, 2}, {80, 6000, 1.5}});
    const struct
    {
        int32_t options;
        int32_t above; // how far the background may rise over the floor
    } cases[] = {
        {kRollingDiskProfileOptions, 0},
        {RollingDiskContactsOnly | RollingDiskInterpolate | RollingDiskInterpolate2, 0},
        {RollingDiskContactsOnly | RollingDiskInterpolate2, 0},
        // The top of the disk itself: rides a little over the peak's foot.
        {RollingDiskInterpolate | RollingDiskInterpolate2, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const auto bg = background(profile, 10, c.options);
        expectUnderProfile(bg, profile);
        for (int i = 0; i < 120; ++i) {
            ASSERT_GE(bg[i], 1000) << i;
            ASSERT_LE(bg[i], 1000 + c.above) << i;
        }
    }
}

TEST(ProfileBackground, RadiusOutsideTheDiskRange)
{
    // Half of 50 is 25, so 26 below is the first radius for which the disk is no longer rolled.
    const auto profile = makeProfile(50, 800, {{20, 5000, 3}}, 40, 9);
    // Below 2: the profile itself.
    for (int32_t r : {1, 0, -3})
        EXPECT_EQ(background(profile, r), profile) << r;
    // More than half the profile: its minimum everywhere.
    const uint16_t lowest = *std::min_element(profile.begin(), profile.end());
    for (int32_t r : {26, 1000, 2147483647})
        EXPECT_EQ(background(profile, r), std::vector<uint16_t>(50, lowest)) << r;
    // Without interpolation only the minimum is set; the rest stays unset.
    const auto bare = background(profile, 30, RollingDiskContactsOnly);
    // Exactly one sample is set even if the minimum occurs more than once; the other 49 hold the
    // unset marker, not the helper's 12345.
    EXPECT_EQ(std::count(bare.begin(), bare.end(), lowest), 1);
    EXPECT_EQ(std::count(bare.begin(), bare.end(), 65535), 49);
}

TEST(ProfileBackground, LargeRadiiUseTheirOwnTable)
{
    const auto profile = makeProfile(6000, 2000, {{1500, 20000, 5}, {4200, 20000, 5}}, 60, 4);
    // 2999 is still within half of 6000, so all four radii really roll the disk instead of falling
    // back to the minimum.
    for (int32_t r : {199, 200, 1500, 2999}) {
        SCOPED_TRACE(r);
        const auto bg = background(profile, r);
        expectUnderProfile(bg, profile);
        // The peaks are 20000 high, so a background that climbed into one would miss this
        // tolerance by far.
        EXPECT_NEAR(bg[1500], 2000, 250);
        EXPECT_NEAR(bg[4200], 2000, 250);
    }
}

TEST(ProfileBackground, SamplesAtTheCeilingNeverCarryTheDisk)
{
    std::vector<uint16_t> profile(300, 1000);
    // The block is 100 samples wide and the disk of radius 10 spans about 20, so it fits under the
    // block and touches it.
    for (int i = 100; i < 200; ++i)
        profile[i] = 60000; // a wide saturated block the disk would rest on
    const auto free = background(profile, 10);
    EXPECT_EQ(free[150], 60000);
    // With the ceiling at 50000 the block gives no contacts, and the line runs from sample 99 to
    // sample 200, both 1000.
    const auto capped = background(profile, 10, kRollingDiskProfileOptions, 50000);
    EXPECT_EQ(capped, std::vector<uint16_t>(300, 1000));
    // Disk-top mode: the same rule on the top of the disk, which rides a
    // little into the block from either side.
    const auto cappedTop = background(profile, 10, RollingDiskInterpolate, 50000);
    for (int i = 0; i < 300; ++i) {
        ASSERT_GE(cappedTop[i], 1000) << i;
        ASSERT_LE(cappedTop[i], 1010) << i;
    }
    // A ceiling no sample reaches changes nothing; one every sample reaches
    // leaves nothing to interpolate from.
    EXPECT_EQ(background(profile, 10, kRollingDiskProfileOptions, 65535), free);
    // All samples are 1000 and reach the ceiling of 500. The call still returns 0, which
    // background() checks, and the profile becomes all zeros.
    EXPECT_EQ(background(profile, 10, kRollingDiskProfileOptions, 500), std::vector<uint16_t>(300, 0));
}

TEST(ProfileBackground, EdgesOfTheProfile)
{
    // The search at position 1 does not look at sample 0, nor the one at
    // count - 2 at the last sample: both become contacts above a lower end.
    std::vector<uint16_t> profile(50, 5000);
    profile.front() = 100;
    profile.back() = 200;
    auto bg = background(profile, 5);
    EXPECT_EQ(bg[0], 100);
    EXPECT_EQ(bg[1], 5000);
    EXPECT_EQ(bg[48], 5000);
    EXPECT_EQ(bg[49], 200);

    // A peak cut by either end: the background stays on the floor beside it
    // and is carried flat to the end.
    profile = makeProfile(200, 1500, {{0, 20000, 4}, {199, 20000, 4}});
    // The samples on the cut peaks are no contacts because lower neighbours stop the disk first,
    // so the nearest floor value, 1500, is copied outwards.
    bg = background(profile, 10);
    expectUnderProfile(bg, profile);
    EXPECT_EQ(bg, std::vector<uint16_t>(200, 1500));

    // A baseline still rising at the end: the last contact is carried on.
    profile = makeProfile(300, [](int i) { return i < 200 ? 3000.0 : 3000.0 + 20.0 * (i - 200); }, {});
    // The slope climbs 20 per sample, more than the edge of a disk of radius 10 drops over its
    // whole reach, so the left neighbour always stops the disk first. Sample 200 is the last
    // contact and its 3000 is carried to the end.
    bg = background(profile, 10);
    expectUnderProfile(bg, profile);
    EXPECT_EQ(bg[299], bg[200]);
}

TEST(ProfileBackground, TinyAndMissingProfiles)
{
    uint16_t out[4] = {7, 7, 7, 7};
    const uint16_t in[4] = {500, 20, 900, 40};
    // A count of zero or less is a success that writes nothing, so out keeps its 7s.
    EXPECT_EQ(rollingDiskBaseline(out, in, 0, 0, 5, kRollingDiskProfileOptions), 0);
    EXPECT_EQ(rollingDiskBaseline(out, in, -4, 0, 5, kRollingDiskProfileOptions), 0);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(rollingDiskBaseline(nullptr, in, 4, 0, 5, kRollingDiskProfileOptions), -1);
    EXPECT_EQ(rollingDiskBaseline(out, nullptr, 4, 0, 5, kRollingDiskProfileOptions), -1);

    EXPECT_EQ(rollingDiskBaseline(out, in, 1, 0, 5, kRollingDiskProfileOptions), 0);
    EXPECT_EQ(out[0], 500);
    // Radius 2 exceeds half of 2, so both samples get the minimum, 20.
    EXPECT_EQ(rollingDiskBaseline(out, in, 2, 0, 2, kRollingDiskProfileOptions), 0);
    EXPECT_EQ(out[0], 20);
    EXPECT_EQ(out[1], 20);
    // With four samples, radius 2 is just small enough to roll, while 3 takes the minimum path.
    for (int32_t r : {2, 3}) {
        std::fill(out, out + 4, 7);
        EXPECT_EQ(rollingDiskBaseline(out, in, 4, 0, r, kRollingDiskProfileOptions), 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_LE(out[i], in[i]) << r << " " << i;
    }
    // Here the real samples equal the unset marker; background() checks that the call still
    // returns 0.
    const std::vector<uint16_t> flat(3, 65535);
    const auto bg = background(flat, 2);
    EXPECT_EQ(bg.size(), 3u);
}

TEST(ProfileBackground, InterpolationFillsUnsetSamples)
{
    constexpr uint16_t u = 65535;
    std::vector<uint16_t> s = {u, 10, u, u, 40, u, 0, u, 3, u};
    // The interpolation works in place, so the run without extension needs its own copy.
    std::vector<uint16_t> open = s;
    EXPECT_EQ(profileBaselineInterpolate(s.data(), 10, true), 0);
    // Between 10 and 40 the three steps add 10 each, giving 20 and 30. The 0 counts as a set
    // sample; only 65535 is unset.
    EXPECT_EQ(s, (std::vector<uint16_t>{10, 10, 20, 30, 40, 20, 0, 2, 3, 3})); // 1.5 rounds up
    EXPECT_EQ(profileBaselineInterpolate(open.data(), 10, false), 0);
    EXPECT_EQ(open, (std::vector<uint16_t>{u, 10, 20, 30, 40, 20, 0, 2, 3, u}));
    std::vector<uint16_t> none(5, u);
    EXPECT_EQ(profileBaselineInterpolate(none.data(), 5, true), -1);
    EXPECT_EQ(none, std::vector<uint16_t>(5, 0));
    // An empty range is a failure here, whereas rollingDiskBaseline returns 0 for one.
    EXPECT_EQ(profileBaselineInterpolate(none.data(), 0, true), -1);
    EXPECT_EQ(profileBaselineInterpolate(nullptr, 5, true), -1);
}

TEST(ProfileBackground, TwoThreadsGetTheirSingleThreadResults)
{
    // Two radii below the cached range: a shared table would be rebuilt under
    // the other thread's feet.
    const auto first = makeProfile(900, 2000, kNarrowPeaks, 80, 1);
    const auto second = makeProfile(400, 500, {{100, 9000, 2}, {300, 4000, 5}}, 30, 2);
    const auto expectedFirst = background(first, 7);
    const auto expectedSecond = background(second, 150);
    // Makes sure the two radii give different results on this profile; otherwise a mixed-up table
    // could go unnoticed.
    ASSERT_NE(background(first, 150), expectedFirst);

    const auto run = [](const std::vector<uint16_t>* profile, int32_t radius, const std::vector<uint16_t>* expected,
                        bool* ok) {
        std::vector<uint16_t> bg(profile->size());
        // The repeats give the threads a chance to overlap, and the first mismatch ends the loop.
        for (int i = 0; i < 60 && *ok; ++i) {
            rollingDiskBaseline(bg.data(), profile->data(), static_cast<int32_t>(bg.size()), 0, radius,
                                kRollingDiskProfileOptions);
            *ok = bg == *expected;
        }
    };
    bool firstOk = true;
    bool secondOk = true;
    std::thread a(run, &first, 7, &expectedFirst, &firstOk);
    std::thread b(run, &second, 150, &expectedSecond, &secondOk);
    a.join();
    b.join();
    // Each flag is written by one thread and read only after the joins, so no lock is needed.
    EXPECT_TRUE(firstOk);
    EXPECT_TRUE(secondOk);
}

namespace {

// The rolling disk written out plainly, rule by rule, with the callers'
// options (contact points only, interpolation with extension, contacts added
// until the line nowhere lies above the profile), for comparison.
std::vector<uint16_t> referenceInterpolation(std::vector<uint16_t> s)
{
    const int n = static_cast<int>(s.size());
    int first = -1, previous = -1;
    for (int j = 0; j < n; ++j) {
        if (s[j] == 65535)
            continue;
        // Fills the gap behind j only, so the marker test above still sees the original samples
        // further on.
        if (previous >= 0)
            for (int t = 1; previous + t < j; ++t) {
                const float d = s[previous];
                const float v = s[j];
                s[previous + t] = static_cast<uint16_t>(std::floor(d + t * (v - d) / (j - previous) + 0.5f));
            }
        if (first < 0)
            first = j;
        previous = j;
    }
    if (first < 0)
        return std::vector<uint16_t>(s.size(), 0);
    // Both ends take the value of the nearest contact; there is no slope to continue.
    for (int j = 0; j < first; ++j)
        s[j] = s[first];
    for (int j = previous + 1; j < n; ++j)
        s[j] = s[previous];
    return s;
}

std::vector<uint16_t> referenceRollingDisk(const std::vector<uint16_t>& profile, int ceiling, int radius)
{
    const int count = static_cast<int>(profile.size());
    if (radius < 2)
        return profile;
    std::vector<uint16_t> bg(profile.size(), 65535);
    // The strict comparison below keeps the first of several equal minima.
    int p = 0;
    for (int i = 1; i < count; ++i)
        if (profile[i] < profile[p])
            p = i;
    const int m = profile[p];
    if (radius > count / 2) {
        bg[p] = static_cast<uint16_t>(m);
        return referenceInterpolation(bg);
    }
    const int reach = std::min(radius, 1000);
    std::vector<int> H(static_cast<size_t>(reach));
    // H[k] is the height of the disk's edge above its centre, k samples to the side, rounded.
    // Radius 5 gives 5, 5, 5, 4, 3. The product is formed in double so that a large radius cannot
    // overflow.
    for (int k = 0; k < reach; ++k)
        H[k] = static_cast<int>(std::floor(std::sqrt(double(radius) * radius - double(k) * k) + 0.5));
    int leftLimit = 0;
    for (int i = 0; i < count; ++i) {
        // e is the highest centre position the samples seen so far allow at i, and c the sample
        // that sets it.
        int e = profile[i] - H[0];
        int c = i;
        if (i >= 2)
            for (int k = i - 1; k >= std::max(i - reach + 1, leftLimit); --k) {
                const int j = i - k;
                // H never grows with j and no sample is below m, so from here on none can lower e.
                // With m = 1000 and e = 996, H = 4 goes on but H = 3 gives 999 and stops.
                if (e + H[j] < m)
                    break;
                // A tie leaves c alone, so on a flat floor each position is its own contact.
                if (profile[k] - H[j] < e) {
                    e = profile[k] - H[j];
                    c = k;
                }
            }
        if (i + 1 < count - 1)
            for (int k = i + 1; k <= std::min(count - 1, i + reach - 1); ++k) {
                const int j = k - i;
                if (e + H[j] < m)
                    break;
                if (profile[k] - H[j] < e) {
                    e = profile[k] - H[j];
                    c = k;
                }
            }
        if (c == i && (ceiling == 0 || profile[i] < ceiling))
            bg[i] = profile[i];
        // Later positions need not search left of a sample that has already stopped the disk.
        if (c < i)
            leftLimit = c;
    }
    // Each further pass needs at least one new contact, so the loop ends after at most count
    // additions. The line never rises above its highest contact, so a sample found below it is
    // under the ceiling too.
    for (bool changed = true; changed;) {
        changed = false;
        const std::vector<uint16_t> line = referenceInterpolation(bg);
        for (int i = 0; i < count;) {
            if (!(profile[i] < line[i])) {
                ++i;
                continue;
            }
            int lowest = i;
            for (; i < count && profile[i] < line[i]; ++i)
                if (profile[i] < profile[lowest])
                    lowest = i;
            if (bg[lowest] != profile[lowest]) {
                bg[lowest] = profile[lowest];
                changed = true;
            }
        }
    }
    return referenceInterpolation(bg);
}

} // namespace

TEST(ProfileBackground, DiskFollowsItsRules)
{
    // Lane profiles of every kind (noisy, sloping, crowded, cut at the ceiling)
    // under disks from the smallest to ones wider than the table's reach.
    std::mt19937 rng(149);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int radii[] = {2, 3, 5, 10, 17, 40, 90, 199, 200, 350, 1500};
    for (int trial = 0; trial < 220; ++trial) {
        // Every fourth trial may be up to about 3500 samples long, since radius 1500 rolls only
        // from 3000 samples on; shorter profiles take the minimum path.
        const int count = 5 + static_cast<int>(unit(rng) * (trial % 4 == 0 ? 3500 : 600));
        std::vector<Peak> peaks;
        const int peakCount = static_cast<int>(unit(rng) * 12);
        // The braces fix the order of the three draws from left to right, which plain function
        // arguments would not.
        for (int k = 0; k < peakCount; ++k)
            peaks.push_back({unit(rng) * count, 300 + unit(rng) * 30000, 1 + unit(rng) * 15});
        const double base = 200 + unit(rng) * 4000;
        const double curve = (unit(rng) - 0.5) * 0.02;
        const auto profile = makeProfile(
            count, [base, curve, count](int i) { return base + curve * (i - count / 2.0) * (i - count / 2.0); },
            peaks, unit(rng) * 200, static_cast<unsigned>(trial));
        // 220 trials over 11 radii use each radius 20 times.
        const int radius = radii[trial % 11];
        const int ceiling = trial % 3 == 0 ? static_cast<int>(0.9 * 20000) : 0;
        SCOPED_TRACE(testing::Message() << "trial " << trial << " count " << count << " radius " << radius);
        EXPECT_EQ(background(profile, radius, kRollingDiskProfileOptions, ceiling),
                  referenceRollingDisk(profile, ceiling, radius));
    }
}
