// The "Volume Tools" and "Annotation Tools" pages on the main window, driven
// as a user drives them: the add buttons, the mouse on the image, the style
// controls on a selection, the settings, and the tool letting go of the
// window when the page is left or another document becomes active.
#include "ToolBoxFixture.h"

#include "controllers/AnnotationController.h"
#include "document/AnnotationManager.h"
#include "document/DisplaySettings.h"
#include "controllers/VolumeController.h"
#include "document/VolumeManager.h"
#include "items/AnnotationArrow.h"
#include "controllers/AnnotationHandler.h"
#include "items/AnnotationLookup.h"
#include "items/AnnotationText.h"
#include "items/GraphicsVolumeItem.h"
#include "controllers/VolumeImageHandler.h"
#include "toolboxes/AnnotationToolBoxWidget.h"
#include "toolboxes/FaderWidget.h"
#include "toolboxes/ToolBoxTitleWidget.h"
#include "toolboxes/VolumeToolBoxWidget.h"
#include "widgets/ColorComboBox.h"

#include <QCheckBox>
#include <QFontComboBox>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimeLine>

#include <gtest/gtest.h>

using namespace ToolBoxTest;

namespace {

// Finds a control by object name anywhere below the parent. A missing one is reported with its
// name and comes back as null, because a function that returns a value cannot use ASSERT to stop
// the test.
template <class T>
T* child(QObject* parent, const char* name)
{
    T* found = parent->findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The controls the tests use, found by their object names.
struct VolumeForm
{
    // The lookups run when the form is built, so the page must already exist. The pointers stay
    // the page's property, and the form must not be used once the page is gone.
    explicit VolumeForm(QObject* box)
        : rectangleButton(child<QPushButton>(box, "rectangleButton"))
        , roundButton(child<QPushButton>(box, "roundButton"))
        , freehandButton(child<QPushButton>(box, "freehandButton"))
        , alignLeftButton(child<QToolButton>(box, "alignLeftButton"))
        , alignBottomButton(child<QToolButton>(box, "alignBottomButton"))
        , localButton(child<QRadioButton>(box, "localButton"))
        , globalButton(child<QRadioButton>(box, "globalButton"))
        , unitsComboBox(child<QComboBox>(box, "unitsComboBox"))
        , regComboBox(child<QComboBox>(box, "regComboBox"))
        , originCheckBox(child<QCheckBox>(box, "originCheckBox"))
    {
    }
    QPushButton* rectangleButton;
    QPushButton* roundButton;
    QPushButton* freehandButton;
    QToolButton* alignLeftButton;
    QToolButton* alignBottomButton;
    QRadioButton* localButton;
    QRadioButton* globalButton;
    QComboBox* unitsComboBox;
    QComboBox* regComboBox;
    QCheckBox* originCheckBox;
};

// Same scheme as VolumeForm. Both pages have an alignLeftButton, so the search must start at the
// page's own box; started at the dock, it could return the other page's button.
struct AnnotationForm
{
    explicit AnnotationForm(QObject* box)
        : addTextButton(child<QPushButton>(box, "addTextButton"))
        , addArrowButton(child<QPushButton>(box, "addArrowButton"))
        , alignLeftButton(child<QToolButton>(box, "alignLeftButton"))
        , fontComboBox(child<QFontComboBox>(box, "fontComboBox"))
        , sizeComboBox(child<QComboBox>(box, "sizeComboBox"))
        , objectColor(child<ColorComboBox>(box, "objectColor"))
        , bkgColor(child<ColorComboBox>(box, "bkgColor"))
        , leftRotButton(child<QPushButton>(box, "leftRotButton"))
        , rightRotButton(child<QPushButton>(box, "rightRotButton"))
        , infoLabel(child<QLabel>(box, "infoLabel"))
    {
    }
    QPushButton* addTextButton;
    QPushButton* addArrowButton;
    QToolButton* alignLeftButton;
    QFontComboBox* fontComboBox;
    QComboBox* sizeComboBox;
    ColorComboBox* objectColor;
    ColorComboBox* bkgColor;
    QPushButton* leftRotButton;
    QPushButton* rightRotButton;
    QLabel* infoLabel;
};

// Mouse events in image pixels on a window's view.
struct Mouse
{
    // Borrowed; the window must stay open while the helper is used.
    DocumentWindow* window;

    // Scene coordinates are taken as image pixels. The result depends on the view's current zoom
    // and scroll position, so it is worked out for each gesture and not kept.
    QPoint at(QPointF p) const { return window->zoomView()->mapFromScene(p); }

    // The first button argument is the one that changed, the second the ones held after the event:
    // a press has Left and Left, a move has none and Left, a release has Left and none. Swapping
    // them would make a move look like a hover.
    void send(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) const
    {
        // A graphics view gets its mouse input through its viewport, so the event goes there and
        // not to the view itself.
        QWidget* viewport = window->zoomView()->viewport();
        QMouseEvent event(type, QPointF(pos), QPointF(pos), QPointF(viewport->mapToGlobal(pos)), button, buttons,
                          Qt::NoModifier);
        // sendEvent delivers before it returns, which is why an event on the stack is enough.
        QApplication::sendEvent(viewport, &event);
    }

    // Both ends are mapped before the press, so a view that scrolls during the drag does not shift
    // the target. The way is cut into four moves: for ends 60 by 40 view pixels apart they lie at
    // (15, 10), (30, 20), (45, 30) and (60, 40), the last exactly where the button is released.
    void drag(QPointF from, QPointF to) const
    {
        const QPoint a = at(from), b = at(to);
        send(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
        for (int step = 1; step <= 4; ++step)
            send(QEvent::MouseMove, a + (b - a) * step / 4, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
        QApplication::processEvents();
    }

    // Press and release at one point with no move between them, so that the view cannot take it
    // for a drag.
    void click(QPointF where) const
    {
        send(QEvent::MouseButtonPress, at(where), Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, at(where), Qt::LeftButton, Qt::NoButton);
        QApplication::processEvents();
    }
};

// On the radio button's circle: the rest of a wide button is no hit.
void clickIndicator(QAbstractButton* button)
{
    // Half the height meets the vertically centred circle whatever height the style gives the
    // button: one 24 pixels high is clicked at (6, 12).
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button->height() / 2));
}

// Qt sets this attribute in setCursor and clears it in unsetCursor. Asking cursor() for its shape
// would not do, since a widget without a cursor of its own answers with its parent's.
bool hasViewCursor(DocumentWindow* window)
{
    return window->zoomView()->viewport()->testAttribute(Qt::WA_SetCursor);
}

// Counts by taking the cursors off, as Qt offers no way to ask for the depth. Afterwards the
// application has no override cursor left, so look at the shape first and call this last.
int overrideCursorDepth()
{
    int depth = 0;
    while (QApplication::overrideCursor()) {
        QApplication::restoreOverrideCursor();
        ++depth;
    }
    return depth;
}

// Opens a page by its tool id, 4 for annotations and 5 for volumes in these tests. A click on a
// disabled button does nothing.
void chooseTool(Fixture& f, int id)
{
    QTest::mouseClick(f.dock()->selector()->toolButton(id), Qt::LeftButton);
    QApplication::processEvents();
}

// Leaves the page but does not destroy it: the tests go on reading the page and its controls
// afterwards.
void goBack(Fixture& f)
{
    QTest::mouseClick(f.dock()->titleBar()->backButton(), Qt::LeftButton);
    QApplication::processEvents();
}

// The user picks an entry of a colour combo box.
void chooseColor(ColorComboBox* box, const QColor& color)
{
    const int index = box->findColor(color);
    // ASSERT returns from this helper only, not from the test that called it; a missing colour
    // then shows as further failures there.
    ASSERT_GE(index, 0);
    box->setCurrentIndex(index);
    // Setting the index from code does not emit activated, which Qt keeps for a choice by the
    // user, so it is emitted by hand. It also goes out when the index stays the same, which the
    // test of a repeated colour needs. The cast names the base class's signal.
    emit static_cast<QComboBox*>(box)->activated(index);
}

// Does nothing in an ordinary run. The folder must exist already, as saving an image does not
// create it.
void saveShot(const QImage& shot, const QString& name)
{
    if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
        shot.save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath(name));
}

// No fader means that there is nothing to wait for. Otherwise the wait ends with the animation or
// after 1.5 seconds; the outcome is not checked, so a slow fade delays a test but does not fail
// it.
void waitForFade(Fixture& f)
{
    if (FaderWidget* fader = f.dock()->fader()) {
        QSignalSpy done(fader->timeLine(), &QTimeLine::finished);
        done.wait(1500);
    }
    QApplication::processEvents();
}

} // namespace

