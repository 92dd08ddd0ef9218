/*
 * Checks volume editing from the controller through the undo commands to the manager. The
 * controller wraps edits of several volumes in a macro with one child command per volume, and undo
 * and redo swap whole volumes or single analysis settings. Tests edit copies and hand them back,
 * and the id in the copy tells which stored volume is meant. Alignment is tested as plain
 * arithmetic on a list, without a document.
 */
#include "document/ScanDataItem.h"
#include "document/UndoStack.h"
#include "controllers/VolumeController.h"
#include "document/VolumeManager.h"
#include "document/VolumeUndo.h"
#include "views/GraphicsScene.h"

#include "VolumeFixtures.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using OstrelNative::Volume;

namespace {

// The id -1 marks the volume as not yet stored; adding it through the controller assigns a real
// one.
Volume roundVolume(int kind, int x, int y, int radius)
{
    Volume v(-1, Volume::ShapeRound, kind);
    v.moveTo({x, y});
    v.setRadius(radius);
    return v;
}

// The fixture's volume comes with an id of its own, so it is reset to -1 to be numbered on adding
// like a new one.
Volume rectVolume(int x, int y, int w, int h)
{
    Volume v = LumistoTest::rectangleVolume(x, y, w, h, 0.0);
    v.setId(-1);
    return v;
}

// The kinds of the commands a macro at the stack index holds.
QList<int> childKinds(const QUndoStack& stack, int index)
{
    QList<int> kinds;
    // command() gives null for an index outside the stack, and the list then stays empty. The cast
    // below is unchecked, so use this only on macros whose children are all VolumeUndo.
    const QUndoCommand* macro = stack.command(index);
    for (int i = 0; macro && i < macro->childCount(); ++i)
        kinds << static_cast<const VolumeUndo*>(macro->child(i))->kind();
    return kinds;
}

// Bundles a document with its parts. The document has to stay the first member: members are
// initialised in order of declaration, and the references below are taken from it.
struct VolumeDocument
{
    ScanDataItem document{QStringLiteral("volumes")};
    VolumeController& controller = *document.volumeController();
    VolumeManager& manager = *document.volumeManager();
    UndoStack& stack = *document.undoStack();
};

} // namespace

