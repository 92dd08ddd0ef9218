/*
 * Opens a synthetic gel in a real main window, finds its lanes and bands through the document's
 * controller, and checks that the results read the same wherever they are shown: in the analysis
 * table, in the labels drawn on the lanes and in the display options. Lane detection comes first,
 * because the frame id it returns is what band detection and the later lookups work on. The first
 * test builds its own window and follows the table panel across two documents; the others start
 * from a fixture with the analysis done. Pictures are saved only when LUMISTO_SCREENSHOT_DIR is
 * set.
 */
#include "ScanFiles.h"
#include "ScriptedDialogs.h"
#include "ShownMainWindow.h"
#include "TemporaryHome.h"

#include "app/DisplayOptionsDialog.h"
#include "app/DocumentWindow.h"
#include "app/MainWindow.h"
#include "controllers/LaneAndBandController.h"
#include "document/DisplaySettings.h"
#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"
#include "protocols/ProtocolSettings.h"
#include "items/GraphicsLaneFrameItem.h"
#include "items/GraphicsLaneItem.h"
#include "results/BandAttributes.h"
#include "results/DataTableWidget.h"
#include "settings/FKSettings.h"
#include "views/ZoomViewWidget.h"
#include "results/MultiLaneTableWidget.h"
#include "results/SingleLaneTable.h"
#include "results/SingleLaneWidget.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A gel of eight lanes with six bands each, written as folder/name.scn.
QString writeEightLaneGel(const QString& folder, const QString& name)
{
    // The lane count is left at the options' default, which the tests expect to be eight. 120 mm
    // over 800 pixels and 90 mm over 600 both give 0.15 mm per pixel, so the pixels are square.
    LumistoTest::SyntheticGelOptions options;
    options.width = 800;
    options.height = 600;
    options.seed = 11;
    return writeGelScan(folder, name, options, 120.0f, 90.0f);
}

} // namespace

TEST(AnalysisTable, ViewCommandShowsThePanelThatFollowsTheActiveDocument)
{
    TemporaryHome home;
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    // Declared last and so destroyed first, while the home, the scripted dialogs and the scan
    // folder still exist.
    MainWindow window;
    window.resize(1200, 800);
    window.show();
    DataTableWidget* panel = window.analysisTable();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isHidden());

    window.processCommandLineParameters(writeEightLaneGel(dir.path(), QStringLiteral("Gel")));
    ASSERT_EQ(window.documentWindows().size(), 1);
    ScanDataItem* gel = window.documentWindows().first()->document();
    QString error;
    // A negative id means that no frame was made, and the error text then goes into the
    // assertion's message.
    const int32_t frameId = gel->laneAndBandController()->detectLanes(error, nullptr);
    ASSERT_GE(frameId, 0) << error.toStdString();
    gel->laneAndBandController()->detectBands(ProtocolSettings(), frameId, -1, nullptr);

    QAction* command = window.findChild<QAction*>(QStringLiteral("actionDataTable"));
    ASSERT_NE(command, nullptr);
    // The analysis was done while the panel was hidden, so opening it has to pick up results that
    // already exist.
    command->trigger();
    EXPECT_TRUE(panel->isVisible());
    MultiLaneTableWidget* page = panel->laneAndBandTable();
    EXPECT_EQ(panel->pages()->currentIndex(), DataTableWidget::LaneAndBandPage);
    ASSERT_EQ(page->laneCount(), 8);
    EXPECT_GT(page->laneWidgets().first()->table()->bandCount(), 0);

    // Lets the layout settle, so that the height and the grabbed picture are those of the opened
    // panel.
    QApplication::processEvents();
    EXPECT_GT(panel->height(), 150);
    const QImage shot = window.grab().toImage();
    if (!qEnvironmentVariableIsEmpty("LUMISTO_SCREENSHOT_DIR"))
        shot.save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath(QStringLiteral("analysis-table.png")));
    // The panel takes the lower part of the window and its lane headers are drawn.
    const QPoint header = page->laneWidgets().first()->header()->mapTo(&window, QPoint(6, 3));
    // The mapped point is in logical pixels but the picture is in device pixels: at a ratio of 2,
    // the point (100, 600) is read at (200, 1200).
    EXPECT_EQ(shot.pixelColor(header * shot.devicePixelRatio()), QColor(0x31, 0x6a, 0xc5));

    // A second document without analysis: the panel shows the message.
    window.processCommandLineParameters(writeEightLaneGel(dir.path(), QStringLiteral("Plain")));
    // Opening a file also makes it the active document, so the panel must change pages without a
    // further command.
    ASSERT_EQ(window.documentWindows().size(), 2);
    EXPECT_EQ(window.activeDocumentWindow(), window.documentWindows().at(1));
    EXPECT_EQ(panel->pages()->currentIndex(), DataTableWidget::MessagePage);
    // The subwindow list is in creation order by default, so its first entry is the analysed gel.
    window.mdiArea()->setActiveSubWindow(window.mdiArea()->subWindowList().first());
    EXPECT_EQ(page->laneCount(), 8);

    // "Hide" unchecks the command; checking it again shows the table again.
    panel->hideAction()->trigger();
    EXPECT_TRUE(panel->isHidden());
    EXPECT_FALSE(command->isChecked());
    command->trigger();
    EXPECT_TRUE(command->isChecked());
    EXPECT_TRUE(panel->isVisible());
    command->trigger();
    EXPECT_TRUE(panel->isHidden());

    // One answer for each of the two documents, queued before closing because the questions come
    // during it.
    dialogs.answer(QMessageBox::No);
    dialogs.answer(QMessageBox::No);
    window.mdiArea()->closeAllSubWindows();
}

