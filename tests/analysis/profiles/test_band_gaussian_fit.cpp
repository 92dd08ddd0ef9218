/*
 * Fits Gaussians to bands in synthetic 16-bit profiles and compares the records with the curves
 * the profiles were made from. Lists come from listAt() or from the band finder;
 * gaussfit_found_bands then fills list.gaussians, one record per band and in the list's order.
 * Scoring runs in another order, from the lowest curve to the highest, with each scored curve
 * taken off before the next. The later tests call the closed-form, error and subtraction functions
 * directly and feed them undefined numbers, null profiles and positions at or past the ends.
 */
#include "profiles/BandGaussianFit.h"
#include "SyntheticProfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace OstrelNative;
using TestProfiles::makeProfile;
using TestProfiles::Peak;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The fit's width is the 1/e distance: sigma x sqrt(2).
Peak gaussianPeak(double centre, double height, double width) { return Peak{centre, height, width / std::sqrt(2.0)}; }

// At x = c + w or c - w this returns h / e, so w is the same 1/e distance as the width in the
// fitted records, not a sigma.
double modelAt(double x, double c, double h, double w) { return h * std::exp(-((x - c) / w) * ((x - c) / w)); }

// A list with one band per centre, as the finder would hand it over.
FoundBandList listAt(const std::vector<int>& centres, int halfWidth)
{
    FoundBandList list;
    for (int c : centres) {
        FoundBand b;
        // With centre 100 and half-width 12 the band runs from 88 to 112, with its steepest points
        // at 94 and 106. A half-width of 0 puts all five positions on one sample.
        b.start = static_cast<int16_t>(c - halfWidth);
        b.end = static_cast<int16_t>(c + halfWidth);
        b.peak = static_cast<int16_t>(c);
        b.steepestRise = static_cast<int16_t>(c - halfWidth / 2);
        b.steepestFall = static_cast<int16_t>(c + halfWidth / 2);
        list.bands.push_back(b);
        // Bands and shapes are parallel lists, so each band needs its shape at the same index.
        // Only the centre is set; the other shape fields keep their defaults.
        BandShape shape;
        shape.centre = static_cast<int16_t>(c);
        list.shapes.push_back(shape);
    }
    list.capacity = list.count();
    return list;
}

} // namespace

TEST(BandGaussianFit, RecoversCentreWidthAndHeight)
{
    const struct
    {
        double centre, height, width;
    } cases[] = {{100.0, 20000, 6.0}, {100.3, 12000, 4.0}, {99.6, 30000, 9.0}, {100.0, 5000, 3.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.centre);
        SCOPED_TRACE(c.width);
        const auto profile = makeProfile(200, 0, {gaussianPeak(c.centre, c.height, c.width)});
        // The centre is handed over as a whole sample: 100.3 and 99.6 both become 100, so the fit
        // has to recover the fraction from the profile.
        FoundBandList list = listAt({static_cast<int>(std::lround(c.centre))}, 12);
        ASSERT_EQ(gaussfit_found_bands(list, profile.data(), 200, 65535), 0);
        ASSERT_EQ(list.gaussians.size(), 1u);
        const BandGaussian& g = list.gaussians[0];
        EXPECT_NEAR(g.centre, c.centre, 0.1);
        EXPECT_NEAR(g.width, c.width, 0.05 * c.width);
        EXPECT_NEAR(g.height, c.height, 0.01 * c.height);
        EXPECT_LT(g.error, 2.0f);
        EXPECT_GT(g.leftExtent, c.width);
        EXPECT_GT(g.rightExtent, c.width);
    }
}

