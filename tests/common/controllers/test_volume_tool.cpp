// The volume mouse tool on a view of a synthetic gel: drawing each shape with
// real mouse events, nudging, the properties dialog, and copy and paste within
// a document and between two, with damaged clipboard data refused whole.
#include "document/UndoStack.h"
#include "controllers/VolumeController.h"
#include "document/VolumeManager.h"
#include "items/GraphicsVolumeItem.h"
#include "controllers/VolumeImageHandler.h"
#include "items/VolumePropertiesDialog.h"

#include "../items/ItemTestTools.h"
#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QDomDocument>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using OstrelNative::IntPoint;
using OstrelNative::Volume;

namespace {

// Answers the properties dialog in place of the user.
class AnsweringVolumeTool : public VolumeImageHandler
{
public:
    // Runs in place of the modal loop, and its return value becomes the dialog's result code. Left
    // empty, the dialog counts as rejected.
    std::function<int(VolumePropertiesDialog*)> answer;
    QString shownTitle;

protected:
    int execPropertiesDialog(VolumePropertiesDialog* dialog) override
    {
        shownTitle = dialog->windowTitle();
        return answer ? answer(dialog) : QDialog::Rejected;
    }
};

// Joins a document view with the volume tool. Tests pick the shape through the tool and read the
// outcome from the manager, undo stack and scene.
struct VolumeToolView : ItemTest::DocumentView
{
    explicit VolumeToolView(int width = 400, int height = 300) : DocumentView(width, height)
    {
        document->volumeController()->setVolumeItemsEditable(true);
        tool = new AnsweringVolumeTool;
        tool->init(&window, view.get(), document.get());
        view->addHandler(tool);
    }

    VolumeManager* manager() const { return document->volumeManager(); }
    UndoStack* stack() const { return document->undoStack(); }
    // index() is the position after the last applied step, so index() - 1 names that step. After
    // an undo this is the step below the one taken back.
    QString lastStep() const { return stack()->text(stack()->index() - 1); }
    QPoint at(double x, double y) const { return DocumentView::at(QPointF(x, y)); }
    // Needs at least one volume, since the index would otherwise be -1. New volumes go to the end
    // of the manager's list, so right after an add this is the new one.
    const Volume& last() const { return *manager()->volume(manager()->volumeCount() - 1); }

    void selectOnly(int id)
    {
        view->graphicsScene()->clearSelection();
        document->volumeController()->findVolumeItem(view->graphicsScene(), id)->setSelected(true);
    }

    // Adds through the controller, so each call puts a step on the undo stack. The id comes from
    // the manager, because the volume passed in may still carry -1. The step is named as a
    // rectangle whatever the shape.
    int add(Volume v)
    {
        document->volumeController()->addVolume(v, VolumeUndo::AddRectangle);
        return last().id();
    }

