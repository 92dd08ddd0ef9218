/*
 * Checks the image document types: the fixed table of attribute descriptions, ScanImage with its
 * attributes, sizes, history and modified flag over a raw image, and ScanChannelData, which takes
 * its starting display state from such an image. Table and image meet in the lookup by id, which
 * goes through the display name. Pixels are written through a RawImageClaim before the channel is
 * built, because its transform is computed from them. Each test builds its own objects, so no
 * state passes between them.
 */
#include "document/ScanAttribute.h"
#include "document/ScanChannelData.h"
#include "document/ScanImage.h"

#include "ImageFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(ScanAttributeTable, LookupsByIdAndKey)
{
    const ScanAttributeInfo exposure = scanAttributeInfo(AttributeExposureTime);
    EXPECT_EQ(exposure.displayName, "Exposure Time (sec)");
    EXPECT_EQ(exposure.key, "exposure_time");
    EXPECT_EQ(exposure.type, ScanAttribute::Number);

    ScanAttributeInfo found;
    ASSERT_TRUE(findScanAttributeInfo("cook_time", found));
    EXPECT_EQ(found.displayName, "Activation Time (sec)");
    EXPECT_EQ(found.type, ScanAttribute::Number);
    EXPECT_EQ(scanAttributeInfo(AttributeIlluminationMode).key, "illumination_mode");

    // Keys match with letter case counting, so "Cook_Time" misses "cook_time". The preset key
    // shows that a failed lookup leaves the output argument as it was.
    ScanAttributeInfo untouched;
    untouched.key = "kept";
    EXPECT_FALSE(findScanAttributeInfo("Cook_Time", untouched));
    EXPECT_EQ(untouched.key, "kept");

    EXPECT_EQ(scanAttributeVariantType(0), QVariant::String);
    EXPECT_EQ(scanAttributeVariantType(1), QVariant::Double);
    EXPECT_EQ(scanAttributeVariantType(2), QVariant::Int);
    EXPECT_EQ(scanAttributeVariantType(3), QVariant::DateTime);
    // The type codes 0 to 3 have their own variant types; a code outside them, here 7, falls back
    // to String.
    EXPECT_EQ(scanAttributeVariantType(7), QVariant::String);
}

TEST(ScanImage, AttributesAreKeyedByDisplayName)
{
    ScanImage image(10, 10, 65535, true);
    // The second call has the same display name, so it replaces the value 1.5 with 2.5 but keeps
    // the first key. The third has the key that belongs to AttributeExposureTime under another
    // display name, so it becomes a separate entry and must not answer the lookup by id below.
    image.setAttribute({"Exposure Time (sec)", "first_key", ScanAttribute::Number, 1.5});
    image.setAttribute({"Exposure Time (sec)", "second_key", ScanAttribute::Number, 2.5});
    image.setAttribute({"Exposure", "exposure_time", ScanAttribute::Number, 9.0});

    const auto list = image.attributes();
    // An assertion that ends the test, because the lines after it index the list.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].key, "first_key");
    EXPECT_EQ(list[0].value.toDouble(), 2.5);

    QVariant value = 7;
    ASSERT_TRUE(image.attribute(AttributeExposureTime, value));
    EXPECT_EQ(value.toDouble(), 2.5);
    // An entry with another display name is not found by id, whatever its key.
    value = 7;
    EXPECT_FALSE(image.attribute(AttributeGainSetting, value));
    EXPECT_EQ(value.toInt(), 7);
}

