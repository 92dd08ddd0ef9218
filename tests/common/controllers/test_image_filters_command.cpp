/*
 * Runs image filters as undo commands on a synthetic gel and compares pixels, a lane profile and a
 * volume maximum before and after each step. The helpers copy samples out of the document, so an
 * earlier state can still be compared once a later command has rewritten the image. The first test
 * needs no document, the second follows push, undo and redo through the derived measurements, and
 * the last makes the lane measurement fail during a push. Spies are attached after the setup, so
 * their counts cover the filter steps alone.
 */
#include "controllers/ImageFiltersCommand.h"
#include "controllers/LaneAndBandController.h"
#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "document/UndoStack.h"
#include "document/VolumeManager.h"
#include "protocols/ProtocolSettings.h"

#include "image/RawImage.h"

#include "../document/DocumentFixtures.h"
#include "ScriptedDialogs.h"
#include "VolumeFixtures.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <vector>

namespace {

using OstrelNative::LaneFrame;

// Returns a copy of channel 0's samples, which makes the result independent of later changes to
// the image.
std::vector<uint16_t> pixelsOf(const ScanDataItem& document)
{
    // The claim must outlive the copy below, because data() is read through it.
    const OstrelNative::RawImageConstClaim claim(*document.channelImage(0)->rawImage());
    return std::vector<uint16_t>(claim.data(), claim.data() + claim.pixelCount());
}

// Copies the profile of the second lane of the first frame, so the document needs a frame with at
// least two lanes before this is called.
std::vector<uint16_t> profileOf(const ScanDataItem& document)
{
    const OstrelNative::Lane& lane = *document.laneAndBandManager()->laneFrame(0)->lanes()[1];
    return std::vector<uint16_t>(lane.profile(), lane.profile() + lane.profileLength());
}

// ASSERT in a helper leaves the helper only, so the calling test runs on after a mismatch. The
// size check has to come first because the loop indexes both vectors by the length of actual.
void expectNear(const std::vector<uint16_t>& actual, const std::vector<uint16_t>& expected, int tolerance)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        ASSERT_NEAR(actual[i], expected[i], tolerance) << "sample " << i;
}

TEST(ImageFiltersCommand, NamesAndSizeRules)
{
    ImageFiltersCommand median(ImageFiltersCommand::Median, 5, 0);
    EXPECT_EQ(median.text(), "Median Filter 5x5");
    EXPECT_EQ(ImageFiltersCommand::filterName(14), "k Nearest Neighbor Filter");
    EXPECT_TRUE(ImageFiltersCommand::filterName(15).isEmpty());
    EXPECT_TRUE(ImageFiltersCommand::needsNeighbourCount(14));
    EXPECT_FALSE(ImageFiltersCommand::needsNeighbourCount(13));

    struct Case
    {
        int32_t kind, size, k;
        bool valid;
    };
    // Even, one-pixel and negative sizes are refused. Size 11 passes for kind 0 but not for kind
    // 7, which stops at 9. For kind 14 the neighbour count runs from 1 to size * size - 1: with
    // size 3 that is 8, so 8 passes while 0 and 9 fail. Kinds 15 and -1 lie outside the known
    // filters and fail even with a good size.
    const Case cases[] = {
        {0, 4, 0, false}, {0, 1, 0, false}, {0, -3, 0, false}, {7, 4, 0, false}, {14, -3, 1, false},
        {0, 11, 0, true}, {4, 3, 0, true},  {7, 11, 0, false}, {7, 9, 0, true},   {13, 3, 0, true},
        {14, 3, 1, true}, {14, 3, 8, true}, {14, 3, 0, false}, {14, 3, 9, false}, {14, 3, -1, false},
        {15, 3, 0, false}, {-1, 3, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.size << " " << c.k);
        EXPECT_EQ(ImageFiltersCommand::isValidSize(c.kind, c.size, c.k), c.valid);
    }
}

