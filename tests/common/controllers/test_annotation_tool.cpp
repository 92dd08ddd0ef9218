// Text and arrow annotations on a view of a synthetic gel, made and edited
// with the annotation tool and real mouse and key events: each creation, edit,
// style change, move and deletion is one undo step that undo reverses; copy
// and paste within a document and between two; damaged clipboard data are
// refused whole. Ends with a picture of volumes and annotations on the gel.
#include "controllers/AnnotationController.h"
#include "document/AnnotationManager.h"
#include "document/UndoStack.h"
#include "controllers/VolumeController.h"
#include "document/VolumeManager.h"
#include "items/AnnotationArrow.h"
#include "controllers/AnnotationHandler.h"
#include "items/AnnotationLookup.h"
#include "items/AnnotationText.h"
#include "items/GraphicsVolumeItem.h"

#include "volumes/Path.h"

#include "../items/ItemTestTools.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDataStream>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>

using OstrelNative::Volume;

namespace {

// A document view with an AnnotationHandler installed and its scene in annotation editing. The
// tests send mouse and key events to the view and compare three things that have to agree: the
// records in the manager, the items in the scene and the entries on the undo stack.
struct AnnotationToolView : ItemTest::DocumentView
{
    explicit AnnotationToolView(int width = 400, int height = 300) : DocumentView(width, height)
    {
        view->graphicsScene()->editMode = GraphicsScene::AnnotationEditing;
        QApplication::setActiveWindow(view.get());
        // This style is the one new annotations start with. Tests that undo a style change expect
        // to come back to red and 14 points, so changing it here means changing them too.
        AnnotationData style;
        style.setFont(QFont(QStringLiteral("Liberation Sans"), 14));
        style.setTextColor(Qt::red);
        tool = new AnnotationHandler(style);
        tool->init(&window, view.get(), document.get());
        view->addHandler(tool);
    }

    AnnotationManager* manager() const { return document->annotationManager(); }
    AnnotationController* controller() const { return document->annotationController(); }
    UndoStack* stack() const { return document->undoStack(); }
    // The entry just below the stack's index is the last one applied. After an undo this is
    // therefore the step before the undone one, even though the undone one is still on the stack.
    QString lastStep() const { return stack()->text(stack()->index() - 1); }
    QPoint at(double x, double y) const { return DocumentView::at(QPointF(x, y)); }
    GraphicsScene* scene() const { return view->graphicsScene(); }
    // The -2 only fills the id argument: LookupAll returns the items whatever their id, while
    // LookupWithId, used in the selection test, goes by it.
    QList<AnnotationText*> texts() const { return collectAnnotationTextItems(scene(), LookupAll, -2); }
    QList<AnnotationArrow*> arrows() const { return collectAnnotationArrowItems(scene(), LookupAll, -2); }
    AnnotationData stored(int id) const { return manager()->annotation(id); }

    // Keys reach the focused text of the active window only.
    void activate() { QApplication::setActiveWindow(view.get()); }
    void type(const QString& text)
    {
        // Activated before each input, since a test with two views may have left the other one
        // active.
        activate();
        QTest::keyClicks(view.get(), text);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        activate();
        QTest::keyClick(view.get(), k, modifiers);
        // Pending events are handled before returning, so that what the key set off has happened
        // by the time the test checks it.
        QApplication::processEvents();
    }

    // A click in add-text mode, the text typed, and Return.
    int addText(const QPointF& where, const QString& text)
    {
        activate();
        tool->addMode = true;
        tool->tool = AnnotationHandler::AddText;
        click(at(where.x(), where.y()));
        // Add mode is switched off once the click has opened the new text. The edit stays open, so
        // the typed characters still go into it and Return ends it.
        tool->addMode = false;
        tool->tool = AnnotationHandler::NoTool;
        type(text);
        key(Qt::Key_Return);
        // Takes the last id in the manager's list as that of the new text, which holds as long as
        // new annotations are listed last. With no annotation at all the result is -1.
        return manager()->ids().isEmpty() ? -1 : manager()->ids().last();
    }

