/*
 * Tests the document object that ties together image channels, lane frames, volumes and protocol
 * settings. The checks cover its initial state, the signals sent when a channel's display or
 * pixels change, and the plain-text summaries built from the analysis. The summary tests fill the
 * managers directly with hand-made frames or volumes, without undo commands, and compare whole
 * strings, so a changed word or line break shows up. The recalculation test works on a synthetic
 * gel instead, because it needs pixels behind the lane profiles.
 */
#include "controllers/LaneAndBandController.h"
#include "document/LaneAndBandManager.h"
#include "document/ScanChannelData.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "document/UndoStack.h"
#include "document/VolumeManager.h"
#include "protocols/ProtocolSettings.h"

#include "DocumentFixtures.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSignalSpy>

#include <cstdlib>

namespace {

// The callers pass the result to addChannel and do not delete it themselves. The default date is
// not zero, so an image has a known acquisition time unless a test asks for 0.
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
    // Without a path the directory is empty; the path set below gives "scans", without a trailing
    // slash.
    EXPECT_EQ(document.fileDirectory(), "");
    EXPECT_EQ(document.acquisitionDateText(), "unknown");
    document.setFilePath("scans/gel 1.scn");
    EXPECT_EQ(document.fileDirectory(), "scans");
    EXPECT_EQ(ScanDataItem::fileExtension(), "scn");
}

TEST(ScanDataItem, ScanIdsCarryTimeAndRandomBits)
{
    // An id holds the time shifted left by 15 bits, so shifting right by 15 gets it back. An id
    // made at 1000 ms would lie between 32768000 and 32800767.
    const int64_t a = ScanDataItem::newScanId();
    const int64_t b = ScanDataItem::newScanId();
    // Read after both ids were made; the checks allow two seconds of difference, so a slow run
    // does not fail.
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    // The high bits are the creation time in milliseconds.
    EXPECT_LE(std::llabs((a >> 15) - now), 2000);
    EXPECT_LE(std::llabs((b >> 15) - now), 2000);
    // The sign bit has to stay clear as well, since an id must not be negative.
    EXPECT_GE(a, 0);
}

TEST(ScanDataItem, ChannelsAndTheirSignals)
{
    ScanDataItem document("gel");
    ScanImage* first = newImage();
    // The return value is the new channel's index, counted from 0 in the order of adding.
    EXPECT_EQ(document.addChannel(first), 0);
    EXPECT_EQ(document.addChannel(newImage()), 1);
    EXPECT_EQ(document.channelImage(0), first);
    // An index outside the range gives null on both sides, so callers can probe without checking
    // the count first.
    EXPECT_EQ(document.channelImage(-1), nullptr);
    EXPECT_EQ(document.channelImage(2), nullptr);

    // The spies are attached after the channels were added, so anything sent while adding does not
    // disturb the counts.
    QSignalSpy transformSpy(&document, &ScanDataItem::imageTransformChanged);
    QSignalSpy colormapSpy(&document, &ScanDataItem::imageColormapChanged);
    QSignalSpy dataSpy(&document, &ScanDataItem::imageDataChanged);

    OstrelNative::ImageTransformParameters t;
    t.lowFraction = 0.25f;
    t.highFraction = 0.5f;
    t.gamma = 2.0;
    t.invert = true;
    t.highlightSaturated = false;
    // The transform goes to channel 1 and the colormap below to channel 0, so a mixed-up index
    // would be noticed.
    document.setImageTransform(t, 1);
    ASSERT_EQ(transformSpy.count(), 1);
    // The signal names its document as well as the channel, which lets one receiver serve several
    // documents.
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
    // The second argument of the call arrives as the third value of the signal.
    EXPECT_TRUE(dataSpy[0][2].toBool());
}

TEST(ScanDataItem, ClearModifiedAfterSave)
{
    ScanDataItem document("gel");
    ScanImage* image = newImage();
    document.addChannel(image);
    image->setName("renamed");
    // Confirms that renaming marks the image; otherwise the check after clearModified would pass
    // on an image that was never modified.
    ASSERT_TRUE(image->isModified());
    document.clearModified();
    EXPECT_FALSE(image->isModified());
    // Clearing also ends the document's new state, just as a save does.
    EXPECT_FALSE(document.isNew());
}