// The main window at 1200 x 800 over the start-up defaults (the overlay
// colours among them) with the eight-lane gel open, its lanes and bands found.
class AnalysedGel : public ::testing::Test, public ShownMainWindow
{
protected:
    // A fatal failure in here keeps the test body from running, so the tests can use the pointers
    // and the frame id unchecked. Each test gets a new fixture object, and with it a fresh window
    // and analysis.
    void SetUp() override
    {
        window.resize(1200, 800);
        window.processCommandLineParameters(writeEightLaneGel(dir.path(), QStringLiteral("Gel")));
        ASSERT_EQ(window.documentWindows().size(), 1);
        documentWindow = window.documentWindows().first();
        gel = documentWindow->document();
        QString error;
        frameId = gel->laneAndBandController()->detectLanes(error, nullptr);
        ASSERT_GE(frameId, 0) << error.toStdString();
        gel->laneAndBandController()->detectBands(ProtocolSettings(), frameId, -1, nullptr);
    }

    // Both pointers are borrowed from the main window and hold only while the document stays open.
    DocumentWindow* documentWindow = nullptr;
    ScanDataItem* gel = nullptr;
    int32_t frameId = -1;
};

TEST_F(AnalysedGel, BandAttributeTextsInTheImageAreTheTableTexts)
{
    const OstrelNative::LaneFrame* frame = gel->laneAndBandManager()->findLaneFrame(frameId);
    ASSERT_NE(frame, nullptr);

    for (int attribute : {int(BandAttributes::BandNumber), int(BandAttributes::RelativeFront)}) {
        // Works on a copy, as the settings take effect only when they are handed back whole. With
        // selectedLaneAttr off, labels are expected on every lane, which the loop below relies on.
        DisplaySettings display = gel->displaySettings();
        display.showBandsAttributes = true;
        display.selectedLaneAttr = false;
        display.bandsAttributes = attribute;
        gel->setDisplaySettings(display);
        QApplication::processEvents();

        QList<GraphicsLaneItem*> lanes;
        // The scene mixes several kinds of items; the type check is what makes the static cast
        // valid.
        for (QGraphicsItem* item : window.zoomViewOf(documentWindow)->scene()->items())
            if (item->type() == GraphicsLaneItem::Type)
                lanes << static_cast<GraphicsLaneItem*>(item);
        ASSERT_EQ(lanes.size(), static_cast<int>(frame->lanes().size()));
        const BandAttributes texts(gel->laneAndBandManager());
        for (GraphicsLaneItem* lane : lanes) {
            // The lists are compared in order, so the labels must follow the order of the lane's
            // bands. Two empty lists would be equal too, hence the separate check that something
            // is expected.
            QStringList shown, expected;
            for (QGraphicsSimpleTextItem* label : lane->attributeLabels())
                shown << label->text();
            for (const auto& band : lane->lane()->bands())
                expected << texts.valueText(*band, attribute);
            EXPECT_FALSE(expected.isEmpty());
            EXPECT_EQ(shown, expected) << "attribute " << attribute;
        }
        if (!qEnvironmentVariableIsEmpty("LUMISTO_SCREENSHOT_DIR"))
            documentWindow->grab().save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR"))
                                            .filePath(QStringLiteral("band-attributes-%1.png").arg(attribute)));
    }
}