TEST(VolumeTools, AddButtonsToolsCursorsAndDrawingThroughTheToolBox)
{
    Fixture f;
    DocumentWindow* gel = f.open("Gel A");
    ASSERT_NE(gel, nullptr);
    // Fixes the scale, so that the drags below cover the same distance whatever zoom the window
    // opened with.
    gel->zoomView()->setZoom(1.0);
    // The settings are a copy, changed and handed back. Volumes are hidden before the page opens,
    // so that finding them shown later proves that opening it did that.
    DisplaySettings hidden = gel->document()->displaySettings();
    hidden.showVolumes = false;
    hidden.showVolumesLabel = false;
    gel->document()->setDisplaySettings(hidden);

    // Checked first, because a click on a disabled button would be lost silently and the failure
    // would appear further down.
    ASSERT_TRUE(f.dock()->selector()->toolButton(5)->isEnabled());
    chooseTool(f, 5);
    auto* box = qobject_cast<VolumeToolBoxWidget*>(f.dock()->toolBox(5));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(f.dock()->titleBar()->title(), "Volume Tools");
    const VolumeForm form(box);
    const VolumeForm* ui = &form;
    // The view returns a general handler, or null if the page installed none, and the cast gives
    // null in both wrong cases. The pointer is not used again after the page is left.
    auto* handler = dynamic_cast<VolumeImageHandler*>(gel->zoomView()->handler(VolumeImageHandler::kToolId));
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(box->handlerId(), VolumeImageHandler::kToolId);
    EXPECT_EQ(handler->tool, VolumeImageHandler::Select);
    // Rubber band dragging goes with the Select tool; the end of the test expects it to be off
    // again.
    EXPECT_EQ(gel->zoomView()->dragMode(), QGraphicsView::RubberBandDrag);
    // Hidden volumes come on with their labels.
    EXPECT_TRUE(gel->document()->displaySettings().showVolumes);
    EXPECT_TRUE(gel->document()->displaySettings().showVolumesLabel);

    // At most one add button; a second click on it goes back to selecting.
    struct Step
    {
        QPushButton* button;
        int tool;
        bool rectangle, round, freehand;
    };
    // The rows depend on their order, each starting from the state the one before left. The third
    // row leaves Freehand checked, so the fourth clicks a checked button and must end with no
    // button checked, the Select tool and no cursor.
    const Step steps[] = {
        {ui->rectangleButton, VolumeImageHandler::DrawRectangle, true, false, false},
        {ui->roundButton, VolumeImageHandler::DrawRound, false, true, false},
        {ui->freehandButton, VolumeImageHandler::DrawFreehand, false, false, true},
        {ui->freehandButton, VolumeImageHandler::Select, false, false, false},
    };
    for (const Step& step : steps) {
        QTest::mouseClick(step.button, Qt::LeftButton);
        EXPECT_EQ(handler->tool, step.tool);
        EXPECT_EQ(ui->rectangleButton->isChecked(), step.rectangle);
        EXPECT_EQ(ui->roundButton->isChecked(), step.round);
        EXPECT_EQ(ui->freehandButton->isChecked(), step.freehand);
        EXPECT_EQ(hasViewCursor(gel), step.tool != VolumeImageHandler::Select);
        // While selecting, the viewport has no cursor of its own and the shape would be an
        // inherited one, so it is compared for the drawing tools only. BitmapCursor means a cursor
        // made from a picture.
        if (step.tool != VolumeImageHandler::Select) {
            EXPECT_EQ(gel->zoomView()->viewport()->cursor().shape(), Qt::BitmapCursor);
        }
    }

    // Two volumes drawn with the mouse, each one step; the align buttons wait for two selected.
    UndoStack* stack = gel->document()->undoStack();
    const Mouse mouse{gel};
    // The table ended on Select, so this click switches drawing on. The button does not release
    // itself after a drag, unlike those on the annotation page: the next tool is chosen by
    // clicking its button, and the last one is switched off by a second click.
    QTest::mouseClick(ui->rectangleButton, Qt::LeftButton);
    mouse.drag(QPointF(100, 100), QPointF(160, 140));
    ASSERT_EQ(gel->document()->volumeManager()->volumeCount(), 1);
    EXPECT_EQ(stack->undoText(), "Add Rectangle Volume");
    QTest::mouseClick(ui->roundButton, Qt::LeftButton);
    // A level drag, 20 pixels wide and 0 high, must still add a volume: a round one may not depend
    // on the drag having a height.
    mouse.drag(QPointF(300, 300), QPointF(320, 300));
    ASSERT_EQ(gel->document()->volumeManager()->volumeCount(), 2);
    EXPECT_EQ(stack->undoText(), "Add Round Volume");
    EXPECT_EQ(stack->count(), 2);
    QTest::mouseClick(ui->roundButton, Qt::LeftButton);
    // The new volume is the selection.
    EXPECT_EQ(gel->document()->volumeController()->selectedVolumes(gel->zoomView()->scene()).size(), 1);
    EXPECT_FALSE(ui->alignLeftButton->isEnabled());
    // The drawn volume is still selected; clearing first lets the selection grow from none to one
    // to two, and the align buttons must come on at two, not before.
    gel->zoomView()->scene()->clearSelection();
    const QList<GraphicsVolumeItem*> items = gel->document()->volumeController()->volumeItems(gel->zoomView()->scene());
    ASSERT_EQ(items.size(), 2);
    items[0]->setSelected(true);
    EXPECT_FALSE(ui->alignLeftButton->isEnabled());
    items[1]->setSelected(true);
    EXPECT_TRUE(ui->alignLeftButton->isEnabled());
    EXPECT_TRUE(ui->alignBottomButton->isEnabled());
    QTest::mouseClick(ui->alignLeftButton, Qt::LeftButton);
    // Two added volumes made two steps, and aligning both together adds one more, not one for each
    // volume.
    EXPECT_EQ(stack->count(), 3);
    EXPECT_EQ(stack->undoText(), "Align Volumes");

    // Leaving the page leaves the window as it was.
    QTest::mouseClick(ui->freehandButton, Qt::LeftButton);
    // Freehand is left on deliberately. Without a cursor to remove and a button to release, the
    // checks after leaving the page would prove nothing.
    ASSERT_TRUE(hasViewCursor(gel));
    goBack(f);
    EXPECT_EQ(gel->zoomView()->handler(VolumeImageHandler::kToolId), nullptr);
    EXPECT_EQ(box->handlerId(), VolumeToolBoxWidget::kNoHandler);
    EXPECT_FALSE(hasViewCursor(gel));
    EXPECT_FALSE(ui->freehandButton->isChecked());
    EXPECT_EQ(gel->zoomView()->dragMode(), QGraphicsView::NoDrag);
}

