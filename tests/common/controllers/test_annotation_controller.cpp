/*
 * Checks that changes sent to the annotation controller reach the document's undo stack as single
 * entries, and that undo and redo take the stored annotations back and forth. Apart from the test
 * of the descriptions, each test builds a fresh document, passes records to the controller and
 * reads the outcome from the manager and the stack. No view is created, so the calls that a view
 * would make when a text edit ends are made directly. Ids and stack positions carry over from step
 * to step within a test, so its steps can't be reordered freely.
 */
#include "controllers/AnnotationController.h"
#include "document/AnnotationManager.h"
#include "document/AnnotationUndo.h"
#include "document/ScanDataItem.h"
#include "document/UndoStack.h"

#include <gtest/gtest.h>

namespace {

// The references are taken from the document, so the document has to stay the first member:
// members are initialised in the order they are declared.
struct AnnotationDocument
{
    ScanDataItem document{QStringLiteral("annotations")};
    AnnotationController& controller = *document.annotationController();
    AnnotationManager& manager = *document.annotationManager();
    UndoStack& stack = *document.undoStack();
};

AnnotationData arrow()
{
    // The id -1 is only a placeholder. The stored annotation gets its id on creation, which is 0
    // for the first one in a document.
    AnnotationData data(-1);
    data.setType(AnnotationData::kArrowKind);
    data.setArrowEnd(QPointF(5, 5));
    data.setArrowTip(QPointF(50, 20));
    return data;
}

AnnotationData text(const QString& content)
{
    // The type is left as the constructor sets it, and the tests count on that being a text.
    AnnotationData data(-1);
    data.setText(content);
    data.setTextPoint(QPointF(30, 40));
    return data;
}

} // namespace

TEST(AnnotationController, UndoDescriptions)
{
    // The indices probe both ends of the range: 0 and 14 still have a description, while -1 and 15
    // fall back to "unknown".
    EXPECT_EQ(AnnotationController::mGetUndoDescription(0), QStringLiteral("Annotation Arrow Created"));
    EXPECT_EQ(AnnotationController::mGetUndoDescription(8), QStringLiteral("Annotation Text Moved"));
    EXPECT_EQ(AnnotationController::mGetUndoDescription(14), QStringLiteral("Annotations Aligned"));
    EXPECT_EQ(AnnotationController::mGetUndoDescription(15), QStringLiteral("unknown"));
    EXPECT_EQ(AnnotationController::mGetUndoDescription(-1), QStringLiteral("unknown"));
}

TEST(AnnotationController, ArrowCreatedUndoRedo)
{
    AnnotationDocument d;
    d.controller.createAnnotation(arrow(), true);
    ASSERT_EQ(d.stack.count(), 1);
    EXPECT_EQ(d.stack.text(0), QStringLiteral("Annotation Arrow Created"));
    EXPECT_EQ(d.manager.ids(), QList<int>{0});
    EXPECT_EQ(d.manager.annotation(0).arrowTip(), QPointF(50, 20));

    d.stack.undo();
    EXPECT_EQ(d.manager.count(), 0);
    d.stack.redo();
    EXPECT_EQ(d.manager.ids(), QList<int>{0});
    EXPECT_TRUE(d.document.hasAnnotations());
}

