/*
 * Drives lane and band editing through the controller and checks the result in the manager and on
 * the undo stack. Edits reach the manager as undo commands carrying a whole lane frame, so the
 * tests look frames, lanes and bands up again by id or index after a push. Detection comes first
 * where bands are needed; the other tests start from manual lanes or an empty document. Several
 * cases check that a refused or pointless request leaves the stack as it was.
 */
#include "controllers/LaneAndBandController.h"
#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"
#include "document/UndoStack.h"
#include "protocols/ProtocolSettings.h"

#include "../document/DocumentFixtures.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

using LumistoTest::describe;
using OstrelNative::Band;
using OstrelNative::Lane;
using OstrelNative::LaneFrame;

// A document whose lanes were detected and whose bands were found in all lanes.
std::unique_ptr<ScanDataItem> analysedDocument()
{
    // The gel starts without frames, so the bands found here belong to the one detected frame.
    auto document = LumistoTest::documentOnSixLaneGel();
    QString error;
    const int32_t id = document->laneAndBandController()->detectLanes(error, nullptr);
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns one.
    EXPECT_GE(id, 0) << error.toStdString();
    // Lane id -1 asks for every lane of the frame.
    document->laneAndBandController()->detectBands(ProtocolSettings(), id, -1, nullptr);
    return document;
}

TEST(LaneAndBandController, LaneDetectionRefusesSmallImages)
{
    LumistoTest::SyntheticGelOptions options;
    // The height is ample, so the width of 49 alone leads to the refusal.
    options.width = 49;
    options.height = 500;
    options.laneCount = 0;
    auto document = LumistoTest::documentOnGel(options);
    QString error;
    EXPECT_EQ(document->laneAndBandController()->detectLanes(error, nullptr), -1);
    EXPECT_EQ(error, "Unable to automatically detect lanes on gel image.\n"
                     "Please define lanes manually with the manual lane method in Lane Tools.");
    // A refusal shows in the return value and the error text, and leaves nothing to undo.
    EXPECT_EQ(document->undoStack()->count(), 0);
}

TEST(LaneAndBandController, DetectedLanesArePushedAndUndone)
{
    auto document = LumistoTest::documentOnSixLaneGel();
    LaneAndBandManager* manager = document->laneAndBandManager();
    QSignalSpy spy(manager, &LaneAndBandManager::laneFrameModified);
    QString error;
    const int32_t id = document->laneAndBandController()->detectLanes(error, nullptr);
    // The first frame of a document gets id 0, so 0 is a success and only a negative value means
    // failure.
    ASSERT_EQ(id, 0) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    const LaneFrame* frame = manager->findLaneFrame(id);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->lanes().size(), 6u);
    EXPECT_TRUE(frame->testFlag(LaneFrame::LanesDetected));
    EXPECT_EQ(frame->lanes().front()->id(), 0);
    EXPECT_EQ(frame->lanes().back()->id(), 5);
    EXPECT_EQ(document->undoStack()->undoText(), "Automatic Create Lanes");
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toInt(), id);

    document->undoStack()->undo();
    EXPECT_FALSE(document->hasLaneFrames());
    // With the frame gone there is no id to report, so the signal carries -1.
    EXPECT_EQ(spy.last()[0].toInt(), -1);
}

TEST(LaneAndBandController, MaxLanesFollowTheGelWidth)
{
    // The limit doubles at exactly 160: 159.9 still gives 30 and 160.0 gives 60. A width of 0
    // falls in the lower group.
    const std::pair<float, int32_t> cases[] = {{0.0f, 30}, {150.0f, 30}, {159.9f, 30}, {160.0f, 60}, {200.0f, 60}};
    for (const auto& c : cases)
        EXPECT_EQ(LaneAndBandController::maxLanesForWidth(c.first, 100.0f), c.second) << c.first;
}

TEST(LaneAndBandController, ManualLanesAreEvenlySpaced)
{
    auto document = LumistoTest::documentOnSixLaneGel();
    const int32_t id = document->laneAndBandController()->createLanesManually(4, 0.1f);
    const LaneFrame* frame = document->laneAndBandManager()->findLaneFrame(id);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(document->undoStack()->undoText(), "Manual Create Lanes");
    EXPECT_TRUE(frame->testFlag(LaneFrame::LanesCreatedManually));
    EXPECT_FLOAT_EQ(frame->laneGap(), 0.1f);
    // Lane i of n sits at (i + 0.5) / n of the frame width. For four lanes, i = 0 gives 0.125 and
    // i = 3 gives 0.875, so the margin at each side is half the distance between lanes. Top and
    // bottom match, which makes the lanes vertical.
    const double expected[] = {0.125, 0.375, 0.625, 0.875};
    ASSERT_EQ(frame->lanes().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(frame->lanes()[i]->topPosition(), expected[i]);
        EXPECT_DOUBLE_EQ(frame->lanes()[i]->bottomPosition(), expected[i]);
        EXPECT_EQ(frame->lanes()[i]->width(), frame->defaultLaneWidth());
    }

    // Zero lanes is accepted: a frame is still created and can be found, but it is empty.
    const int32_t empty = document->laneAndBandController()->createLanesManually(0, 0.1f);
    EXPECT_TRUE(document->laneAndBandManager()->findLaneFrame(empty)->lanes().empty());
}

