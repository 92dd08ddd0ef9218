/*
 * Tests the protocol editor window and its run panel: step buttons and pages, the status chain,
 * activation times and a simulated run. Editor opens a ProtocolWindow on a given record and
 * exposes its selector, page stack and settings, so a test acts on one part and checks that the
 * others follow. Times are tested by advancing a device clock instead of waiting. The run test
 * holds a fake imager inside each phase while it inspects the panel, and processes events until
 * the next state is reached.
 */
#include "FakeApplicationWindow.h"
#include "ProtocolRunFakes.h"
#include "ScopedDeviceClock.h"
#include "ScriptedDialogs.h"

#include "protocols/ProtocolSettings.h"
#include "protocols/StateMachine.h"
#include "protocols/StateMachineState.h"
#include "protocols/ui/ActivationControlWidget.h"
#include "protocols/ui/ImagePushButton.h"
#include "protocols/ui/ImagingControlWidget.h"
#include "protocols/ui/ProtocolStepWidget.h"
#include "protocols/ui/ProtocolStepsStack.h"
#include "protocols/ui/ProtocolWindow.h"
#include "protocols/ui/RunControlWidget.h"
#include "protocols/ui/RunStatusButtonItem.h"
#include "protocols/ui/RunStatusConnectorItem.h"
#include "protocols/ui/RunStatusView.h"
#include "protocols/ui/RunStatusWidget.h"
#include "protocols/ui/StepSelectorButton.h"
#include "protocols/ui/StepSelectorWidget.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

using namespace LumistoTest;

namespace {

// Agrees to each request to close a protocol window without deleting it; the window belongs to
// Editor.
class Main : public FakeApplicationWindow
{
public:
    bool closeProtocolWindow(ProtocolWindow*) override { return true; }
};

struct Editor
{
    explicit Editor(const ProtocolSettings& settings, bool modal = false)
        : window(new ProtocolWindow(settings, QStringLiteral("Gel"), QString(), false, modal, &main))
    {
    }
    explicit Editor(int type, bool modal = false) : Editor(ProtocolSettings(type), modal) {}
    // Runs before the members are destroyed, so the main window still exists while the editor
    // window goes. A null pointer is fine here, which lets a test delete the window itself.
    ~Editor() { delete window; }

    StepSelectorWidget* selector() const { return window->stepSelector(); }
    ProtocolStepsStack* stack() const { return window->stepsStack(); }
    ProtocolSettings& record() const { return *window->protocolSettings(); }
    // Clicks a step button on its tick box, or elsewhere on it.
    void click(int step, bool onBox) const
    {
        // The step must have a button: stepButton() gives null for activation on imager types 2 to
        // 4.
        StepSelectorButton* button = selector()->stepButton(step);
        // Both points lie at the same height: (9, 9) hits the tick box, and (120, 9) is far enough
        // to the right to miss it.
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, onBox ? QPoint(9, 9) : QPoint(120, 9));
    }

    ScriptedDialogs dialogs;
    Main main;
    // Declared after main because its initialiser passes the address of main, and members are
    // constructed in the order of their declaration.
    ProtocolWindow* window;
};

