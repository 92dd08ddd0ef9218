// The Analysis Tool Box on the main window, driven as a user drives it: the
// selector, the lane and band tool boxes' buttons, the band detection dialog,
// the mouse on the image in each editing mode, and documents that change or
// close while a tool is chosen.
#include "ToolBoxFixture.h"

#include "document/LaneAndBandController.h"
#include "protocols/FeatureStepWidget.h"
#include "protocols/ProtocolSettings.h"
#include "toolboxes/BandDetectionDialog.h"
#include "toolboxes/LaneSelectorWidget.h"
#include "toolboxes/ToolBoxAnimationWidget.h"
#include "toolboxes/ToolBoxTitleWidget.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimeLine>
#include <QSpinBox>
#include <QStackedWidget>

#include <gtest/gtest.h>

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
    title.setTitle(QStringLiteral("Annotation Tools")); // 16 characters
    EXPECT_EQ(title.titleLabel()->font().pointSize(), base);
    title.setTitle(QStringLiteral("MW Analysis Tools")); // 17 characters
    EXPECT_EQ(title.titleLabel()->font().pointSize(), base - 1);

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
    ASSERT_TRUE(finished.wait(3000));
    EXPECT_TRUE(dock->animation()->isCollapsed());
    EXPECT_EQ(dock->maximumWidth(), 20);
    QTest::mousePress(dock->animation(), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(3000));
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