TEST(BandGaussianFit, ThroughTheFinderOnANoisyProfile)
{
    const std::vector<Peak> peaks = {gaussianPeak(80.4, 20000, 6), gaussianPeak(200, 12000, 8),
                                     gaussianPeak(300.7, 25000, 5)};
    const auto profile = makeProfile(400, 1500, peaks, 120, 17);
    BandFinderParameters p;
    p.sensitivity = 5.0f;
    p.sizeScale = 7;
    BandFinderScale s;
    // With this option the finder fills the Gaussian records itself; the test makes no separate
    // fitting call.
    s.options = BandFinderGaussianFit;
    s.saturationLevel = 65535;
    const FoundBandListPtr list = find_bands_by_slope(profile.data(), 400, p, s);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 3);
    ASSERT_EQ(list->gaussians.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const BandGaussian& g = list->gaussians[i];
        // Turns the stored sigma back into the 1/e width, so the first peak is compared with 6
        // again.
        const double width = peaks[i].sigma * std::sqrt(2.0);
        EXPECT_NEAR(g.centre, peaks[i].centre, 1.0) << i;
        EXPECT_NEAR(g.width, width, 0.2 * width) << i; // on the baseline and the low-passed noise
        EXPECT_TRUE(std::isfinite(g.error)) << i;
    }
}

TEST(BandGaussianFit, SaturatedTopsAreMeasuredOnTheirFlanks)
{
    // True height 50000, clipped at 30000.
    auto profile = makeProfile(200, 0, {gaussianPeak(100, 50000, 10)});
    // The curve passes 30000 within about 7.1 samples of its centre, so samples 93 to 107 become
    // flat. Sample 108 still reads about 26365 and belongs to the flank.
    for (uint16_t& v : profile)
        v = std::min<uint16_t>(v, 30000);
    FoundBandList list = listAt({100}, 25);
    ASSERT_EQ(gaussfit_found_bands(list, profile.data(), 200, 30000), 0);
    const BandGaussian& g = list.gaussians[0];
    EXPECT_FLOAT_EQ(g.centre, 100.0f);
    EXPECT_NEAR(g.width, 10.0, 1.0);
    // Reading the height off the clipped samples would give exactly 30000, so a larger value shows
    // that it was extrapolated from the flanks.
    EXPECT_GT(g.height, 30000.0f);
    EXPECT_LE(g.height, 60000.0f); // never more than twice the clipped top

    // A flat top with no flank inside the extent: the fallback record.
    const std::vector<uint16_t> plateau(40, 30000);
    // The band runs from 15 to 25, wholly inside the plateau, so it has no sample below the
    // saturation level.
    FoundBandList flat = listAt({20}, 5);
    ASSERT_EQ(gaussfit_found_bands(flat, plateau.data(), 40, 30000), 0);
    EXPECT_FLOAT_EQ(flat.gaussians[0].centre, 20.0f);
    // This 10 is a fixed fallback and not the span 25 - 15: the flat profiles in the last test get
    // the same width with a half-width of 0.
    EXPECT_FLOAT_EQ(flat.gaussians[0].width, 10.0f);
    EXPECT_FLOAT_EQ(flat.gaussians[0].height, 30000.0f);
}

