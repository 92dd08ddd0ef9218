/*
 * Checks the slope-based band finder on synthetic 16-bit profiles whose peaks are known
 * beforehand. Most tests build a profile, run it through findBands with one setting changed, and
 * compare peaks, borders, shapes or Gaussians with the input; others call the slope, low-pass,
 * shadow and flat filters directly against fixed numbers. At the end ReferenceScan repeats the
 * finder's scan as a plain state machine, and randomised profiles must give the same bands from
 * both. A null list stands for "no bands", so tests assert the pointer before they index into it.
 */
#include "profiles/BandGaussianFit.h"
#include "profiles/ProfileBandFinder.h"
#include "SyntheticProfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <utility>
#include <vector>

using namespace OstrelNative;
using TestProfiles::makeProfile;
using TestProfiles::Peak;

namespace {

// The band detector's low sensitivity on a 16-bit image (0.2 x 25, window 7).
BandFinderParameters detectorParameters()
{
    // By the formula used in ScanFollowsItsStates, sensitivity 5 means a slope threshold T of 10 /
    // 5 * 256 = 512 counts per sample. Shoulder 1 gives T2 = 512 and R = 3. The expected bands in
    // the tests below depend on these values.
    BandFinderParameters p;
    p.sensitivity = 5.0f;
    p.sizeScale = 7;
    p.noiseFilter = 4.0f;
    p.shoulder = 1.0f;
    return p;
}

// The returned pointer owns the list. The profile is only borrowed for the call, so a temporary
// vector may be passed.
FoundBandListPtr findBands(const std::vector<uint16_t>& profile, const BandFinderParameters& p = detectorParameters(),
                           const BandFinderScale& s = BandFinderScale())
{
    return find_bands_by_slope(profile.data(), static_cast<int32_t>(profile.size()), p, s);
}

// A null list and an empty one both give an empty vector. Tests that care about the difference
// check the pointer itself.
std::vector<int> peaksOf(const FoundBandList* list)
{
    std::vector<int> peaks;
    if (list) {
        for (const FoundBand& b : list->bands)
            peaks.push_back(b.peak);
    }
    return peaks;
}

// Two null lists count as equal, a null and a real list do not. Only the five positions of each
// band are compared; shapes, Gaussians and capacity play no part.
bool sameBands(const FoundBandList* a, const FoundBandList* b)
{
    if (!a || !b)
        return a == b;
    if (a->bands.size() != b->bands.size())
        return false;
    for (size_t i = 0; i < a->bands.size(); ++i) {
        const FoundBand& x = a->bands[i];
        const FoundBand& y = b->bands[i];
        if (x.start != y.start || x.end != y.end || x.peak != y.peak || x.steepestRise != y.steepestRise
            || x.steepestFall != y.steepestFall)
            return false;
    }
    return true;
}

} // namespace

