// The tools that change a document's lane frame through its undo stack: the
// lane-frame copy and paste and the band-detection prototype.
#include "EngineeringFixture.h"

#include "ScanFiles.h"

#include "tools/BandDetectProtoDialog.h"
#include "tools/CopyPasteLaneFrameDialog.h"

#include "controllers/LaneAndBandController.h"
#include "document/LaneAndBandManager.h"
#include "model/Band.h"
#include "model/Lane.h"
#include "model/LaneFrame.h"
#include "protocols/ProtocolSettings.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

// The ids of a frame, its lanes and their bands, in order.
std::vector<int32_t> idsOf(const OstrelNative::LaneFrame& frame)
{
    // The braces make a vector of one element holding the id; parentheses would take the id as a
    // length. A frame 1 with lane 2 holding bands 3 and 4, then lane 5, gives 1, 2, 3, 4, 5.
    std::vector<int32_t> ids{frame.id()};
    for (const auto& lane : frame.lanes()) {
        ids.push_back(lane->id());
        for (const auto& band : lane->bands())
            ids.push_back(band->id());
    }
    return ids;
}

// Starting point for the lane tests: a scan read from a file, with real lanes and bands and an
// empty undo stack. Tests compare it with a flat document that has no frame.
struct GelWindow : EngineeringWindow
{
    ScanDataItem* gel = nullptr;

    // The small synthetic gel with its lanes and bands found; it is active.
    GelWindow()
    {
        window.processCommandLineParameters(writeGelScan(dir.path(), QStringLiteral("Gel")));
        gel = newestDocument();
        QString error;
        // The id of the new frame is needed for the band detection; a negative one means failure,
        // with the reason in error.
        const int32_t frameId = gel->laneAndBandController()->detectLanes(error, nullptr);
        EXPECT_GE(frameId, 0) << error.toStdString();
        gel->laneAndBandController()->detectBands(ProtocolSettings(), frameId, -1, nullptr);
        // Drops the steps left by the detection, so that tests count from zero and undoing
        // everything ends at the detected lanes, not before them.
        gel->undoStack()->clear();
        activate(gel);
    }
    const OstrelNative::LaneFrame* frameOf(ScanDataItem* document) const
    {
        // Gives the first frame, or null when there is none. Pasting and undoing replace frames,
        // so callers ask again after each change and do not hold on to the pointer.
        LaneAndBandManager* manager = document->laneAndBandManager();
        return manager->laneFrameCount() > 0 ? manager->laneFrame(0) : nullptr;
    }
};

QStringList undoTexts(ScanDataItem* document)
{
    // Oldest step first, index 0 being the bottom of the stack.
    QStringList texts;
    for (int i = 0; i < document->undoStack()->count(); ++i)
        texts << document->undoStack()->text(i);
    return texts;
}

} // namespace

TEST(CopyPasteLaneFrame, PasteMakesUndoableStepsWithFreshIds)
{
    GelWindow shown;
    ASSERT_NE(shown.frameOf(shown.gel), nullptr);
    // Copied as plain numbers, so they outlast the frame that the later paste deletes.
    const std::vector<int32_t> gelIds = idsOf(*shown.frameOf(shown.gel));
    ScanDataItem* empty = shown.openFlat(QStringLiteral("empty"), 200, 150, 100);

    shown.window.findChild<QAction*>(QStringLiteral("actionCopyPasteLaneFrame"))->trigger();
    CopyPasteLaneFrameDialog* dialog = topLevels<CopyPasteLaneFrameDialog>().value(0);
    ASSERT_NE(dialog, nullptr);
    auto* copy = dialog->findChild<QPushButton*>(QStringLiteral("copyButton"));
    auto* paste = dialog->findChild<QPushButton*>(QStringLiteral("pasteButton"));
    // The frameless document is active: nothing to copy, nothing held.
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_FALSE(paste->isEnabled());

    // The dialog stays open throughout and follows the active document, so the buttons change with
    // each activation.
    shown.activate(shown.gel);
    ASSERT_TRUE(copy->isEnabled());
    copy->click();
    EXPECT_TRUE(paste->isEnabled());

    // The copied frame is held by the dialog's side, as pasting works after its source is no
    // longer active.
    shown.activate(empty);
    paste->click();
    EXPECT_EQ(undoTexts(empty), QStringList({"Manual Create Lanes"}));
    ASSERT_NE(shown.frameOf(empty), nullptr);
    EXPECT_EQ(shown.frameOf(empty)->lanes().size(), shown.frameOf(shown.gel)->lanes().size());
    // The document now has a frame, which must go before the new one comes: this paste adds two
    // steps, three in all, and leaves one frame.
    paste->click();
    EXPECT_EQ(undoTexts(empty),
              QStringList({"Manual Create Lanes", "Delete All Lanes", "Manual Create Lanes"}));
    EXPECT_EQ(empty->laneAndBandManager()->laneFrameCount(), 1);
    while (empty->undoStack()->canUndo())
        empty->undoStack()->undo();
    EXPECT_EQ(empty->laneAndBandManager()->laneFrameCount(), 0);

    // Back into the source: an equal frame with new ids; undoing both brings the old ids back.
    shown.activate(shown.gel);
    // The same copy is pasted a third time; undoing the earlier pastes did not use it up.
    paste->click();
    EXPECT_EQ(undoTexts(shown.gel), QStringList({"Delete All Lanes", "Manual Create Lanes"}));
    const std::vector<int32_t> pastedIds = idsOf(*shown.frameOf(shown.gel));
    // Equal lengths come first, so that the inequality below can only stem from the ids and not
    // from a lost lane or band.
    ASSERT_EQ(pastedIds.size(), gelIds.size());
    EXPECT_NE(pastedIds, gelIds);
    // The first undo takes away the pasted frame, the second restores the deleted one with its own
    // ids, as pasting made two steps.
    shown.gel->undoStack()->undo();
    shown.gel->undoStack()->undo();
    ASSERT_NE(shown.frameOf(shown.gel), nullptr);
    EXPECT_EQ(idsOf(*shown.frameOf(shown.gel)), gelIds);
}