TEST(BandGaussianFit, LowerBandsAreTakenOffBeforeHigherOnesAreScored)
{
    // A narrow high band with a broad low one under its flank, and two equal
    // bands apart from them.
    const auto profile = makeProfile(260, 0, {gaussianPeak(100, 20000, 4), gaussianPeak(122, 6000, 12),
                                              gaussianPeak(200, 15000, 6), gaussianPeak(40, 15000, 6)});
    FoundBandList list = listAt({40, 100, 122, 200}, 10);
    ASSERT_EQ(gaussfit_found_bands(list, profile.data(), 260, 65535), 0);
    ASSERT_EQ(list.gaussians.size(), 4u);
    const std::vector<BandGaussian>& g = list.gaussians;
    // The steps below rely on this ranking: index 2 (centre 122) is the lowest, index 1 (centre
    // 100) the highest. Indices 0 and 3 are the equal pair between them.
    ASSERT_LT(g[2].height, g[0].height);
    ASSERT_LT(g[0].height, g[1].height);
    // The lowest band is scored on the raw profile ...
    BandGaussian again = g[2];
    // Works on a copy because the call writes the error into the record it is given.
    gaussianFitError(again, profile.data(), 260);
    // Exact equality is intended: the same curve scored on the same samples must repeat the same
    // arithmetic.
    EXPECT_EQ(again.error, g[2].error);
    // ... the highest only once every lower curve is off the profile.
    std::vector<uint16_t> rest = profile;
    // Follows the ascending heights, about 6000, 15000 and 15000, and leaves index 1 as the one
    // curve still on the profile.
    for (int i : {2, 0, 3})
        subtractGaussian(g[static_cast<size_t>(i)], rest.data(), 260);
    again = g[1];
    gaussianFitError(again, rest.data(), 260);
    EXPECT_EQ(again.error, g[1].error);
    again = g[1];
    gaussianFitError(again, profile.data(), 260);
    // The counter-check: if the raw profile gave the same error, the match above would not show
    // that anything had been subtracted.
    EXPECT_NE(again.error, g[1].error);
    // The two equal bands were each measured once, on their own curve.
    EXPECT_LT(list.gaussians[0].error, 2.0f);
    EXPECT_LT(list.gaussians[3].error, 2.0f);

    // The order of the records is the list's, the order of scoring the
    // heights': a reversed list gets the same records, reversed.
    FoundBandList reversed = listAt({200, 122, 100, 40}, 10);
    ASSERT_EQ(gaussfit_found_bands(reversed, profile.data(), 260, 65535), 0);
    for (int i = 0; i < 4; ++i) {
        const BandGaussian& a = list.gaussians[static_cast<size_t>(i)];
        const BandGaussian& b = reversed.gaussians[static_cast<size_t>(3 - i)];
        EXPECT_EQ(a.centre, b.centre) << i;
        EXPECT_EQ(a.width, b.width) << i;
        EXPECT_EQ(a.height, b.height) << i;
        EXPECT_EQ(a.error, b.error) << i;
    }
}

TEST(BandGaussianFit, ClosedFormFitsThroughPoints)
{
    const double c = 10.3, h = 1000.0, w = 4.0;
    BandGaussian g;
    // The points are unevenly spaced and lie on both sides of 10.3, so a formula that assumes
    // equal steps or a centre on a sample would fail.
    ASSERT_TRUE(gaussianFrom3Points(8, modelAt(8, c, h, w), 10, modelAt(10, c, h, w), 13, modelAt(13, c, h, w), g));
    EXPECT_NEAR(g.centre, c, 1e-4);
    EXPECT_NEAR(g.height, h, 1e-2);
    EXPECT_NEAR(g.width, w, 1e-4);

    // Points that cannot lie on one peak, or that the rules refuse.
    const struct
    {
        // The logarithm of a Gaussian is a parabola opening downwards, which is why values must be
        // positive and curvature negative. The logs 1, 2, 3 have no curvature; for 9, 4, 5 they
        // are about 2.20, 1.39 and 1.61, which curve upwards.
        double x1, y1, x2, y2, x3, y3;
    } refused[] = {
        {0, 5, 1, 9, 2, 4},          // a position at 0
        {1, 5, 2, -9, 3, 4},         // a negative value
        {1, 5, 1, 9, 3, 4},          // two equal positions
        {1, 5, 2, 5, 3, 4},          // two equal values
        {1, std::exp(1.0), 2, std::exp(2.0), 3, std::exp(3.0)}, // log-linear: no centre
        {1, 9, 2, 4, 3, 5},          // a valley, not a peak
        {1, kNaN, 2, 9, 3, 4},       // undefined
        {1, 5, 2, kInf, 3, 4},       // infinite
        {1, 1e-300, 2, 1e300, 3, 1}, // heights far beyond a float
    };
    for (const auto& r : refused) {
        BandGaussian untouched;
        // A marker value: a refused call must leave the caller's record as it was.
        untouched.width = 77.0f;
        EXPECT_FALSE(gaussianFrom3Points(r.x1, r.y1, r.x2, r.y2, r.x3, r.y3, untouched)) << r.x1 << " " << r.y2;
        EXPECT_EQ(untouched.width, 77.0f);
    }

    // Here the positions are distances from a known centre and come before both values, unlike the
    // x, y pairs above. The sign of -3 drops out on squaring. The logs of the values differ by
    // 9/16 - 1/16 = 0.5, so the squared width is (9 - 1) / 0.5 = 16 and the width 4.
    ASSERT_TRUE(gaussianFrom2Points(1, -3, modelAt(1, 0, h, w), modelAt(3, 0, h, w), g));
    EXPECT_NEAR(g.width, w, 1e-6);
    EXPECT_NEAR(g.height, h, 1e-3);
    // A distance of 0 is accepted here, although the three-point form refuses a position at 0; the
    // first value is then the height itself.
    ASSERT_TRUE(gaussianFrom2Points(0, 3, h, modelAt(3, 0, h, w), g));
    EXPECT_NEAR(g.height, h, 1e-9);
    const struct
    {
        // Equal distances or equal values leave no width to solve for, and a value that rises with
        // distance (4 at 1, 9 at 3) would make the squared width negative.
        double x1, x2, y1, y2;
    } refused2[] = {{2, 2, 9, 4}, {1, 3, 4, 4}, {1, 3, 0, 4}, {1, 3, 9, 0}, {1, 3, 4, 9}, {1, 3, 1, 1e-6},
                    {1, 3, kNaN, 4}, {kNaN, 3, 9, 4}};
    for (const auto& r : refused2)
        EXPECT_FALSE(gaussianFrom2Points(r.x1, r.x2, r.y1, r.y2, g)) << r.x1 << " " << r.y1;
}