    AnnotationHandler* tool = nullptr;
};

// Puts raw bytes on the clipboard under the tool's own type, so that a test can offer data the
// copy command would not write. The clipboard takes ownership of the QMimeData object.
void setClipboard(const QByteArray& bytes)
{
    auto* data = new QMimeData;
    data->setData(AnnotationHandler::mimeType(), bytes);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

} // namespace

TEST(AnnotationTool, TextCreatedEditedStyledAndDeleted)
{
    AnnotationToolView a;
    // The spy is connected before the click, or it would miss the signal that the click sends.
    QSignalSpy created(a.tool, &AnnotationHandler::annotationCreated);
    a.tool->addMode = true;
    a.tool->tool = AnnotationHandler::AddText;
    a.click(a.at(100, 100));
    EXPECT_EQ(created.count(), 1);
    ASSERT_EQ(a.texts().count(), 1);
    AnnotationText* text = a.texts().first();
    EXPECT_TRUE(text->isEditing());
    // A new text starts as a single selected space. The first typed character replaces it, which
    // is why \"Hello\" is stored further down without a leading blank.
    EXPECT_EQ(text->textCursor().selectedText(), QStringLiteral(" "));
    EXPECT_EQ(text->pos(), QPointF(100, 100));
    EXPECT_EQ(a.stack()->count(), 0);
    // While typing the document's undo, redo and delete are off, and the tool leaves the Edit menu alone.
    EXPECT_EQ(a.window.actions.value(EditUndo, true), false);
    EXPECT_FALSE(a.tool->editAction(EditSelectAll));

    a.tool->addMode = false;
    a.type(QStringLiteral("Hello"));
    // Ctrl+Z during the edit must reach neither the document's stack nor the typed text: Return
    // still stores the whole \"Hello\" and makes exactly one entry.
    a.key(Qt::Key_Z, Qt::ControlModifier);
    a.key(Qt::Key_Return);
    ASSERT_EQ(a.stack()->count(), 1);
    EXPECT_EQ(a.lastStep(), QStringLiteral("Annotation Text Created"));
    const int id = a.manager()->ids().first();
    EXPECT_EQ(a.stored(id).text(), QStringLiteral("Hello"));
    EXPECT_TRUE(a.stored(id).committed());
    EXPECT_EQ(a.window.actions.value(EditUndo), true);

    // A double click edits it again.
    ASSERT_EQ(a.texts().count(), 1);
    // The text was placed at (100, 100), so a point 10 to the right and 8 down lies on its first
    // letters.
    const QPoint onText = a.at(110, 108);
    // A double click is sent as the full series Qt delivers: press, release, double click,
    // release. The first pair is an ordinary click on the text and must not disturb the second.
    ViewTest::mouse(a.viewport(), QEvent::MouseButtonPress, onText, Qt::LeftButton, Qt::LeftButton);
    ViewTest::mouse(a.viewport(), QEvent::MouseButtonRelease, onText, Qt::LeftButton, Qt::NoButton);
    ViewTest::mouse(a.viewport(), QEvent::MouseButtonDblClick, onText, Qt::LeftButton, Qt::LeftButton);
    ViewTest::mouse(a.viewport(), QEvent::MouseButtonRelease, onText, Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
    ASSERT_TRUE(a.texts().first()->isEditing());
    // End moves the cursor behind the existing text, so \" gel\" is appended. Escape then ends the
    // edit and keeps what was typed instead of dropping it.
    a.key(Qt::Key_End);
    a.type(QStringLiteral(" gel"));
    a.key(Qt::Key_Escape);
    EXPECT_EQ(a.lastStep(), QStringLiteral("Annotation Text Edit"));
    EXPECT_EQ(a.stored(id).text(), QStringLiteral("Hello gel"));
    a.stack()->undo();
    EXPECT_EQ(a.stored(id).text(), QStringLiteral("Hello"));
    EXPECT_EQ(a.texts().first()->toPlainText(), QStringLiteral("Hello"));
    // Redone because the rest of the test goes on with \"Hello gel\", which the last check expects
    // after the deletion is undone.
    a.stack()->redo();

    // Style changes of the selection, each one step that undo reverses.
    a.texts().first()->setSelected(true);
    a.tool->setAnnotationFont(QFont(QStringLiteral("Liberation Serif"), 30));
    EXPECT_EQ(a.lastStep(), QStringLiteral("Change Annotation Font"));
    EXPECT_EQ(a.stored(id).font().pointSize(), 30);
    a.tool->setObjectColor(Qt::blue);
    EXPECT_EQ(a.lastStep(), QStringLiteral("Annotation Text Color"));
    EXPECT_EQ(a.stored(id).textColor(), QColor(Qt::blue));
    a.tool->setBackgroundColor(Qt::yellow);
    EXPECT_EQ(a.lastStep(), QStringLiteral("Annotation Background Color"));
    a.tool->rotateRight();
    EXPECT_EQ(a.lastStep(), QStringLiteral("Annotation Rotate 90 Right"));
    // For a turn of 90 degrees m12 is the sine, 1; without rotation it is 0. The record and the
    // item are both checked, as each holds its own transform.
    EXPECT_NEAR(a.stored(id).transform().m12(), 1.0, 1e-12);
    EXPECT_NEAR(a.texts().first()->transform().m12(), 1.0, 1e-12);
    // The four undos run back through the style changes in reverse order: rotation, background,
    // text colour, font. After the last one the text is red and 14 points again, as the fixture's
    // style made it.
    a.stack()->undo();
    EXPECT_NEAR(a.texts().first()->transform().m12(), 0.0, 1e-12);
    a.stack()->undo();
    // The fixture's style sets no background, so the item is compared with the stored record
    // instead of a fixed colour.
    EXPECT_EQ(a.texts().first()->backgroundColor(), a.stored(id).backgroundColor());
    a.stack()->undo();
    EXPECT_EQ(a.texts().first()->defaultTextColor(), QColor(Qt::red));
    a.stack()->undo();
    EXPECT_EQ(a.stored(id).font().pointSize(), 14);
    EXPECT_EQ(a.texts().first()->font().pointSize(), 14);

    // Dragged by the mouse: one step, and undo puts it back in the view too.
    a.drag(a.at(110, 108), a.at(130, 128));
    EXPECT_EQ(a.lastStep(), QStringLiteral("Annotation Text Moved"));
    // The mouse went from (110, 108) to (130, 128), so the text moves by (20, 20) from (100, 100).
    // Where it was grabbed doesn't matter, only the distance.
    EXPECT_EQ(a.stored(id).textPoint(), QPointF(120, 120));
    a.stack()->undo();
    EXPECT_EQ(a.stored(id).textPoint(), QPointF(100, 100));
    EXPECT_EQ(a.texts().first()->pos(), QPointF(100, 100));

    // The arrow keys move the selection by a pixel.
    a.texts().first()->setSelected(true);
    a.key(Qt::Key_Right);
    EXPECT_EQ(a.lastStep(), QStringLiteral("Annotations Moved"));
    // The undo above put the text back at (100, 100), so one press of the right key gives x = 101
    // and leaves y alone.
    EXPECT_EQ(a.stored(id).textPoint(), QPointF(101, 100));

    ASSERT_TRUE(a.tool->editAction(EditDelete));
    EXPECT_EQ(a.lastStep(), QStringLiteral("Delete Annotation(s)"));
    EXPECT_EQ(a.manager()->count(), 0);
    EXPECT_TRUE(a.texts().isEmpty());
    a.stack()->undo();
    ASSERT_EQ(a.texts().count(), 1);
    EXPECT_EQ(a.texts().first()->toPlainText(), QStringLiteral("Hello gel"));
}

TEST(AnnotationTool, AnEmptiedTextLeavesNoTrace)
{
    AnnotationToolView a;
    a.tool->addMode = true;
    a.tool->tool = AnnotationHandler::AddText;
    a.click(a.at(50, 50));
    // Delete removes the selected space a new text starts with, so the edit ends empty. The
    // annotation then disappears without an entry, as it had never been committed.
    a.key(Qt::Key_Delete);
    a.key(Qt::Key_Return);
    EXPECT_EQ(a.manager()->count(), 0);
    EXPECT_TRUE(a.texts().isEmpty());
    EXPECT_EQ(a.stack()->count(), 0);

    // Shift+Return breaks the line instead of ending the edit.
    const int id = a.addText(QPointF(60, 60), QStringLiteral("one"));
    Q_UNUSED(id);
    // Add mode has to be set again because addText switches it off. The click at (200, 200) keeps
    // clear of the text at (60, 60).
    a.tool->addMode = true;
    a.tool->tool = AnnotationHandler::AddText;
    a.click(a.at(200, 200));
    a.type(QStringLiteral("two"));
    a.key(Qt::Key_Return, Qt::ShiftModifier);
    a.type(QStringLiteral("lines"));
    a.key(Qt::Key_Return);
    EXPECT_EQ(a.stored(a.manager()->ids().last()).text(), QStringLiteral("two\nlines"));
}

TEST(AnnotationTool, ArrowsCreatedMovedRecolouredAndDeleted)
{
    AnnotationToolView a;
    a.tool->addMode = true;
    a.tool->tool = AnnotationHandler::AddArrow;
    a.drag(a.at(50, 200), a.at(150, 200));
    ASSERT_EQ(a.manager()->count(), 1);
    EXPECT_EQ(a.lastStep(), QStringLiteral("Annotation Arrow Created"));
    const int id = a.manager()->ids().first();
    // The drag runs from the tip to the end: the press at (50, 200) becomes arrowTip and the
    // release at (150, 200) becomes arrowEnd. The head is drawn at arrowEnd.
    EXPECT_EQ(a.stored(id).arrowTip(), QPointF(50, 200));
    EXPECT_EQ(a.stored(id).arrowEnd(), QPointF(150, 200));
    // The preview shown during the drag has to be gone after the release, leaving one arrow item
    // in the scene.
    EXPECT_EQ(a.tool->arrowPreview(), nullptr);
    ASSERT_EQ(a.arrows().count(), 1);

    // No longer than the head: nothing; one pixel more: an arrow.
    a.drag(a.at(50, 250), a.at(60, 250));
    EXPECT_EQ(a.manager()->count(), 1);
    // From 50 to 60 is 10 pixels, which is still refused; from 50 to 61 is 11 and gives an arrow.
    a.drag(a.at(50, 280), a.at(61, 280));
    EXPECT_EQ(a.manager()->count(), 2);
    // Takes the second arrow away again, so that arrows().first() below can only be the first one.
    a.stack()->undo();

    // The head's square moves the head alone; elsewhere the whole arrow moves.
    a.drag(a.at(150, 200), a.at(170, 220));
    EXPECT_EQ(a.lastStep(), QStringLiteral("Arrow Moved"));
    // The press at (150, 200) hits the square at arrowEnd, so just that point moves by (20, 20),
    // to (170, 220), and the tip stays.
    EXPECT_EQ(a.stored(id).arrowTip(), QPointF(50, 200));
    EXPECT_EQ(a.stored(id).arrowEnd(), QPointF(170, 220));
    // The arrow now runs from (50, 200) to (170, 220) and passes x = 100 at about y = 208, so
    // (100, 210) grabs the shaft away from both squares. Both points then move by (0, 30).
    a.drag(a.at(100, 210), a.at(100, 240));
    EXPECT_EQ(a.lastStep(), QStringLiteral("Arrow Moved"));
    EXPECT_EQ(a.stored(id).arrowTip(), QPointF(50, 230));
    EXPECT_EQ(a.stored(id).arrowEnd(), QPointF(170, 250));
    a.stack()->undo();
    a.stack()->undo();
    EXPECT_EQ(a.stored(id).arrowEnd(), QPointF(150, 200));
    // The item keeps a record of its own, which has to follow the stored one when a move is
    // undone.
    EXPECT_EQ(a.arrows().first()->annotationData().arrowEnd(), QPointF(150, 200));

    a.arrows().first()->setSelected(true);
    EXPECT_TRUE(a.tool->hasSelectedArrows());
    a.tool->setObjectColor(Qt::green);
    EXPECT_EQ(a.lastStep(), QStringLiteral("Arrow Color Changed"));
    EXPECT_EQ(a.arrows().first()->color(), QColor(Qt::green));
    a.stack()->undo();
    EXPECT_EQ(a.arrows().first()->color(), QColor(Qt::red));

    a.arrows().first()->setSelected(true);
    // Cutting removes the arrow through the undo stack, so one undo restores both the record and
    // its item.
    ASSERT_TRUE(a.tool->editAction(EditCut));
    EXPECT_EQ(a.manager()->count(), 0);
    a.stack()->undo();
    EXPECT_EQ(a.manager()->count(), 1);
    EXPECT_EQ(a.arrows().count(), 1);
}

// Texts and arrows chosen together change colour in two steps, the texts'
// first, so one undo gives the arrows their colour back and leaves the texts.
TEST(AnnotationTool, ColourOfTextsAndArrowsTogetherIsTwoSteps)
{
    AnnotationToolView a;
    const int text = a.addText(QPointF(60, 60), QStringLiteral("gel"));
    a.tool->addMode = true;
    a.tool->tool = AnnotationHandler::AddArrow;
    a.drag(a.at(50, 200), a.at(150, 200));
    // Add mode goes off before the selection and the colour change, so the tool is back in its
    // ordinary state.
    a.tool->addMode = false;
    a.tool->tool = AnnotationHandler::NoTool;
    ASSERT_EQ(a.manager()->count(), 2);
    const int arrow = a.manager()->ids().last();
    // Creating the text and the arrow left entries of their own, so the new steps are counted from
    // here: the texts' entry is at index before, the arrows' at before + 1.
    const int before = a.stack()->count();

    a.texts().first()->setSelected(true);
    a.arrows().first()->setSelected(true);
    a.tool->setObjectColor(Qt::blue);
    ASSERT_EQ(a.stack()->count(), before + 2);
    EXPECT_EQ(a.stack()->text(before), QStringLiteral("Annotation Text Color"));
    EXPECT_EQ(a.stack()->text(before + 1), QStringLiteral("Arrow Color Changed"));
    EXPECT_EQ(a.stored(text).textColor(), QColor(Qt::blue));
    // An arrow keeps its colour in textColor too, so the same field is read for both kinds.
    EXPECT_EQ(a.stored(arrow).textColor(), QColor(Qt::blue));

    // The arrows' entry is on top, so this undo turns the arrow red and leaves the text blue; the
    // next one reaches the text.
    a.stack()->undo();
    EXPECT_EQ(a.stored(arrow).textColor(), QColor(Qt::red));
    EXPECT_EQ(a.arrows().first()->color(), QColor(Qt::red));
    EXPECT_EQ(a.stored(text).textColor(), QColor(Qt::blue));
    a.stack()->undo();
    EXPECT_EQ(a.stored(text).textColor(), QColor(Qt::red));

    // Only what the colour changes is recorded: the same colour again is no step.
    a.stack()->redo();
    a.stack()->redo();
    const int after = a.stack()->count();
    a.texts().first()->setSelected(true);
    a.arrows().first()->setSelected(true);
    a.tool->setObjectColor(Qt::blue);
    EXPECT_EQ(a.stack()->count(), after);
}

TEST(AnnotationTool, ArrowHeadGeometry)
{
    AnnotationData data;
    data.setType(AnnotationData::kArrowKind);
    // The arrow is horizontal and 100 long, with its head at (100, 0), so the distances of the
    // head's corners can be read straight from the coordinates.
    data.setArrowTip(QPointF(0, 0));
    data.setArrowEnd(QPointF(100, 0));
    AnnotationArrow arrow(data);
    const QPolygonF head = arrow.arrowHead();
    ASSERT_EQ(head.size(), 3);
    // Each corner lies about 8.6 back from the end and 5 to the side. That makes the head's sides
    // 10 long, at about 30 degrees to the shaft. The two corners are not exact mirror images, so
    // each is compared with its own numbers.
    EXPECT_NEAR(head[1].x(), 91.37, 0.05);
    EXPECT_NEAR(head[1].y(), -5.05, 0.05);
    EXPECT_NEAR(head[2].x(), 91.33, 0.05);
    EXPECT_NEAR(head[2].y(), 4.98, 0.05);
    // The grab squares are part of the shape.
    EXPECT_TRUE(arrow.shape().contains(QPointF(100 + 17, 17)));
    // (117, 17) is beyond the arrow's end but inside its grab square. (50, 20) is 20 away from the
    // middle of the shaft, where there is no square, and must not count as a hit.
    EXPECT_FALSE(arrow.shape().contains(QPointF(50, 20)));
}

TEST(AnnotationTool, SelectionOrderIsKeptPerScene)
{
    AnnotationToolView a;
    AnnotationToolView b;
    const int first = a.addText(QPointF(50, 50), QStringLiteral("A"));
    const int second = a.addText(QPointF(150, 150), QStringLiteral("B"));
    b.addText(QPointF(50, 50), QStringLiteral("other"));
    QSignalSpy spy(a.tool, &AnnotationHandler::selectionsChanged);
    // Reduces the records to their ids, as the order of selection is all that is compared.
    auto idsOf = [](const QList<AnnotationData>& list) {
        QList<int> ids;
        for (const AnnotationData& d : list)
            ids << d.id();
        return ids;
    };
    // The id has to belong to a text in this scene, since first() must not be called on an empty
    // list.
    auto find = [&](int id) { return collectAnnotationTextItems(a.scene(), LookupWithId, id).first(); };
    // Starts from nothing selected, so that the order below comes only from the calls made here.
    a.scene()->clearSelection();
    find(first)->setSelected(true);
    EXPECT_EQ(idsOf(a.tool->selectionOrder()), QList<int>{first});
    find(second)->setSelected(true);
    EXPECT_EQ(idsOf(a.tool->selectionOrder()), (QList<int>{first, second}));
    // Another document's scene has its own order.
    b.texts().first()->setSelected(true);
    EXPECT_EQ(idsOf(a.tool->selectionOrder()), (QList<int>{first, second}));
    find(first)->setSelected(false);
    // Deselecting takes an entry out and keeps the order of the rest: {first, second} becomes
    // {second}.
    EXPECT_EQ(idsOf(a.tool->selectionOrder()), QList<int>{second});
    ASSERT_FALSE(spy.isEmpty());
    // The signal carries the same list as selectionOrder(), so a receiver needn't ask the tool
    // again.
    EXPECT_EQ(idsOf(spy.last().first().value<QList<AnnotationData>>()), QList<int>{second});
    EXPECT_EQ(a.window.actions.value(EditCopy), true);
    a.scene()->clearSelection();
    // Copy is on only while something is selected, so clearing the selection has to switch it off.
    EXPECT_EQ(a.window.actions.value(EditCopy), false);
}

TEST(AnnotationTool, CopyAndPasteWithinAndBetweenDocuments)
{
    AnnotationToolView a;
    const int text = a.addText(QPointF(40, 40), QStringLiteral("Copied"));
    a.tool->addMode = true;
    a.tool->tool = AnnotationHandler::AddArrow;
    a.drag(a.at(100, 100), a.at(160, 130));
    a.tool->addMode = false;
    ASSERT_EQ(a.manager()->count(), 2);
    a.tool->editAction(EditSelectAll);
    ASSERT_TRUE(a.tool->editAction(EditCopy));

    // The clipboard reads back as the records that were copied.
    const QByteArray bytes = QGuiApplication::clipboard()->mimeData()->data(AnnotationHandler::mimeType());
    QList<AnnotationData> read;
    ASSERT_TRUE(readAnnotationClipboardData(bytes, &read));
    ASSERT_EQ(read.count(), 2);
    // The text comes first and the arrow second. The checks after pasting count on this order too.
    EXPECT_EQ(read[0].text(), QStringLiteral("Copied"));
    EXPECT_EQ(read[1].arrowTip(), QPointF(100, 100));
    EXPECT_EQ(a.window.actions.value(EditPaste), true);

    // On top of the originals: arrows 20, 40, 60 pixels on, texts one text height a time.
    for (int paste = 1; paste <= 3; ++paste) {
        ASSERT_TRUE(a.tool->editAction(EditPaste));
        EXPECT_EQ(a.lastStep(), QStringLiteral("Annotation(s) Created"));
        // The pasted pair is at the end of the id list: the arrow last, the text just before it.
        const QList<int> ids = a.manager()->ids();
        const AnnotationData arrow = a.stored(ids.last());
        EXPECT_EQ(arrow.arrowTip(), QPointF(100 + 20 * paste, 100 + 20 * paste)) << paste;
        const AnnotationData pastedText = a.stored(ids[ids.count() - 2]);
        // The step of the texts depends on the height of the font, so only a lower limit is
        // checked. With the original at x = 40 the pasted texts must lie beyond 40, 50 and 60.
        EXPECT_GT(pastedText.textPoint().x(), a.stored(text).textPoint().x() + (paste - 1) * 10) << paste;
        EXPECT_TRUE(pastedText.committed());
        // The new ones are selected.
        EXPECT_EQ(collectAnnotationData(a.scene(), LookupSelected, -2).count(), 2);
    }
    // Two originals and three pastes of two make 8. A paste is one entry, so a single undo takes
    // both of its annotations away and leaves 6.
    EXPECT_EQ(a.manager()->count(), 8);
    a.stack()->undo();
    EXPECT_EQ(a.manager()->count(), 6);

    // Into another document: nothing lies there, so nothing moves.
    AnnotationToolView b;
    ASSERT_TRUE(b.tool->editAction(EditPaste));
    ASSERT_EQ(b.manager()->count(), 2);
    // The clipboard still holds the positions of the originals, not those of the shifted copies,
    // so the text arrives at (40, 40) and the arrow's end at (160, 130).
    EXPECT_EQ(b.stored(b.manager()->ids()[0]).textPoint(), QPointF(40, 40));
    EXPECT_EQ(b.stored(b.manager()->ids()[1]).arrowEnd(), QPointF(160, 130));
    EXPECT_EQ(b.texts().count(), 1);
    EXPECT_EQ(b.arrows().count(), 1);
}

TEST(AnnotationTool, DamagedClipboardDataIsRefusedWhole)
{
    AnnotationToolView a;
    AnnotationData good;
    good.setText(QStringLiteral("ok"));
    good.setTextPoint(QPointF(10, 10));
    // A copy of the good record with another type, which the paste must refuse. It comes second in
    // its case, so the good record before it shows whether part of a list is ever taken.
    AnnotationData volumeKind(good);
    volumeKind.setType(66432);
    // Builds clipboard data by hand: a 32-bit count, then each record as QDataStream writes a byte
    // array, its 32-bit length followed by the bytes, then the tail as it is. The count is passed
    // apart from the records so that a case can make the two disagree.
    auto list = [](qint32 count, const QList<QByteArray>& records, const QByteArray& tail = QByteArray()) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_6);
        out << count;
        for (const QByteArray& record : records)
            out << record;
        return bytes + tail;
    };
    const QByteArray record = good.toByteArray();
    // Each case breaks one thing, and its name is printed when a check fails. The literals with
    // zero or high bytes are given their length, as a zero byte would otherwise end them early. In
    // the case of the record length, the tail announces 0x7fffffff bytes and then stops.
    const struct
    {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"no count", QByteArray("\x00\x00", 2)},
        {"negative count", list(-1, {record})},
        {"count past the data", list(5, {record})},
        {"huge count", list(0x7fffffff, {record})},
        {"short record", list(1, {record.left(record.size() / 2)})},
        {"record length past the data", list(1, {}, QByteArray("\x7f\xff\xff\xff", 4))},
        {"trailing bytes", list(1, {record}, QByteArray("junk"))},
        {"volume kind", list(2, {record, volumeKind.toByteArray()})},
    };
    for (const auto& c : cases) {
        setClipboard(c.bytes);
        a.tool->editAction(EditPaste);
        // All cases paste into the same document, so a record let through by one would also show
        // in those after it. The manager and the stack both have to stay empty.
        EXPECT_EQ(a.manager()->count(), 0) << c.what;
        EXPECT_EQ(a.stack()->count(), 0) << c.what;
    }
    // The counter-check: the same helper with a correct count and a whole record does paste, so
    // the refusals above come from the damage and not from the way the bytes are built.
    setClipboard(list(1, {record}));
    a.tool->editAction(EditPaste);
    EXPECT_EQ(a.manager()->count(), 1);
}

