#include "document/ScanChannelData.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSignalSpy>

#include <cstdlib>

namespace {

ScanImage* newImage(int32_t width = 64, int32_t height = 48, uint32_t date = 1000)
{
    ScanImage* image = ScanImage::newScanImage(width, height, 65535, true);
    image->setCreationDate(date);
    return image;
}

TEST(ScanDataItem, NewDocument)
{
    ScanDataItem document("gel 1");
    EXPECT_EQ(document.name(), "gel 1");
    EXPECT_TRUE(document.isNew());
    EXPECT_FALSE(document.user().isEmpty());
    EXPECT_EQ(document.channelCount(), 0);
    EXPECT_EQ(document.channelImage(0), nullptr);
    EXPECT_EQ(document.fileDirectory(), "");
    EXPECT_EQ(document.acquisitionDateText(), "unknown");
    document.setFilePath("scans/gel 1.scn");
    EXPECT_EQ(document.fileDirectory(), "scans");
    EXPECT_EQ(ScanDataItem::fileExtension(), "scn");
}

TEST(ScanDataItem, ScanIdsCarryTimeAndRandomBits)
{
    const int64_t a = ScanDataItem::newScanId();
    const int64_t b = ScanDataItem::newScanId();
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    // The high bits are the creation time in milliseconds.
    EXPECT_LE(std::llabs((a >> 15) - now), 2000);
    EXPECT_LE(std::llabs((b >> 15) - now), 2000);
    EXPECT_GE(a, 0);
}

TEST(ScanDataItem, ChannelsAndTheirSignals)
{
    ScanDataItem document("gel");
    ScanImage* first = newImage();
    EXPECT_EQ(document.addChannel(first), 0);
    EXPECT_EQ(document.addChannel(newImage()), 1);
    EXPECT_EQ(document.channelImage(0), first);
    EXPECT_EQ(document.channelImage(-1), nullptr);
    EXPECT_EQ(document.channelImage(2), nullptr);

    QSignalSpy transformSpy(&document, &ScanDataItem::imageTransformChanged);
    QSignalSpy colormapSpy(&document, &ScanDataItem::imageColormapChanged);
    QSignalSpy dataSpy(&document, &ScanDataItem::imageDataChanged);

    OstrelNative::ImageTransformParameters t;
    t.lowFraction = 0.25f;
    t.highFraction = 0.5f;
    t.gamma = 2.0;
    t.invert = true;
    t.highlightSaturated = false;
    document.setImageTransform(t, 1);
    ASSERT_EQ(transformSpy.count(), 1);
    EXPECT_EQ(transformSpy[0][0].value<ScanDataItem*>(), &document);
    EXPECT_EQ(transformSpy[0][1].toInt(), 1);
    EXPECT_EQ(document.channelData(1)->transform.gamma, 2.0);
    EXPECT_TRUE(document.channelData(1)->transform.invert);

    document.setImageColormap("Rainbow", 0);
    ASSERT_EQ(colormapSpy.count(), 1);
    EXPECT_EQ(colormapSpy[0][1].toInt(), 0);
    EXPECT_EQ(document.channelData(0)->colormapName, "Rainbow");

    document.imageDataModified(0, true);
    ASSERT_EQ(dataSpy.count(), 1);
    EXPECT_EQ(dataSpy[0][0].value<ScanDataItem*>(), &document);
    EXPECT_TRUE(dataSpy[0][2].toBool());
}

TEST(ScanDataItem, ClearModifiedAfterSave)
{
    ScanDataItem document("gel");
    ScanImage* image = newImage();
    document.addChannel(image);
    image->setName("renamed");
    ASSERT_TRUE(image->isModified());
    document.clearModified();
    EXPECT_FALSE(image->isModified());
    EXPECT_FALSE(document.isNew());
}

TEST(ScanDataItem, EarliestAcquisitionTime)
{
    struct Case
    {
        std::vector<uint32_t> dates;
        uint32_t expected;
    };
    const Case cases[] = {
        {{}, 0},
        {{0, 0}, 0},
        {{500, 300, 0}, 300},
        {{300, 500}, 300},
        {{0, 700}, 700},
    };
    for (const Case& c : cases) {
        ScanDataItem document("gel");
        for (uint32_t date : c.dates)
            document.addChannel(newImage(8, 8, date));
        EXPECT_EQ(document.earliestAcquisitionTime(), c.expected);
        if (c.expected == 0)
            EXPECT_EQ(document.acquisitionDateText(), "unknown");
        else
            EXPECT_NE(document.acquisitionDateText(), "unknown");
    }
}

} // namespace
