// The Analysis Tool Box on the main window, driven as a user drives it: the
// selector, the lane and band tool boxes' buttons, the band detection dialog,
// the mouse on the image in each editing mode, and documents that change or
// close while a tool is chosen.
#include "ToolBoxFixture.h"

#include "document/DisplaySettings.h"
#include "controllers/LaneAndBandController.h"
#include "protocols/ui/FeatureStepWidget.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/ui/AnalysisDialog.h"
#include "protocols/ui/BandDetectionDialog.h"
#include "toolboxes/LaneSelectorWidget.h"
#include "toolboxes/ToolBoxAnimationWidget.h"
#include "toolboxes/ToolBoxTitleWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMouseEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimeLine>
#include <QSpinBox>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace ToolBoxTest;

namespace {

// A control of a form by its object name.
template <class T = QPushButton>
T* control(QObject* parent, const char* name)
{
    T* found = parent->findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QStringList undoTexts(UndoStack* stack)
{
    QStringList texts;
    for (int i = 0; i < stack->count(); ++i)
        texts << stack->text(i);
    return texts;
}

} // namespace

TEST(ToolBoxDock, FollowsTheDocumentsAndSwitchesPages)
{
    Fixture f;
    ToolBoxDock* dock = f.dock();
    ASSERT_NE(dock, nullptr);
    EXPECT_TRUE(dock->isVisible());
    EXPECT_EQ(dock->maximumWidth(), 165);
    EXPECT_EQ(dock->currentPage(), 0);
    EXPECT_EQ(dock->titleBar()->title(), "Analysis Tool Box");
    EXPECT_FALSE(dock->titleBar()->backButton()->isEnabled());
    // No document: the selector cannot be used.
    EXPECT_FALSE(dock->pages()->isEnabled());

    DocumentWindow* gel = f.open("Gel A");
    ASSERT_NE(gel, nullptr);
    EXPECT_TRUE(dock->pages()->isEnabled());

    f.chooseLaneAndBands();
    EXPECT_EQ(dock->currentPage(), 2);
    EXPECT_EQ(dock->titleBar()->title(), "Lane and Bands");
    EXPECT_TRUE(dock->titleBar()->backButton()->isEnabled());
    EXPECT_TRUE(f.laneBand()->isActive());
    ASSERT_NE(dock->fader(), nullptr);
    EXPECT_EQ(dock->fader()->fadeDuration(), 500);

    // A second switch while the fade runs replaces the fader.
    QPointer<FaderWidget> first = dock->fader();
    QTest::mouseClick(dock->titleBar()->backButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(dock->currentPage(), 0);
    EXPECT_EQ(dock->titleBar()->title(), "Analysis Tool Box");
    EXPECT_FALSE(dock->titleBar()->backButton()->isEnabled());
    EXPECT_FALSE(f.laneBand()->isActive());
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    ASSERT_NE(dock->fader(), nullptr);
    EXPECT_NE(dock->fader(), first.data());

    // Closing the last document disables the pages again.
    f.closeActive();
    EXPECT_FALSE(dock->pages()->isEnabled());
}

TEST(ToolBoxDock, TitleSizeSelectorSizesAndTheCollapsingStrip)
{
    ToolBoxTitleWidget title(QStringLiteral("Analysis Tool Box"));
    const int base = title.basePointSize();
    title.setTitle(QStringLiteral("Tools")); // short enough for any font
    EXPECT_EQ(title.titleLabel()->font().pointSize(), base);
    title.setTitle(QStringLiteral("MW Analysis Tools")); // 17 characters: a point smaller at least
    EXPECT_LE(title.titleLabel()->font().pointSize(), base - 1);
    // Every page title fits the capped label whatever the system font.
    for (const char* text : {"Analysis Tool Box", "Image Tools", "Lane and Bands", "MW Analysis Tools", "Quantity Tools",
                             "Annotation Tools", "Volume Tools"}) {
        title.setTitle(QString::fromLatin1(text));
        EXPECT_LE(title.titleLabel()->fontMetrics().horizontalAdvance(QString::fromLatin1(text)),
                  title.titleLabel()->maximumWidth())
            << text;
    }
    {
        // At 125 % the font grows by a quarter while the dock keeps its width:
        // the bar beside its two buttons leaves the label less than its cap,
        // and every title fits the room it is given.
        const QFont previous = QApplication::font();
        QFont larger = previous;
        larger.setPointSizeF(previous.pointSizeF() * 1.25);
        QApplication::setFont(larger);
        ToolBoxTitleWidget bar(QStringLiteral("Analysis Tool Box"));
        bar.resize(165, bar.sizeHint().height());
        bar.show();
        for (const char* text : {"Analysis Tool Box", "MW Analysis Tools", "Annotation Tools", "Tools"}) {
            bar.setTitle(QString::fromLatin1(text));
            QApplication::processEvents();
            const QLabel* label = bar.titleLabel();
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width()) << text;
        }
        EXPECT_EQ(bar.titleLabel()->font().pointSize(), bar.basePointSize()); // "Tools" takes the full size again
        QApplication::setFont(previous);
    }

    EXPECT_EQ(ToolBoxSelectorWidget::iconSizeFor(899), 55);
    EXPECT_EQ(ToolBoxSelectorWidget::captionSpacingFor(899), 10);
    EXPECT_EQ(ToolBoxSelectorWidget::iconSizeFor(900), 80);
    EXPECT_EQ(ToolBoxSelectorWidget::captionSpacingFor(900), 20);

    Fixture f;
    ToolBoxDock* dock = f.dock();
    const int width = dock->width();
    QTest::mouseClick(dock->titleBar()->hideButton(), Qt::LeftButton);
    EXPECT_EQ(dock->outerStack()->currentIndex(), 1);
    // A press while the strip slides changes nothing.
    QTest::mousePress(dock->animation(), Qt::LeftButton);
    QTimeLine* line = dock->animation()->timeLine();
    QSignalSpy finished(line, &QTimeLine::finished);
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_TRUE(dock->animation()->isCollapsed());
    EXPECT_EQ(dock->maximumWidth(), 20);
    QTest::mousePress(dock->animation(), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_FALSE(dock->animation()->isCollapsed());
    EXPECT_EQ(dock->outerStack()->currentIndex(), 0);
    EXPECT_EQ(dock->maximumWidth(), width);
}

// The road of one request: open a scan, choose Lane and Bands, Automatic,
// then Detect Bands at each sensitivity; each detection is one undo step.
TEST(LaneAndBandTools, AutomaticLanesThenBandsAtEachSensitivityThroughTheButtons)
{
    Fixture f;
    DocumentWindow* gel = f.open("Gel A");
    ASSERT_NE(gel, nullptr);
    UndoStack* stack = gel->document()->undoStack();
    f.chooseLaneAndBands();
    LaneToolBoxWidget* lanes = f.lanes();

    // Without lanes only the lane finder can be used.
    EXPECT_TRUE(control(lanes, "autoCreateButton")->isEnabled());
    EXPECT_TRUE(control(lanes, "manualCreateButton")->isEnabled());
    for (QWidget* w : {static_cast<QWidget*>(control<QWidget>(lanes, "resizeFrameButton")), static_cast<QWidget*>(control<QWidget>(lanes, "moveLaneButton")),
                       static_cast<QWidget*>(control<QWidget>(lanes, "deleteFrameButton")), static_cast<QWidget*>(control<QWidget>(lanes, "bkgGroupBox"))})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();

    QTest::mouseClick(control(lanes, "autoCreateButton"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(f.dialogs.messages().isEmpty()) << f.dialogs.lastText().toStdString();
    LaneAndBandManager* manager = gel->document()->laneAndBandManager();
    ASSERT_EQ(manager->laneFrameCount(), 1);
    EXPECT_EQ(manager->laneFrame(0)->lanes().size(), 6u);
    EXPECT_EQ(undoTexts(stack), QStringList({"Automatic Create Lanes"}));
    ASSERT_NE(Fixture::frameItem(gel), nullptr);
    EXPECT_EQ(Fixture::toolMode(gel), 0);
    EXPECT_TRUE(control(lanes, "moveLaneButton")->isEnabled());
    EXPECT_TRUE(control(lanes, "deleteFrameButton")->isEnabled());
    EXPECT_TRUE(control<QWidget>(lanes, "bkgGroupBox")->isEnabled());

    f.showBandsTab();
    BandToolBoxWidget* bands = f.bands();
    EXPECT_TRUE(control(bands, "addButton")->isEnabled());
    EXPECT_FALSE(control(bands, "adjustButton")->isEnabled());
    EXPECT_FALSE(control(bands, "deleteButton")->isEnabled());

    // In one dialog run: low, high, then custom 40; each is one step.
    struct Run
    {
        const char* radio;
        int mode;
        int bands;
    };
    QList<Run> runs;
    f.dialogs.work([&](QDialog& shown) {
        auto& dialog = static_cast<BandDetectionDialog&>(shown);
        EXPECT_EQ(dialog.windowTitle(), "Band Detection - Gel A");
        EXPECT_EQ(dialog.laneSelector()->laneCombo()->count(), 6);
        EXPECT_EQ(dialog.laneSelector()->laneCombo()->itemText(5), "6");
        FeatureStepWidget* step = dialog.detectionStep();
        auto* low = control<QRadioButton>(step, "lowRadioButton");
        auto* high = control<QRadioButton>(step, "highRadioButton");
        auto* custom = control<QRadioButton>(step, "customRadioButton");
        auto* sensitivity = control<QSpinBox>(step, "sensSpinBox");
        for (QRadioButton* radio : {low, high, custom}) {
            // On the indicator: a stretched radio button takes clicks on its indicator and text only.
            QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
            if (radio == custom) {
                EXPECT_TRUE(sensitivity->isEnabled());
                sensitivity->setValue(40);
            } else {
                EXPECT_FALSE(sensitivity->isEnabled());
            }
            const int before = stack->count();
            QTest::mouseClick(dialog.detectButton(), Qt::LeftButton);
            EXPECT_EQ(stack->count(), before + 1);
            EXPECT_EQ(stack->undoText(), "Detected Bands");
            runs.append({qPrintable(radio->objectName()), dialog.protocolSettings()->bandDetectionMode(),
                         Fixture::bandCount(gel)});
        }
        QTest::mouseClick(dialog.closeButton(), Qt::LeftButton);
        return dialog.result();
    });
    QTest::mouseClick(control(bands, "detectBandsButton"), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(f.dialogs.dialogRunCount(), 1);
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs[0].mode, 0);
    EXPECT_EQ(runs[1].mode, 1);
    EXPECT_EQ(runs[2].mode, 2);
    // The gel's 36 bands are found at the low setting; more sensitivity finds no fewer.
    EXPECT_GE(runs[0].bands, 30);
    EXPECT_LE(runs[0].bands, runs[1].bands);
    EXPECT_EQ(undoTexts(stack), QStringList({"Automatic Create Lanes", "Detected Bands", "Detected Bands",
                                             "Detected Bands"}));
    // The choice stays with the document.
    ProtocolSettings* own = gel->document()->protocolSettings();
    EXPECT_TRUE(own->enableDetection());
    EXPECT_EQ(own->bandDetectionMode(), 2);
    EXPECT_EQ(own->bandSensitivity(), 40);
    EXPECT_TRUE(control(bands, "adjustButton")->isEnabled());
    EXPECT_TRUE(control(bands, "deleteButton")->isEnabled());

    // Each step undoes on its own; the frame goes with the last.
    stack->undo();
    EXPECT_EQ(Fixture::bandCount(gel), runs[1].bands);
    stack->undo();
    stack->undo();
    EXPECT_EQ(Fixture::bandCount(gel), 0);
    EXPECT_FALSE(control(bands, "adjustButton")->isEnabled());
    EXPECT_EQ(manager->laneFrameCount(), 1);
    stack->undo();
    EXPECT_EQ(manager->laneFrameCount(), 0);
    EXPECT_FALSE(control(bands, "addButton")->isEnabled());
}

namespace {

using OstrelNative::FloatPoint;

struct MouseOnImage
{
    DocumentWindow* window;

    QPoint at(const FloatPoint& p) const { return window->zoomView()->mapFromScene(QPointF(p.x, p.y)); }

    void send(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) const
    {
        QWidget* viewport = window->zoomView()->viewport();
        QMouseEvent event(type, QPointF(pos), QPointF(pos), QPointF(viewport->mapToGlobal(pos)), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }

    // Press, a few moves and a release; then the item's queued request is answered.
    void drag(const FloatPoint& from, const FloatPoint& to) const
    {
        const QPoint a = at(from), b = at(to);
        send(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
        for (int step = 1; step <= 4; ++step)
            send(QEvent::MouseMove, a + (b - a) * step / 4, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
        QApplication::processEvents();
    }

    void click(const FloatPoint& where) const
    {
        send(QEvent::MouseButtonPress, at(where), Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, at(where), Qt::LeftButton, Qt::NoButton);
        QApplication::processEvents();
    }
};

const OstrelNative::Lane& laneAt(DocumentWindow* window, int index)
{
    return *window->document()->laneAndBandManager()->laneFrame(0)->lanes()[static_cast<std::size_t>(index)];
}

} // namespace

// Each editing mode with the mouse on the image: what changes in the model,
// and which mode and button are in force afterwards.
TEST(LaneAndBandTools, EditModesTurnClicksAndDragsIntoOneStepAndTheNextMode)
{
    Fixture f;
    DocumentWindow* gel = f.open("Gel A");
    ASSERT_NE(gel, nullptr);
    gel->zoomView()->setZoom(1.0);
    QApplication::processEvents();
    QString error;
    LaneAndBandController* controller = gel->document()->laneAndBandController();
    const int32_t frameId = controller->detectLanes(error, nullptr);
    ASSERT_GE(frameId, 0);
    controller->detectBands(ProtocolSettings(), frameId, -1, nullptr);
    UndoStack* stack = gel->document()->undoStack();
    f.chooseLaneAndBands();
    const MouseOnImage mouse{gel};

    enum Action { Click, Drag };
    struct Case
    {
        int tab;
        const char* button;
        Action action;
        std::function<FloatPoint()> from;
        FloatPoint by; // drag offset
        const char* step;
        int laneDelta;
        int bandDelta;
        int nextMode;
        const char* nextButton;
    };
    const QList<Case> cases = {
        {0, "resizeFrameButton", Drag, [&] { return gel->document()->laneAndBandManager()->laneFrame(0)->topLeft(); },
         // The lanes are fitted anew and lose their bands.
         FloatPoint(-12.0f, 9.0f), "Resize All Lanes", 0, -Fixture::bandCount(gel), 1, "resizeFrameButton"},
        {0, "moveLaneButton", Drag, [&] { return laneAt(gel, 2).bands()[1]->peakPoint(); }, FloatPoint(10.0f, 0.0f),
         "Move Lane", 0, -static_cast<int>(laneAt(gel, 2).bands().size()), 3, "moveLaneButton"},
        {0, "deleteLaneButton", Click, [&] { return laneAt(gel, 4).pointAt(0.05, OstrelNative::Lane::CentreLine); },
         FloatPoint(), "Delete Lane", -1, -static_cast<int>(laneAt(gel, 4).bands().size()), 7, "deleteLaneButton"},
        // A lane added with the mouse is moved next.
        {0, "addLaneButton", Click,
         [&] {
             const FloatPoint a = laneAt(gel, 0).pointAt(0.5, OstrelNative::Lane::CentreLine);
             const FloatPoint b = laneAt(gel, 1).pointAt(0.5, OstrelNative::Lane::CentreLine);
             return FloatPoint(0.5f * (a.x + b.x), a.y);
         },
         FloatPoint(), "Add Lane", 1, 0, 3, "moveLaneButton"},
        {1, "deleteButton", Click, [&] { return laneAt(gel, 3).bands()[1]->peakPoint(); }, FloatPoint(),
         "Delete Band", 0, -1, 10, "deleteButton"},
        {1, "adjustButton", Drag, [&] { return laneAt(gel, 1).bands()[0]->bottomPoint(); }, FloatPoint(0.0f, 3.0f),
         "Adjust Band", 0, 0, 8, "adjustButton"},
        {1, "addButton", Click, [&] { return laneAt(gel, 3).pointAt(0.03, OstrelNative::Lane::CentreLine); },
         FloatPoint(), "Add Band", 0, 1, 9, "addButton"},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        f.laneBand()->tabBar()->setCurrentIndex(c.tab);
        QApplication::processEvents();
        ToolBoxWidget* box = c.tab == 0 ? static_cast<ToolBoxWidget*>(f.lanes()) : f.bands();
        QPushButton* button = control(box, c.button);
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(button->isChecked());
        const int mode = c.tab == 0 ? f.lanes()->toolModeOf(button) : f.bands()->toolModeOf(button);
        EXPECT_EQ(Fixture::toolMode(gel), mode);
        const QString info = control<QLabel>(box, "infoLabel")->text();
        EXPECT_FALSE(info.isEmpty());

        const int index = stack->index();
        const int lanes = static_cast<int>(gel->document()->laneAndBandManager()->laneFrame(0)->lanes().size());
        const int bands = Fixture::bandCount(gel);
        const FloatPoint from = c.from();
        if (c.action == Drag)
            mouse.drag(from, FloatPoint(from.x + c.by.x, from.y + c.by.y));
        else
            mouse.click(from);

        EXPECT_EQ(stack->index(), index + 1);
        EXPECT_EQ(stack->undoText(), c.step);
        EXPECT_EQ(static_cast<int>(gel->document()->laneAndBandManager()->laneFrame(0)->lanes().size()),
                  lanes + c.laneDelta);
        EXPECT_EQ(Fixture::bandCount(gel), bands + c.bandDelta);
        EXPECT_EQ(Fixture::toolMode(gel), c.nextMode);
        QPushButton* next = control(box, c.nextButton);
        EXPECT_TRUE(next->isChecked());
        EXPECT_EQ(control<QLabel>(box, "infoLabel")->text(),
                  c.tab == 0 ? f.lanes()->infoTextOf(next) : f.bands()->infoTextOf(next));

        // The same button again releases the tool.
        QTest::mouseClick(next, Qt::LeftButton);
        EXPECT_FALSE(next->isChecked());
        EXPECT_EQ(Fixture::toolMode(gel), 0);
        EXPECT_TRUE(control<QLabel>(box, "infoLabel")->text().isEmpty());
        stack->undo();
        QApplication::processEvents();
        EXPECT_EQ(stack->index(), index);
    }
}

// A tool chosen on one document never follows to another, never reacts to
// the other's changes, and a document that closes while a tool is chosen lets
// the tool box go on with the next one.
TEST(LaneAndBandTools, ToolsFollowTheActiveDocumentAndLetClosedOnesGo)
{
    Fixture f;
    DocumentWindow* a = f.open("Gel A");
    DocumentWindow* b = f.open("Gel B", 5);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a, b);
    for (DocumentWindow* window : {a, b}) {
        QString error;
        ASSERT_GE(window->document()->laneAndBandController()->detectLanes(error, nullptr), 0);
    }
    f.activate(a);
    f.chooseLaneAndBands();
    QPushButton* move = control(f.lanes(), "moveLaneButton");
    QPushButton* add = control(f.lanes(), "addLaneButton");
    QTest::mouseClick(move, Qt::LeftButton);
    EXPECT_EQ(Fixture::toolMode(a), 3);

    // Another document: the tool is released on both.
    f.activate(b);
    EXPECT_EQ(Fixture::toolMode(a), 0);
    EXPECT_EQ(Fixture::toolMode(b), 0);
    EXPECT_EQ(f.lanes()->checkedButton(), nullptr);
    EXPECT_TRUE(control<QLabel>(f.lanes(), "infoLabel")->text().isEmpty());
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(Fixture::toolMode(b), 6);

    // A change of the document in the background reaches nothing here.
    a->document()->laneAndBandController()->deleteAllLanes();
    EXPECT_TRUE(add->isChecked());
    EXPECT_TRUE(move->isEnabled());

    // The active document closes with the tool chosen: the tool box turns to
    // the next one, which has no lanes now, and acts on it only.
    f.closeActive();
    ASSERT_EQ(f.window->activeDocumentWindow(), a);
    EXPECT_EQ(f.lanes()->checkedButton(), nullptr);
    EXPECT_FALSE(move->isEnabled());
    QTest::mouseClick(control(f.lanes(), "autoCreateButton"), Qt::LeftButton);
    EXPECT_EQ(a->document()->laneAndBandManager()->laneFrameCount(), 1);
    EXPECT_TRUE(move->isEnabled());

    // The same on the Bands tab; then the last document closes.
    f.showBandsTab();
    QPushButton* addBand = control(f.bands(), "addButton");
    QTest::mouseClick(addBand, Qt::LeftButton);
    EXPECT_EQ(Fixture::toolMode(a), 9);
    f.closeActive();
    EXPECT_EQ(f.window->activeDocumentWindow(), nullptr);
    EXPECT_FALSE(f.dock()->pages()->isEnabled());
    EXPECT_FALSE(addBand->isChecked());

    // A new document is taken up where the tool box stands.
    DocumentWindow* c = f.open("Gel C");
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(f.dock()->pages()->isEnabled());
    EXPECT_FALSE(addBand->isEnabled());
    f.dialogs.answer(QMessageBox::No);
    QTest::mouseClick(control(f.bands(), "detectBandsButton"), Qt::LeftButton);
    // No lanes: the tool box offers to detect them first; No does nothing.
    ASSERT_FALSE(f.dialogs.messages().isEmpty());
    EXPECT_EQ(f.dialogs.messages().last().title, "Detect Lanes?");
    EXPECT_EQ(c->document()->laneAndBandManager()->laneFrameCount(), 0);
    EXPECT_EQ(f.dialogs.dialogRunCount(), 0);

    // Back on the selector the document is as if no tool had been chosen.
    f.dialogs.answer(QMessageBox::Yes);
    f.dialogs.work([](QDialog& dialog) { return QDialog::Accepted + 0 * dialog.result(); });
    QTest::mouseClick(control(f.bands(), "detectBandsButton"), Qt::LeftButton);
    EXPECT_EQ(c->document()->laneAndBandManager()->laneFrameCount(), 1);
    EXPECT_EQ(f.dialogs.dialogRunCount(), 1);
    QTest::mouseClick(addBand, Qt::LeftButton);
    EXPECT_EQ(Fixture::toolMode(c), 9);
    QTest::mouseClick(f.dock()->titleBar()->backButton(), Qt::LeftButton);
    EXPECT_EQ(Fixture::toolMode(c), 0);
    EXPECT_FALSE(addBand->isChecked());
    // The page shown again comes back on the tab it was left on, attached
    // to the document now active.
    f.closeActive();
    DocumentWindow* d = f.open("Gel D");
    ASSERT_NE(d, nullptr);
    QString error;
    ASSERT_GE(d->document()->laneAndBandController()->detectLanes(error, nullptr), 0);
    f.chooseLaneAndBands();
    EXPECT_EQ(f.laneBand()->currentToolBox(), f.bands());
    EXPECT_TRUE(addBand->isEnabled());
    QTest::mouseClick(addBand, Qt::LeftButton);
    EXPECT_EQ(Fixture::toolMode(d), 9);
}

TEST(LaneAndBandTools, ManualLanesDeletingThemAndBackgroundSubtraction)
{
    Fixture f;
    DocumentWindow* gel = f.open("Gel A");
    ASSERT_NE(gel, nullptr);
    ScanDataItem* document = gel->document();
    UndoStack* stack = document->undoStack();
    f.chooseLaneAndBands();
    LaneToolBoxWidget* lanes = f.lanes();

    f.dialogs.enter(12);
    QTest::mouseClick(control(lanes, "manualCreateButton"), Qt::LeftButton);
    ASSERT_EQ(f.dialogs.numberValues(), QList<int>({18}));
    EXPECT_EQ(f.dialogs.numberTitles().last(), "Manual Create Lanes");
    ASSERT_EQ(document->laneAndBandManager()->laneFrameCount(), 1);
    EXPECT_EQ(document->laneAndBandManager()->laneFrame(0)->lanes().size(), 12u);
    EXPECT_EQ(stack->undoText(), "Manual Create Lanes");
    // The new frame is at once ready to be resized.
    EXPECT_TRUE(control(lanes, "resizeFrameButton")->isChecked());
    EXPECT_EQ(Fixture::toolMode(gel), 1);

    // Next time 12 is proposed, also in a later run of the program; declining
    // to replace the lanes changes none but shows every overlay.
    DisplaySettings hidden = document->displaySettings();
    hidden.showLaneLabels = false;
    hidden.showMWLegend = false;
    document->setDisplaySettings(hidden);
    EXPECT_EQ(FKSettings().manualLaneDetectionCount(), 12);
    f.dialogs.enter(4);
    f.dialogs.answer(QMessageBox::No);
    const int count = stack->count();
    QTest::mouseClick(control(lanes, "manualCreateButton"), Qt::LeftButton);
    EXPECT_EQ(f.dialogs.numberValues().last(), 12);
    EXPECT_EQ(f.dialogs.messages().last().title, "Delete Lanes");
    EXPECT_EQ(stack->count(), count);
    EXPECT_EQ(FKSettings().manualLaneDetectionCount(), 4);
    EXPECT_TRUE(document->displaySettings().showLaneLabels);
    EXPECT_TRUE(document->displaySettings().showMWLegend);

    // Background subtraction of the selected lane only.
    GraphicsLaneFrameItem* item = Fixture::frameItem(gel);
    const int32_t laneId = item->laneFrame().lanes()[3]->id();
    item->selectLane(laneId);
    QApplication::processEvents();
    control<QCheckBox>(lanes, "selectedLaneCheckBox")->setChecked(true);
    auto* enable = control<QCheckBox>(lanes, "bkgCheckBox");
    // Off for every lane first, then on with 30 for the selected one.
    if (enable->isChecked())
        QTest::mouseClick(enable, Qt::LeftButton, {}, QPoint(8, enable->height() / 2));
    EXPECT_FALSE(control<QSpinBox>(lanes, "bkgSizeSpinBox")->isEnabled());
    control<QCheckBox>(lanes, "selectedLaneCheckBox")->setChecked(false);
    QTest::mouseClick(control(lanes, "bkgPushButton"), Qt::LeftButton);
    control<QCheckBox>(lanes, "selectedLaneCheckBox")->setChecked(true);
    QTest::mouseClick(enable, Qt::LeftButton, {}, QPoint(8, enable->height() / 2));
    EXPECT_TRUE(control<QSpinBox>(lanes, "bkgSizeSpinBox")->isEnabled());
    control<QSpinBox>(lanes, "bkgSizeSpinBox")->setValue(30);
    QTest::mouseClick(control(lanes, "bkgPushButton"), Qt::LeftButton);
    EXPECT_EQ(undoTexts(stack).mid(stack->count() - 2),
              QStringList({"Changed Lane Background Subtraction", "Changed Lane Background Subtraction"}));
    for (const auto& lane : document->laneAndBandManager()->laneFrame(0)->lanes())
        EXPECT_EQ(lane->backgroundSubtraction(), lane->id() == laneId ? 30 : -1);
    // Selecting a lane shows its setting.
    Fixture::frameItem(gel)->selectLane(Fixture::frameItem(gel)->laneFrame().lanes()[0]->id());
    QApplication::processEvents();
    EXPECT_FALSE(control<QCheckBox>(lanes, "bkgCheckBox")->isChecked());
    EXPECT_FALSE(control<QSpinBox>(lanes, "bkgSizeSpinBox")->isEnabled());
    Fixture::frameItem(gel)->selectLane(laneId);
    QApplication::processEvents();
    EXPECT_TRUE(control<QCheckBox>(lanes, "bkgCheckBox")->isChecked());
    EXPECT_EQ(control<QSpinBox>(lanes, "bkgSizeSpinBox")->value(), 30);

    // Delete: No keeps the lanes; Yes removes the frame in one step and releases the tool.
    QTest::mouseClick(control(lanes, "moveLaneButton"), Qt::LeftButton);
    f.dialogs.answer(QMessageBox::No);
    QTest::mouseClick(control(lanes, "deleteFrameButton"), Qt::LeftButton);
    EXPECT_EQ(f.dialogs.messages().last().title, "Delete All Lanes");
    EXPECT_EQ(document->laneAndBandManager()->laneFrameCount(), 1);
    f.dialogs.answer(QMessageBox::Yes);
    QTest::mouseClick(control(lanes, "deleteFrameButton"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(document->laneAndBandManager()->laneFrameCount(), 0);
    EXPECT_EQ(stack->undoText(), "Delete All Lanes");
    EXPECT_EQ(lanes->checkedButton(), nullptr);
    EXPECT_FALSE(control(lanes, "moveLaneButton")->isEnabled());
    stack->undo();
    EXPECT_EQ(document->laneAndBandManager()->laneFrame(0)->lanes().size(), 12u);
    EXPECT_TRUE(control(lanes, "moveLaneButton")->isEnabled());
}

TEST(ToolBoxDock, AutoAnalysisAndTheToolsThatNeedLanesAndBands)
{
    Fixture f;
    DocumentWindow* gel = f.open("Gel A");
    ASSERT_NE(gel, nullptr);
    ScanDataItem* document = gel->document();
    UndoStack* stack = document->undoStack();
    ToolBoxDock* dock = f.dock();
    auto accept = [](QDialog& dialog) {
        dialog.accept();
        return dialog.result();
    };

    // Cancel after changing the sensitivity leaves the document as it was.
    f.dialogs.work([](QDialog& shown) {
        auto& dialog = static_cast<AnalysisDialog&>(shown);
        EXPECT_EQ(dialog.windowTitle(), "Auto-Analysis - Gel A");
        EXPECT_NE(dialog.molecularWeightGroup(), nullptr);
        dialog.protocolSettings()->setBandDetectionMode(1);
        dialog.reject();
        return dialog.result();
    });
    QTest::mouseClick(dock->selector()->autoAnalysisButton(), Qt::LeftButton);
    EXPECT_EQ(document->protocolSettings()->bandDetectionMode(), 0);
    EXPECT_EQ(stack->count(), 0);

    // Accepted: lanes, then bands, each one step; the settings stay with the document.
    f.dialogs.work([](QDialog& shown) {
        auto& dialog = static_cast<AnalysisDialog&>(shown);
        QTest::mouseClick(control<QRadioButton>(dialog.detectionStep(), "highRadioButton"), Qt::LeftButton, {},
                          QPoint(8, 8));
        dialog.accept();
        return dialog.result();
    });
    QTest::mouseClick(dock->selector()->autoAnalysisButton(), Qt::LeftButton);
    EXPECT_EQ(undoTexts(stack), QStringList({"Automatic Create Lanes", "Detected Bands"}));
    EXPECT_GE(Fixture::bandCount(gel), 30);
    EXPECT_EQ(document->protocolSettings()->bandDetectionMode(), 1);
    EXPECT_FALSE(document->protocolSettings()->enableMwAnalysis());

    // Again: No keeps the lanes and detects the bands only; Cancel does nothing
    // but switch the overlays on.
    DisplaySettings hidden = document->displaySettings();
    hidden.showVolumes = false;
    document->setDisplaySettings(hidden);
    f.dialogs.work(accept);
    f.dialogs.answer(QMessageBox::No);
    QTest::mouseClick(dock->selector()->autoAnalysisButton(), Qt::LeftButton);
    EXPECT_EQ(f.dialogs.messages().last().text, "Do you want to re-detect the existing lanes?");
    EXPECT_EQ(undoTexts(stack).mid(2), QStringList({"Detected Bands"}));
    EXPECT_TRUE(document->displaySettings().showVolumes);
    f.dialogs.work(accept);
    f.dialogs.answer(QMessageBox::Cancel);
    QTest::mouseClick(dock->selector()->autoAnalysisButton(), Qt::LeftButton);
    EXPECT_EQ(stack->count(), 3);

    // The molecular-weight tools on a document without lanes: asked, then
    // the dialog without its molecular-weight part, then the page.
    while (stack->canUndo())
        stack->undo();
    document->protocolSettings()->setEnableMwAnalysis(true);
    f.dialogs.answer(QMessageBox::Yes);
    f.dialogs.work([](QDialog& shown) {
        auto& dialog = static_cast<AnalysisDialog&>(shown);
        EXPECT_EQ(dialog.molecularWeightGroup(), nullptr);
        dialog.accept();
        return dialog.result();
    });
    dock->onToolSelectionChanged(2);
    EXPECT_EQ(f.dialogs.messages().last().title, "Detect Lanes and Bands");
    EXPECT_EQ(dock->currentPage(), 3);
    EXPECT_EQ(dock->titleBar()->title(), "MW Analysis Tools");
    EXPECT_EQ(undoTexts(stack), QStringList({"Automatic Create Lanes", "Detected Bands"}));
    EXPECT_FALSE(document->protocolSettings()->enableMwAnalysis());
    QTest::mouseClick(dock->titleBar()->backButton(), Qt::LeftButton);

    // The quantity tools on a frame without bands ask for bands only; No stays on the selector.
    stack->undo();
    f.dialogs.answer(QMessageBox::No);
    dock->onToolSelectionChanged(3);
    EXPECT_EQ(f.dialogs.messages().last().title, "Detect Bands");
    EXPECT_EQ(dock->currentPage(), 0);
    f.dialogs.answer(QMessageBox::Yes);
    f.dialogs.work(accept);
    dock->onToolSelectionChanged(3);
    EXPECT_EQ(dock->currentPage(), 4);
    EXPECT_EQ(undoTexts(stack), QStringList({"Automatic Create Lanes", "Detected Bands"}));
    // With bands there is nothing to ask.
    QTest::mouseClick(dock->titleBar()->backButton(), Qt::LeftButton);
    const int messages = f.dialogs.messages().size();
    dock->onToolSelectionChanged(2);
    EXPECT_EQ(f.dialogs.messages().size(), messages);
    EXPECT_EQ(dock->currentPage(), 3);
}

// The main window as the user sees it with the tool box and a detected gel.
TEST(ToolBoxDock, ScreenshotOfTheMainWindowWithLanesAndBands)
{
    Fixture f;
    DocumentWindow* gel = f.open("Gel A");
    ASSERT_NE(gel, nullptr);
    f.window->mdiArea()->activeSubWindow()->showMaximized();
    f.chooseLaneAndBands();
    QTest::mouseClick(control(f.lanes(), "autoCreateButton"), Qt::LeftButton);
    const int32_t id = gel->document()->laneAndBandManager()->laneFrame(0)->id();
    gel->document()->laneAndBandController()->detectBands(*gel->document()->protocolSettings(), id, -1, nullptr);
    QTest::mouseClick(control(f.lanes(), "moveLaneButton"), Qt::LeftButton);
    gel->zoomView()->fitInWindow();
    QSignalSpy done(f.dock()->fader() ? f.dock()->fader()->timeLine() : nullptr, &QTimeLine::finished);
    done.wait(1500);
    QApplication::processEvents();

    const QImage shot = f.window->grab().toImage();
    const QString path = QDir::temp().filePath("lumisto_tool_box.png");
    EXPECT_TRUE(shot.save(path));
    // The dock is at the left of the document area, as wide as allowed.
    const QRect dock(f.dock()->mapTo(f.window.get(), QPoint(0, 0)), f.dock()->size());
    const QRect area(f.window->mdiArea()->mapTo(f.window.get(), QPoint(0, 0)), f.window->mdiArea()->size());
    EXPECT_LE(dock.right(), area.left());
    EXPECT_GE(dock.width(), 120);
    EXPECT_GT(dock.height(), area.height() / 2);
    // Lane outlines (blue) and bands (magenta) are on the gel.
    int blue = 0, magenta = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.blue() > 200 && c.red() < 60 && c.green() < 60)
                ++blue;
            else if (c.red() > 200 && c.blue() > 200 && c.green() < 60)
                ++magenta;
        }
    }
    EXPECT_GT(blue, 500);
    EXPECT_GT(magenta, 300);
}