TEST(ScanDataItem, EarliestAcquisitionTime)
{
    struct Case
    {
        std::vector<uint32_t> dates;
        uint32_t expected;
    };
    // A date of 0 means unknown and is skipped: {500, 300, 0} gives 300, not 0. The result is 0
    // only when there is no channel or no channel has a date. The order of the channels does not
    // matter.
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

// A frame of lanes with the given band-detection modes, sensitivities and
// background disk sizes; every lane gets two bands when withBands is set.
struct LaneSpec
{
    // As the expected texts show, -1 stands for bands made by hand, 0 for low and 1 for high
    // sensitivity, and 2 for the custom value in the next field.
    int32_t mode;
    float sensitivity;
    // -1 means no background subtraction.
    int32_t disk;
    bool standard = false;
};

OstrelNative::LaneFrame summaryFrame(uint16_t flags, const std::vector<LaneSpec>& lanes, bool withBands)
{
    OstrelNative::LaneFrame frame(OstrelNative::RectF(10, 10, 400, 300));
    frame.setId(0);
    frame.setFlags(flags);
    int32_t id = 0;
    for (const LaneSpec& spec : lanes) {
        // Spreads the lanes evenly over the frame: three lanes sit at 1/6, 1/2 and 5/6.
        const double t = (id + 0.5) / lanes.size();
        OstrelNative::Lane* lane = frame.addLane(id++, t, t, 20);
        if (withBands) {
            // The id was already raised when the lane was added, so lane 0 gets bands 101 and 201,
            // and lane 1 gets 102 and 202. The two ranges stay apart as long as there are no more
            // than 100 lanes.
            lane->addBand(OstrelNative::Band(100 + id, 0.2, 0.25, 0.3, *lane));
            lane->addBand(OstrelNative::Band(200 + id, 0.5, 0.55, 0.6, *lane));
        }
        // Written after the bands are added, so the values from the spec are the last ones set.
        lane->setBandDetectionMode(spec.mode);
        lane->setBandSensitivity(spec.sensitivity);
        lane->setBackgroundSubtraction(spec.disk);
        lane->setStandardLane(spec.standard);
    }
    return frame;
}

TEST(ScanDataItem, AnalysisSummaries)
{
    using F = OstrelNative::LaneFrame;
    struct Case
    {
        const char* what;
        uint16_t flags;
        std::vector<LaneSpec> lanes;
        bool bands;
        // The lane and background texts may be null, which skips that check. An empty string is
        // different: the summary must then be empty. The band text is compared for each case, so
        // it must not be null.
        const char* lane;
        const char* band;
        const char* background;
    };
    // The lane text joins the lane, band and background parts, leaving out the band part when
    // there are no bands. In the second case sensitivities 50 and 60 still read as Low, because
    // the number counts only in mode 2, where 50 and 50.5 already differ. Its disks 10, 10 and -1
    // count as different sizes. In the third case LanesCreatedManually wins over LanesAdjusted, so
    // no manual adjustments are mentioned.
    const Case cases[] = {
        {"automatic lanes, no bands", F::LanesDetected, {{-1, 0, 10}, {-1, 0, 10}}, false,
         "Lane detection:\nAutomatically detected lanes\n\n"
         "Lane Background Subtraction:\nLane background subtracted with disk size: 10",
         "", "Lane Background Subtraction:\nLane background subtracted with disk size: 10"},
        {"adjusted lanes, low sensitivity, adjusted bands", F::LanesDetected | F::LanesAdjusted | F::BandsAdjusted,
         {{0, 50, 10}, {0, 60, 10}, {0, 50, -1}}, true,
         "Lane detection:\nAutomatically detected lanes with manual adjustments\n\n"
         "Band detection:\nAutomatically detected bands with sensitivity: Low\nManually adjusted bands\n\n"
         "Lane Background Subtraction:\nBackground subtracted with different disk sizes",
         "Band detection:\nAutomatically detected bands with sensitivity: Low",
         "Lane Background Subtraction:\nBackground subtracted with different disk sizes"},
        {"manual lanes, high sensitivity", F::LanesCreatedManually | F::LanesAdjusted, {{1, 0, -1}}, true,
         "Lane detection:\nManually created lanes\n\n"
         "Band detection:\nAutomatically detected bands with sensitivity: High\n\n"
         "Lane Background Subtraction:\nNo lane background subtraction",
         "Band detection:\nAutomatically detected bands with sensitivity: High",
         "Lane Background Subtraction:\nNo lane background subtraction"},
        {"different custom sensitivities", 0, {{2, 50.0f, 10}, {2, 50.5f, 10}}, true, nullptr,
         "Band detection:\nBands detected with different sensitivity per lane", nullptr},
        {"equal custom sensitivities", 0, {{2, 37.5f, 10}, {2, 37.5f, 10}}, true, nullptr,
         "Band detection:\nAutomatically detected bands with custom sensitivity: 37.5", nullptr},
        {"different modes", 0, {{0, 0, 10}, {1, 0, 10}}, true, nullptr,
         "Band detection:\nBands detected with different sensitivity per lane", nullptr},
        {"manual bands", 0, {{-1, 0, 10}, {-1, 0, 10}}, true, nullptr, "Band detection:\nManually created bands",
         nullptr},
        {"no lanes", 0, {}, false, "Lane detection:\nManually created lanes\n\n"
                                   "Lane Background Subtraction:\nNo lane background subtraction",
         "", "Lane Background Subtraction:\nNo lane background subtraction"},
    };
    for (const Case& c : cases) {
        ScanDataItem document("gel");
        // Each case gets its own document, so no frame from an earlier case can mix into the
        // texts.
        document.laneAndBandManager()->mAddLaneFrame(summaryFrame(c.flags, c.lanes, c.bands));
        if (c.lane)
            EXPECT_EQ(document.laneDetectionSummary(), c.lane) << c.what;
        EXPECT_EQ(document.bandDetectionSummary(), c.band) << c.what;
        if (c.background)
            EXPECT_EQ(document.laneBackgroundSummary(), c.background) << c.what;
        // No case sets a standard on its frame, so the molecular weight text must stay empty.
        EXPECT_EQ(document.mwAnalysisSummary(), "") << c.what;
        // Without bands there is nothing to quantify. With bands the text is not checked here.
        if (!c.bands)
            EXPECT_EQ(document.quantityAnalysisSummary(), "") << c.what;
    }

    // Without a frame the texts are empty, unlike the last case above, where a frame without lanes
    // still yields text.
    ScanDataItem empty("gel");
    EXPECT_EQ(empty.laneDetectionSummary(), "");
    EXPECT_EQ(empty.laneBackgroundSummary(), "");
}

TEST(ScanDataItem, SingleLaneSummaries)
{
    ScanDataItem document("gel");
    document.laneAndBandManager()->mAddLaneFrame(
        summaryFrame(0, {{-1, 0, 10, true}, {-1, 0, 8}, {2, 42.0f, -1}}, true));
    // With an index, the summary describes that lane alone. Lanes 0 and 1 share mode -1, but the
    // standard flag on lane 0 comes first and replaces the text about its bands.
    EXPECT_EQ(document.bandDetectionSummary(0), "Standard Lane");
    EXPECT_EQ(document.bandDetectionSummary(1), "Manually created bands");
    // A whole number prints without decimals, while 37.5 in the cases above keeps its fraction.
    EXPECT_EQ(document.bandDetectionSummary(2), "Automatically detected bands with custom sensitivity: 42");
    EXPECT_EQ(document.laneBackgroundSummary(1), "Lane background subtracted with disk size: 8");
    EXPECT_EQ(document.laneBackgroundSummary(2), "No lane background subtraction");
}

TEST(ScanDataItem, MolecularWeightAndQuantitySummaries)
{
    ScanDataItem document("gel");
    // Lanes 0, 2 and 3 are standards. The summary counts from 1 and names the ends, so index 0
    // becomes "first", index 2 becomes "3" and index 3 of four becomes "last".
    OstrelNative::LaneFrame frame =
        summaryFrame(0, {{-1, 0, 10, true}, {-1, 0, 10}, {-1, 0, 10, true}, {-1, 0, 10, true}}, true);
    OstrelNative::Standard ladder(L"Ladder", 1, 1);
    ladder.addValue({L"", 100.0f, false});
    frame.setStandard(ladder);
    // This method belongs to the frame and appears in the molecular weight text. The quantity
    // method is the manager's own setting; it keeps its initial 0 here, which reads as Linear.
    frame.setRegressionMethod(1);
    // Two quantity standards and a reference band give the quantity texts.
    frame.lanes()[1]->bands()[0]->setQuantity(1.0);
    frame.lanes()[1]->bands()[0]->setQuantityStandard(true);
    frame.lanes()[1]->bands()[1]->setQuantity(2.0);
    frame.lanes()[1]->bands()[1]->setQuantityStandard(true);
    frame.lanes()[1]->bands()[1]->setReferenceBand(true);
    LaneAndBandManager* manager = document.laneAndBandManager();
    manager->mAddLaneFrame(frame);
    manager->recalculateAll(true);

    EXPECT_EQ(document.mwAnalysisSummary(),
              "Standard: Ladder\nStandard lanes: first, 3, last\nRegression method: Point to Point (semi-log)");

    // Stops the test if the quantity standards were not picked up, because the text expected below
    // would then be built around an empty list.
    ASSERT_FALSE(manager->quantityStandardBandsText().isEmpty());
    // The band list and the equation come from the manager, so this checks how the document puts
    // the text together and not the calculated numbers.
    QString expected = "Quantity Standard Bands:\n" + manager->quantityStandardBandsText() +
                       "\nQuantity regression method: Linear\nRegression equation: " +
                       manager->quantityEquationText();
    // The reference line goes first and the R-squared line last, each present only when the
    // manager has a text for it.
    if (!manager->referenceBandText().isEmpty())
        expected.prepend("Reference Band: " + manager->referenceBandText() + "\n");
    if (!manager->quantityRSquaredText().isEmpty())
        expected += "\nR-squared value: R^2 = " + manager->quantityRSquaredText();
    EXPECT_EQ(document.quantityAnalysisSummary(), expected);
}

TEST(ScanDataItem, ImageDataChangesRecalculateTheAnalysis)
{
    LumistoTest::SyntheticGelOptions options;
    options.width = 400;
    options.height = 300;
    options.laneCount = 3;
    options.laneSpacing = 100.0f;
    auto document = LumistoTest::documentOnGel(options, 80.0f, 60.0f);
    const int32_t id = document->laneAndBandController()->createLanesManually(3, 0.1f);
    // Refers into the stored frame, so it is used only up to the recalculation; afterwards the
    // frame is looked up again by its id.
    const OstrelNative::Lane& lane = *document->laneAndBandManager()->findLaneFrame(id)->lanes()[1];
    ASSERT_GT(lane.profileLength(), 0);
    // Copies the values, because the recalculation may change or replace the buffer behind this
    // pointer.
    const std::vector<uint16_t> before(lane.profile(), lane.profile() + lane.profileLength());

    {
        // The inner scope ends the claim on the pixels before imageDataModified makes the lanes
        // read them.
        OstrelNative::RawImageClaim claim(*document->channelImage(0)->rawImage());
        std::fill(claim.data(), claim.data() + claim.pixelCount(), uint16_t(777));
    }
    QSignalSpy frames(document->laneAndBandManager(), &LaneAndBandManager::laneFrameModified);
    QSignalSpy data(document.get(), &ScanDataItem::imageDataChanged);
    document->imageDataModified(0, false);
    ASSERT_EQ(frames.count(), 1);
    EXPECT_EQ(frames[0][0].toInt(), id);
    ASSERT_EQ(data.count(), 1);
    const OstrelNative::Lane& after = *document->laneAndBandManager()->findLaneFrame(id)->lanes()[1];
    const std::vector<uint16_t> now(after.profile(), after.profile() + after.profileLength());
    EXPECT_NE(now, before);
    // With each pixel at 777 the profile must start at 777 as well. This shows that it comes from
    // the new pixels and keeps their scale, where a sum over several pixels would be larger.
    EXPECT_EQ(now.front(), 777);
}

TEST(ScanDataItem, ProtocolCopy)
{
    ScanDataItem document("gel");
    ProtocolSettings nimbra(1);
    document.setProtocolSettings(&nimbra);
    EXPECT_EQ(document.protocolSettings()->imagerType(), 1);
    // The document keeps a copy of its own, so the caller's object may change or go away later.
    EXPECT_NE(document.protocolSettings(), &nimbra);
    // Passing null is ignored and leaves the earlier settings in place.
    document.setProtocolSettings(nullptr);
    EXPECT_EQ(document.protocolSettings()->imagerType(), 1);
}

TEST(ScanDataItem, VolumeSummary)
{
    ScanDataItem document("gel");
    EXPECT_EQ(document.volumeAnalysisSummary(), "");
    EXPECT_FALSE(document.hasVolumes());

    VolumeManager* volumes = document.volumeManager();
    OstrelNative::Volume volume(volumes->nextId(), 0, 0);
    volume.setLabel(L"spot");
    // The last line of the summary needs both this mark and the label, which it shows as the
    // volume's name.
    volume.setReference(true);
    volumes->mAddVolume(volume);
    volumes->setBackgroundMethod(1);
    // Method 1 together with true gives "Point to Point through origin"; background method 1 reads
    // as Local.
    volumes->setQuantitySettings(1, true, 0);
    EXPECT_TRUE(document.hasVolumes());
    EXPECT_EQ(document.volumeAnalysisSummary(), "Background subtraction method: Local\n"
                                                "Quantity regression method: Point to Point through origin\n"
                                                "Reference Volume: spot");
}

} // namespace