TEST(BandDetectionPrototype, EachChangeIsOneDetectedBandsStepAndNoneWithoutLanes)
{
    GelWindow shown;
    ASSERT_NE(shown.frameOf(shown.gel), nullptr);
    const float firstSensitivity = shown.frameOf(shown.gel)->lanes().front()->bandSensitivity();
    shown.window.findChild<QAction*>(QStringLiteral("actionBand_Detection"))->trigger();
    BandDetectProtoDialog* dialog = topLevels<BandDetectProtoDialog>().value(0);
    ASSERT_NE(dialog, nullptr);
    auto* dummy = dialog->findChild<QSpinBox*>(QStringLiteral("dummySpinBox"));
    auto* sensitivity = dialog->findChild<QDoubleSpinBox*>(QStringLiteral("sensSpinBox"));
    auto* size = dialog->findChild<QSpinBox*>(QStringLiteral("sizeSpinBox"));
    auto* limit = dialog->findChild<QCheckBox*>(QStringLiteral("bandLimitCheckBox"));
    auto* limitCount = dialog->findChild<QSpinBox*>(QStringLiteral("bandLimitSpinBox"));
    // Opening reads the first lane's sensitivity and changes nothing.
    EXPECT_EQ(dummy->value(), static_cast<int>(firstSensitivity));
    EXPECT_EQ(shown.gel->undoStack()->count(), 0);

    const std::vector<int32_t> before = idsOf(*shown.frameOf(shown.gel));
    // A spin box signals only a real change; setting 60 over 60 would start no detection, hence
    // the alternative 61.
    dummy->setValue(dummy->value() == 60 ? 61 : 60);
    EXPECT_EQ(undoTexts(shown.gel), QStringList({"Detected Bands"}));
    // The derived parameters are shown without detecting again.
    EXPECT_EQ(size->value(), 5);
    sensitivity->setValue(sensitivity->value() + 5.0);
    // Exactly two steps also shows that filling in the derived fields above added none of its own.
    EXPECT_EQ(shown.gel->undoStack()->count(), 2);
    // Ticking the box is a change in itself and detects again, the third step.
    limit->setChecked(true);
    EXPECT_TRUE(limitCount->isEnabled());
    EXPECT_EQ(shown.gel->undoStack()->count(), 3);
    for (const auto& lane : shown.frameOf(shown.gel)->lanes())
        EXPECT_LE(lane->bands().size(), 7u);
    while (shown.gel->undoStack()->canUndo())
        shown.gel->undoStack()->undo();
    // The three detections replaced bands, yet undoing them brings back the original ids and not
    // merely equal bands.
    EXPECT_EQ(idsOf(*shown.frameOf(shown.gel)), before);

    // A document without lanes: no detection, no step.
    ScanDataItem* empty = shown.openFlat(QStringLiteral("empty"), 200, 150, 100);
    dummy->setValue(dummy->value() + 1);
    sensitivity->setValue(sensitivity->value() + 5.0);
    EXPECT_EQ(empty->undoStack()->count(), 0);
}