TEST(BandGaussianFit, UndefinedRecordsTerminateAndChangeNothing)
{
    const auto profile = makeProfile(100, 500, {gaussianPeak(50, 10000, 5)});
    const struct
    {
        float centre, width, height;
    } records[] = {
        {kNaN, 5, 1000}, {50, kNaN, 1000}, {50, 5, kNaN}, {kInf, 5, 1000}, {50, 0, 1000},
        {50, -5, 1000},  {50, kInf, 1000}, {50, 5, kInf}, {1e30f, 5, 1000}, {-1e30f, 5, 1000},
    };
    for (const auto& r : records) {
        BandGaussian g;
        g.centre = r.centre;
        g.width = r.width;
        g.height = r.height;
        // The extents are undefined in each record as well, so a loop that took its bounds from
        // them unchecked might never end or might leave the profile.
        g.leftExtent = kNaN;
        g.rightExtent = kInf;
        // A fresh copy per record, because the finite records with far-off centres are allowed to
        // reach the subtraction.
        std::vector<uint16_t> copy = profile;
        gaussianFitError(g, copy.data(), 100);
        EXPECT_TRUE(std::isfinite(g.error)) << r.centre << " " << r.width << " " << r.height;
        subtractGaussian(g, copy.data(), 100);
        // The finiteness tests are needed beside the width test because NaN <= 0 is false. Centres
        // of 1e30 and -1e30 are finite and skip this branch: for them only a finite error is
        // required.
        if (!std::isfinite(r.centre) || !std::isfinite(r.width) || !std::isfinite(r.height) || r.width <= 0) {
            EXPECT_EQ(g.error, 100.0f);
            EXPECT_EQ(copy, profile);
        }
    }
    // Extents that reach past either end, and a centre at the last sample.
    BandGaussian edge;
    // 99.4 rounds to 99, the last valid index, while the extents reach to about -401 and 599, so
    // both ends have to be clamped.
    edge.centre = 99.4f;
    edge.width = 30.0f;
    edge.height = 60000.0f;
    edge.leftExtent = 500.0f;
    edge.rightExtent = 500.0f;
    std::vector<uint16_t> copy = profile;
    gaussianFitError(edge, copy.data(), 100);
    EXPECT_TRUE(std::isfinite(edge.error));
    subtractGaussian(edge, copy.data(), 100);
    // The curve is close to 60000 here, far above the sample, so the unsigned result must stop at
    // 0 instead of wrapping to a large value.
    EXPECT_EQ(copy[99], 0);
    // A null profile and a length of 0 must both return without touching a sample; the check is
    // simply that the calls come back.
    gaussianFitError(edge, nullptr, 100);
    subtractGaussian(edge, copy.data(), 0);
}