TEST(VolumeUndo, CommandTexts)
{
    // The flag picks the plural text, which drops the shape: kind 0 gives "Add Rectangle Volume"
    // or "Add Volumes". Kinds without a text, and those out of range such as 18 and -1, give an
    // empty string.
    const struct { int kind; bool several; const char* text; } cases[] = {
        {0, false, "Add Rectangle Volume"}, {0, true, "Add Volumes"},
        {2, true, ""},                      {6, true, "Resize Volumes"},
        {8, false, "Delete Round Volume"},  {10, true, ""},
        {13, true, "Change Volumes Properties"},
        {17, false, "Change Volume Quantity Units"},
        {18, false, ""},                    {-1, false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VolumeUndo::commandText(c.kind, c.several), QString::fromLatin1(c.text)) << c.kind;
}

TEST(VolumeController, AddUndoRedo)
{
    VolumeDocument d;
    d.controller.addVolume(roundVolume(Volume::KindUnknown, 20, 20, 4), VolumeUndo::AddRound);
    ASSERT_EQ(d.stack.count(), 1);
    EXPECT_EQ(d.stack.text(0), QStringLiteral("Add Round Volume"));
    ASSERT_EQ(d.manager.volumeCount(), 1);
    const int id = d.manager.volume(0)->id();
    // The -1 passed in has been replaced by the first free id.
    EXPECT_EQ(id, 0);

    d.stack.undo();
    EXPECT_EQ(d.manager.volumeCount(), 0);
    d.stack.redo();
    ASSERT_EQ(d.manager.volumeCount(), 1);
    EXPECT_EQ(d.manager.volume(0)->id(), id);
    EXPECT_EQ(d.manager.nextId(), 1);   // undo and redo hand out no new id
}

TEST(VolumeController, PasteAndDeleteAsOneStep)
{
    VolumeDocument d;
    // Ids follow the list order, so the round volume becomes 1 between rectangles 0 and 2. Each
    // add command takes its kind from its own volume's shape.
    d.controller.pasteVolumes({rectVolume(5, 20, 8, 8), roundVolume(Volume::KindStandard, 40, 40, 3),
                               rectVolume(60, 20, 4, 4)},
                              QStringLiteral("Paste Volume(s)"));
    ASSERT_EQ(d.stack.count(), 1);
    EXPECT_EQ(d.stack.text(0), QStringLiteral("Paste Volume(s)"));
    EXPECT_EQ(childKinds(d.stack, 0), (QList<int>{VolumeUndo::AddRectangle, VolumeUndo::AddRound,
                                                  VolumeUndo::AddRectangle}));
    ASSERT_EQ(d.manager.volumeCount(), 3);

    // The first volume of the selection names the kind of every command.
    const Volume round = *d.manager.findVolume(1);
    const Volume rect = *d.manager.findVolume(0);
    d.controller.deleteVolumes({round, rect});
    ASSERT_EQ(d.stack.count(), 2);
    EXPECT_EQ(d.stack.text(1), QStringLiteral("Delete Volumes"));
    EXPECT_EQ(childKinds(d.stack, 1), (QList<int>{VolumeUndo::DeleteRound, VolumeUndo::DeleteRound}));
    ASSERT_EQ(d.manager.volumeCount(), 1);
    EXPECT_EQ(d.manager.volume(0)->id(), 2);

    d.stack.undo();
    ASSERT_EQ(d.manager.volumeCount(), 3);
    EXPECT_TRUE(*d.manager.findVolume(1) == round);
    EXPECT_TRUE(*d.manager.findVolume(0) == rect);

    d.controller.deleteVolumes({});
    // The count is still 2 because the undone deletion stays on the stack for redo; the empty
    // selection adds nothing.
    EXPECT_EQ(d.stack.count(), 2);
    d.controller.deleteAllVolumes();
    EXPECT_EQ(d.manager.volumeCount(), 0);
    // Pushing after an undo discards the undone step, so this deletion takes the place of the
    // earlier one and the count does not grow. All three children say rectangle although volume 1
    // is round.
    ASSERT_EQ(d.stack.count(), 2);
    EXPECT_EQ(d.stack.text(1), QStringLiteral("Delete Volumes"));
    EXPECT_EQ(childKinds(d.stack, 1), (QList<int>{VolumeUndo::DeleteRectangle, VolumeUndo::DeleteRectangle,
                                                  VolumeUndo::DeleteRectangle}));
}

TEST(VolumeController, EditsSwapWholeVolumes)
{
    VolumeDocument d;
    d.controller.pasteVolumes({rectVolume(5, 20, 8, 8), rectVolume(30, 20, 8, 8)}, QStringLiteral("Paste"));
    const Volume before0 = *d.manager.findVolume(0);
    const Volume before1 = *d.manager.findVolume(1);

    Volume moved0 = before0;
    moved0.moveTo({7, 25});
    Volume resized1 = before1;
    resized1.setSize(12, 3);
    // The kind only names the step. Both children are MoveRectangle, yet volume 1 changes its
    // size, because each command exchanges the whole volume and not just its position.
    d.controller.pushModifiedVolumes({moved0, resized1}, VolumeUndo::commandText(VolumeUndo::MoveRectangle, true));
    EXPECT_EQ(d.stack.text(1), QStringLiteral("Move Volumes"));
    EXPECT_EQ(childKinds(d.stack, 1), (QList<int>{VolumeUndo::MoveRectangle, VolumeUndo::MoveRectangle}));
    EXPECT_EQ(d.stack.command(1)->child(1)->text(), QStringLiteral("Move Rectangle Volume"));
    EXPECT_TRUE(*d.manager.findVolume(0) == moved0);
    EXPECT_TRUE(*d.manager.findVolume(1) == resized1);

    // The second round shows that the swap keeps both states: each undo must leave the new volume
    // ready for the next redo.
    for (int round = 0; round < 2; ++round) {
        d.stack.undo();
        EXPECT_TRUE(*d.manager.findVolume(0) == before0);
        EXPECT_TRUE(*d.manager.findVolume(1) == before1);
        d.stack.redo();
        EXPECT_TRUE(*d.manager.findVolume(0) == moved0);
        EXPECT_TRUE(*d.manager.findVolume(1) == resized1);
    }

    // A swap whose volume has gone does nothing.
    VolumeUndo orphan(before0, VolumeUndo::MoveRectangle);
    // This command is run by hand and not pushed, so it has to be given its document here.
    orphan.setDocument(&d.document);
    d.manager.mDeleteVolume(0);
    orphan.redo();
    EXPECT_EQ(d.manager.findVolume(0), nullptr);
}

TEST(VolumeController, OneReferenceVolumeAtATime)
{
    VolumeDocument d;
    d.controller.pasteVolumes({rectVolume(5, 20, 8, 8), rectVolume(30, 20, 8, 8)}, QStringLiteral("Paste"));
    Volume first = *d.manager.findVolume(0);
    first.setReference(true);
    d.controller.setVolumeProperties(first);
    EXPECT_EQ(d.stack.text(1), QStringLiteral("Change Volume Properties"));

    Volume second = *d.manager.findVolume(1);
    second.setReference(true);
    second.setLabel(L"ref");
    d.controller.setVolumeProperties(second);
    ASSERT_EQ(d.stack.count(), 3);
    // The second child clears or sets the other volume's flag within the same macro, so one undo
    // moves the reference mark back from volume 1 to volume 0.
    EXPECT_EQ(d.stack.command(2)->childCount(), 2);
    EXPECT_FALSE(d.manager.findVolume(0)->isReference());
    EXPECT_TRUE(d.manager.findVolume(1)->isReference());
    EXPECT_EQ(d.manager.referenceVolumeLabel(), QStringLiteral("ref"));

    d.stack.undo();
    EXPECT_TRUE(d.manager.findVolume(0)->isReference());
    EXPECT_FALSE(d.manager.findVolume(1)->isReference());
    // No label was set on volume 0 in this test, so a default one is reported.
    EXPECT_EQ(d.manager.referenceVolumeLabel(), QStringLiteral("U1"));
}

TEST(VolumeController, AnalysisSettingsCommands)
{
    VolumeDocument d;
    QSignalSpy recalculated(&d.manager, &VolumeManager::volumeModified);
    d.document.pushUndoCommand(new VolumeUndo(VolumeManager::GlobalBackground, VolumeUndo::ChangeBackgroundMethod));
    EXPECT_EQ(d.stack.text(0), QStringLiteral("Change Volume Background Method"));
    EXPECT_EQ(d.manager.backgroundMethod(), VolumeManager::GlobalBackground);
    d.stack.undo();
    EXPECT_EQ(d.manager.backgroundMethod(), VolumeManager::LocalBackground);
    d.stack.redo();
    EXPECT_EQ(d.manager.backgroundMethod(), VolumeManager::GlobalBackground);
    d.stack.undo();
    EXPECT_EQ(d.manager.backgroundMethod(), VolumeManager::LocalBackground);
    // Push, undo, redo and undo each announce one recalculation, which makes four.
    EXPECT_EQ(recalculated.count(), 4);

    // The integer's meaning depends on the kind: 2 is the regression method, 1 becomes true for
    // the origin setting, and 5 is the unit.
    d.document.pushUndoCommand(new VolumeUndo(2, VolumeUndo::ChangeRegressionMethod));
    d.document.pushUndoCommand(new VolumeUndo(1, VolumeUndo::ChangeRegressionOrigin));
    d.document.pushUndoCommand(new VolumeUndo(5, VolumeUndo::ChangeQuantityUnits));
    EXPECT_EQ(d.manager.quantitySettings(), (RegressionSettings{2, true, 5}));
    // Each undo restores only the field its command changed, last one first: the unit, then the
    // origin, then the method.
    d.stack.undo();
    EXPECT_EQ(d.manager.quantitySettings(), (RegressionSettings{2, true, 0}));
    d.stack.undo();
    EXPECT_EQ(d.manager.quantitySettings(), (RegressionSettings{2, false, 0}));
    d.stack.undo();
    EXPECT_EQ(d.manager.quantitySettings(), RegressionSettings());
    d.stack.redo();
    d.stack.redo();
    // Only two of the three steps were redone, so the unit is still 0.
    EXPECT_EQ(d.manager.quantitySettings(), (RegressionSettings{2, true, 0}));
}

TEST(VolumeController, AlignmentArithmetic)
{
    // Rectangles spanning 10..19 and 30..45 across, at different heights.
    const QList<Volume> volumes{rectVolume(10, 20, 10, 5), rectVolume(30, 40, 16, 9), rectVolume(12, 33, 3, 3)};
    const QRectF scene(0, 0, 100, 100);
    // The y given to rectVolume is the bottom row. Heights 5, 9 and 3 at 20, 40 and 33 give tops
    // 16, 32 and 31, so mode 3 moves the last two by -16 and -15, up to 16. Mode 5 brings the
    // bottoms to 40, by 20, 0 and 7. Mode 2 moves the right edges 19 and 14 to 45, by 26 and 31.
    // In mode 1 the left edge becomes 27 - (width - 1) / 2 in whole numbers: 23, 20 and 26.
    const struct { int mode; int dx[3]; int dy[3]; } cases[] = {
        {0, {0, -20, -2}, {0, 0, 0}},
        {1, {13, -10, 14}, {0, 0, 0}},   // centre 10 + 35 / 2 = 27
        {2, {26, 0, 31}, {0, 0, 0}},
        {3, {0, 0, 0}, {0, -16, -15}},
        {5, {0, 0, 0}, {20, 0, 7}},
    };
    for (const auto& c : cases) {
        // Alignment changes the list in place, so each mode starts from a fresh copy.
        QList<Volume> aligned = volumes;
        EXPECT_TRUE(VolumeController::alignVolumeList(aligned, scene, c.mode)) << c.mode;
        for (int i = 0; i < 3; ++i) {
            const OstrelNative::PixelRect a = volumes[i].boundingRect();
            const OstrelNative::PixelRect b = aligned[i].boundingRect();
            EXPECT_EQ(b.left - a.left, c.dx[i]) << "mode " << c.mode << " volume " << i;
            EXPECT_EQ(b.top - a.top, c.dy[i]) << "mode " << c.mode << " volume " << i;
        }
    }
    // Already aligned, or an unknown mode: nothing moves.
    QList<Volume> left{rectVolume(10, 20, 10, 5), rectVolume(10, 40, 16, 9)};
    EXPECT_FALSE(VolumeController::alignVolumeList(left, scene, 0));
    EXPECT_FALSE(VolumeController::alignVolumeList(left, scene, 6));
}

TEST(VolumeController, EditingFollowsTheVolumeTool)
{
    VolumeDocument d;
    GraphicsScene view;
    QGraphicsScene offscreen;
    d.controller.attachScene(&view);
    d.controller.attachScene(&offscreen);
    // A null scene is ignored and does not appear in the list below.
    d.controller.attachScene(nullptr);
    EXPECT_EQ(d.controller.scenes(), (QList<QGraphicsScene*>{&view, &offscreen}));
    // The plain QGraphicsScene has no edit mode, so the switch has to cope with it while reaching
    // the GraphicsScene.
    d.controller.setVolumeItemsEditable(true);
    EXPECT_EQ(view.editMode, GraphicsScene::VolumeEditing);
    d.controller.setVolumeItemsEditable(false);
    EXPECT_EQ(view.editMode, GraphicsScene::NoEditing);
}
