/*
 * Tests undo and redo of lane edits, and how the undo stack deals with commands that throw. A test
 * builds a command from an edited copy of a frame or from a new setting, pushes it, and compares
 * the manager's state before and after. The push itself runs redo once, so the edit is applied at
 * that moment. The state is compared as a text description of the manager, which undo and redo
 * must reproduce exactly.
 */
#include "controllers/LaneAndBandController.h"
#include "document/LaneAndBandManager.h"
#include "document/LaneAndBandUndo.h"
#include "document/ScanDataItem.h"
#include "document/UndoStack.h"

#include "system/Exception.h"

#include "DocumentFixtures.h"
#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

using LumistoTest::describe;
using OstrelNative::LaneFrame;

// A document on a small gel with one manually created frame of four lanes.
std::unique_ptr<ScanDataItem> documentWithFrame()
{
    LumistoTest::SyntheticGelOptions options;
    options.width = 400;
    options.height = 300;
    options.laneCount = 4;
    options.laneSpacing = 80.0f;
    options.laneWidth = 40.0f;
    auto document = LumistoTest::documentOnGel(options, 80.0f, 60.0f);
    // Leaves exactly one frame in the manager, which the tests reach as laneFrame(0) and count on
    // when they expect one signal for each recalculation.
    document->laneAndBandController()->createLanesManually(4, 0.1f);
    return document;
}

TEST(LaneAndBandUndo, CreateAndDeleteInsertOrRemoveTheSnapshot)
{
    ScanDataItem document("gel");
    LaneAndBandManager* manager = document.laneAndBandManager();
    UndoStack* stack = document.undoStack();

    LaneFrame frame(OstrelNative::RectF(0, 0, 100, 80));
    // Taking the ids from the manager moves its counters on, so frames and lanes made later get
    // different ones.
    frame.setId(manager->nextLaneFrameId());
    frame.addLane(manager->nextLaneId(), 0.5, 0.5, 10);
    document.pushUndoCommand(new LaneAndBandUndo(frame, LaneAndBandUndo::AutomaticCreateLanes));
    // The flag shows up on the caller's own frame: creating the command marks the object it is
    // given, not just the snapshot that goes into the manager.
    EXPECT_TRUE(frame.testFlag(LaneFrame::LanesDetected));
    EXPECT_EQ(stack->undoText(), "Automatic Create Lanes");
    ASSERT_EQ(manager->laneFrameCount(), 1);
    const QString created = describe(*manager);

    stack->undo();
    EXPECT_EQ(manager->laneFrameCount(), 0);
    stack->redo();
    EXPECT_EQ(describe(*manager), created);

    // A copy, because the command marks the frame it is given and then removes the stored one from
    // the manager.
    LaneFrame stored(*manager->laneFrame(0));
    document.pushUndoCommand(new LaneAndBandUndo(stored, LaneAndBandUndo::DeleteAllLanes));
    EXPECT_EQ(manager->laneFrameCount(), 0);
    stack->undo();
    EXPECT_EQ(manager->laneFrameCount(), 1);
    // Deleting counts as an adjustment, so the frame that undo reinserts has to carry
    // LanesAdjusted.
    EXPECT_TRUE(manager->laneFrame(0)->testFlag(LaneFrame::LanesAdjusted));
}