TEST(ProtocolEditor, StepsAndNumbersFollowTheImager)
{
    // An empty text means that the step has no button. Activation exists for type 1 only, so
    // imaging is number 2 there and number 1 elsewhere. The last case repeats type 2 as a modal
    // window, which loses the position button.
    const struct {
        int type;
        bool modal;
        QStringList buttons; // activation, imaging, detection, weight, output
        bool position;
    } cases[] = {
        {1, false, {"1. Gel Activation", "2. Gel Imaging", "3. Lane And Band Detection", "4. Analyze Molecular Weight",
                    "5. Specify Output"}, false},
        {2, false, {"", "1. Gel Imaging", "2. Lane And Band Detection", "3. Analyze Molecular Weight",
                    "4. Specify Output"}, true},
        {3, false, {"", "1. Gel Imaging", "2. Lane And Band Detection", "3. Analyze Molecular Weight",
                    "4. Specify Output"}, true},
        {4, false, {"", "1. Gel Imaging", "2. Lane And Band Detection", "3. Analyze Molecular Weight",
                    "4. Specify Output"}, false},
        {2, true, {"", "1. Gel Imaging", "2. Lane And Band Detection", "3. Analyze Molecular Weight",
                   "4. Specify Output"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << (c.modal ? " modal" : ""));
        Editor editor(c.type, c.modal);
        for (int step = 1; step <= 5; ++step) {
            StepSelectorButton* button = editor.selector()->stepButton(step);
            // Steps count from 1 and the list from 0, so step 3 reads buttons[2], which is "2.
            // Lane And Band Detection" for type 2.
            const QString expected = c.buttons[step - 1];
            // Catches a missing button as well as an unexpected one, and ends the test before a
            // null button is used.
            ASSERT_EQ(button != nullptr, !expected.isEmpty()) << step;
            if (!button)
                continue;
            EXPECT_EQ(button->text(), expected);
            // The header carries the same number as the button.
            if (!editor.stack()->hasPage(step))
                continue;
            editor.stack()->showStep(static_cast<ProtocolWindow::EProtocolStep>(step), false);
            // The first three characters are the number, the dot and the space, such as "2. "; the
            // words after them may differ between header and button.
            EXPECT_TRUE(editor.stack()->headerLabel()->text().startsWith(expected.left(3))) << step;
        }
        EXPECT_EQ(editor.stack()->hasPage(ProtocolWindow::StepActivation), c.type == 1);
        EXPECT_EQ(editor.selector()->positionButton() != nullptr, c.position);
        EXPECT_EQ(editor.selector()->runButton() != nullptr, !c.modal);
        editor.stack()->showStep(ProtocolWindow::StepSummary, false);
        EXPECT_EQ(editor.stack()->headerLabel()->text(), "Protocol Summary");
    }
}

TEST(ProtocolEditor, TicksSwitchStepsAndKeepDetectionUnderMolecularWeight)
{
    // Type 1 is the imager with all five steps. Detection and molecular weight start on and the
    // report off, so the effect of each first click is known.
    ProtocolSettings settings(1);
    settings.setEnableDetection(true);
    settings.setEnableMwAnalysis(true);
    settings.setEnableReport(false);
    Editor editor(settings);
    editor.window->show();
    // Reads the tick from the button, not from the record, so a disagreement between the two is
    // noticed.
    const auto ticked = [&](int step) { return editor.selector()->stepButton(step)->enableState(); };

    // Detection off takes molecular weight with it; the click also shows the page.
    editor.click(ProtocolWindow::StepDetection, true);
    EXPECT_FALSE(editor.record().enableDetection());
    EXPECT_FALSE(editor.record().enableMwAnalysis());
    EXPECT_FALSE(ticked(ProtocolWindow::StepMolecularWeight));
    EXPECT_EQ(editor.stack()->currentPage(), editor.stack()->page(ProtocolWindow::StepDetection));
    // A switched-off step can still be looked at, but its page is disabled and takes no edits.
    EXPECT_FALSE(editor.stack()->currentPage()->isEnabled());
    EXPECT_TRUE(editor.window->isModified());

    // Molecular weight on needs detection and switches it on.
    editor.click(ProtocolWindow::StepMolecularWeight, true);
    EXPECT_TRUE(editor.record().enableMwAnalysis());
    EXPECT_TRUE(editor.record().enableDetection());
    EXPECT_TRUE(ticked(ProtocolWindow::StepDetection));
    EXPECT_TRUE(editor.stack()->currentPage()->isEnabled());

    // Molecular weight off leaves detection on; a click beside the box only shows the page.
    editor.click(ProtocolWindow::StepMolecularWeight, true);
    EXPECT_TRUE(editor.record().enableDetection());
    editor.click(ProtocolWindow::StepOutput, false);
    // The report was off from the start, so this shows that the click beside the box did not tick
    // it.
    EXPECT_FALSE(editor.record().enableReport());
    EXPECT_EQ(editor.stack()->currentPage(), editor.stack()->page(ProtocolWindow::StepOutput));
    EXPECT_FALSE(editor.stack()->currentPage()->isEnabled());
    editor.click(ProtocolWindow::StepOutput, true);
    EXPECT_TRUE(editor.record().enableReport());
    EXPECT_TRUE(editor.stack()->currentPage()->isEnabled());

    // The imaging tick is fixed, and a page edit shows as a modified protocol.
    editor.click(ProtocolWindow::StepImaging, true);
    EXPECT_TRUE(ticked(ProtocolWindow::StepImaging));
    // Clears the modified state left by the clicks above; otherwise the check after the radio
    // button would pass without it.
    editor.window->setSaved();
    editor.stack()->page(ProtocolWindow::StepActivation)->findChild<QRadioButton*>("shortRadioButton")->click();
    EXPECT_TRUE(editor.window->isModified());

    // A new switch while a fade still runs replaces the fade.
    editor.stack()->showStep(ProtocolWindow::StepSummary);
    // A QPointer turns null when its object is destroyed, which is how the test sees the first
    // fade disappear.
    QPointer<FaderWidget> first = editor.stack()->runningFade();
    ASSERT_FALSE(first.isNull());
    editor.stack()->showStep(ProtocolWindow::StepImaging);
    // Objects released with deleteLater() normally wait for the event loop. No loop runs here, so
    // their deletion is carried out by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_NE(editor.stack()->runningFade(), nullptr);
}

TEST(ProtocolEditor, DefaultProtocolModeSwapsTheRunButtons)
{
    Editor editor(1);
    editor.selector()->setDefaultProtocolMode(true);
    // isHidden() reports whether the button itself was hidden, so it works although the window is
    // not shown; isVisible() would be false for both buttons.
    EXPECT_TRUE(editor.selector()->runButton()->isHidden());
    EXPECT_FALSE(editor.selector()->imageRunButton()->isHidden());
    EXPECT_EQ(editor.selector()->imageRunButton()->objectName(), "BigFatGreenButton");
    editor.selector()->setDefaultProtocolMode(false);
    EXPECT_FALSE(editor.selector()->runButton()->isHidden());

    Editor modal(1, true);
    // A modal editor has neither of the two buttons, so the switch must cope with having nothing
    // to swap.
    modal.selector()->setDefaultProtocolMode(true);
    EXPECT_EQ(modal.selector()->runButton(), nullptr);
    EXPECT_EQ(modal.selector()->findChildren<ImagePushButton*>().size(), 0);
}

// The output page reads the record when it is hidden; a shown window deleted
// on that page must not let it read a record already gone.
TEST(ProtocolEditor, DeletingAShownWindowOnTheOutputPage)
{
    Editor editor(1);
    editor.window->show();
    editor.stack()->showStep(ProtocolWindow::StepOutput, false);
    // Nothing is compared afterwards: the test is that this deletion runs through. The window has
    // to be shown first, because only then does deleting it hide the page.
    delete editor.window;
    // Keeps the destructor of Editor from deleting the window a second time.
    editor.window = nullptr;
}

TEST(RunStatusChain, PlacesButtonsAndArrows)
{
    RunStatusView view;
    const bool off[] = {false, false, true, false, false};
    for (int i = 0; i < 5; ++i) {
        // The last button gets no arrow, so five buttons give four. The final argument tells
        // whether the next step is off, and i < 4 keeps the index inside the array. For i = 1 it
        // is true; the arrow after step index 2 turns grey because that button is itself off.
        view.addStateItem(new RunStatusButtonItem(QRect(QPoint(0, 0), QPoint(59, 29)), QString::number(i), off[i], true),
                          i == 4, i < 4 && off[i + 1]);
    }
    QList<qreal> buttons;
    QList<QPair<qreal, QColor>> arrows;
    // The expected lists depend on this order: items with equal z values stack in the order they
    // were added, so positions run from left to right.
    for (QGraphicsItem* item : view.scene()->items(Qt::AscendingOrder)) {
        if (dynamic_cast<RunStatusButtonItem*>(item))
            buttons << item->x();
        else if (auto* arrow = dynamic_cast<RunStatusConnectorItem*>(item))
            arrows << qMakePair(arrow->x(), arrow->pen().color());
    }
    // A QRect from (0, 0) to (59, 29) includes both corners and is 60 wide. With starts 100 apart,
    // 40 remain between neighbours for the arrow.
    EXPECT_EQ(buttons, (QList<qreal>{10, 110, 210, 310, 410}));
    ASSERT_EQ(arrows.size(), 4);
    const QColor grey(192, 192, 192);
    // The arrows on both sides of the switched-off third step are grey.
    const QList<QPair<qreal, QColor>> expected{
        {79, Qt::black}, {179, grey}, {279, grey}, {379, Qt::black}};
    EXPECT_EQ(arrows, expected);
}

TEST(RunStatusChain, ButtonsTakeTheColourOfTheirState)
{
    const QColor yellowTop(250, 235, 151), greenTop(170, 194, 147), redTop(255, 62, 62);
    // Neutral buttons take their top colour from the application palette, which can vary with the
    // style, so it is read here and not written as a number.
    const QColor paletteTop = QApplication::palette().color(QPalette::Light);
    // An error shows red even when the state is done, and a switched-off button stays neutral even
    // when done. Pulsing needs a button that allows it, a running state and no waiting; if one of
    // these is missing, the button stands still.
    const struct {
        bool switchedOff;
        bool pulse;
        EStateState run;
        EStateDisplayState display;
        bool waiting;
        QColor top;
        bool pulsing;
    } cases[] = {
        {false, true, StateNotRun, DisplayNormal, false, paletteTop, false},
        {false, true, StateNotRun, DisplayCurrent, false, yellowTop, false},
        {false, true, StateRunning, DisplayCurrent, false, yellowTop, true},
        {false, true, StateRunning, DisplayCurrent, true, yellowTop, false},
        {false, false, StateRunning, DisplayCurrent, false, yellowTop, false},
        {false, true, StateDone, DisplayNormal, false, greenTop, false},
        {false, true, StateRunning, DisplayError, false, redTop, true},
        {false, true, StateDone, DisplayError, false, redTop, false},
        {true, true, StateDone, DisplayNormal, false, paletteTop, false},
    };
    for (const auto& c : cases) {
        RunStatusButtonItem item(QRect(QPoint(0, 0), QPoint(59, 29)), "Imaging", c.switchedOff, c.pulse);
        item.runStateChanged(c.run, c.display, c.waiting);
        EXPECT_EQ(item.fillColors().first, c.top) << c.run << " " << c.display << " off " << c.switchedOff;
        EXPECT_EQ(item.isPulsing(), c.pulsing) << c.run << " " << c.display << " waiting " << c.waiting;
        // The outline depends on the switch alone, whatever the run state, display state or
        // waiting flag.
        EXPECT_EQ(item.outlineColor(), c.switchedOff ? QColor(160, 160, 164) : QColor(Qt::black));
        // A finished button is back at its base size.
        if (!c.pulsing)
            EXPECT_EQ(item.rect(), QRectF(0, 0, 60, 30));
    }
}

TEST(RunPanel, ActivationTimesOnTheDeviceClock)
{
    ScopedDeviceClock clock;
    // Mode 0 takes 150 seconds and modes 1 and 2 take 300; a simulated imager takes 20 in both
    // modes tried.
    const struct {
        int mode;
        bool simulated;
        int seconds;
    } lengths[] = {{1, false, 300}, {0, false, 150}, {2, false, 300}, {1, true, 20}, {0, true, 20}};
    for (const auto& c : lengths) {
        ProtocolSettings settings(1);
        settings.setActivationMode(c.mode);
        EXPECT_EQ(ActivationControlWidget::activationLength(settings, c.simulated), c.seconds) << c.mode;
    }

    // The same lengths as the panel shows them before any time has passed: 300 seconds is 05:00
    // and 150 seconds is 02:30.
    const struct {
        int mode;
        QString remaining;
    } resets[] = {{1, "05:00"}, {0, "02:30"}};
    for (const auto& c : resets) {
        ProtocolSettings settings(1);
        settings.setActivationMode(c.mode);
        Editor editor(settings);
        RunControlWidget* panel = editor.window->runControl();
        panel->showControls(RunControlWidget::ActivationControls);
        ActivationControlWidget* page = panel->activationControl();
        EXPECT_EQ(page->elapsedLabel()->text(), "00:00");
        EXPECT_EQ(page->remainingLabel()->text(), c.remaining);
        EXPECT_EQ(page->progressBar()->value(), 0);
    }

    ProtocolSettings settings(1);
    settings.setActivationMode(0);
    Editor editor(settings);
    RunControlWidget* panel = editor.window->runControl();
    panel->showControls(RunControlWidget::ActivationControls);
    // The activation must be running before the clock is advanced, or the 75 seconds would not
    // count as elapsed.
    panel->updateProgress();
    ActivationControlWidget* page = panel->activationControl();
    EXPECT_TRUE(page->isRunning());
    clock.advance(std::chrono::seconds(75));
    // Advancing the clock does not refresh the page, so the labels and the bar are updated
    // explicitly before they are read.
    page->updateTimes();
    EXPECT_EQ(page->elapsedLabel()->text(), "01:15");
    EXPECT_EQ(page->remainingLabel()->text(), "01:15");
    // 75 of 150 seconds is half, so elapsed and remaining time are equal and the bar stands at 50.
    EXPECT_EQ(page->progressBar()->value(), 50);
    // Past the end the elapsed time goes on, the rest stays at zero and the bar full.
    clock.advance(std::chrono::seconds(200));
    page->updateTimes();
    // 75 + 200 = 275 seconds, or 04:35, which is 125 more than the activation lasts; the elapsed
    // time is not cut off at the end.
    EXPECT_EQ(page->elapsedLabel()->text(), "04:35");
    EXPECT_EQ(page->remainingLabel()->text(), "00:00");
    EXPECT_EQ(page->progressBar()->value(), 100);
    page->stop();
    EXPECT_FALSE(page->isRunning());

    // A page number the panel does not know keeps the page shown.
    panel->showControls(7);
    EXPECT_EQ(panel->currentPage(), RunControlWidget::ActivationControls);
}

// A simulated Nimbra run: the panel shows each phase's page as the states
// pass, and the chain shows one button per state.
TEST(RunPanel, PagesFollowTheRunStates)
{
    // Only activation and imaging stay on, which keeps the run to two phases; the three steps
    // switched off here are counted again in the chain.
    ProtocolSettings settings(1);
    settings.setEnableDetection(false);
    settings.setEnableMwAnalysis(false);
    settings.setEnableReport(false);
    Editor editor(settings);
    FakeImagerManager manager;
    FakeImager& imager = manager.add(1);
    // Each flag turns true once its phase has begun. They are atomic so that a callback on another
    // thread can set them while the test polls.
    std::atomic<bool> activating{false}, imaging{false};
    // The callback holds the activation until it is stopped or skipped, so the panel can be
    // inspected in mid-phase without depending on timing.
    imager.activation = [&](FakeImager&, ImagerRunState& state) {
        waitForStopOrSkip(state, activating);
        return false;
    };
    imager.acquisition = [&](FakeImager&, ImagerRunState& state) {
        FakeImager::postPreview(state);
        waitForStopOrSkip(state, imaging);
        return false;
    };
    RunControlWidget* panel = editor.window->runControl();
    editor.window->onRunClicked();
    // The imager entering its phase and the panel changing its page are separate events, so each
    // gets its own wait. A failed wait ends the test, as the later clicks would meet the wrong
    // state.
    ASSERT_TRUE(processUntil([&] { return activating.load(); }));
    ASSERT_TRUE(processUntil([&] { return panel->currentPage() == RunControlWidget::ActivationControls; }));
    // The simulated imager activates for its short time.
    EXPECT_EQ(panel->activationControl()->remainingLabel()->text(), "00:20");
    RunStatusView* chain = editor.window->runStatus()->statusView();
    EXPECT_EQ(chain->buttonCount(), 5);
    // The fifth button starts at 410 and ends at 470; the margin of 10 that stands before the
    // first button makes 480.
    EXPECT_EQ(chain->sceneRect(), QRectF(0, 0, 480, 30));
    int switchedOff = 0;
    for (QGraphicsItem* item : chain->scene()->items())
        if (auto* button = dynamic_cast<RunStatusButtonItem*>(item))
            switchedOff += button->isSwitchedOff() ? 1 : 0;
    EXPECT_EQ(switchedOff, 3);

    // Ends the activation, not the run: the blocked callback returns and the machine goes on to
    // imaging.
    panel->activationControl()->stopButton()->click();
    ASSERT_TRUE(processUntil([&] { return imaging.load(); }));
    ASSERT_TRUE(processUntil([&] { return panel->currentPage() == RunControlWidget::ImagingControls; }));
    // The imaging page can be up before the exposure is counted, so the bar and the message are
    // read after counting has begun.
    ASSERT_TRUE(processUntil([&] { return panel->imagingControl()->isCounting(); }));
    EXPECT_EQ(panel->imagingControl()->progressBar()->maximum(), 3000);
    EXPECT_EQ(panel->imagingControl()->messageLabel()->text(), "Exposing...");

    // The imaging callback is still waiting here, and stopping the machine releases it. The wait
    // that follows matters because the callbacks refer to local flags, which must outlive the run.
    editor.window->stateMachine()->stopMachine();
    ASSERT_TRUE(processUntil([&] { return !editor.window->isRunning(); }));
    EXPECT_FALSE(panel->activationControl()->isRunning());
}

} // namespace
