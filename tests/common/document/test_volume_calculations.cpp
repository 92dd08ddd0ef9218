/*
 * Checks the calculation that turns measured volumes into background-adjusted values, quantities,
 * relative quantities and labels. A VolumeManager holds the volumes and settings, and
 * VolumeCalculations writes its results back into it. The first test scans a real image; the
 * others start from volumes already marked as measured, so they need no pixels. After volumes are
 * added or changed, the calculation must run again before its results are read.
 */
#include "document/VolumeCalculations.h"
#include "document/VolumeManager.h"

#include "image/RawImage.h"
#include "ImageFixtures.h"
#include "VolumeFixtures.h"

#include <gtest/gtest.h>

using OstrelNative::Volume;

namespace {

// A volume whose statistics are already known: volume, pixels and mean ring value.
Volume measuredVolume(int id, int kind, double volume, uint32_t pixels, double meanRing)
{
    Volume v(id, Volume::ShapeRectangle, kind);
    v.setVolume(volume);
    v.setPixelCount(pixels);
    v.setMeanBorderValue(meanRing);
    // Marks the figures as current, so that the calculation uses them and does not scan an image.
    v.setStatisticsValid(true);
    return v;
}

Volume standardVolume(int id, double adjusted, double quantity)
{
    // A ring mean of -1 stands for no ring pixels. Nothing is subtracted then, and the adjusted
    // volume equals the value passed in.
    Volume v = measuredVolume(id, Volume::KindStandard, adjusted, 1, -1.0);
    v.setQuantity(quantity);
    return v;
}

// Passes no image, so the volumes in the manager must already have valid statistics.
void calculate(VolumeManager& manager)
{
    VolumeCalculations().calculate(manager, nullptr);
}

} // namespace

TEST(VolumeCalculations, SquareOnAKnownBackground)
{
    // The background is 10 everywhere except for a 3 by 3 square of 100 in the middle. The volume
    // is 9 * 100 = 900, and taking off 9 * 10 for the background leaves 810.
    auto image = LumistoTest::filledImage(9, 9, 10);
    {
        OstrelNative::RawImageClaim claim(*image);
        for (int y = 3; y < 6; ++y)
            for (int x = 3; x < 6; ++x)
                claim.setPixel(x, y, 100);
    }
    VolumeManager manager(nullptr);
    Volume square = LumistoTest::rectangleVolume(3, 6, 3, 3, 0.0);
    square.setId(0);
    manager.volumeList().append(square);
    VolumeCalculations().calculate(manager, image.get());

    const Volume& v = *manager.volume(0);
    EXPECT_EQ(v.volume(), 900.0);
    EXPECT_EQ(v.pixelCount(), 9u);
    EXPECT_EQ(v.meanBorderValue(), 10.0);
    EXPECT_EQ(manager.adjustedVolume(v), 810.0);

    // A measured volume is not scanned again until it is marked not valid.
    {
        OstrelNative::RawImageClaim claim(*image);
        // Raises the centre pixel from 100 to 1000. A fresh scan would give 8 * 100 + 1000 = 1800,
        // so a result of 900 proves that the stored figure was kept.
        claim.setPixel(4, 4, 1000);
    }
    VolumeCalculations().calculate(manager, image.get());
    EXPECT_EQ(manager.volume(0)->volume(), 900.0);
    manager.volume(0)->setStatisticsValid(false);
    VolumeCalculations().calculate(manager, image.get());
    EXPECT_EQ(manager.volume(0)->volume(), 1800.0);
}

TEST(VolumeCalculations, BackgroundMethods)
{
    VolumeManager manager(nullptr);
    // Both come to 300 by different routes: 500 - 10 * 20 for the first, and 300 with nothing
    // taken off for the second.
    manager.volumeList() << measuredVolume(0, Volume::KindUnknown, 500.0, 10, 20.0)
                         << measuredVolume(1, Volume::KindUnknown, 300.0, 10, -1.0);
    calculate(manager);
    // Local: the volume's own ring; without ring pixels the volume itself.
    EXPECT_EQ(manager.adjustedVolume(*manager.volume(0)), 300.0);
    EXPECT_EQ(manager.adjustedVolume(*manager.volume(1)), 300.0);

    // Global without background volumes: nothing is subtracted.
    manager.setBackgroundMethod(VolumeManager::GlobalBackground);
    // The change of method takes effect without a new calculation; -1 means that there is no
    // global background.
    EXPECT_EQ(manager.globalBackground(), -1.0);
    EXPECT_EQ(manager.adjustedVolume(*manager.volume(0)), 500.0);

    // Global with background volumes: their sum over their pixels, 700 / 70.
    manager.volumeList() << measuredVolume(2, Volume::KindBackground, 400.0, 40, 0.0)
                         << measuredVolume(3, Volume::KindBackground, 300.0, 30, 0.0);
    // The global mean is computed here, so the added volumes count from this call on. At 10 per
    // pixel, ten pixels lose 100: 500 becomes 400 and 300 becomes 200, although the second volume
    // has no ring of its own.
    calculate(manager);
    EXPECT_EQ(manager.globalBackground(), 10.0);
    EXPECT_EQ(manager.adjustedVolume(*manager.volume(0)), 400.0);
    EXPECT_EQ(manager.adjustedVolume(*manager.volume(1)), 200.0);
}