TEST(ImageFiltersCommand, FilterUndoRedoRecomputeLanesAndVolumes)
{
    LumistoTest::SyntheticGelOptions options;
    options.laneCount = 6;
    options.seed = 3;
    auto document = LumistoTest::documentOnGel(options, 160.0f, 120.0f);
    LaneAndBandController* controller = document->laneAndBandController();
    QString error;
    const int32_t id = controller->detectLanes(error, nullptr);
    ASSERT_GE(id, 0) << error.toStdString();
    controller->detectBands(ProtocolSettings(), id, -1, nullptr);
    VolumeManager* volumes = document->volumeManager();
    ASSERT_TRUE(volumes->mAddVolume(LumistoTest::rectangleVolume(300, 200, 40, 30, 0.0)));

    // Reference values are taken after detection and after the volume is added, so later
    // differences come from the filter and not from the setup.
    const std::vector<uint16_t> original = pixelsOf(*document);
    const std::vector<uint16_t> originalProfile = profileOf(*document);
    const double originalMaximum = volumes->findVolume(1)->maximum();
    const int commands = document->undoStack()->count();

    QSignalSpy pixelSpy(document.get(), &ScanDataItem::imageDataChanged);
    QSignalSpy volumeSpy(volumes, &VolumeManager::volumeModified);
    // The largest window flattens the bands' peaks: profiles and volume maxima drop.
    document->pushUndoCommand(new ImageFiltersCommand(ImageFiltersCommand::MeanCircular, 9, 0));
    EXPECT_EQ(document->undoStack()->count(), commands + 1);
    EXPECT_EQ(document->undoStack()->undoText(), "Mean Circular Filter 9x9");
    const std::vector<uint16_t> filtered = pixelsOf(*document);
    EXPECT_NE(filtered, original);
    EXPECT_NE(profileOf(*document), originalProfile);
    EXPECT_LT(volumes->findVolume(1)->maximum(), originalMaximum);
    // One push gives exactly one pixel signal; the undo and the redo below add one each, hence 2
    // and 3.
    ASSERT_EQ(pixelSpy.count(), 1);
    EXPECT_EQ(pixelSpy[0][1].toInt(), 0);
    EXPECT_FALSE(pixelSpy[0][2].toBool());
    ASSERT_GE(volumeSpy.count(), 1);
    EXPECT_EQ(volumeSpy.last()[0].toInt(), -1);

    document->undoStack()->undo();
    EXPECT_EQ(pixelsOf(*document), original);
    // Measured again on the original pixels, the lane's samples come back; the
    // measurement itself lets a few samples move by one count from one run to
    // the next on the same pixels.
    expectNear(profileOf(*document), originalProfile, 1);
    // Exact equality is expected here, unlike for the profile, since the maximum is read again
    // from identical pixels.
    EXPECT_DOUBLE_EQ(volumes->findVolume(1)->maximum(), originalMaximum);
    EXPECT_EQ(pixelSpy.count(), 2);

    document->undoStack()->redo();
    EXPECT_EQ(pixelsOf(*document), filtered);
    EXPECT_EQ(pixelSpy.count(), 3);

    // A kernel filter reports progress through the modal dialog and is undone the same way.
    document->pushUndoCommand(new ImageFiltersCommand(ImageFiltersCommand::Median, 3, 0));
    EXPECT_NE(pixelsOf(*document), filtered);
    // This takes back the median step only, so the pixels return to the circular mean result and
    // not to the original.
    document->undoStack()->undo();
    EXPECT_EQ(pixelsOf(*document), filtered);
}

TEST(ImageFiltersCommand, AFailedMeasurementIsReportedAndTheFilterStaysUndoable)
{
    // Has to exist before the push, which reports its error through a dialog; the text is then
    // read back from messages().
    ScriptedDialogs dialogs;
    LumistoTest::SyntheticGelOptions options;
    options.width = 200;
    options.height = 150;
    options.laneCount = 2;
    auto document = LumistoTest::documentOnGel(options);
    LaneAndBandManager* manager = document->laneAndBandManager();
    // A frame as a damaged file could hold it: far below the image.
    LaneFrame damaged(OstrelNative::RectF(20.0f, 9000.0f, 180.0f, 9100.0f));
    // The frame goes straight into the manager and adds no undo step, which is why the stack count
    // is 1 after the filter.
    damaged.setId(manager->nextLaneFrameId());
    damaged.addLane(manager->nextLaneId(), 0.5, 0.5, 40);
    ASSERT_TRUE(manager->mAddLaneFrame(damaged));
    const std::vector<uint16_t> original = pixelsOf(*document);
    QSignalSpy pixelSpy(document.get(), &ScanDataItem::imageDataChanged);

    document->pushUndoCommand(new ImageFiltersCommand(ImageFiltersCommand::GaussianBlur, 3, 0));
    EXPECT_EQ(document->undoStack()->count(), 1);
    EXPECT_NE(pixelsOf(*document), original);
    EXPECT_EQ(pixelSpy.count(), 1);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].title, "Error");
    // The message opens with the command's own text, then the reason on a new line.
    EXPECT_TRUE(dialogs.lastText().startsWith("Gaussian Blur 3x3\nA lane reaches too far beyond the image"));

    document->undoStack()->undo();
    // The failed measurement must not cost the saved pixels: undo still restores them while the
    // damaged frame is in the document.
    EXPECT_EQ(pixelsOf(*document), original);
    EXPECT_EQ(pixelSpy.count(), 2);
}

} // namespace