TEST(ProfileBandFinder, FindsEveryPeakOfSyntheticProfiles)
{
    const std::vector<Peak> five = {{50, 20000, 4}, {120, 15000, 6}, {200, 8000, 3}, {260, 30000, 5}, {340, 12000, 7}};
    const struct
    {
        const char* name;
        std::vector<uint16_t> profile;
        std::vector<Peak> peaks;
    } cases[] = {
        {"clean", makeProfile(400, 2000, five), five},
        {"noise 150", makeProfile(400, 2000, five, 150, 11), five},
        {"noise 300", makeProfile(400, 2000, five, 300, 3), five},
        {"sloped baseline", makeProfile(400, [](int i) { return 1000.0 + 12.0 * i; }, five, 100, 5), five},
        {"near both ends", makeProfile(200, 1500, {{14, 18000, 3}, {186, 18000, 3}}), {{14, 18000, 3}, {186, 18000, 3}}},
        {"close pair", makeProfile(200, 1000, {{90, 20000, 4}, {108, 20000, 4}}), {{90, 20000, 4}, {108, 20000, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FoundBandListPtr list = findBands(c.profile);
        ASSERT_TRUE(list);
        // The loop below indexes bands by the expected peaks, so a wrong count has to stop the
        // test here.
        ASSERT_EQ(list->count(), static_cast<int16_t>(c.peaks.size()));
        // Without a band limit or a filter nothing is dropped after the scan, so capacity and
        // count agree. BandLimitKeepsTheHighestPeaksHighestFirst shows them apart, with 5 and 3.
        EXPECT_EQ(list->capacity, list->count());
        EXPECT_TRUE(list->shapes.empty());
        EXPECT_TRUE(list->gaussians.empty());
        for (size_t i = 0; i < c.peaks.size(); ++i) {
            const Peak& expected = c.peaks[i];
            const FoundBand& b = list->bands[i];
            SCOPED_TRACE(expected.centre);
            EXPECT_NEAR(b.peak, expected.centre, 2.0);
            // Each border must lie between one and five sigma from the centre. For the peak at 120
            // with sigma 6, start has to fall in 90 to 114 and end in 126 to 150.
            EXPECT_LE(b.start, expected.centre - expected.sigma);
            EXPECT_GE(b.end, expected.centre + expected.sigma);
            EXPECT_GE(b.start, expected.centre - 5 * expected.sigma);
            EXPECT_LE(b.end, expected.centre + 5 * expected.sigma);
            EXPECT_LT(b.steepestRise, b.peak);
            EXPECT_GT(b.steepestFall, b.peak);
            if (i > 0) {
                // Borders are inclusive, so a strict comparison is what proves that neighbouring
                // bands share no sample, even for the close pair at 90 and 108.
                EXPECT_GT(b.start, list->bands[i - 1].end);
            }
        }
    }
}

TEST(ProfileBandFinder, LowerSensitivityFindsFewerBands)
{
    const auto profile = makeProfile(500, 1000,
                                     {{50, 30000, 5}, {130, 3000, 5}, {210, 12000, 5}, {300, 6000, 5}, {400, 24000, 5}},
                                     80, 21);
    BandFinderParameters p = detectorParameters();
    // The largest size_t lets the first sensitivity pass the comparison, whatever it finds.
    size_t previous = std::numeric_limits<size_t>::max();
    std::vector<size_t> counts;
    // The thresholds climb from 64 through 512, 1280, 2560 and 5120 to 25600. A Gaussian's
    // steepest slope is about 0.61 * height / sigma, so before any smoothing the five peaks reach
    // roughly 3640, 360, 1460, 730 and 2910. All five pass at 64, and none at 25600.
    for (float sensitivity : {40.0f, 5.0f, 2.0f, 1.0f, 0.5f, 0.1f}) {
        p.sensitivity = sensitivity;
        const auto peaks = peaksOf(findBands(profile, p).get());
        EXPECT_LE(peaks.size(), previous) << sensitivity;
        previous = peaks.size();
        counts.push_back(peaks.size());
    }
    EXPECT_EQ(counts.front(), 5u);
    // Index 3 is sensitivity 1 and index 1 is sensitivity 5. A strict drop between them shows that
    // the setting has an effect and that the counts are not merely constant.
    EXPECT_LT(counts[3], counts[1]);
    EXPECT_EQ(counts.back(), 0u);

    // What a low sensitivity still finds are the tall bands.
    p.sensitivity = 1.0f;
    // peaksOf returns its own vector, so the loop stays valid although the temporary list is
    // destroyed before the first pass.
    for (int peak : peaksOf(findBands(profile, p).get()))
        EXPECT_TRUE(std::abs(peak - 50) <= 2 || std::abs(peak - 400) <= 2) << peak;
}

TEST(ProfileBandFinder, DegenerateProfilesFindNothing)
{
    const BandFinderParameters p = detectorParameters();
    const BandFinderScale s;
    // One readable sample backs the calls below. With lengths 0 and -7 not even that one may be
    // read.
    const uint16_t one = 40000;
    EXPECT_FALSE(find_bands_by_slope(nullptr, 100, p, s));
    EXPECT_FALSE(find_bands_by_slope(&one, 0, p, s));
    EXPECT_FALSE(find_bands_by_slope(&one, -7, p, s));
    EXPECT_FALSE(find_bands_by_slope(&one, 1, p, s));
    // The lengths lie below the window of 7, exactly on it and far above it. A constant profile
    // has slope 0 everywhere, so its level does not matter, not even 65535.
    for (int n : {2, 3, 6, 7, 300}) {
        EXPECT_FALSE(findBands(std::vector<uint16_t>(static_cast<size_t>(n), 0), p)) << n;
        EXPECT_FALSE(findBands(std::vector<uint16_t>(static_cast<size_t>(n), 1234), p)) << n;
        EXPECT_FALSE(findBands(std::vector<uint16_t>(static_cast<size_t>(n), 65535), p)) << n;
    }
    // Shorter than the slope window: no slope, no band.
    EXPECT_FALSE(findBands({0, 65535, 0, 65535, 0, 65535}, p));
    // Longer than 16-bit indices can describe.
    const auto huge = makeProfile(kMaximumBandProfileLength + 1, 1000, {{100, 20000, 4}});
    EXPECT_FALSE(findBands(huge, p));
    // Dropping one sample gives exactly kMaximumBandProfileLength, the longest length accepted, so
    // the limit is tested from both sides.
    const std::vector<uint16_t> fits(huge.begin(), huge.end() - 1);
    EXPECT_EQ(peaksOf(findBands(fits, p).get()), std::vector<int>{100});
}

TEST(ProfileBandFinder, SettingsThatGiveNoThresholdFindNothing)
{
    const auto profile = makeProfile(300, 1000, {{100, 20000, 4}, {200, 20000, 4}});
    // Put into 10 / sensitivity * 256, these give an infinite, a negative, a NaN and a zero
    // threshold. Each must end in a null list, for the sensitivity as well as for unit and gain.
    const float bad[] = {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    for (float v : bad) {
        BandFinderParameters p = detectorParameters();
        p.sensitivity = v;
        EXPECT_FALSE(findBands(profile, p)) << "sensitivity " << v;
        BandFinderScale s;
        s.unit = v;
        EXPECT_FALSE(findBands(profile, detectorParameters(), s)) << "unit " << v;
        s = BandFinderScale();
        s.gain = v;
        EXPECT_FALSE(findBands(profile, detectorParameters(), s)) << "gain " << v;
    }
    // Every other odd setting still runs to an answer.
    BandFinderParameters p = detectorParameters();
    p.sizeScale = 0; // taken as the two-sample slope
    p.noiseFilter = std::numeric_limits<float>::infinity();
    // T2 becomes 512 / sqrt(1e-30), about 5e17, so no change of slope can reach it and no shoulder
    // is split, while R of about 2e30 still fits a float.
    p.shoulder = 1e-30f;
    p.minimumHeight = 1e30f; // higher than any sample: nothing
    EXPECT_FALSE(findBands(profile, p));
    p.minimumHeight = 0.0f;
    // The infinite filter width has to go before bands can be expected: width 0 leaves the profile
    // unsmoothed. Window 0 and the tiny shoulder stay in force for this last run.
    p.noiseFilter = 0.0f;
    EXPECT_EQ(peaksOf(findBands(profile, p).get()), (std::vector<int>{100, 200}));
}

TEST(ProfileBandFinder, MinimumHeightAndNormalisedSensitivity)
{
    const auto profile = makeProfile(300, 500, {{80, 16000, 4}, {200, 6000, 3}});
    BandFinderParameters p = detectorParameters();
    EXPECT_EQ(peaksOf(findBands(profile, p).get()), (std::vector<int>{80, 200}));
    p.minimumHeight = 10000.0f; // the band's highest work value must reach it
    EXPECT_EQ(peaksOf(findBands(profile, p).get()), std::vector<int>{80});
    BandFinderScale s;
    s.unit = 0.5f; // 10000 / 0.5 counts: above both
    EXPECT_FALSE(findBands(profile, p, s));

    // A faint profile of a bright image: only the normalised thresholds see it.
    const auto faint = makeProfile(300, 100, {{80, 1600, 3}, {200, 1300, 3}});
    p = detectorParameters();
    EXPECT_FALSE(findBands(faint, p));
    p.normalizeSensitivity = true;
    EXPECT_EQ(peaksOf(findBands(faint, p).get()), (std::vector<int>{80, 200}));
    // The raw tops are 1700 and 1400, and 80 percent of 1700 is 1360. The second band misses that
    // only because the value compared is the work value, which the noise filter has lowered.
    p.minimumHeight = 80.0f; // percent of the profile maximum
    EXPECT_EQ(peaksOf(findBands(faint, p).get()), std::vector<int>{80});
    // Without a data maximum the thresholds stay as they are.
    p.minimumHeight = 0.0f;
    // A fresh scale drops the unit of 0.5 set earlier, so that the missing data maximum is the
    // only thing that differs from the default.
    s = BandFinderScale();
    s.dataMaximum = 0.0f;
    EXPECT_FALSE(findBands(faint, p, s));
    EXPECT_EQ(peaksOf(findBands(profile, p, s).get()), (std::vector<int>{80, 200}));
}

TEST(ProfileBandFinder, ThresholdRelativeToTheDataRange)
{
    // A 12-bit image: 4095 + 1 over 256 is 16 times smaller a threshold than 256.
    const auto profile = makeProfile(300, 60, {{100, 1200, 4}, {200, 900, 4}});
    BandFinderScale s;
    s.dataMaximum = 4095.0f;
    // The taller peak rises by at most about 0.61 * 1200 / 4 = 182 counts per sample, short of
    // 512. With the factor 16 in place of 256 the threshold becomes 2 * 16 = 32, and both bands
    // pass.
    EXPECT_FALSE(findBands(profile, detectorParameters(), s));
    s.options = BandFinderRelativeThreshold;
    EXPECT_EQ(peaksOf(findBands(profile, detectorParameters(), s).get()), (std::vector<int>{100, 200}));
}

TEST(ProfileBandFinder, BandsAtTheEndsOfTheProfile)
{
    // Begins on a falling flank: the band starts at sample 0.
    auto profile = makeProfile(200, 1000, {{0, 20000, 8}, {100, 20000, 5}});
    FoundBandListPtr list = findBands(profile);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 2);
    // The search goes straight to the falling state here, and such a band starts where the search
    // began, which is sample 0.
    EXPECT_EQ(list->bands[0].start, 0);
    EXPECT_EQ(list->bands[0].peak, 0);

    // Still falling at the end: reported, ending before the last sample.
    profile = makeProfile(200, 1000, {{100, 20000, 5}, {192, 20000, 5}});
    list = findBands(profile);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->bands[1].peak, 192);
    EXPECT_GE(list->bands[1].end, 196);
    // A band ends one sample before the last position at which the fall still reached the
    // threshold. That position is at most 199, so the end is at most 198.
    EXPECT_LE(list->bands[1].end, 198);

    // Rising into the end: never fell, not a band.
    profile = makeProfile(200, 1000, {{100, 20000, 5}, {199, 20000, 8}});
    // The scan records a band only after its slope has come down, so a profile that stops in the
    // rising state adds nothing for its last peak.
    EXPECT_EQ(peaksOf(findBands(profile).get()), std::vector<int>{100});
}

TEST(ProfileBandFinder, ShouldersSplitOnlyWhenAsked)
{
    const struct
    {
        const char* name;
        std::vector<uint16_t> profile;
    } cases[] = {
        // The fall slows down on the smaller band and steepens again.
        {"falling shoulder", makeProfile(200, 1000, {{80, 20000, 4}, {91, 8000, 4}})},
        // The rise slows down on the smaller band and steepens again.
        {"rising shoulder", makeProfile(200, 1000, {{93, 20000, 4}, {80, 10000, 4}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BandFinderParameters p = detectorParameters();
        // Shoulder 0 gives R = 0, and the scan splits only when R is at least 1, so the small
        // neighbour stays part of the large band.
        p.shoulder = 0.0f;
        const FoundBandListPtr single = findBands(c.profile, p);
        ASSERT_TRUE(single);
        EXPECT_EQ(single->count(), 1);
        p.shoulder = 1.0f;
        const FoundBandListPtr split = findBands(c.profile, p);
        ASSERT_TRUE(split);
        ASSERT_EQ(split->count(), 2);
        // The two bands meet: no sample between them, none shared.
        EXPECT_EQ(split->bands[0].end + 1, split->bands[1].start);
        // Splitting must only add a border inside the band. The outer borders stay those of the
        // unsplit band.
        EXPECT_EQ(split->bands[0].start, single->bands[0].start);
        EXPECT_EQ(split->bands[1].end, single->bands[0].end);
    }
}

TEST(ProfileBandFinder, BandLimitKeepsTheHighestPeaksHighestFirst)
{
    const auto profile = makeProfile(
        500, 1000, {{50, 12000, 5}, {130, 30000, 5}, {210, 9000, 5}, {300, 20000, 5}, {400, 16000, 5}});
    BandFinderParameters p = detectorParameters();
    p.bandLimit = true;
    p.bandLimitCount = 3;
    BandFinderScale s;
    // Only the Gaussian fit is requested, yet the shapes are expected to be filled as well.
    s.options = BandFinderGaussianFit;
    const FoundBandListPtr list = findBands(profile, p, s);
    ASSERT_TRUE(list);
    EXPECT_EQ(peaksOf(list.get()), (std::vector<int>{130, 300, 400}));
    // Capacity keeps the number of bands found before the limit cut the list to three.
    EXPECT_EQ(list->capacity, 5);
    // Shapes and Gaussians moved with their bands.
    ASSERT_EQ(list->shapes.size(), 3u);
    ASSERT_EQ(list->gaussians.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(list->shapes[i].centre, list->bands[i].peak, 1);
        EXPECT_NEAR(list->gaussians[i].centre, list->bands[i].peak, 1.5);
    }

    // Limits of zero or less, and limits not below the number of bands, change nothing. The bands
    // then stay in order of position; sorted by height they would read 130, 300, 400, 50, 210.
    for (int32_t limit : {0, 5, 9, -2}) {
        p.bandLimitCount = limit;
        EXPECT_EQ(peaksOf(findBands(profile, p).get()), (std::vector<int>{50, 130, 210, 300, 400})) << limit;
    }
}

TEST(ProfileBandFinder, ShapesDescribeTheirBands)
{
    const auto profile = makeProfile(300, 1000, {{60, 20000, 4}, {150, 10000, 8}, {240, 30000, 3}});
    BandFinderScale s;
    s.options = BandFinderShapes;
    const FoundBandListPtr list = findBands(profile, detectorParameters(), s);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 3);
    ASSERT_EQ(list->shapes.size(), 3u);
    EXPECT_TRUE(list->gaussians.empty());
    const double sigmas[] = {4, 8, 3};
    std::vector<uint16_t> work(profile.size());
    // The shape's centre value is taken from the smoothed profile, so the same smoothing is
    // repeated here. The width must stay equal to noiseFilter in detectorParameters, or the exact
    // comparison below fails.
    lowPassProfile(work.data(), profile.data(), static_cast<int32_t>(profile.size()), 4.0f);
    for (int i = 0; i < 3; ++i) {
        const FoundBand& b = list->bands[i];
        const BandShape& shape = list->shapes[i];
        EXPECT_NEAR(shape.centre, b.peak, 1);
        EXPECT_EQ(shape.leftExtent, shape.centre - b.start);
        EXPECT_EQ(shape.rightExtent, b.end - shape.centre);
        EXPECT_EQ(shape.centreValue, work[shape.centre]);
        // 60 % of a Gaussian's top lies 1.01 sigma from its centre; the width
        // counts to the first sample below it.
        EXPECT_NEAR(shape.leftWidth, 1.01 * sigmas[i] + 0.5, 1.0);
        EXPECT_NEAR(shape.rightWidth, 1.01 * sigmas[i] + 0.5, 1.0);
    }
}

TEST(ProfileBandFinder, ValuesAbove32767KeepTheirShapeValue)
{
    const auto profile = makeProfile(200, 1000, {{100, 60000, 5}});
    BandFinderScale s;
    s.options = BandFinderShapes;
    BandFinderParameters p = detectorParameters();
    // With no smoothing the centre value is the raw top, 1000 + 60000. Held in a signed 16-bit
    // value it would turn into 61000 - 65536 = -4536.
    p.noiseFilter = 0.0f;
    const FoundBandListPtr list = findBands(profile, p, s);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->shapes[0].centreValue, 61000);
}

TEST(ProfileBandFinder, RemoveShadowsDropsTheLowerLeftOfClosePairs)
{
    std::vector<uint16_t> profile(60, 100);
    profile[10] = 5000;
    profile[20] = 9000; // higher than the band at 10, 10 samples on: 10 is a shadow
    profile[40] = 7000; // lower than 20
    const auto bandAt = [](int16_t peak) {
        FoundBand b;
        b.start = static_cast<int16_t>(peak - 3);
        b.end = static_cast<int16_t>(peak + 3);
        b.peak = peak;
        b.steepestRise = static_cast<int16_t>(peak - 1);
        b.steepestFall = static_cast<int16_t>(peak + 1);
        return b;
    };
    FoundBandList list;
    // Out of position order on purpose; the filter sorts by peak.
    for (int16_t peak : {40, 10, 20}) {
        list.bands.push_back(bandAt(peak));
        BandShape shape;
        shape.centre = peak;
        list.shapes.push_back(shape);
        BandGaussian g;
        g.centre = peak;
        list.gaussians.push_back(g);
    }
    // This copy is cut down to the peaks 40 and 10, leaving out the high band at 20 that makes 10
    // a shadow.
    FoundBandList two = list;
    two.bands.pop_back();
    two.shapes.pop_back();
    two.gaussians.pop_back();

    remove_shadows(list, profile.data(), 60);
    // The band at 40 stays although 20 is higher: only the lower band on the left of a pair is
    // dropped.
    EXPECT_EQ(peaksOf(&list), (std::vector<int>{20, 40}));
    ASSERT_EQ(list.shapes.size(), 2u);
    ASSERT_EQ(list.gaussians.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(list.shapes[i].centre, list.bands[i].peak);
        EXPECT_EQ(list.gaussians[i].centre, list.bands[i].peak);
    }

    remove_shadows(two, profile.data(), 60);
    // Nothing is removed here, and the list is not even sorted; it keeps its order of 40 before
    // 10.
    EXPECT_EQ(peaksOf(&two), (std::vector<int>{40, 10}));

    // A list that does not fit the profile is left alone, never read beyond it.
    FoundBandList outside;
    for (int16_t peak : {10, 20, 40})
        outside.bands.push_back(bandAt(peak));
    // Only the peak lies outside the 60 samples; the band's other positions stay inside.
    outside.bands[2].peak = 600;
    remove_shadows(outside, profile.data(), 60);
    EXPECT_EQ(peaksOf(&outside), (std::vector<int>{10, 20, 600}));
    // These two calls have no expectation after them; they pass by returning without touching the
    // missing samples.
    remove_shadows(outside, nullptr, 60);
    remove_shadows(outside, profile.data(), 0);
}

TEST(ProfileBandFinder, FlatFilterKeepsOnlyCleanSteps)
{
    // Plateaus with sharp edges; each band is given by its two edges.
    std::vector<uint16_t> profile(200, 1000);
    for (int i = 40; i <= 70; ++i)
        profile[i] = 12000; // clean step of 11000
    for (int i = 110; i <= 140; ++i)
        profile[i] = 2500;  // clean but only 1500 high
    for (int i = 0; i <= 20; ++i)
        profile[i] = 12000; // rises within the first samples
    const auto band = [](int rise, int fall) {
        FoundBand b;
        b.start = static_cast<int16_t>(rise - 2);
        b.end = static_cast<int16_t>(fall + 2);
        b.peak = static_cast<int16_t>((rise + fall) / 2);
        b.steepestRise = static_cast<int16_t>(rise);
        b.steepestFall = static_cast<int16_t>(fall);
        return b;
    };
    FoundBandList list;
    // Only the second band sits on two real edges of a high plateau. The fourth shares its rise at
    // 40 but claims a fall at 100, where the profile is flat, and the fifth lies wholly on the
    // flat base.
    list.bands = {band(5, 20), band(40, 70), band(110, 140), band(40, 100), band(180, 190)};
    for (const FoundBand& b : list.bands) {
        BandShape shape;
        shape.centre = b.peak;
        list.shapes.push_back(shape);
    }
    flat_filter(list, profile.data(), 200);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.bands[0].steepestRise, 40);
    EXPECT_EQ(list.bands[0].steepestFall, 70);
    ASSERT_EQ(list.shapes.size(), 1u);
    EXPECT_EQ(list.shapes[0].centre, list.bands[0].peak);

    // Through the finder: the plateau band survives the option, a Gaussian
    // band near the start does not.
    std::vector<uint16_t> withGaussian = profile;
    // The plateau at the start goes back to the base level, so that the bump added next is the
    // only signal there.
    for (int i = 0; i <= 20; ++i)
        withGaussian[i] = 1000;
    const auto bump = makeProfile(200, 0, {{8, 15000, 2}});
    // Both operands are promoted to int, so the sum cannot wrap. It is clamped to 65535 before the
    // cast back to 16 bits.
    for (size_t i = 0; i < 200; ++i)
        withGaussian[i] = static_cast<uint16_t>(std::min(65535, withGaussian[i] + bump[i]));
    BandFinderParameters p = detectorParameters();
    p.noiseFilter = 0.0f;
    BandFinderScale s;
    const FoundBandListPtr all = findBands(withGaussian, p, s);
    ASSERT_TRUE(all);
    // The plateau at 110 is not among them. A seven-sample fit across a step of height h has a
    // slope of at most 6 / 28 * h, which is 321 for 1500 and stays below 512, but 2357 for 11000.
    EXPECT_EQ(all->count(), 2);
    s.options = BandFinderFlatFilter;
    const FoundBandListPtr flat = findBands(withGaussian, p, s);
    ASSERT_TRUE(flat);
    ASSERT_EQ(flat->count(), 1);
    // All samples from 40 to 70 share the maximum, so the peak is the mean of their positions, (40
    // + 70) / 2 = 55.
    EXPECT_EQ(flat->bands[0].peak, 55);
    // As with the band limit, capacity still counts the band that the filter dropped.
    EXPECT_EQ(flat->capacity, 2);
}

TEST(ProfileBandFinder, ProfileSlopeIsTheWindowedLeastSquaresSlope)
{
    // Reference: numpy.polyfit over the same windows, ends repeating.
    const std::vector<uint16_t> v = {3, 9, 4, 20, 50, 90, 60, 30, 10, 5, 5, 2};
    std::vector<float> slopes(v.size());
    profileSlope(slopes.data(), v.data(), 12, 5);
    // The first full window, 3 9 4 20 50, gives (-2 * 3 - 9 + 20 + 2 * 50) / 10 = 10.5. Positions
    // 0 and 1 have no full window of their own and repeat it, as the last two positions repeat
    // -6.1.
    const float odd[] = {10.5f, 10.5f, 10.5f, 20.8f, 18.2f, 3.0f, -14.0f, -22.0f, -13.5f, -6.1f, -6.1f, -6.1f};
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_NEAR(slopes[i], odd[i], 1e-4) << i;
    profileSlope(slopes.data(), v.data(), 12, 4);
    // An even window has no middle sample: position i uses the samples i - 1 to i + 2. Position 2
    // therefore fits 9 4 20 50 and gets 13.9, and the ends repeat the first and last full window.
    const float even[] = {4.6f, 4.6f, 13.9f, 28.8f, 16.0f, -9.0f, -27.0f, -18.5f, -8.0f, -2.4f, -2.4f, -2.4f};
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_NEAR(slopes[i], even[i], 1e-4) << i;

    // Window of exactly the profile, shorter than it, or below 2 samples.
    profileSlope(slopes.data(), v.data(), 5, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(slopes[i], 10.5f, 1e-4);
    // The marker 99 shows how far the function writes: four zeros for the four samples, and the
    // fifth entry untouched.
    std::fill(slopes.begin(), slopes.end(), 99.0f);
    profileSlope(slopes.data(), v.data(), 4, 5);
    EXPECT_EQ(std::vector<float>(slopes.begin(), slopes.begin() + 4), std::vector<float>(4, 0.0f));
    EXPECT_EQ(slopes[4], 99.0f);
    // Window 0 is raised to 2, so the slopes are plain differences: 9 - 3 = 6 and 4 - 9 = -5, with
    // the last one repeated.
    profileSlope(slopes.data(), v.data(), 3, 0);
    EXPECT_NEAR(slopes[0], 6.0f, 1e-6);
    EXPECT_NEAR(slopes[1], -5.0f, 1e-6);
    EXPECT_NEAR(slopes[2], -5.0f, 1e-6);
    profileSlope(slopes.data(), v.data(), 1, 7);
    EXPECT_EQ(slopes[0], 0.0f);
    profileSlope(slopes.data(), v.data(), 0, 7);
    profileSlope(slopes.data(), v.data(), -3, 7);
    profileSlope(nullptr, v.data(), 12, 5);
}

TEST(ProfileBandFinder, LowPassMatchesAReferenceTransform)
{
    // Reference: numpy.fft with the same ramp padding and frequency weights.
    const std::vector<uint16_t> in = {100, 5000, 300, 9000, 20000, 65535, 40000, 100, 0, 7000};
    std::vector<uint16_t> out(in.size());
    lowPassProfile(out.data(), in.data(), 10, 4.0f);
    EXPECT_EQ(out, (std::vector<uint16_t>{1964, 533, 3890, 15404, 30137, 37649, 31904, 17544, 5384, 1983}));
    lowPassProfile(out.data(), in.data(), 10, 12.0f);
    EXPECT_EQ(out, (std::vector<uint16_t>{7564, 9861, 12258, 14391, 15935, 16654, 16440, 15326, 13479, 11183}));

    std::vector<uint16_t> ramp(23);
    // The values climb by 37 and drop once, from 1481 at index 13 to 1018 at index 14, so the
    // smoothed result has an edge to round off.
    for (int i = 0; i < 23; ++i)
        ramp[i] = static_cast<uint16_t>(1000 + (i * 37) % 500);
    std::vector<uint16_t> inPlace = ramp;
    // Input and output are the same buffer, so the filter must not overwrite samples it still
    // needs.
    lowPassProfile(inPlace.data(), inPlace.data(), 23, 6.0f);
    EXPECT_EQ(inPlace, (std::vector<uint16_t>{1041, 1051, 1076, 1110, 1147, 1183, 1218, 1257, 1301, 1346, 1377, 1381,
                                              1350, 1287, 1212, 1149, 1116, 1121, 1154, 1200, 1242, 1268, 1276}));
    // The cached table of the other length was rebuilt: the first result again.
    lowPassProfile(out.data(), in.data(), 10, 4.0f);
    EXPECT_EQ(out[5], 37649);

    // Width 0 passes everything; a single sample and empty profiles are safe.
    lowPassProfile(out.data(), in.data(), 10, 0.0f);
    EXPECT_EQ(out, in);
    uint16_t single = 777;
    uint16_t singleOut = 0;
    lowPassProfile(&singleOut, &single, 1, 4.0f);
    EXPECT_EQ(singleOut, 777);
    // Lengths of 0 and below and a null output must write nothing, so the 777 from the call before
    // is still there afterwards.
    lowPassProfile(&singleOut, &single, 0, 4.0f);
    lowPassProfile(&singleOut, &single, -1, 4.0f);
    lowPassProfile(nullptr, &single, 1, 4.0f);
    EXPECT_EQ(singleOut, 777);
    // A NaN width acts like width 0 and passes the profile through unchanged.
    lowPassProfile(out.data(), in.data(), 10, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(out, in);
}

TEST(ProfileBandFinder, TwoThreadsGetTheirSingleThreadResults)
{
    // Different lengths give different transform sizes, so a shared low-pass
    // buffer or table would mix the two profiles.
    const auto first = makeProfile(700, 1000, {{100, 20000, 4}, {300, 15000, 6}, {520, 25000, 5}}, 200, 1);
    const auto second = makeProfile(90, 3000, {{20, 18000, 3}, {60, 22000, 4}}, 200, 2);
    BandFinderParameters p = detectorParameters();
    p.bandLimit = true;
    p.bandLimitCount = 2;
    BandFinderScale s;
    s.options = BandFinderShapes;
    const FoundBandListPtr expectedFirst = findBands(first, p, s);
    const FoundBandListPtr expectedSecond = findBands(second, p, s);
    ASSERT_TRUE(expectedFirst);
    ASSERT_TRUE(expectedSecond);
    // If both profiles gave the same bands, a mix-up between the threads would go unseen.
    ASSERT_FALSE(sameBands(expectedFirst.get(), expectedSecond.get()));

    bool firstOk = true;
    bool secondOk = true;
    // The lambda reads p and s by reference from both threads, which is fine as long as nobody
    // writes to them. Each thread has its own flag, and the loop stops at the first differing
    // result.
    const auto run = [&](const std::vector<uint16_t>& profile, const FoundBandList* expected, bool& ok) {
        for (int i = 0; i < 300 && ok; ++i) {
            const FoundBandListPtr list = findBands(profile, p, s);
            ok = sameBands(list.get(), expected);
        }
    };
    // std::thread copies its arguments, so the wrappers are needed to pass the profile and the
    // flag by reference. The flags are read only after both joins.
    std::thread a(run, std::cref(first), expectedFirst.get(), std::ref(firstOk));
    std::thread b(run, std::cref(second), expectedSecond.get(), std::ref(secondOk));
    a.join();
    b.join();
    EXPECT_TRUE(firstOk);
    EXPECT_TRUE(secondOk);
}

TEST(ProfileBandFinder, FreeFoundBandsAcceptsNullAndReturnsNull)
{
    EXPECT_EQ(free_found_bands(nullptr), nullptr);
    FoundBandListPtr list = findBands(makeProfile(200, 1000, {{100, 20000, 4}}));
    ASSERT_TRUE(list);
    // release gives up the pointer's ownership, so the list is handed to this call alone and not
    // freed a second time.
    EXPECT_EQ(free_found_bands(list.release()), nullptr);
}

namespace {

// The slope scan and the band details written out plainly, rule by rule,
// state by state, one step per position, with none of the finder's own
// structure: a second reading to hold the finder to.
class ReferenceScan
{
public:
    // Values and slopes are kept as references, so both vectors must outlive the scan. They must
    // also have the same length, since n comes from the values alone.
    ReferenceScan(const std::vector<uint16_t>& values, const std::vector<float>& slopes, float t, float t2, float r)
        : v(values), s(slopes), n(static_cast<int>(values.size())), T(t), T2(t2), R(r)
    {
    }

    // How often each state (1 to 4, 5 the look-ahead) was entered.
    std::array<int, 6> visits{};

    // Each state function walks forward from p, stores in p where the next state begins and
    // returns that state's number; 0 ends the scan. The details of the recorded bands are worked
    // out afterwards from their borders.
    std::vector<FoundBand> run()
    {
        int state = 1;
        int p = 0;
        while (state != 0) {
            ++visits[static_cast<size_t>(state)];
            switch (state) {
            case 1: state = search(p); break;
            case 2: state = rising(p); break;
            case 3: state = pastTop(p); break;
            case 4: state = falling(p); break;
            case 5: state = lookAhead(p); break;
            }
        }
        std::vector<FoundBand> bands;
        for (const auto& pair : pairs) {
            FoundBand b;
            b.start = static_cast<int16_t>(pair.first);
            b.end = static_cast<int16_t>(pair.second);
            // The largest input value; the rounded mean of its positions when repeated.
            uint16_t top = 0;
            for (int i = pair.first; i <= pair.second; ++i)
                top = std::max(top, v[i]);
            double sum = 0.0;
            int count = 0;
            for (int i = pair.first; i <= pair.second; ++i)
                if (v[i] == top) {
                    sum += i;
                    ++count;
                }
            // Halves round up: equal tops at 10 and 11 have the mean 10.5 and give 11. The count
            // cannot be zero, because record lets no range under four samples through.
            b.peak = static_cast<int16_t>(std::floor(sum / count + 0.5));
            int rise = pair.first, fall = pair.first;
            for (int i = pair.first; i <= pair.second; ++i) {
                // The strict comparisons keep the first position when several slopes are equal.
                if (s[i] > s[rise])
                    rise = i;
                if (s[i] < s[fall])
                    fall = i;
            }
            b.steepestRise = static_cast<int16_t>(rise);
            b.steepestFall = static_cast<int16_t>(fall);
            bands.push_back(b);
        }
        return bands;
    }

private:
    // The slope a step of a state entered at p looks at.
    float d(int i, int p) const { return i == p ? s[p] : s[i - 1]; }
    void pass(int i) { V = std::max<int64_t>(V, v[i]); }
    // B is the first sample and E lies one past the last. A band needs at least four samples and a
    // mean height per sample of 0.2 * T above its lower border: with T = 512 and 20 samples, V
    // must exceed that border by 2048. V is cleared even when the band is refused, so the next
    // state has to set it again.
    void record()
    {
        const int width = E - B;
        if (width >= 4 && V >= 0) {
            const int64_t low = std::min(v[B], v[E - 1]);
            if (static_cast<double>(V - low) / width >= 0.2 * T)
                pairs.emplace_back(B, E - 1);
        }
        V = 0;
    }

    // Looks for the first clear rise or fall. B stays at the position where the search began,
    // which matters only when a fall comes first, because rising sets its own start.
    int search(int& p)
    {
        B = p;
        V = v[p];
        for (int i = p; i < n; ++i) {
            pass(i);
            const float di = s[i];
            if (di >= T) {
                // One steep sample is not enough: the means over one, two and three slopes must
                // all reach T. With T = 512 the slopes 600, 500, 400 fail, since their sum of 1500
                // is below 1536. A fall has to pass the same test at 1.5 * T.
                if (i + 2 < n && s[i] + s[i + 1] >= 2 * T && s[i] + s[i + 1] + s[i + 2] >= 3 * T) {
                    p = i;
                    return 2;
                }
            } else if (di <= -1.5f * T) {
                if (i + 2 < n && s[i] + s[i + 1] <= -3 * T && s[i] + s[i + 1] + s[i + 2] <= -4.5f * T) {
                    p = i;
                    return 4;
                }
            }
        }
        return 0;
    }

    // Starts a new band at p and follows the slope upwards, with m as the steepest rise so far. A
    // fall to -T means the top has been passed. Reaching the end of the profile records nothing.
    int rising(int& p)
    {
        const int entry = p;
        B = entry;
        V = v[entry];
        float m = -std::numeric_limits<float>::max();
        for (int i = entry; i < n; ++i) {
            pass(i);
            const float di = d(i, entry);
            m = std::max(m, di);
            if (di <= -T) {
                p = i;
                return 4;
            }
            // The rise has slowed down when the slope is more than T2 below m and at most m / R.
            // With T2 = 512, R = 3 and m = 1500 it must be at most 500, and the sum with the next
            // slope read at most 1000.
            if (di < m - T2 && R * di <= m && i + 1 < n) {
                const float sum = di + s[i + 1];
                if (sum < 2 * (m - T2) && R * sum <= 2 * m && R >= 1) {
                    p = i;
                    return 3;
                }
            }
        }
        return 0;
    }

    // Reached when a rise has slowed without falling yet; B and V still belong to the same band.
    // If the slope climbs again by T above its minimum m, the band was a shoulder: it ends here
    // and a new rise starts on the same sample, so the two bands touch.
    int pastTop(int& p)
    {
        const int entry = p;
        float m = std::numeric_limits<float>::max();
        for (int i = entry; i < n; ++i) {
            pass(i);
            const float di = d(i, entry);
            m = std::min(m, di);
            if (di >= m + T && i + 1 < n && (s[i] + s[i + 1]) / 2 >= m + T) {
                E = i;
                record();
                p = i;
                return 2;
            }
            if (di <= -T) {
                p = i;
                return 4;
            }
        }
        return 0;
    }

    // Follows the fall, with L as the last position that still saw a slope of -T or steeper. The
    // band ends at L even though the scan runs on until the slope is flatter than -0.25 * T. At
    // the end of the profile the band is still recorded, unlike in rising and pastTop.
    int falling(int& p)
    {
        const int entry = p;
        float m = std::numeric_limits<float>::max();
        int L = entry;
        for (int i = entry; i < n; ++i) {
            pass(i);
            const float di = d(i, entry);
            m = std::min(m, di);
            if (di <= -T)
                L = i;
            if (di >= -0.25f * T) {
                E = L;
                record();
                p = i;
                return 1;
            }
            // The mirror image of the slowing test in rising. The end E is fixed at L but nothing
            // is recorded yet, because lookAhead has to decide whether this is one band or two.
            if (di > m + T2 && R * di >= m && i + 1 < n) {
                const float sum = di + s[i + 1];
                if (sum > 2 * (m + T2) && R * sum >= 2 * m && R >= 1) {
                    E = L;
                    p = i;
                    return 5;
                }
            }
        }
        E = L;
        record();
        return 0;
    }

    // Decides what a slowed fall means. V2 and E2 follow the samples from here on, apart from the
    // V and E of the band so far. If the slope flattens out or the profile ends, it was one band
    // and E moves on to E2.
    int lookAhead(int& p)
    {
        const int entry = p;
        int64_t V2 = 0;
        int E2 = E;
        float m = -std::numeric_limits<float>::max();
        for (int i = entry; i < n; ++i) {
            V2 = std::max<int64_t>(V2, v[i]);
            const float di = d(i, entry);
            m = std::max(m, di);
            if (di <= -T)
                E2 = i;
            if (di <= m - T && i + 1 < n && s[i] + s[i + 1] <= 2 * (m - T)) {
                // A second fall: the band so far ends here, the next one begins.
                record();
                // The new band begins at the old one's exclusive end, so no sample is lost or
                // shared, and it takes over the highest value seen since the look-ahead began.
                B = E;
                V = V2;
                p = i;
                return 4;
            }
            if (di >= -0.25f * T) {
                E = E2;
                record();
                p = i;
                return 1;
            }
        }
        E = E2;
        record();
        return 0;
    }

    const std::vector<uint16_t>& v;
    const std::vector<float>& s;
    const int n;
    const float T, T2, R;
    int B = 0, E = 0;
    int64_t V = 0;
    // Both borders are inclusive here, unlike E.
    std::vector<std::pair<int, int>> pairs;
};

} // namespace

TEST(ProfileBandFinder, ScanFollowsItsStates)
{
    // Profiles of crowded, overlapping and shouldered peaks on sloping
    // backgrounds, scanned with and without shoulder splitting: every band
    // and every detail as the plain scan gives them. No low-pass, so the
    // work profile is the profile itself.
    std::mt19937 rng(149);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int compared = 0;
    int withBands = 0;
    std::array<int, 6> visits{};
    for (int trial = 0; trial < 300; ++trial) {
        const int count = 60 + static_cast<int>(unit(rng) * 400);
        std::vector<Peak> peaks;
        const int peakCount = 1 + static_cast<int>(unit(rng) * 9);
        // The elements of a braced list are evaluated from left to right, so centre, height and
        // sigma draw from the generator in a fixed order.
        for (int k = 0; k < peakCount; ++k)
            peaks.push_back({unit(rng) * count, 500 + unit(rng) * 20000, 1.5 + unit(rng) * 8});
        const double base = 500 + unit(rng) * 3000;
        const double tilt = (unit(rng) - 0.5) * 20;
        const auto profile = makeProfile(
            count, [base, tilt](int i) { return base + tilt * i; }, peaks, unit(rng) * 300, static_cast<unsigned>(trial));

        BandFinderParameters p;
        p.sensitivity = 2.0f + static_cast<float>(unit(rng) * 20);
        // Windows run from 3 to 8, odd and even. Together with the five shoulder settings that
        // makes 30 combinations, each used ten times in 300 trials.
        p.sizeScale = static_cast<uint8_t>(3 + trial % 6);
        p.noiseFilter = 0.0f;
        const float shoulders[] = {0.0f, 0.5f, 1.0f, 2.0f, 5.0f};
        p.shoulder = shoulders[trial % 5];
        // T runs from 1280 at sensitivity 2 down to about 116 near 22. A shoulder of 0.5 gives T2
        // = 1.41 * T and R = 5, while a shoulder of 5 gives 0.45 * T and 1.4, which splits far
        // more readily.
        const float T = (10.0f / p.sensitivity) * 256.0f;
        const float T2 = p.shoulder > 0.0f ? T / std::sqrt(p.shoulder) : T;
        const float R = p.shoulder > 0.0f ? 1.0f + 2.0f / p.shoulder : 0.0f;

        std::vector<float> slopes(profile.size());
        profileSlope(slopes.data(), profile.data(), count, p.sizeScale);
        ReferenceScan reference(profile, slopes, T, T2, R);
        const std::vector<FoundBand> expected = reference.run();
        // Counted before the empty trials are skipped, so the visits cover all 300 profiles.
        for (size_t k = 0; k < visits.size(); ++k)
            visits[k] += reference.visits[k];
        const FoundBandListPtr found = findBands(profile, p);
        SCOPED_TRACE(trial);
        if (expected.empty()) {
            // Finding no band must give a null pointer, not an empty list.
            EXPECT_FALSE(found);
            continue;
        }
        ++withBands;
        ASSERT_TRUE(found);
        ASSERT_EQ(found->bands.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const FoundBand& a = found->bands[i];
            const FoundBand& b = expected[i];
            EXPECT_EQ(a.start, b.start) << "band " << i;
            EXPECT_EQ(a.end, b.end) << "band " << i;
            EXPECT_EQ(a.peak, b.peak) << "band " << i;
            EXPECT_EQ(a.steepestRise, b.steepestRise) << "band " << i;
            EXPECT_EQ(a.steepestFall, b.steepestFall) << "band " << i;
            ++compared;
        }
    }
    // The trials reach every state: many bands, some of them split shoulders.
    EXPECT_GT(withBands, 200);
    EXPECT_GT(compared, 800);
    for (int state = 1; state <= 5; ++state)
        EXPECT_GT(visits[static_cast<size_t>(state)], 50) << "state " << state;
}