TEST(VolumeTools, SettingsAreStepsAndFollowTheActiveDocument)
{
    Fixture f;
    DocumentWindow* a = f.open("Gel A");
    DocumentWindow* b = f.open("Gel B", 5);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Set on the manager directly and not through the controls, so these changes leave no steps
    // and the second document's stack can be expected empty later. The values 2, true and 7 come
    // back below as the regression entry, the origin box and the units entry.
    b->document()->volumeManager()->setBackgroundMethod(VolumeManager::GlobalBackground);
    b->document()->volumeManager()->setQuantitySettings(2, true, 7);
    // The first document must be the active one before the page opens, so that the controls start
    // from its settings and the later switch is a real change.
    f.activate(a);
    chooseTool(f, 5);
    auto* box = qobject_cast<VolumeToolBoxWidget*>(f.dock()->toolBox(5));
    ASSERT_NE(box, nullptr);
    const VolumeForm form(box);
    const VolumeForm* ui = &form;
    EXPECT_TRUE(ui->localButton->isChecked());
    EXPECT_EQ(ui->unitsComboBox->count(), 11);
    EXPECT_EQ(ui->unitsComboBox->itemText(0), "none");
    EXPECT_EQ(ui->regComboBox->count(), 3);
    EXPECT_EQ(ui->regComboBox->itemText(2), "Cubic Spline");

    UndoStack* stack = a->document()->undoStack();
    VolumeManager* manager = a->document()->volumeManager();
    clickIndicator(ui->globalButton);
    EXPECT_EQ(manager->backgroundMethod(), VolumeManager::GlobalBackground);
    EXPECT_EQ(stack->undoText(), "Change Volume Background Method");
    // The checked one again records a step that changes nothing.
    clickIndicator(ui->globalButton);
    // Two clicks on Global, two steps. The units, the regression and the origin then add one each,
    // which makes the five expected further down.
    EXPECT_EQ(stack->count(), 2);
    EXPECT_EQ(manager->backgroundMethod(), VolumeManager::GlobalBackground);

    // The page follows the index itself here, so setting it from code is enough; the colour boxes
    // need the user's signal as well.
    ui->unitsComboBox->setCurrentIndex(3);
    EXPECT_EQ(manager->quantitySettings().units, 3);
    EXPECT_EQ(stack->undoText(), "Change Volume Quantity Units");
    ui->regComboBox->setCurrentIndex(1);
    EXPECT_EQ(stack->undoText(), "Change Volume Regression Method");
    QTest::mouseClick(ui->originCheckBox, Qt::LeftButton);
    EXPECT_TRUE(manager->quantitySettings().forceThroughOrigin);
    EXPECT_EQ(stack->undoText(), "Change Volume Regression Origin");
    ASSERT_EQ(stack->count(), 5);

    // Undoing puts the controls back through the manager's signal, without a new step.
    stack->undo();
    stack->undo();
    stack->undo();
    // The three undone steps are, in turn, the origin, the regression and the units, so these
    // controls return to their first state. The two background steps still stand, which is why
    // Global stays checked.
    EXPECT_EQ(ui->unitsComboBox->currentIndex(), 0);
    EXPECT_EQ(ui->regComboBox->currentIndex(), 0);
    EXPECT_FALSE(ui->originCheckBox->isChecked());
    EXPECT_TRUE(ui->globalButton->isChecked());
    // Undone steps stay in the stack for redo, so the count remains 5 while the index falls to 5 -
    // 3 = 2. A control that recorded its own reset would disturb both numbers.
    EXPECT_EQ(stack->count(), 5);
    EXPECT_EQ(stack->index(), 2);

    // Another document: its settings, its own tool, and the old window let go.
    QTest::mouseClick(ui->rectangleButton, Qt::LeftButton);
    // The tool has to be active on the first window before the switch, or its removal there could
    // not be seen.
    ASSERT_TRUE(hasViewCursor(a));
    f.activate(b);
    EXPECT_EQ(a->zoomView()->handler(VolumeImageHandler::kToolId), nullptr);
    EXPECT_FALSE(hasViewCursor(a));
    EXPECT_EQ(a->zoomView()->dragMode(), QGraphicsView::NoDrag);
    auto* handler = dynamic_cast<VolumeImageHandler*>(b->zoomView()->handler(VolumeImageHandler::kToolId));
    ASSERT_NE(handler, nullptr);
    // The chosen tool survives the change of document and moves to the new window's handler. The
    // annotation page does the opposite and releases its button.
    EXPECT_TRUE(ui->rectangleButton->isChecked());
    EXPECT_EQ(handler->tool, VolumeImageHandler::DrawRectangle);
    EXPECT_TRUE(hasViewCursor(b));
    EXPECT_TRUE(ui->globalButton->isChecked());
    EXPECT_EQ(ui->regComboBox->currentIndex(), 2);
    EXPECT_EQ(ui->unitsComboBox->currentIndex(), 7);
    EXPECT_TRUE(ui->originCheckBox->isChecked());
    // Filling the controls with this document's settings must not be taken for the user changing
    // them.
    EXPECT_EQ(b->document()->undoStack()->count(), 0);
    // Changes on the old document no longer reach the controls.
    a->document()->volumeManager()->setQuantitySettings(0, false, 1);
    // The old document went to units 1; a connection left over from it would show 1 here and not
    // 7.
    EXPECT_EQ(ui->unitsComboBox->currentIndex(), 7);

    // The last window closes: the buttons go off and nothing is pushed anywhere.
    f.closeActive();
    // Two windows are open, so the second close is the one that leaves the page without a
    // document.
    f.closeActive();
    EXPECT_FALSE(ui->rectangleButton->isEnabled());
    // The page is left with no window to let go of; this must still release the button that was
    // checked before the documents closed.
    goBack(f);
    EXPECT_FALSE(ui->rectangleButton->isChecked());
}