TEST(BandGaussianFit, DegenerateListsAndProfiles)
{
    const auto profile = makeProfile(100, 500, {gaussianPeak(50, 10000, 5)});

    FoundBandList empty;
    // An empty list counts as success with nothing to do, unlike the invalid inputs below, which
    // return -1.
    EXPECT_EQ(gaussfit_found_bands(empty, profile.data(), 100, 0), 0);
    EXPECT_TRUE(empty.gaussians.empty());

    // No shapes, a centre outside the profile, no profile: refused, untouched.
    FoundBandList noShapes = listAt({50}, 8);
    noShapes.shapes.clear();
    // Plants a record beforehand, so that a refusal which cleared or rewrote the results would
    // show.
    noShapes.gaussians.resize(1);
    noShapes.gaussians[0].width = 42.0f;
    EXPECT_EQ(gaussfit_found_bands(noShapes, profile.data(), 100, 0), -1);
    EXPECT_EQ(noShapes.gaussians[0].width, 42.0f);
    FoundBandList outside = listAt({50}, 8);
    // 100 is one past the last index, 99; together with -1 below it tests both bounds of the
    // centre.
    outside.shapes[0].centre = 100;
    EXPECT_EQ(gaussfit_found_bands(outside, profile.data(), 100, 0), -1);
    outside.shapes[0].centre = -1;
    EXPECT_EQ(gaussfit_found_bands(outside, profile.data(), 100, 0), -1);
    FoundBandList fine = listAt({50}, 8);
    EXPECT_EQ(gaussfit_found_bands(fine, nullptr, 100, 0), -1);
    EXPECT_EQ(gaussfit_found_bands(fine, profile.data(), 0, 0), -1);

    // Flat profiles: zero, full scale, a single sample, bands at both ends.
    const struct
    {
        std::vector<uint16_t> values;
        std::vector<int> centres;
        uint16_t saturation;
    } flats[] = {
        {std::vector<uint16_t>(60, 0), {30}, 65535},
        {std::vector<uint16_t>(60, 65535), {30}, 65535},
        {std::vector<uint16_t>(60, 65535), {0, 59}, 0},
        {std::vector<uint16_t>(60, 1234), {0, 1, 58, 59}, 65535},
        {std::vector<uint16_t>(1, 900), {0}, 65535},
    };
    for (const auto& f : flats) {
        // A half-width of 0 keeps bands at the first and last sample from reaching outside the
        // profile.
        FoundBandList list = listAt(f.centres, 0);
        const int32_t count = static_cast<int32_t>(f.values.size());
        ASSERT_EQ(gaussfit_found_bands(list, f.values.data(), count, f.saturation), 0);
        ASSERT_EQ(list.gaussians.size(), f.centres.size());
        for (size_t i = 0; i < f.centres.size(); ++i) {
            const BandGaussian& g = list.gaussians[i];
            EXPECT_FLOAT_EQ(g.centre, static_cast<float>(f.centres[i]));
            // A flat profile has no flank to measure, so zero, mid-level and full-scale data all
            // end in the fallback width, with the centre left at the band's own sample.
            EXPECT_FLOAT_EQ(g.width, 10.0f);
            EXPECT_TRUE(std::isfinite(g.error));
        }
    }
}