TEST(LaneAndBandUndo, EveryFrameKindSwapsTheWholeFrame)
{
    struct Case
    {
        LaneAndBandUndo::ELaneAndBandCommand kind;
        const char* text;
        // The exact flags expected after the command, starting from none; 0 means that this kind
        // adds no mark.
        uint16_t bits;
    };
    // Kinds that change the geometry or number of lanes expect LanesAdjusted; adding, adjusting or
    // deleting a band expects BandsAdjusted. Background, detection, label, reference and standard
    // kinds expect no bit.
    const Case cases[] = {
        {LaneAndBandUndo::ResizeAllLanes, "Resize All Lanes", LaneFrame::LanesAdjusted},
        {LaneAndBandUndo::MoveAllLanes, "Move All Lanes", LaneFrame::LanesAdjusted},
        {LaneAndBandUndo::AdjustAllLanes, "Adjust All Lanes", LaneFrame::LanesAdjusted},
        {LaneAndBandUndo::AddLane, "Add Lane", LaneFrame::LanesAdjusted},
        {LaneAndBandUndo::AdjustLane, "Adjust Lane", LaneFrame::LanesAdjusted},
        {LaneAndBandUndo::ChangeLaneWidth, "Change Lane Width", LaneFrame::LanesAdjusted},
        {LaneAndBandUndo::MoveLane, "Move Lane", LaneFrame::LanesAdjusted},
        {LaneAndBandUndo::DeleteLane, "Delete Lane", LaneFrame::LanesAdjusted},
        {LaneAndBandUndo::ChangeLaneBackground, "Changed Lane Background Subtraction", 0},
        {LaneAndBandUndo::AdjustBand, "Adjust Band", LaneFrame::BandsAdjusted},
        {LaneAndBandUndo::AddBand, "Add Band", LaneFrame::BandsAdjusted},
        {LaneAndBandUndo::DeleteBand, "Delete Band", LaneFrame::BandsAdjusted},
        {LaneAndBandUndo::DetectBands, "Detected Bands", 0},
        {LaneAndBandUndo::SetLaneLabel, "Set/Modified Lane Label", 0},
        {LaneAndBandUndo::SetBandLabel, "Set/Modified Band Label", 0},
        {LaneAndBandUndo::SetReferenceBand, "Set Reference Band", 0},
        {LaneAndBandUndo::SetQuantityStandardBand, "Set Quantity Standard Band", 0},
        {LaneAndBandUndo::ModifyStandards, "Modify Standards", 0},
    };
    auto document = documentWithFrame();
    LaneAndBandManager* manager = document->laneAndBandManager();
    UndoStack* stack = document->undoStack();
    ASSERT_EQ(manager->laneFrameCount(), 1);

    // All kinds run on the same document, so each one starts from the frame that the previous redo
    // left behind.
    for (const Case& c : cases) {
        const QString before = describe(*manager);
        LaneFrame edited(*manager->laneFrame(0));
        // With the flags cleared on the copy, the checks below can demand equality with just the
        // bits this kind adds.
        edited.setFlags(0);
        OstrelNative::Lane& lane = *edited.lanes().front();
        // The width grows by one in each round. That keeps before and after different from the
        // second round on, when the label already reads "edited".
        lane.setWidth(lane.width() + 1);
        lane.setLabel(L"edited");
        // Created anew in each round and checked before undo, so the one signal counted below
        // comes from the push alone.
        QSignalSpy spy(manager, &LaneAndBandManager::laneFrameModified);

        document->pushUndoCommand(new LaneAndBandUndo(edited, c.kind));
        EXPECT_EQ(stack->undoText(), c.text);
        EXPECT_EQ(edited.flags(), c.bits) << c.text;
        const QString after = describe(*manager);
        EXPECT_NE(after, before) << c.text;
        // The stored frame must carry the mark too, not only the caller's copy.
        EXPECT_EQ(manager->laneFrame(0)->flags(), c.bits) << c.text;
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy[0][0].toInt(), edited.id());

        stack->undo();
        EXPECT_EQ(describe(*manager), before) << c.text;
        stack->redo();
        EXPECT_EQ(describe(*manager), after) << c.text;
    }
}