TEST(AnnotationTools, AddButtonsCursorAndOneAnnotationPerClick)
{
    Fixture f;
    DocumentWindow* gel = f.open("Gel A");
    ASSERT_NE(gel, nullptr);
    gel->zoomView()->setZoom(1.0);
    // Hidden beforehand for the same reason as the volumes: the page has to switch them on itself.
    DisplaySettings hidden = gel->document()->displaySettings();
    hidden.showAnnotations = false;
    gel->document()->setDisplaySettings(hidden);

    ASSERT_TRUE(f.dock()->selector()->toolButton(4)->isEnabled());
    chooseTool(f, 4);
    auto* box = qobject_cast<AnnotationToolBoxWidget*>(f.dock()->toolBox(4));
    ASSERT_NE(box, nullptr);
    const AnnotationForm form(box);
    const AnnotationForm* ui = &form;
    EXPECT_TRUE(gel->document()->displaySettings().showAnnotations);
    // The page and the view must hold the same handler while the page is open, and neither may
    // have it after the page is left.
    ASSERT_NE(box->handler(), nullptr);
    EXPECT_EQ(gel->zoomView()->handler(AnnotationHandler::kToolId), box->handler());
    EXPECT_EQ(gel->zoomView()->graphicsScene()->editMode, GraphicsScene::AnnotationEditing);
    EXPECT_EQ(ui->infoLabel->text(), "While editing text, press Shift-Enter to add a line");
    // Nothing is selected and no tool is chosen, so a colour would have nothing to apply to.
    EXPECT_FALSE(ui->objectColor->isEnabled());
    EXPECT_EQ(ui->leftRotButton->text(), QString::fromUtf8("90\u00b0 Left"));

    // Text, then Arrow: one button, one cursor, and only the foreground colour for arrows.
    QTest::mouseClick(ui->addTextButton, Qt::LeftButton);
    EXPECT_TRUE(ui->addTextButton->isChecked());
    EXPECT_TRUE(ui->sizeComboBox->isEnabled());
    // This page uses the application's override cursor, a stack shared with everything else in the
    // program, where the volume page sets a cursor on the viewport. What it puts on the stack it
    // must take off again exactly once.
    EXPECT_TRUE(box->holdsOverrideCursor());
    QTest::mouseClick(ui->addArrowButton, Qt::LeftButton);
    EXPECT_FALSE(ui->addTextButton->isChecked());
    EXPECT_TRUE(ui->addArrowButton->isChecked());
    EXPECT_TRUE(ui->objectColor->isEnabled());
    EXPECT_FALSE(ui->bkgColor->isEnabled());
    EXPECT_FALSE(ui->fontComboBox->isEnabled());
    EXPECT_EQ(box->handler()->tool, AnnotationHandler::AddArrow);
    EXPECT_TRUE(box->handler()->addMode);
    // overrideCursor is null when none is set, so this must hold before the shape is read.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BitmapCursor);

    // A drag draws one arrow and ends the tool.
    AnnotationManager* annotations = gel->document()->annotationManager();
    const Mouse mouse{gel};
    mouse.drag(QPointF(200, 200), QPointF(260, 240));
    EXPECT_EQ(annotations->count(), 1);
    EXPECT_EQ(gel->document()->undoStack()->undoText(), "Annotation Arrow Created");
    EXPECT_FALSE(ui->addArrowButton->isChecked());
    EXPECT_EQ(box->handler()->tool, AnnotationHandler::NoTool);
    EXPECT_FALSE(box->handler()->addMode);
    // A tool that ended without giving its cursor back would leave a depth of 1.
    EXPECT_EQ(overrideCursorDepth(), 0);
    EXPECT_EQ(gel->zoomView()->dragMode(), QGraphicsView::RubberBandDrag);

    // A click places one text.
    QTest::mouseClick(ui->addTextButton, Qt::LeftButton);
    mouse.click(QPointF(100, 400));
    // The text counts as soon as the click has placed it, before a letter is typed. The name of
    // the step is read only after the Return that confirms the words.
    EXPECT_EQ(annotations->count(), 2);
    EXPECT_FALSE(ui->addTextButton->isChecked());
    EXPECT_EQ(overrideCursorDepth(), 0);
    gel->zoomView()->setFocus();
    QTest::keyClicks(gel->zoomView()->viewport(), "Lane 1");
    QTest::keyClick(gel->zoomView()->viewport(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(gel->document()->undoStack()->undoText(), "Annotation Text Created");

    // Leaving the page with Text checked gives the cursor back and lets go of the window.
    QTest::mouseClick(ui->addTextButton, Qt::LeftButton);
    // Text is checked and its cursor is in place when the page is left, so the checks below have
    // something to see given back.
    ASSERT_TRUE(box->holdsOverrideCursor());
    goBack(f);
    EXPECT_FALSE(box->holdsOverrideCursor());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(ui->addTextButton->isChecked());
    EXPECT_EQ(gel->zoomView()->handler(AnnotationHandler::kToolId), nullptr);
    EXPECT_EQ(box->handler(), nullptr);
    EXPECT_EQ(gel->zoomView()->graphicsScene()->editMode, GraphicsScene::NoEditing);
    EXPECT_EQ(gel->zoomView()->dragMode(), QGraphicsView::NoDrag);
}

TEST(AnnotationTools, StyleOfTheSelectionIsOneStepAndTheCursorIsOnlyOurs)
{
    Fixture f;
    DocumentWindow* a = f.open("Gel A");
    DocumentWindow* b = f.open("Gel B", 5);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    f.activate(a);
    AnnotationController* controller = a->document()->annotationController();
    // Both annotations are made through the controller, not drawn, so that their fonts, colours
    // and places are known exactly.
    AnnotationData text;
    text.setType(AnnotationData::kTextKind);
    text.setText(QStringLiteral("Marker"));
    text.setTextPoint(QPointF(100, 100));
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(13);
    text.setFont(font);
    text.setTextColor(Qt::red);
    // An alpha of 0 is what the background box shows as Transparent.
    text.setBackgroundColor(QColor(0, 0, 0, 0));
    controller->createAnnotation(text, false);
    AnnotationData arrow;
    arrow.setType(AnnotationData::kArrowKind);
    arrow.setArrowTip(QPointF(300, 300));
    arrow.setArrowEnd(QPointF(350, 330));
    arrow.setTextColor(Qt::blue);
    controller->createAnnotation(arrow, false);
    UndoStack* stack = a->document()->undoStack();
    // Later counts are relative to this one, so the test does not depend on how many steps the two
    // creations made.
    const int created = stack->count();

    chooseTool(f, 4);
    auto* box = qobject_cast<AnnotationToolBoxWidget*>(f.dock()->toolBox(4));
    ASSERT_NE(box, nullptr);
    const AnnotationForm form(box);
    const AnnotationForm* ui = &form;
    QGraphicsScene* scene = a->zoomView()->scene();
    const QList<AnnotationText*> texts = collectAnnotationTextItems(scene, LookupAll, -2);
    const QList<AnnotationArrow*> arrows = collectAnnotationArrowItems(scene, LookupAll, -2);
    ASSERT_EQ(texts.size(), 1);
    ASSERT_EQ(arrows.size(), 1);

    // One text: its look in the controls, 13 added at the end of the sizes.
    texts[0]->setSelected(true);
    EXPECT_TRUE(ui->sizeComboBox->isEnabled());
    // Aligning needs two selected items. A text and an arrow count together, so the button comes
    // on once the arrow joins the selection.
    EXPECT_FALSE(ui->alignLeftButton->isEnabled());
    EXPECT_EQ(ui->sizeComboBox->currentText(), "13");
    EXPECT_EQ(ui->sizeComboBox->currentIndex(), ui->sizeComboBox->count() - 1);
    EXPECT_EQ(ui->objectColor->currentColor(), QColor(Qt::red));
    EXPECT_EQ(ui->bkgColor->currentText(), "Transparent");
    // Showing the look of a selection changes the controls, and that must not be recorded as a
    // change of style.
    EXPECT_EQ(stack->count(), created);

    // Text first, then the arrow: all controls stay on, the arrow's colour shows.
    arrows[0]->setSelected(true);
    EXPECT_TRUE(ui->sizeComboBox->isEnabled());
    EXPECT_TRUE(ui->alignLeftButton->isEnabled());
    EXPECT_EQ(ui->objectColor->currentColor(), QColor(Qt::blue));
    EXPECT_EQ(stack->count(), created);

    // A colour for texts and arrows together is two steps, the texts' first;
    // size, font and background are one step each for the whole selection.
    AnnotationManager* manager = a->document()->annotationManager();
    // The ids let the checks ask the manager for the document's own data after each step instead
    // of relying on what the items on the scene hold.
    const int textId = texts[0]->annotationData().id();
    const int arrowId = arrows[0]->annotationData().id();
    chooseColor(ui->objectColor, Qt::darkGreen);
    EXPECT_EQ(stack->count(), created + 2);
    EXPECT_EQ(manager->annotation(textId).textColor(), QColor(Qt::darkGreen));
    EXPECT_EQ(manager->annotation(arrowId).textColor(), QColor(Qt::darkGreen));
    // The arrow's step was the last, so this takes the arrow back to blue while the text stays
    // dark green; the second undo returns the text to red.
    stack->undo();
    EXPECT_EQ(manager->annotation(textId).textColor(), QColor(Qt::darkGreen));
    EXPECT_EQ(manager->annotation(arrowId).textColor(), QColor(Qt::blue));
    stack->undo();
    EXPECT_EQ(manager->annotation(textId).textColor(), QColor(Qt::red));
    EXPECT_EQ(manager->annotation(arrowId).textColor(), QColor(Qt::blue));
    // Both colour steps are redone so that the counts below go on from created + 2 with nothing
    // left undone.
    stack->redo();
    stack->redo();

    // The arrow is still selected but has no part in the size; the whole selection gives one step.
    ui->sizeComboBox->setCurrentIndex(ui->sizeComboBox->findText("36"));
    EXPECT_EQ(stack->count(), created + 3);
    EXPECT_EQ(manager->annotation(textId).font().pointSize(), 36);
    ui->fontComboBox->setCurrentFont(QFont(QStringLiteral("Liberation Mono")));
    EXPECT_EQ(stack->count(), created + 4);
    // Compared with the font the box settled on, not with the name asked for, because a machine
    // without that font may show another. The size set just before must survive the change of
    // family.
    EXPECT_EQ(manager->annotation(textId).font().family(), ui->fontComboBox->currentFont().family());
    EXPECT_EQ(manager->annotation(textId).font().pointSize(), 36);
    chooseColor(ui->bkgColor, Qt::yellow);
    EXPECT_EQ(stack->count(), created + 5);
    EXPECT_EQ(manager->annotation(textId).backgroundColor(), QColor(Qt::yellow));
    // The same colour again is no step.
    chooseColor(ui->bkgColor, Qt::yellow);
    EXPECT_EQ(stack->count(), created + 5);
    // The text and the arrow turn together as one step.
    QTest::mouseClick(ui->rightRotButton, Qt::LeftButton);
    EXPECT_EQ(stack->count(), created + 6);

    // Typed sizes: part-way texts are not applied; a confirmed 1 becomes 2; above 1000 cannot be typed.
    QLineEdit* edit = ui->sizeComboBox->lineEdit();
    edit->selectAll();
    QTest::keyClicks(edit, "1");
    // A single 1 may be the beginning of 12 or 100, so nothing is applied until the entry is
    // confirmed.
    EXPECT_EQ(stack->count(), created + 6);
    QTest::keyClick(edit, Qt::Key_Return);
    // The confirmed 1 lies below the lowest size of 2 and is raised to it, in the box and in the
    // document.
    EXPECT_EQ(ui->sizeComboBox->currentText(), "2");
    EXPECT_EQ(manager->annotation(textId).font().pointSize(), 2);
    edit->selectAll();
    QTest::keyClicks(edit, "10000");
    // The first four characters make 1000, which is still allowed; the fifth would make 10000 and
    // is refused.
    EXPECT_EQ(edit->text(), "1000");

    // A busy cursor set by someone else survives the Text button's clicks.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QTest::mouseClick(ui->addTextButton, Qt::LeftButton);
    // The first click switches the tool on and this one switches it off again. Whatever the tool
    // put on the stack must go, and the wait cursor that was there before must stay.
    QTest::mouseClick(ui->addTextButton, Qt::LeftButton);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Counting also takes the wait cursor off, which the check for no override cursor after the
    // switch of documents relies on.
    EXPECT_EQ(overrideCursorDepth(), 1);

    // Another document while Text is checked: unchecked, cursor back, tool on the new window only.
    QTest::mouseClick(ui->addTextButton, Qt::LeftButton);
    ASSERT_TRUE(box->holdsOverrideCursor());
    f.activate(b);
    EXPECT_FALSE(ui->addTextButton->isChecked());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(a->zoomView()->handler(AnnotationHandler::kToolId), nullptr);
    EXPECT_TRUE(a->zoomView()->scene()->selectedItems().isEmpty());
    EXPECT_NE(b->zoomView()->handler(AnnotationHandler::kToolId), nullptr);
    // The new window has no selection and Text was released, so the style controls have nothing to
    // act on.
    EXPECT_FALSE(ui->sizeComboBox->isEnabled());
    goBack(f);
}

// A text read from a file may be smaller than the size box lets be typed: the
// box shows its size and passing through it changes nothing; a text within
// the box's range gets the box's own bottom back.
TEST(AnnotationTools, ASizeBelowTheBoxsRangePassesThroughUnchanged)
{
    Fixture f;
    DocumentWindow* a = f.open("Gel A");
    ASSERT_NE(a, nullptr);
    f.activate(a);
    AnnotationController* controller = a->document()->annotationController();
    // One size below the lowest that can be typed and one within the range. The points also set
    // the position, y 100 and y 1300, which keeps the two texts apart.
    for (const int points : {1, 13}) {
        AnnotationData text;
        text.setType(AnnotationData::kTextKind);
        text.setText(QStringLiteral("Size %1").arg(points));
        text.setTextPoint(QPointF(100, 100 * points));
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPointSize(points);
        text.setFont(font);
        text.setTextColor(Qt::red);
        text.setBackgroundColor(QColor(0, 0, 0, 0));
        controller->createAnnotation(text, false);
    }
    UndoStack* stack = a->document()->undoStack();
    const int created = stack->count();
    chooseTool(f, 4);
    auto* box = qobject_cast<AnnotationToolBoxWidget*>(f.dock()->toolBox(4));
    ASSERT_NE(box, nullptr);
    const AnnotationForm ui(box);
    AnnotationManager* manager = a->document()->annotationManager();
    QList<AnnotationText*> texts = collectAnnotationTextItems(a->zoomView()->scene(), LookupAll, -2);
    ASSERT_EQ(texts.size(), 2);
    // The order in which the scene's items are collected is not relied on; after this, index 0 is
    // the text of size 1.
    if (texts[0]->annotationData().font().pointSize() != 1)
        texts.swapItemsAt(0, 1);
    const int small = texts[0]->annotationData().id();
    const int usual = texts[1]->annotationData().id();
    QLineEdit* edit = ui.sizeComboBox->lineEdit();

    texts[0]->setSelected(true);
    EXPECT_EQ(ui.sizeComboBox->currentText(), "1");
    edit->setFocus();
    // Without the focus the Tab below would not leave the box, and the test would pass without
    // trying anything.
    ASSERT_TRUE(edit->hasFocus());
    // Losing the focus finishes the edit as Return does, and that is the moment at which a 1 could
    // be raised to 2 although the user typed nothing.
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_EQ(ui.sizeComboBox->currentText(), "1");
    EXPECT_EQ(manager->annotation(small).font().pointSize(), 1);
    EXPECT_EQ(stack->count(), created);

    // Deselected first, so that the size typed next reaches the text of size 13 and not both.
    texts[0]->setSelected(false);
    texts[1]->setSelected(true);
    EXPECT_EQ(ui.sizeComboBox->currentText(), "13");
    edit->selectAll();
    QTest::keyClicks(edit, "1");
    QTest::keyClick(edit, Qt::Key_Return);
    // The allowance for a 1 belonged to the other selection; here the same typed 1 is raised to 2
    // again.
    EXPECT_EQ(ui.sizeComboBox->currentText(), "2");
    EXPECT_EQ(manager->annotation(usual).font().pointSize(), 2);
    // The small text keeps its size, which shows that the change went to the selection alone.
    EXPECT_EQ(manager->annotation(small).font().pointSize(), 1);
    goBack(f);
}

// Both pages as the user sees them beside an open gel.
TEST(VolumeAndAnnotationTools, ScreenshotsOfBothPages)
{
    Fixture f;
    DocumentWindow* gel = f.open("Gel A");
    ASSERT_NE(gel, nullptr);
    // Maximized so that the gel fills the area beside the dock in the pictures.
    f.window->mdiArea()->activeSubWindow()->showMaximized();
    // For each page its tool id, the name of its picture, and a button whose being visible and
    // enabled shows that the page is really up.
    const struct
    {
        int id;
        const char* file;
        const char* firstButton;
    } pages[] = {{5, "volume-tools.png", "rectangleButton"}, {4, "annotation-tools.png", "addTextButton"}};
    for (const auto& page : pages) {
        chooseTool(f, page.id);
        // Grabbed earlier, the picture could show one page fading into the other.
        waitForFade(f);
        ToolBoxWidget* box = f.dock()->toolBox(page.id);
        auto* first = box->findChild<QPushButton*>(QLatin1String(page.firstButton));
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->isVisible());
        EXPECT_TRUE(first->isEnabled());
        // Everything on the page fits the narrow dock.
        EXPECT_LE(box->minimumSizeHint().width(), f.dock()->maximumWidth()) << page.file;
        // The grab and its check run every time; only writing the files depends on the environment
        // variable.
        const QImage shot = f.window->grab().toImage();
        EXPECT_FALSE(shot.isNull());
        saveShot(shot, QString::fromLatin1(page.file));
        saveShot(f.dock()->grab().toImage(), QStringLiteral("dock-") + QString::fromLatin1(page.file));
        // Back to the selector, where the next round has to click its tool button.
        goBack(f);
    }
}