TEST(AnnotationTool, PictureOfVolumesAndAnnotations)
{
    AnnotationToolView a(480, 320);
    VolumeController* volumes = a.document->volumeController();
    Volume rect(-1, Volume::ShapeRectangle, Volume::KindStandard);
    rect.moveTo({40, 120});
    rect.setSize(70, 50);
    rect.setQuantity(2.0);
    volumes->addVolume(rect, VolumeUndo::AddRectangle);
    Volume turned(-1, Volume::ShapeRectangle, Volume::KindUnknown);
    turned.moveTo({170, 150});
    turned.setSize(80, 30);
    // The angle is given in radians; 20 degrees are about 0.349.
    turned.setAngle(20 * 3.141592653589793 / 180);
    volumes->addVolume(turned, VolumeUndo::AddRectangle);
    Volume round(-1, Volume::ShapeRound, Volume::KindBackground);
    round.moveTo({330, 90});
    round.setRadius(35);
    round.setReference(true);
    volumes->addVolume(round, VolumeUndo::AddRound);
    OstrelNative::Path outline;
    // The outline visits its corners in order and ends at (300, 201), one pixel from its start at
    // (300, 200).
    outline.append({300, 200});
    outline.lineTo({380, 210});
    outline.lineTo({420, 260});
    outline.lineTo({340, 290});
    outline.lineTo({300, 250});
    outline.lineTo({300, 201});
    Volume freehand(-1, Volume::ShapeFreehand, Volume::KindUnknown);
    freehand.setOutline(OstrelNative::Lasso(outline));
    volumes->addVolume(freehand, VolumeUndo::AddFreehand);
    ASSERT_EQ(a.document->volumeManager()->volumeCount(), 4);

    a.addText(QPointF(30, 20), QStringLiteral("Sample A"));
    a.texts().first()->setSelected(true);
    a.tool->setBackgroundColor(QColor(255, 255, 200));
    a.tool->addMode = true;
    a.tool->tool = AnnotationHandler::AddArrow;
    a.drag(a.at(140, 40), a.at(80, 110));
    a.tool->addMode = false;
    // The selection is cleared first, so the picture shows just one volume and the arrow as
    // selected.
    a.scene()->clearSelection();
    volumes->findVolumeItem(a.scene(), a.document->volumeManager()->volume(1)->id())->setSelected(true);
    a.arrows().first()->setSelected(true);
    QApplication::processEvents();

    const QImage picture = a.view->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    // The picture is kept in the temporary folder for looking at. Its name is fixed, so each run
    // replaces the one before.
    const QString path = QDir::temp().filePath(QStringLiteral("lumisto_volumes_annotations.png"));
    EXPECT_TRUE(picture.save(path));
    // The volume outline's colour shows along the top edge of the standard rectangle.
    const QColor volumeBlue = FKSettings().colorSettings().defaultColor(ColorSettings::Volume);
    // The standard rectangle was moved to (40, 120) with a size of 70 x 50 and reaches upwards
    // from there. Its top edge is therefore at y = 120 - 50 = 70, and the middle of that edge at x
    // = 40 + 35 = 75.
    const QPoint edge = a.at(75, 70);
    bool found = false;
    // The line may fall a little off the computed row when drawn, so two rows above and below are
    // searched as well.
    for (int dy = -2; dy <= 2 && !found; ++dy)
        found = picture.pixelColor(edge + QPoint(0, dy)) == volumeBlue;
    EXPECT_TRUE(found);
}