TEST(ScanImage, SettersRaiseModifiedOnlyOnChange)
{
    struct Case
    {
        const char* what;
        std::function<void(ScanImage&)> same;
        std::function<void(ScanImage&)> changed;
    };
    // The "same" calls pass what a fresh image already holds, so the table also pins the defaults:
    // empty name and units, zero sizes and id, size not unknown. The size row then changes the
    // height alone, so a setter that compared just the width would fail. The date row reads the
    // image's own date back and does not depend on the clock.
    const Case cases[] = {
        {"name", [](ScanImage& i) { i.setName(""); }, [](ScanImage& i) { i.setName("gel"); }},
        {"size", [](ScanImage& i) { i.setSizeMm(0.0f, 0.0f); }, [](ScanImage& i) { i.setSizeMm(0.0f, 12.5f); }},
        {"width", [](ScanImage& i) { i.setWidthMm(0.0f); }, [](ScanImage& i) { i.setWidthMm(1.0f); }},
        {"height", [](ScanImage& i) { i.setHeightMm(0.0f); }, [](ScanImage& i) { i.setHeightMm(1.0f); }},
        {"id", [](ScanImage& i) { i.setImageId(0); }, [](ScanImage& i) { i.setImageId(42); }},
        {"unknown", [](ScanImage& i) { i.setSizeUnknown(false); }, [](ScanImage& i) { i.setSizeUnknown(true); }},
        {"units", [](ScanImage& i) { i.setUnits(""); }, [](ScanImage& i) { i.setUnits("OD"); }},
        {"date", [](ScanImage& i) { i.setCreationDate(i.creationDate()); }, [](ScanImage& i) { i.setCreationDate(1); }},
    };
    for (const Case& c : cases) {
        ScanImage image(4, 4, 65535, true);
        // This has to run before the changing call, which raises the flag and would hide a false
        // alarm.
        c.same(image);
        EXPECT_FALSE(image.isModified()) << c.what;
        c.changed(image);
        EXPECT_TRUE(image.isModified()) << c.what;
        // The flag of the raw image is raised separately to show that clearModified() resets both
        // levels.
        image.rawImage()->setModified(true);
        image.clearModified();
        EXPECT_FALSE(image.isModified()) << c.what;
        EXPECT_FALSE(image.rawImage()->isModified()) << c.what;
    }
}

TEST(ScanImage, HistoryLinesAreRemovedWhole)
{
    ScanImage image(4, 4, 65535, true);
    image.addHistory("Crop");
    image.addHistory("Rotate");
    image.addHistory("Invert");
    // Adding history does not count as a modification.
    EXPECT_FALSE(image.isModified());
    // The text ends with a line break, so a plain split would give an empty extra part.
    const QStringList lines = image.history().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[2].endsWith("    : Invert")) << lines[2].toStdString();

    image.removeLastHistory();
    EXPECT_EQ(image.history().split('\n', Qt::SkipEmptyParts), lines.mid(0, 2));
    EXPECT_TRUE(image.history().endsWith('\n'));

    // Text without a line break counts as a single line and goes completely; removing from an
    // empty history does nothing.
    image.setHistory("no line break");
    image.removeLastHistory();
    EXPECT_TRUE(image.history().isEmpty());
    image.removeLastHistory();
    EXPECT_TRUE(image.history().isEmpty());
}

TEST(ScanImage, ResolutionInPixelsPerInch)
{
    ScanImage image(1000, 500, 65535, false);
    // Without a physical size there is nothing to divide by, and the result is a pair of zeros.
    EXPECT_EQ(image.resolution(), std::make_pair(0.0f, 0.0f));
    // 254 mm is 10 inches, so 1000 pixels give 100 per inch; 127 mm is 5 inches, and 500 pixels
    // give 100 again.
    image.setSizeMm(254.0f, 127.0f);
    EXPECT_FLOAT_EQ(image.resolution().first, 100.0f);
    EXPECT_FLOAT_EQ(image.resolution().second, 100.0f);
    EXPECT_EQ(image.acquiredWidth(), 1000);
    EXPECT_EQ(image.acquiredHeight(), 500);
}

TEST(ScanChannelData, InitialDisplayState)
{
    const ScanChannelData empty(nullptr);
    EXPECT_EQ(empty.transform.lowFraction, 0.0f);
    EXPECT_EQ(empty.transform.highFraction, 0.0f);
    EXPECT_EQ(empty.transform.gamma, 1.0);
    EXPECT_FALSE(empty.transform.invert);
    EXPECT_TRUE(empty.transform.highlightSaturated);
    EXPECT_EQ(empty.colormapName, "Gray");
    EXPECT_EQ(empty.zoom, -1.0);

    // With an image the transform is the image's automatic one.
    ScanImage image(100, 100, 65535, true);
    {
        // The inner block ends the claim before the channel and the expected transform read the
        // pixels.
        OstrelNative::RawImageClaim claim(*image.rawImage());
        // The values run from 1000 to 10990, away from both ends of the 16-bit range, so the
        // automatic limits must lie strictly between 0 and 1.
        for (int32_t i = 0; i < 100 * 100; ++i)
            claim.data()[i] = static_cast<uint16_t>(1000 + (i % 1000) * 10);
    }
    const ScanChannelData channel(&image);
    const auto expected = OstrelNative::ImageTransform(*image.rawImage()).parameters();
    EXPECT_EQ(channel.transform.lowFraction, expected.lowFraction);
    EXPECT_EQ(channel.transform.highFraction, expected.highFraction);
    EXPECT_GT(channel.transform.lowFraction, 0.0f);
    EXPECT_LT(channel.transform.highFraction, 1.0f);
}

} // namespace