    AnsweringVolumeTool* tool = nullptr;
};

// The id -1 stands for not yet assigned. The point is the lower left corner and the rectangle
// extends upwards from it: at (100, 100) with size 40 x 40 it covers (120, 80) but not (120, 120).
Volume rectangle(int x, int y, int w, int h)
{
    Volume v(-1, Volume::ShapeRectangle, Volume::KindUnknown);
    v.moveTo({x, y});
    v.setSize(w, h);
    return v;
}

// A wrong object name fails the test with that name in the message. EXPECT is used because ASSERT
// cannot be used in a function that returns a value.
template <typename Widget>
Widget* child(QDialog* dialog, const char* name)
{
    auto* widget = dialog->findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// The clipboard takes ownership of the mime data, so it is not deleted here. The old content is
// replaced and just this one format is offered.
void setClipboard(const QString& type, const QByteArray& bytes)
{
    auto* data = new QMimeData;
    data->setData(type, bytes);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

} // namespace

TEST(VolumeTool, DrawsEachShapeAsOneStep)
{
    VolumeToolView v;
    v.tool->tool = VolumeImageHandler::DrawRectangle;
    // Dragging right and down from (10, 10) to (20, 30) gives the left x 10 and the lower y 30 as
    // position, and 20 - 10 = 10 by 30 - 10 = 20 pixels, so 200 in all.
    v.drag(v.at(10, 10), v.at(20, 30));
    ASSERT_EQ(v.manager()->volumeCount(), 1);
    EXPECT_EQ(v.lastStep(), QStringLiteral("Add Rectangle Volume"));
    EXPECT_EQ(v.last().position(), (IntPoint{10, 30}));
    EXPECT_EQ(v.last().width(), 10);
    EXPECT_EQ(v.last().height(), 20);
    EXPECT_EQ(v.last().pixelCount(), 200u);
    EXPECT_TRUE(v.last().statisticsValid());
    // The new item is selected; the preview is gone.
    EXPECT_EQ(v.document->volumeController()->selectedVolumes(v.view->graphicsScene()).count(), 1);
    EXPECT_EQ(v.document->volumeController()->volumeItems(v.view->graphicsScene()).count(), 1);

    v.tool->tool = VolumeImageHandler::DrawRound;
    // The press sets the centre and the release a point on the circle: 3 across and 4 down give a
    // radius of 5.
    v.drag(v.at(50, 50), v.at(53, 54));
    EXPECT_EQ(v.lastStep(), QStringLiteral("Add Round Volume"));
    EXPECT_EQ(v.last().position(), (IntPoint{50, 50}));
    EXPECT_EQ(v.last().radius(), 5);

    v.tool->tool = VolumeImageHandler::DrawFreehand;
    QWidget* viewport = v.viewport();
    ViewTest::press(viewport, v.at(100, 100), Qt::LeftButton);
    // Round the corners of a 50 x 50 square and a little past the start. The short overlap at
    // (102, 101) adds nothing: the area stays 50 x 50 = 2500 pixels.
    for (const QPoint& p : {QPoint(150, 100), QPoint(150, 150), QPoint(100, 150), QPoint(100, 100), QPoint(102, 101)})
        ViewTest::move(viewport, v.at(p.x(), p.y()), Qt::LeftButton);
    ViewTest::release(viewport, v.at(102, 101), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(v.lastStep(), QStringLiteral("Add Freehand Volume"));
    EXPECT_EQ(v.last().pixelCount(), 2500u);
    EXPECT_EQ(v.stack()->count(), 3);

    // A stroke that encloses nothing records nothing.
    ViewTest::press(viewport, v.at(200, 200), Qt::LeftButton);
    // Straight out along one row, so closing the outline leads back over the same pixels.
    ViewTest::move(viewport, v.at(250, 200), Qt::LeftButton);
    ViewTest::release(viewport, v.at(250, 200), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(v.stack()->count(), 3);
    EXPECT_EQ(v.document->volumeController()->volumeItems(v.view->graphicsScene()).count(), 3);

    // A click creates nothing but clears the selection.
    v.tool->tool = VolumeImageHandler::DrawRectangle;
    v.click(v.at(300, 250));
    EXPECT_EQ(v.stack()->count(), 3);
    EXPECT_TRUE(v.view->graphicsScene()->selectedItems().isEmpty());

    // A press on a volume is left to its item: a move, not a new rectangle.
    v.drag(v.at(15, 20), v.at(25, 25));
    // The drag began at (15, 20), inside the first rectangle, which spans x 10 to 20 and y 10 to
    // 30, although the rectangle tool is still chosen.
    EXPECT_EQ(v.lastStep(), QStringLiteral("Move Rectangle Volume"));
    EXPECT_EQ(v.manager()->volumeCount(), 3);

    // The first undo takes back the move, the second the freehand volume, which leaves the
    // rectangle and the round one.
    v.stack()->undo();
    v.stack()->undo();
    EXPECT_EQ(v.manager()->volumeCount(), 2);
}

TEST(VolumeTool, ArrowKeysNudgeTheSelectionInsideTheImage)
{
    VolumeToolView v;
    const int id = v.add(rectangle(100, 100, 20, 20));
    // x 380 plus width 20 makes 400, the image's width, so no column is left to the right.
    const int edge = v.add(rectangle(380, 100, 20, 20));
    QWidget* widget = v.view.get();
    v.view->graphicsScene()->clearSelection();
    ViewTest::key(widget, Qt::Key_Right, Qt::NoModifier);
    EXPECT_EQ(v.stack()->index(), 2);

    v.selectOnly(id);
    v.document->volumeController()->findVolumeItem(v.view->graphicsScene(), edge)->setSelected(true);
    ViewTest::key(widget, Qt::Key_Right, Qt::NoModifier);
    EXPECT_EQ(v.lastStep(), QStringLiteral("Move Rectangle Volume"));
    EXPECT_EQ(v.manager()->findVolume(id)->position(), (IntPoint{101, 100}));
    // Already at the right edge: it stays.
    EXPECT_EQ(v.manager()->findVolume(edge)->position(), (IntPoint{380, 100}));
    ViewTest::key(widget, Qt::Key_Up, Qt::NoModifier);
    EXPECT_EQ(v.manager()->findVolume(id)->position(), (IntPoint{101, 99}));
    v.stack()->undo();
    v.stack()->undo();
    EXPECT_EQ(v.manager()->findVolume(id)->position(), (IntPoint{100, 100}));
}

TEST(VolumeTool, PropertiesDialogRecordsAChangeOnly)
{
    VolumeToolView v;
    const int id = v.add(rectangle(100, 100, 40, 40));
    const int steps = v.stack()->index();
    QWidget* viewport = v.viewport();
    auto doubleClick = [&] {
        // (120, 80) lies inside the volume, which extends upwards from y 100.
        ViewTest::mouse(viewport, QEvent::MouseButtonDblClick, v.at(120, 80), Qt::LeftButton, Qt::LeftButton);
        QApplication::processEvents();
    };

    // Accepted unchanged: nothing recorded.
    v.tool->answer = [](VolumePropertiesDialog*) { return int(QDialog::Accepted); };
    doubleClick();
    EXPECT_EQ(v.tool->shownTitle, QStringLiteral("Volume: U1"));
    EXPECT_EQ(v.stack()->index(), steps);

    // While the dialog runs, the Edit menu does nothing through the tool.
    v.tool->answer = [&](VolumePropertiesDialog* dialog) {
        // The tool claims the action, so true here does not mean that something was deleted: the
        // count stays at 1.
        EXPECT_TRUE(v.tool->editAction(EditDelete));
        EXPECT_EQ(v.manager()->volumeCount(), 1);
        // This has to come first: the quantity field is disabled for an unknown volume and opens
        // up for a standard.
        child<QRadioButton>(dialog, "standardButton")->click();
        EXPECT_TRUE(child<QLineEdit>(dialog, "quantityLineEdit")->isEnabled());
        child<QLineEdit>(dialog, "quantityLineEdit")->setText(QStringLiteral("2.5"));
        child<QLineEdit>(dialog, "labelLineEdit")->setText(QStringLiteral("Marker"));
        child<QCheckBox>(dialog, "refCheckBox")->click();
        dialog->accept();
        // Passing on the dialog's own result, and not a fixed Accepted, lets a refusal inside
        // accept() reach the tool.
        return dialog->result();
    };
    doubleClick();
    EXPECT_EQ(v.lastStep(), QStringLiteral("Change Volume Properties"));
    const Volume* changed = v.manager()->findVolume(id);
    EXPECT_EQ(changed->kind(), Volume::KindStandard);
    EXPECT_EQ(changed->quantity(), 2.5);
    EXPECT_EQ(changed->label(), std::wstring(L"Marker"));
    EXPECT_TRUE(changed->isReference());
    v.stack()->undo();
    EXPECT_EQ(v.manager()->findVolume(id)->kind(), Volume::KindUnknown);
}

// Works on the dialog alone, without a view or a tool. Edits are read back through the dialog's
// volume().
TEST(VolumePropertiesDialog, ShowsTheVolumeAndRefusesABadQuantity)
{
    TemporaryHome home;
    VolumeManager manager(nullptr);
    manager.setQuantitySettings(0, false, 3);
    Volume standard = rectangle(0, 10, 10, 10);
    standard.setKind(Volume::KindStandard);
    standard.setQuantity(2.5);
    standard.setNumberInKind(4);
    VolumePropertiesDialog dialog(&manager, &standard);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Volume: Std4"));
    EXPECT_TRUE(child<QRadioButton>(&dialog, "standardButton")->isChecked());
    EXPECT_EQ(child<QLineEdit>(&dialog, "quantityLineEdit")->text(), QStringLiteral("2.500000"));
    EXPECT_EQ(child<QLabel>(&dialog, "unitsLabel")->text(), QStringLiteral("ng"));
    EXPECT_FALSE(dialog.grab().isNull());

    // Background keeps the quantity but disables the field.
    child<QRadioButton>(&dialog, "backgroundButton")->click();
    EXPECT_FALSE(child<QLineEdit>(&dialog, "quantityLineEdit")->isEnabled());
    EXPECT_EQ(dialog.volume().quantity(), 2.5);

    ScriptedDialogs dialogs;
    child<QRadioButton>(&dialog, "standardButton")->click();
    child<QLineEdit>(&dialog, "quantityLineEdit")->clear();
    dialog.accept();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("Invalid quantity.\nPlease enter a positive value."));
    // A refused accept() returns without closing, and the result keeps its initial value,
    // Rejected.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    // OK takes every quantity above 0, past either end of the field's range
    // too: typed with the keys, or held by the volume and tabbed past.
    const struct
    {
        // Null means that nothing is typed and the field keeps the quantity the volume came with.
        const char* typed;
        double held;
        bool taken;
    } quantities[] = {
        {"999999999.5", 0.0, true}, {"1000", 0.0, true}, {"0", 0.0, false},
        {nullptr, 1e12, true},      {nullptr, 5e-11, true},
    };
    for (const auto& q : quantities) {
        // The name printed on failure. std::to_string() writes six decimals, so 5e-11 appears as
        // 0.000000.
        SCOPED_TRACE(q.typed ? std::string(q.typed) : std::to_string(q.held));
        dialogs.clear();
        Volume held = standard;
        if (!q.typed)
            held.setQuantity(q.held);
        VolumePropertiesDialog edited(&manager, &held);
        auto* field = child<QLineEdit>(&edited, "quantityLineEdit");
        edited.show();
        edited.activateWindow();
        // Focus changes need an active window; without one, leaving the field with Tab would not
        // be put to the test.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&edited));
        field->setFocus();
        if (q.typed) {
            field->clear();
            QTest::keyClicks(field, QString::fromLatin1(q.typed));
            // Catches an input check that swallows a key, for instance the later digits of
            // 999999999.5.
            EXPECT_EQ(field->text(), QString::fromLatin1(q.typed));
        }
        QTest::keyClick(field, Qt::Key_Tab);
        // A quantity refused at OK only, not on the way past.
        EXPECT_TRUE(dialogs.messages().isEmpty());
        edited.accept();
        // Of the five cases, 0 alone is refused and brings one message.
        EXPECT_EQ(edited.result() == QDialog::Accepted, q.taken);
        EXPECT_EQ(dialogs.messages().size(), q.taken ? 0 : 1);
        if (q.taken)
            EXPECT_EQ(edited.volume().quantity(), q.typed ? QString::fromLatin1(q.typed).toDouble() : q.held);
    }

    // A quantity with more than six decimals is shown whole, so OK keeps it.
    Volume fine = standard;
    // Eight decimals: cut to six, the field would show 1.234568, and OK would then store that
    // instead.
    fine.setQuantity(1.23456789);
    VolumePropertiesDialog kept(&manager, &fine);
    EXPECT_EQ(child<QLineEdit>(&kept, "quantityLineEdit")->text(), QStringLiteral("1.23456789"));
    kept.accept();
    EXPECT_EQ(kept.volume().quantity(), 1.23456789);

    Volume plain = rectangle(0, 10, 10, 10);
    VolumePropertiesDialog empty(&manager, &plain);
    EXPECT_TRUE(child<QLineEdit>(&empty, "quantityLineEdit")->text().isEmpty());
    EXPECT_FALSE(child<QLineEdit>(&empty, "quantityLineEdit")->isEnabled());
}

// The two views are separate documents that share the system clipboard, so the bytes copied from
// the first are what the second pastes.
TEST(VolumeTool, CopyAndPasteWithinAndBetweenDocuments)
{
    VolumeToolView v;
    const int id = v.add(rectangle(100, 100, 20, 20));
    // Ends 5 columns short of the right edge, as 370 + 25 = 395 of 400, so a shift by 10 cannot be
    // carried out in full.
    v.add(rectangle(370, 290, 25, 25));
    v.view->graphicsScene()->clearSelection();
    EXPECT_FALSE(v.tool->editAction(EditCopy));
    EXPECT_FALSE(v.tool->editAction(EditCut));
    v.tool->editAction(EditSelectAll);
    EXPECT_EQ(v.window.actions.value(EditCopy), true);
    ASSERT_TRUE(v.tool->editAction(EditCopy));

    // The clipboard holds the volume XML, readable as it was written.
    const QByteArray bytes = QGuiApplication::clipboard()->mimeData()->data(VolumeImageHandler::mimeType());
    EXPECT_TRUE(VolumeImageHandler::hasVolumeData(bytes));
    EXPECT_EQ(v.window.actions.value(EditPaste), true);
    QList<Volume> read;
    ASSERT_TRUE(readVolumeClipboardData(bytes, &read));
    ASSERT_EQ(read.count(), 2);
    EXPECT_EQ(read[0], *v.manager()->findVolume(id));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(bytes));
    EXPECT_EQ(doc.doctype().name(), QStringLiteral("XML"));
    EXPECT_EQ(doc.documentElement().tagName(), QStringLiteral("root"));

    // Pasted on top of the originals: 10, then 20 pixels down and right, held by the image's edges.
    const int before = v.stack()->index();
    ASSERT_TRUE(v.tool->editAction(EditPaste));
    EXPECT_EQ(v.stack()->index(), before + 1);
    EXPECT_EQ(v.lastStep(), QStringLiteral("Paste Volume(s)"));
    ASSERT_EQ(v.manager()->volumeCount(), 4);
    EXPECT_EQ(v.manager()->volume(2)->position(), (IntPoint{110, 110}));
    EXPECT_EQ(v.manager()->volume(3)->boundingRect().right, 399);
    EXPECT_EQ(v.manager()->volume(3)->boundingRect().bottom, 299);
    // The offset is counted from the clipboard's position, not from the last paste: 100 + 20 =
    // 120, as both 100 and 110 are taken.
    v.tool->editAction(EditPaste);
    EXPECT_EQ(v.manager()->volume(4)->position(), (IntPoint{120, 120}));
    EXPECT_EQ(v.document->volumeController()->selectedVolumes(v.view->graphicsScene()).count(), 2);
    v.stack()->undo();
    EXPECT_EQ(v.manager()->volumeCount(), 4);

    // Into a smaller image: no collision, so no offset; what lies past its edges is brought onto it.
    VolumeToolView other(200, 150);
    ASSERT_TRUE(other.tool->editAction(EditPaste));
    ASSERT_EQ(other.manager()->volumeCount(), 2);
    // (100, 100) fits into 200 x 150 and stays. The other came from x 370, y 290 and is moved
    // until its box ends at the last column, 199, and the last row, 149.
    EXPECT_EQ(other.manager()->volume(0)->position(), (IntPoint{100, 100}));
    EXPECT_EQ(other.manager()->volume(1)->boundingRect().right, 199);
    EXPECT_EQ(other.manager()->volume(1)->boundingRect().bottom, 149);
    EXPECT_EQ(other.lastStep(), QStringLiteral("Paste Volume(s)"));

    // Cut: copied, then deleted as one step.
    other.view->graphicsScene()->clearSelection();
    other.selectOnly(other.manager()->volume(0)->id());
    ASSERT_TRUE(other.tool->editAction(EditCut));
    EXPECT_EQ(other.lastStep(), QStringLiteral("Delete Rectangle Volume"));
    EXPECT_EQ(other.manager()->volumeCount(), 1);
}

// Relative quantities refer to the one reference volume. If a pasted copy took that role over, the
// relative quantity of the uninvolved volume would be measured against other pixels.
TEST(VolumeTool, APastedCopyOfTheReferenceIsAnOrdinaryVolume)
{
    VolumeToolView v;
    // Plain pixel sums: every volume has a positive amount.
    v.manager()->setBackgroundMethod(VolumeManager::GlobalBackground);
    Volume reference = rectangle(60, 60, 30, 30);
    reference.setReference(true);
    const int referenceId = v.add(reference);
    const int otherId = v.add(rectangle(200, 120, 40, 20));
    ASSERT_DOUBLE_EQ(v.manager()->findVolume(referenceId)->relativeQuantity(), 1.0);

    struct Case
    {
        const char* where;
        // Makes room at the copied position, so the paste lands there without an offset.
        bool moveOriginalAway;
    };
    // On top of the original (shifted copy) and where the original no longer is (unshifted copy).
    for (const Case& c : {Case{"on the original", false}, Case{"elsewhere", true}}) {
        v.selectOnly(referenceId);
        ASSERT_TRUE(v.tool->editAction(EditCopy)) << c.where;
        if (c.moveOriginalAway) {
            // A changed copy with the same id is pushed, so the original can still be found by
            // referenceId afterwards.
            Volume moved = *v.manager()->findVolume(referenceId);
            moved.moveTo({300, 40});
            v.document->volumeController()->pushModifiedVolumes({moved}, QStringLiteral("Move Volume"));
        }
        // Read after the move: moving the reference puts it on other pixels, which can change this
        // ratio by itself.
        const double before = v.manager()->findVolume(otherId)->relativeQuantity();
        ASSERT_GT(before, 0.0) << c.where;
        ASSERT_TRUE(v.tool->editAction(EditPaste)) << c.where;
        int references = 0;
        for (int i = 0; i < v.manager()->volumeCount(); ++i)
            references += v.manager()->volume(i)->isReference() ? 1 : 0;
        EXPECT_EQ(references, 1) << c.where;
        EXPECT_TRUE(v.manager()->findVolume(referenceId)->isReference()) << c.where;
        EXPECT_FALSE(v.last().isReference()) << c.where;
        EXPECT_DOUBLE_EQ(v.manager()->findVolume(otherId)->relativeQuantity(), before) << c.where;
        EXPECT_GT(v.last().relativeQuantity(), 0.0) << c.where;
    }
}

// The tool must paste all or nothing. Several cases put a valid volume before the damaged one, so
// a reader that kept what it had read so far would leave one volume behind.
TEST(VolumeTool, DamagedClipboardDataIsRefusedWhole)
{
    VolumeToolView v;
    const QString good = QStringLiteral("<volume><shape>0</shape><type>0</type><position x=\"5\" y=\"20\"/>"
                                        "<size width=\"4\" height=\"4\"/><angle>0</angle></volume>");
    auto clip = [&](const QString& volumes) {
        return QStringLiteral("<!DOCTYPE XML><root><volumes>%1</volumes></root>").arg(volumes).toUtf8();
    };
    // An angle of 7 exceeds a full turn in radians, about 6.28. The steps 0|0|0 go three times the
    // same way and do not return to the start, and 0|3|2|1 holds four steps against a stated count
    // of 400000.
    const struct
    {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"not XML", QByteArray("<root><volumes>")},
        {"no volumes", QByteArray("<root><other/></root>")},
        {"empty volumes", clip(QString())},
        {"unknown shape", clip(good + QStringLiteral("<volume><shape>7</shape></volume>"))},
        {"unknown kind", clip(good + QStringLiteral("<volume><shape>1</shape><type>9</type></volume>"))},
        {"zero width", clip(good + QStringLiteral("<volume><shape>0</shape><position x=\"1\" y=\"9\"/>"
                                                  "<size width=\"0\" height=\"4\"/></volume>"))},
        {"no radius", clip(good + QStringLiteral("<volume><shape>1</shape><position x=\"30\" y=\"30\"/></volume>"))},
        {"angle past a full turn", clip(good + QStringLiteral("<volume><shape>0</shape><position x=\"1\" y=\"9\"/>"
                                                              "<size width=\"3\" height=\"4\"/><angle>7</angle></volume>"))},
        {"freehand without outline", clip(good + QStringLiteral("<volume><shape>2</shape></volume>"))},
        {"outline that does not close",
         clip(good + QStringLiteral("<volume><shape>2</shape><lasso><start x=\"1\" y=\"1\"/>"
                                    "<brect left=\"1\" top=\"1\" right=\"1\" bottom=\"1\"/><steps>0|0|0</steps>"
                                    "<stepsCount>3</stepsCount></lasso></volume>"))},
        {"step count past the steps",
         clip(good + QStringLiteral("<volume><shape>2</shape><lasso><start x=\"1\" y=\"1\"/>"
                                    "<brect left=\"1\" top=\"1\" right=\"1\" bottom=\"1\"/><steps>0|3|2|1</steps>"
                                    "<stepsCount>400000</stepsCount></lasso></volume>"))},
        {"larger than any image", clip(QStringLiteral("<volume><shape>1</shape><type>0</type>"
                                                      "<position x=\"5\" y=\"5\"/><radius>60000</radius></volume>"))},
    };
    for (const auto& c : cases) {
        setClipboard(VolumeImageHandler::mimeType(), c.bytes);
        v.tool->editAction(EditPaste);
        EXPECT_EQ(v.manager()->volumeCount(), 0) << c.what;
        // Looked at as well as the volumes, because an empty paste step would leave the volume
        // count at 0.
        EXPECT_EQ(v.stack()->count(), 0) << c.what;
        // Skipped unless a case failed. The undo removes what was pasted, which clear() by itself
        // would leave in the document, so the next case starts empty.
        while (v.stack()->count() > 0) {
            v.stack()->undo();
            v.stack()->clear();
        }
    }
    // The good one alone pastes.
    setClipboard(VolumeImageHandler::mimeType(), clip(good));
    EXPECT_EQ(v.window.actions.value(EditPaste), true);
    // Shows that the refusals above are due to the damage and not to the wrapping from clip().
    v.tool->editAction(EditPaste);
    EXPECT_EQ(v.manager()->volumeCount(), 1);
}

TEST(VolumeTool, DeveloperModeUsesPlainText)
{
    ViewTest::DeveloperOptions developer({});
    EXPECT_EQ(VolumeImageHandler::mimeType(), QStringLiteral("text/plain"));
}

TEST(VolumeTool, RectangleFromADrag)
{
    QPoint position;
    QSize size;
    // The smaller x and the larger y form the position, and the differences the size: 20 - 10 = 10
    // and 30 - 10 = 20.
    VolumeImageHandler::rectFromDrag(QPoint(10, 10), QPoint(20, 30), &position, &size);
    EXPECT_EQ(position, QPoint(10, 30));
    EXPECT_EQ(size, QSize(10, 20));
    // Straight up: the width 10 - 10 = 0 is raised to 1, so the drag still covers a column, while
    // the height is 10 - 5 = 5.
    VolumeImageHandler::rectFromDrag(QPoint(10, 10), QPoint(10, 5), &position, &size);
    EXPECT_EQ(position, QPoint(10, 10));
    EXPECT_EQ(size, QSize(1, 5));
}