TEST(LaneAndBandUndo, QuantitySettingsSwapWithTheManager)
{
    auto document = documentWithFrame();
    LaneAndBandManager* manager = document->laneAndBandManager();
    UndoStack* stack = document->undoStack();
    QSignalSpy spy(manager, &LaneAndBandManager::laneFrameModified);

    // The current units: nothing changes, nothing is recalculated.
    document->pushUndoCommand(new LaneAndBandUndo(0, LaneAndBandUndo::SetQuantityUnits));
    EXPECT_EQ(stack->undoText(), "Set Quantity Units");
    EXPECT_EQ(spy.count(), 0);
    document->pushUndoCommand(new LaneAndBandUndo(3, LaneAndBandUndo::SetQuantityUnits));
    EXPECT_EQ(manager->quantityUnits(), 3);
    // There is one frame, so one signal; the push of the current units before this one added none.
    EXPECT_EQ(spy.count(), 1);
    stack->undo();
    EXPECT_EQ(manager->quantityUnits(), 0);

    // Each quantity setting travels as an integer in the same constructor, so 1 means true here.
    document->pushUndoCommand(new LaneAndBandUndo(1, LaneAndBandUndo::SetQuantityThroughOrigin));
    EXPECT_TRUE(manager->quantityThroughOrigin());
    stack->undo();
    EXPECT_FALSE(manager->quantityThroughOrigin());
    stack->redo();
    EXPECT_TRUE(manager->quantityThroughOrigin());

    document->pushUndoCommand(new LaneAndBandUndo(2, LaneAndBandUndo::SetQuantityRegressionMethod));
    EXPECT_EQ(stack->undoText(), "Set Quantity Regression Method");
    EXPECT_EQ(manager->quantityMethod(), 2);
    stack->undo();
    EXPECT_EQ(manager->quantityMethod(), 0);
    // Undoing the method must put back only the method. The through-origin setting made by the
    // earlier command has to survive, so a command may not restore all three settings at once from
    // old values.
    EXPECT_TRUE(manager->quantityThroughOrigin());
}

// A command that fails as told.
class FailingCommand : public UndoCommand
{
public:
    // None lets the step succeed, Library throws the library's exception with the text M, and
    // Other throws an int, which a handler for exception classes would not catch.
    enum Failure { None, Library, Other };
    FailingCommand(const QString& text, Failure onRedo, Failure onUndo, bool* deleted)
        : mOnRedo(onRedo), mOnUndo(onUndo), mDeleted(deleted)
    {
        setText(text);
    }
    ~FailingCommand() override
    {
        // Lets a test see that the stack destroyed the command; the pointer is null when a test
        // does not ask.
        if (mDeleted)
            *mDeleted = true;
    }
    void redo() override { fail(mOnRedo); }
    void undo() override { fail(mOnUndo); }

private:
    static void fail(Failure f)
    {
        if (f == Library)
            throw OstrelNative::Exception(QString("M"));
        if (f == Other)
            throw 7;
    }
    Failure mOnRedo;
    Failure mOnUndo;
    bool* mDeleted;
};

TEST(UndoStack, FailuresAreReportedAndLeaveTheHistory)
{
    ScriptedDialogs dialogs;
    ScanDataItem document("gel");
    UndoStack* stack = document.undoStack();

    bool deleted = false;
    // Redo fails during the push. The stack must show the command's text followed by the
    // exception's, then drop and delete the command, so that count and index stay 0.
    stack->push(new FailingCommand("Automatic Create Lanes", FailingCommand::Library, FailingCommand::None, &deleted));
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].kind, DialogHandler::MessageKind::Warning);
    EXPECT_EQ(dialogs.messages()[0].title, "Error");
    EXPECT_EQ(dialogs.messages()[0].text, "Automatic Create Lanes\nM");
    EXPECT_EQ(stack->count(), 0);
    EXPECT_EQ(stack->index(), 0);
    EXPECT_TRUE(deleted);

    // Redo succeeds here, so the command stays on the stack and only undo throws. An int carries
    // no text, so the message is the command's text alone.
    stack->push(new FailingCommand("Move Lane", FailingCommand::None, FailingCommand::Other, nullptr));
    ASSERT_EQ(stack->count(), 1);
    auto* pushed = static_cast<const UndoCommand*>(stack->command(0));
    // The command was built without a document, so the push must have set it.
    EXPECT_EQ(pushed->document(), &document);
    stack->undo();
    EXPECT_EQ(dialogs.lastText(), "Move Lane");
    // After a failed undo the command still counts as done, so the index stays at 1 instead of
    // dropping to 0.
    EXPECT_EQ(stack->index(), 1);
}

} // namespace