TEST(AnnotationController, TextWaitsForItsFirstText)
{
    AnnotationDocument d;
    // Left empty: no trace on the stack, and no annotation.
    d.controller.createAnnotation(text(QStringLiteral(" ")), true);
    // The manager already holds the new text while it is uncommitted; only the undo stack knows
    // nothing of it yet.
    ASSERT_EQ(d.manager.count(), 1);
    EXPECT_FALSE(d.manager.annotation(0).committed());
    d.controller.viewDeletedText(d.manager.annotation(0));
    EXPECT_EQ(d.manager.count(), 0);
    EXPECT_EQ(d.stack.count(), 0);

    // Left with text: one entry, committed; undo and redo remove and restore it.
    d.controller.createAnnotation(text(QStringLiteral(" ")), true);
    // The id is 1 although the manager was empty, because the id 0 of the dropped text isn't used
    // again.
    AnnotationData typed = d.manager.annotation(1);
    typed.setText(QStringLiteral("Marker"));
    d.controller.viewModifiedText(typed, false);
    ASSERT_EQ(d.stack.count(), 1);
    EXPECT_EQ(d.stack.text(0), QStringLiteral("Annotation Text Created"));
    EXPECT_TRUE(d.manager.annotation(1).committed());
    EXPECT_EQ(d.manager.annotation(1).text(), QStringLiteral("Marker"));
    d.stack.undo();
    EXPECT_EQ(d.manager.count(), 0);
    d.stack.redo();
    EXPECT_EQ(d.manager.annotation(1).text(), QStringLiteral("Marker"));

    // Edits of a committed text: only a changed text is an entry.
    AnnotationData edited = d.manager.annotation(1);
    edited.setText(QStringLiteral("Marker 2"));
    // With true the call adds no entry even though the record carries a new text; the same record
    // passed with false becomes one.
    d.controller.viewModifiedText(edited, true);
    EXPECT_EQ(d.stack.count(), 1);
    d.controller.viewModifiedText(edited, false);
    ASSERT_EQ(d.stack.count(), 2);
    EXPECT_EQ(d.stack.text(1), QStringLiteral("Annotation Text Edit"));
    EXPECT_EQ(d.manager.annotation(1).text(), QStringLiteral("Marker 2"));
    d.stack.undo();
    EXPECT_EQ(d.manager.annotation(1).text(), QStringLiteral("Marker"));

    // Emptying a committed text deletes it through the stack.
    d.stack.redo();
    d.controller.viewDeletedText(d.manager.annotation(1));
    // Unlike the uncommitted text at the start, this deletion is an entry of its own, at index 2
    // after the creation and the edit, so undo can bring the text back.
    EXPECT_EQ(d.stack.text(2), QStringLiteral("Annotation Deleted"));
    EXPECT_EQ(d.manager.count(), 0);
    d.stack.undo();
    EXPECT_EQ(d.manager.annotation(1).text(), QStringLiteral("Marker 2"));
}

TEST(AnnotationController, PasteDeleteAndMove)
{
    AnnotationDocument d;
    AnnotationData stale = text(QStringLiteral("pasted"));
    // A pasted record may carry an id from elsewhere. The 40 must not survive: the two pasted
    // annotations get 0 and 1, and redo gives them the same ids again.
    stale.setId(40);
    d.controller.pasteAnnotations({stale, arrow()});
    ASSERT_EQ(d.stack.count(), 1);
    EXPECT_EQ(d.stack.text(0), QStringLiteral("Annotation(s) Created"));
    // Both creations are children of one command, which is why a single undo empties the manager.
    EXPECT_EQ(d.stack.command(0)->childCount(), 2);
    EXPECT_EQ(d.manager.ids(), (QList<int>{0, 1}));
    EXPECT_TRUE(d.manager.annotation(0).committed());
    d.stack.undo();
    EXPECT_EQ(d.manager.count(), 0);
    d.stack.redo();
    EXPECT_EQ(d.manager.ids(), (QList<int>{0, 1}));

    AnnotationData movedText = d.manager.annotation(0);
    movedText.setTextPoint(QPointF(1, 2));
    AnnotationData movedArrow = d.manager.annotation(1);
    movedArrow.setArrowTip(QPointF(9, 9));
    d.controller.pushAnnotationChanges({movedText, movedArrow}, AnnotationController::AnnotationsMoved);
    EXPECT_EQ(d.stack.text(1), QStringLiteral("Annotations Moved"));
    // The push also applies the change: the manager holds the new points at once, though only
    // local copies were edited before.
    EXPECT_EQ(d.manager.annotation(0).textPoint(), QPointF(1, 2));
    EXPECT_EQ(d.manager.annotation(1).arrowTip(), QPointF(9, 9));
    d.stack.undo();
    EXPECT_EQ(d.manager.annotation(0).textPoint(), QPointF(30, 40));
    EXPECT_EQ(d.manager.annotation(1).arrowTip(), QPointF(50, 20));
    // The move is redone so that the deletion below takes the moved annotations; its undo must
    // then give (1, 2) and (9, 9), not the points they were created with.
    d.stack.redo();

    d.controller.deleteAnnotations({d.manager.annotation(0), d.manager.annotation(1)});
    EXPECT_EQ(d.stack.text(2), QStringLiteral("Delete Annotation(s)"));
    EXPECT_EQ(d.manager.count(), 0);
    d.stack.undo();
    EXPECT_EQ(d.manager.annotation(0).textPoint(), QPointF(1, 2));
    EXPECT_EQ(d.manager.annotation(1).arrowTip(), QPointF(9, 9));

    // Every stored annotation goes, whether or not a scene shows it, in one step.
    d.controller.deleteAllAnnotations();
    EXPECT_EQ(d.manager.count(), 0);
    // The count stays at 3 because the deletion before was undone: pushing a new command drops
    // that undone entry, and the new one takes its place at index 2.
    ASSERT_EQ(d.stack.count(), 3);
    EXPECT_EQ(d.stack.command(2)->childCount(), 2);
    d.stack.undo();
    EXPECT_EQ(d.manager.ids(), (QList<int>{0, 1}));
}