TEST_F(AnalysedGel, DisplayOptionsOfferEveryBandAttributeAndShowTheChosenOne)
{
    const int opening = gel->displaySettings().bandsAttributes;

    QStringList offered;
    int selected = -1;
    // The script runs this while showOptions() has the dialog up, so it must be set beforehand,
    // and the locals it captures by reference are still alive then.
    dialogs.work([&](QDialog& d) {
        auto* dialog = qobject_cast<DisplayOptionsDialog*>(&d);
        auto* combo = dialog ? dialog->findChild<QComboBox*>(QStringLiteral("attrComboBox")) : nullptr;
        auto* show = dialog ? dialog->findChild<QCheckBox*>(QStringLiteral("showAttrCheckBox")) : nullptr;
        // An ASSERT cannot be used in a lambda that returns a value, so a wrong dialog is recorded
        // as a failure and rejected.
        if (!combo || !show) {
            ADD_FAILURE() << "not the display options";
            return int(QDialog::Rejected);
        }
        for (int i = 0; i < combo->count(); ++i)
            offered << combo->itemText(i);
        selected = combo->currentIndex();
        // Filling the list chose nothing.
        EXPECT_EQ(gel->displaySettings().bandsAttributes, opening);
        // A click toggles the box, so it is clicked only when it is off.
        if (!show->isChecked())
            show->click();
        EXPECT_TRUE(combo->isEnabled());
        dialog->findChild<QRadioButton*>(QStringLiteral("allLanesRadioButton"))->click();
        // The row number is used as the attribute number, so the list must keep the order of
        // BandAttributes. The next check shows that the choice reaches the document before the
        // dialog is accepted.
        combo->setCurrentIndex(BandAttributes::RelativeFront);
        EXPECT_EQ(gel->displaySettings().bandsAttributes, int(BandAttributes::RelativeFront));
        if (!qEnvironmentVariableIsEmpty("LUMISTO_SCREENSHOT_DIR"))
            dialog->grab().save(
                QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath(QStringLiteral("display-options-attributes.png")));
        dialog->on_buttonBox_accepted();
        return dialog->result();
    });
    documentWindow->showOptions();
    EXPECT_EQ(offered, BandAttributes(gel->laneAndBandManager()).columnTitles());
    EXPECT_EQ(offered.size(), BandAttributes::kColumnCount);
    // The list must open on the attribute the document already had.
    EXPECT_EQ(selected, opening);
    EXPECT_TRUE(gel->displaySettings().showBandsAttributes);

    // The lanes now carry the relative fronts as the table writes them.
    QApplication::processEvents();
    const BandAttributes texts(gel->laneAndBandManager());
    // Counts labels over all lanes, because a lane without bands passes the comparison with two
    // empty lists.
    int labels = 0;
    for (QGraphicsItem* item : window.zoomViewOf(documentWindow)->scene()->items()) {
        if (item->type() != GraphicsLaneItem::Type)
            continue;
        auto* lane = static_cast<GraphicsLaneItem*>(item);
        QStringList shown, expected;
        for (QGraphicsSimpleTextItem* label : lane->attributeLabels())
            shown << label->text();
        for (const auto& band : lane->lane()->bands())
            expected << texts.valueText(*band, BandAttributes::RelativeFront);
        EXPECT_EQ(shown, expected);
        labels += shown.size();
    }
    EXPECT_GT(labels, 0);
}