TEST(VolumeCalculations, QuantitiesFromTheStandardCurve)
{
    VolumeManager manager(nullptr);
    // The standards lie on a straight line of 100 volume units per unit of quantity. An unknown of
    // 150 therefore reads 1.5, and 300 reads 3.0 but lies beyond the highest standard and is
    // marked as extrapolated. At -50 the line would give -0.5, which is stored as -1.
    manager.volumeList() << standardVolume(0, 100.0, 1.0) << standardVolume(1, 200.0, 2.0)
                         << measuredVolume(2, Volume::KindUnknown, 150.0, 1, -1.0)
                         << measuredVolume(3, Volume::KindUnknown, 300.0, 1, -1.0)
                         << measuredVolume(4, Volume::KindUnknown, -50.0, 1, -1.0)
                         << measuredVolume(5, Volume::KindBackground, 80.0, 1, -1.0);
    // A leftover quantity that the calculation has to clear.
    manager.volumeList()[5].setQuantity(7.0);
    calculate(manager);

    EXPECT_TRUE(manager.equationText().contains(QLatin1Char('x'))) << manager.equationText().toStdString();
    EXPECT_TRUE(manager.equationText().startsWith(QLatin1Char('y'))) << manager.equationText().toStdString();
    EXPECT_EQ(manager.rSquaredText(), QStringLiteral("1"));
    EXPECT_NEAR(manager.volume(2)->quantity(), 1.5, 1e-9);
    EXPECT_FALSE(manager.volume(2)->isExtrapolated());
    EXPECT_NEAR(manager.volume(3)->quantity(), 3.0, 1e-9);
    EXPECT_TRUE(manager.volume(3)->isExtrapolated());
    EXPECT_EQ(manager.volume(4)->quantity(), -1.0);   // negative on the curve
    EXPECT_EQ(manager.volume(5)->quantity(), -1.0);   // background volumes have none
    EXPECT_EQ(manager.volume(0)->quantity(), 1.0);    // standards keep theirs

    // Too few standards for the method: the message, no curve, no quantities.
    struct Case { int standards; int method; };
    // One standard is too few for method 0, and four are too few for method 2.
    for (const Case c : {Case{1, 0}, Case{4, 2}}) {
        VolumeManager few(nullptr);
        for (int i = 0; i < c.standards; ++i)
            few.volumeList() << standardVolume(i, 100.0 * (i + 1), i + 1.0);
        few.volumeList() << measuredVolume(10, Volume::KindUnknown, 150.0, 1, -1.0);
        few.setQuantitySettings(c.method, false, 0);
        calculate(few);
        EXPECT_EQ(few.equationText(), QStringLiteral("Too few data points for selected regression method"));
        EXPECT_TRUE(few.rSquaredText().isEmpty());
        // Looked up by id, because its position depends on how many standards precede it.
        EXPECT_EQ(few.findVolume(10)->quantity(), -1.0);
    }

    // No standards: both texts empty.
    VolumeManager none(nullptr);
    none.volumeList() << measuredVolume(0, Volume::KindUnknown, 150.0, 1, -1.0);
    calculate(none);
    EXPECT_TRUE(none.equationText().isEmpty());
    EXPECT_TRUE(none.rSquaredText().isEmpty());
}

TEST(VolumeCalculations, RelativeQuantitiesAgainstTheReference)
{
    VolumeManager manager(nullptr);
    manager.volumeList() << measuredVolume(0, Volume::KindUnknown, 400.0, 1, -1.0)
                         << measuredVolume(1, Volume::KindUnknown, 100.0, 1, -1.0)
                         << measuredVolume(2, Volume::KindUnknown, 0.0, 1, -1.0);
    manager.volumeList()[0].setReference(true);
    calculate(manager);
    // The reference is divided by itself; the second volume gives 100 / 400 = 0.25. A volume of 0
    // has no relative quantity and gets -1.
    EXPECT_EQ(manager.volume(0)->relativeQuantity(), 1.0);
    EXPECT_EQ(manager.volume(1)->relativeQuantity(), 0.25);
    EXPECT_EQ(manager.volume(2)->relativeQuantity(), -1.0);
    EXPECT_EQ(manager.referenceVolumeLabel(), QStringLiteral("U1"));

    // A reference without a positive volume gives no relative quantities.
    manager.volumeList()[0].setVolume(0.0);
    // The second volume held 0.25 from the run before, so the old value must be replaced by -1.
    calculate(manager);
    EXPECT_EQ(manager.volume(1)->relativeQuantity(), -1.0);
}

TEST(VolumeCalculations, NumberingWithinKindAndOverall)
{
    VolumeManager manager(nullptr);
    // Indexed by volume id, not by the order in which the volumes are added.
    const int kinds[] = {Volume::KindUnknown, Volume::KindStandard, Volume::KindUnknown, Volume::KindBackground,
                         Volume::KindUnknown};
    // Added out of order: the recalculation sorts by id first.
    for (int id : {4, 2, 0, 3, 1})
        manager.volumeList() << measuredVolume(id, kinds[id], 1.0, 1, -1.0);
    manager.recalculate(-1, false);

    const wchar_t* labels[] = {L"U1", L"Std1", L"U2", L"B1", L"U3"};
    // The overall number runs through the unknowns first, 1 to 3, then the background volume with
    // 4 and the standard with 5, while the label counts within one kind in id order.
    const int overall[] = {1, 5, 2, 4, 3};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(manager.volume(i)->id(), i);
        EXPECT_EQ(manager.volume(i)->displayLabel(), labels[i]) << i;
        EXPECT_EQ(manager.volume(i)->number(), overall[i]) << i;
    }
}