TEST(AnnotationTool, AlignmentMovesTheSelectionAsOneStep)
{
    AnnotationToolView a;
    // Creates the arrow through the controller instead of the mouse, so its points are exact. Each
    // call still makes an undo entry, which is why the count is 2 before anything is aligned.
    auto arrow = [&](QPointF tip, QPointF end) {
        AnnotationData data;
        data.setType(AnnotationData::kArrowKind);
        data.setArrowTip(tip);
        data.setArrowEnd(end);
        a.controller()->createAnnotation(data, false);
    };
    arrow(QPointF(10, 50), QPointF(19, 50));
    arrow(QPointF(30, 80), QPointF(45, 80));
    const QList<int> ids = a.manager()->ids();
    // With nothing selected the alignment has nothing to move and must leave the stack at the two
    // creations.
    a.scene()->clearSelection();
    a.controller()->alignAnnotations(1);
    EXPECT_EQ(a.stack()->count(), 2);

    a.tool->editAction(EditSelectAll);
    a.controller()->alignAnnotations(1);
    ASSERT_EQ(a.stack()->count(), 3);
    EXPECT_EQ(a.lastStep(), QStringLiteral("Annotations Aligned"));
    // The arrows span x from 10 to 19 and from 30 to 45, together 10 to 45 with the centre at
    // 27.5. Both are centred there: the first, 9 wide, starts at 27.5 - 4.5 = 23, and the second,
    // 15 wide, at 27.5 - 7.5 = 20. The y values don't change.
    EXPECT_EQ(a.stored(ids[0]).arrowTip(), QPointF(23, 50));
    EXPECT_EQ(a.stored(ids[1]).arrowTip(), QPointF(20, 80));
    // Aligned already: nothing more.
    a.controller()->alignAnnotations(1);
    EXPECT_EQ(a.stack()->count(), 3);
    a.stack()->undo();
    // One undo moves both arrows back, as the alignment is a single entry; the two creations stay
    // applied.
    EXPECT_EQ(a.stored(ids[0]).arrowTip(), QPointF(10, 50));
    EXPECT_EQ(a.arrows().count(), 2);
}