TEST(LaneAndBandController, DeleteAllLanesIsOneStep)
{
    auto document = LumistoTest::documentOnSixLaneGel();
    LaneAndBandController* controller = document->laneAndBandController();
    UndoStack* stack = document->undoStack();

    // With no frames in the document, the deletion still leaves its own step on the stack.
    controller->deleteAllLanes();
    EXPECT_EQ(stack->undoText(), "Delete Lanes/Bands");

    controller->createLanesManually(3, 0.1f);
    controller->createLanesManually(5, 0.1f);
    // The text description stands in for a comparison of both frames with all their lanes.
    const QString before = describe(*document->laneAndBandManager());
    const int steps = stack->index();
    controller->deleteAllLanes();
    EXPECT_FALSE(document->hasLaneFrames());
    // Two frames are removed, yet the index moves by one, so a single undo brings both back.
    EXPECT_EQ(stack->index(), steps + 1);
    stack->undo();
    // The frames come back with the history bit of the deletion.
    EXPECT_EQ(describe(*document->laneAndBandManager()).replace(" flags 6 ", " flags 2 "), before);
}

TEST(LaneAndBandController, BandDetectionOfAllLanesAndOfOne)
{
    auto document = analysedDocument();
    LaneAndBandManager* manager = document->laneAndBandManager();
    LaneAndBandController* controller = document->laneAndBandController();
    LaneFrame* frame = manager->laneFrame(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(document->undoStack()->undoText(), "Detected Bands");
    for (const auto& lane : frame->lanes()) {
        // Detection with default settings must find at least three bands per lane and leave its
        // mode and sensitivity on the lane.
        EXPECT_GE(lane->bands().size(), 3u) << lane->id();
        EXPECT_EQ(lane->bandDetectionMode(), 0);
        EXPECT_EQ(lane->bandSensitivity(), 50.0f);
    }
    EXPECT_FALSE(frame->testFlag(LaneFrame::SingleLaneBandDetection));

    // One lane, high sensitivity: bit 16 is set and only that lane changes.
    ProtocolSettings settings;
    settings.setBandDetectionMode(1);
    const int32_t frameId = frame->id();
    const int32_t laneId = frame->lanes()[2]->id();
    // Kept as a number, because the frame is fetched anew after the next detection.
    const std::size_t otherBands = frame->lanes()[0]->bands().size();
    controller->detectBands(settings, frameId, laneId, nullptr);
    // Detection pushes a changed frame, so the pointer from before is not relied on.
    frame = manager->laneFrame(0);
    EXPECT_TRUE(frame->testFlag(LaneFrame::SingleLaneBandDetection));
    EXPECT_EQ(frame->lane(laneId)->bandDetectionMode(), 1);
    EXPECT_EQ(frame->lanes()[0]->bandDetectionMode(), 0);
    EXPECT_EQ(frame->lanes()[0]->bands().size(), otherBands);

    // All lanes again: bits 16 and 8 are cleared; a lane 2 pixels wide keeps
    // its bands.
    LaneFrame narrow(*frame);
    narrow.setFlag(LaneFrame::BandsAdjusted, true);
    narrow.lanes()[0]->setWidth(2);
    // Detection works on the frame held by the manager and is given only its id, so the narrowed
    // copy has to be pushed before the call.
    document->pushUndoCommand(new LaneAndBandUndo(narrow, LaneAndBandUndo::ChangeLaneWidth));
    // Taken after the push, so that it already includes the width of 2 and any later difference
    // would come from detection.
    const QString kept = describe(*manager->laneFrame(0)->lanes()[0]);
    controller->detectBands(ProtocolSettings(), frameId, -1, nullptr);
    frame = manager->laneFrame(0);
    EXPECT_FALSE(frame->testFlag(LaneFrame::SingleLaneBandDetection));
    EXPECT_FALSE(frame->testFlag(LaneFrame::BandsAdjusted));
    EXPECT_EQ(describe(*frame->lanes()[0]), kept);
}

TEST(LaneAndBandController, MolecularWeightAnalysisMarksStandardLanes)
{
    auto document = LumistoTest::documentOnSixLaneGel();
    LaneAndBandController* controller = document->laneAndBandController();
    LaneAndBandManager* manager = document->laneAndBandManager();
    // Ten lanes make 12 an invalid lane number below while 10 is the last valid one.
    const int32_t id = controller->createLanesManually(10, 0.1f);
    const int steps = document->undoStack()->count();

    QString error;
    OstrelNative::Standard undefined;
    undefined.setName(L"Nothing");
    // A standard without values is refused before anything is changed, so the step count stays the
    // same.
    EXPECT_FALSE(controller->analyzeMolecularWeight(*manager->findLaneFrame(id), "1", undefined, 0, error));
    EXPECT_EQ(error, "Unable to analysis molecular weight.\nInvalid Standard: 'Nothing'.");
    EXPECT_EQ(document->undoStack()->count(), steps);

    OstrelNative::Standard ladder(L"Ladder", OstrelNative::Standard::ProteinStandard, OstrelNative::Standard::UnitsKDa);
    ladder.addValue({L"", 100.0f, false});
    ladder.addValue({L"", 50.0f, false});
    // Lane numbers in the text count from 1, so "1" marks lanes()[0]. Lane 12 does not exist and
    // makes the call return false, but the valid part is applied and pushed all the same: a false
    // result does not mean the document is unchanged.
    EXPECT_FALSE(controller->analyzeMolecularWeight(*manager->findLaneFrame(id), "1 12", ladder, 2, error));
    EXPECT_EQ(error, "Error in molecular weight analysis.\nThe following standard lanes are invalid: '12'");
    EXPECT_EQ(document->undoStack()->undoText(), "Modify Standards");
    const LaneFrame* frame = manager->findLaneFrame(id);
    EXPECT_TRUE(frame->lanes()[0]->isStandardLane());
    EXPECT_FALSE(frame->lanes()[1]->isStandardLane());
    EXPECT_EQ(frame->standard().name(), L"Ladder");
    EXPECT_EQ(frame->regressionMethod(), 2);

    // Comma and space both separate entries, and "last" stands for the final lane, here
    // lanes()[9]. The new list replaces the old one, so lane 1 loses its mark.
    EXPECT_TRUE(controller->analyzeMolecularWeight(*frame, "2, last", ladder, 0, error));
    frame = manager->findLaneFrame(id);
    EXPECT_FALSE(frame->lanes()[0]->isStandardLane());
    EXPECT_TRUE(frame->lanes()[1]->isStandardLane());
    EXPECT_TRUE(frame->lanes()[9]->isStandardLane());
}

TEST(LaneAndBandController, BandEditsArePushedOnlyWhenTheyChangeSomething)
{
    auto document = analysedDocument();
    LaneAndBandController* controller = document->laneAndBandController();
    LaneAndBandManager* manager = document->laneAndBandManager();
    UndoStack* stack = document->undoStack();
    const LaneFrame* frame = manager->laneFrame(0);
    const int32_t frameId = frame->id();
    const Lane& lane = *frame->lanes()[1];
    // Ids are read before the first edit; after it, the lane reference above may no longer
    // describe the manager's frame.
    const int32_t laneId = lane.id();
    const int32_t first = lane.bands()[0]->id();
    const int32_t second = lane.bands()[1]->id();
    // Looks the band up from the manager on each call, so it sees the state after the latest push.
    // It dereferences without a check and suits only ids that exist.
    auto band = [&](int32_t id) { return manager->findLaneFrame(frameId)->lane(laneId)->band(id); };

    controller->setReferenceBand(frameId, laneId, first);
    EXPECT_EQ(stack->undoText(), "Set Reference Band");
    EXPECT_TRUE(band(first)->isReferenceBand());
    // A lane has one reference band at a time: choosing the second releases the first, and
    // choosing the same band again below switches it off.
    controller->setReferenceBand(frameId, laneId, second);
    EXPECT_FALSE(band(first)->isReferenceBand());
    EXPECT_TRUE(band(second)->isReferenceBand());
    controller->setReferenceBand(frameId, laneId, second);
    EXPECT_FALSE(band(second)->isReferenceBand());

    controller->setQuantityStandardBand(frameId, laneId, first, 2.5);
    EXPECT_TRUE(band(first)->isQuantityStandard());
    EXPECT_EQ(band(first)->quantity(), 2.5);
    // A quantity of 0 removes the standard mark that 2.5 had set.
    controller->setQuantityStandardBand(frameId, laneId, first, 0.0);
    EXPECT_FALSE(band(first)->isQuantityStandard());

    controller->setLabel(frameId, laneId, first, "marker");
    EXPECT_EQ(stack->undoText(), "Set/Modified Band Label");
    EXPECT_EQ(band(first)->label(), L"marker");

    // Lane id -1 applies the value to all lanes of the frame in one step.
    controller->setLaneBackgroundSubtraction(frameId, -1, 12);
    EXPECT_EQ(stack->undoText(), "Changed Lane Background Subtraction");
    for (const auto& l : manager->findLaneFrame(frameId)->lanes())
        EXPECT_EQ(l->backgroundSubtraction(), 12);

    // Nothing to change or nothing found: nothing is pushed.
    const int steps = stack->count();
    controller->setLabel(frameId, laneId, first, "marker");
    controller->setLabel(frameId, laneId, 9999, "x");
    controller->setReferenceBand(frameId, 9999, first);
    controller->setQuantityStandardBand(77, laneId, first, 1.0);
    controller->setLaneBackgroundSubtraction(77, -1, 5);
    EXPECT_EQ(stack->count(), steps);
}

TEST(LaneAndBandController, BandsAddedByClick)
{
    auto document = analysedDocument();
    LaneAndBandController* controller = document->laneAndBandController();
    LaneAndBandManager* manager = document->laneAndBandManager();
    // A copy, because a successful addBandAt replaces the frame in the manager while the later
    // cases still start from this state.
    const LaneFrame frame(*manager->laneFrame(0));
    const Lane& lane = *frame.lanes()[3];
    const int steps = document->undoStack()->count();

    // On a band: nothing is added.
    const Band& existing = *lane.bands()[0];
    EXPECT_FALSE(controller->addBandAt(frame, lane.id(), existing.peakPosition()));
    EXPECT_EQ(document->undoStack()->count(), steps);

    // Near the top of a lane where no band is: a band clamped to the top.
    LaneFrame cleared(frame);
    cleared.lanes()[3]->removeAllBands();
    const Lane& empty = *cleared.lanes()[3];
    // Band positions are fractions of the lane length, so pixels are divided by this value: 3.0 /
    // length is a click three pixels below the top. A band around it would start above the lane,
    // so its top is held at 0.0.
    const double length = empty.bottomEnd().y - empty.topEnd().y;
    ASSERT_TRUE(controller->addBandAt(cleared, empty.id(), 3.0 / length));
    EXPECT_EQ(document->undoStack()->undoText(), "Add Band");
    const Lane& added = *manager->laneFrame(0)->lane(empty.id());
    ASSERT_EQ(added.bands().size(), 1u);
    EXPECT_EQ(added.bands()[0]->topPosition(), 0.0);
    EXPECT_TRUE(manager->laneFrame(0)->testFlag(LaneFrame::BandsAdjusted));

    // Squeezed between two bands less than 2 pixels apart: refused.
    LaneFrame squeezed(frame);
    Lane& target = *squeezed.lanes()[3];
    target.removeAllBands();
    // One pixel as a fraction of the lane. The upper band ends at 0.50 and the lower one starts
    // 2.5 pixels further down; the click at 1.2 pixels leaves 1.2 above it and 1.3 below.
    const double pixel = 1.0 / length;
    target.addBand(Band(9001, 0.40, 0.45, 0.50, target));
    target.addBand(Band(9002, 0.50 + 2.5 * pixel, 0.55, 0.60, target));
    EXPECT_FALSE(controller->addBandAt(squeezed, target.id(), 0.50 + 1.2 * pixel));
}

TEST(LaneAndBandController, ItemEditsArePushedAndTheFrameReleased)
{
    auto document = LumistoTest::documentOnSixLaneGel();
    LaneAndBandController* controller = document->laneAndBandController();
    const int32_t id = controller->createLanesManually(3, 0.1f);
    // Allocated with new and not deleted here: ownership passes to the controller with the call,
    // so the pointer must not be used afterwards.
    auto* edited = new LaneFrame(*document->laneAndBandManager()->findLaneFrame(id));
    edited->lanes()[1]->setWidth(7);
    controller->viewModifiedLaneFrame(edited, LaneAndBandUndo::ChangeLaneWidth);
    EXPECT_EQ(document->undoStack()->undoText(), "Change Lane Width");
    EXPECT_EQ(document->laneAndBandManager()->findLaneFrame(id)->lanes()[1]->width(), 7);
    // A null frame is accepted and must simply do nothing.
    controller->viewModifiedLaneFrame(nullptr, LaneAndBandUndo::ChangeLaneWidth);

    // Returns the id of the new lane, which is looked up in the frame as it stands after the push.
    const int32_t laneId = controller->addLaneThrough(*document->laneAndBandManager()->findLaneFrame(id),
                                                      OstrelNative::FloatPoint(400.0f, 300.0f));
    EXPECT_EQ(document->undoStack()->undoText(), "Add Lane");
    EXPECT_NE(document->laneAndBandManager()->findLaneFrame(id)->lane(laneId), nullptr);
}

} // namespace
