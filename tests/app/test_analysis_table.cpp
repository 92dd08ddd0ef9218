#include "ScanFiles.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include "app/DocumentWindow.h"
#include "app/MainWindow.h"
#include "document/LaneAndBandController.h"
#include "document/ScanDataItem.h"
#include "protocols/ProtocolSettings.h"
#include "results/DataTableWidget.h"
#include "results/MultiLaneTableWidget.h"
#include "results/SingleLaneTable.h"
#include "results/SingleLaneWidget.h"

#include <QAction>
#include <QApplication>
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
    LumistoTest::SyntheticGelOptions options;
    options.width = 800;
    options.height = 600;
    options.seed = 11;
    const LumistoTest::SyntheticGel gel = LumistoTest::makeSyntheticGel(options);
    auto document = std::make_unique<ScanDataItem>(name);
    ScanImage* image = ScanImage::newScanImage(gel.image->width(), gel.image->height(), gel.image->maxValue(), true);
    image->rawImage()->copyPixels(*gel.image);
    image->setSizeMm(120.0f, 90.0f);
    document->addChannel(image);
    writeScanFileAs(document.get(), folder, false);
    return QDir(folder).filePath(name + QStringLiteral(".scn"));
}

} // namespace

TEST(AnalysisTable, ViewCommandShowsThePanelThatFollowsTheActiveDocument)
{
    TemporaryHome home;
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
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
    const int32_t frameId = gel->laneAndBandController()->detectLanes(error, nullptr);
    ASSERT_GE(frameId, 0) << error.toStdString();
    gel->laneAndBandController()->detectBands(ProtocolSettings(), frameId, -1, nullptr);

    QAction* command = window.findChild<QAction*>(QStringLiteral("actionAnalysis_Table"));
    ASSERT_NE(command, nullptr);
    command->trigger();
    EXPECT_TRUE(panel->isVisible());
    MultiLaneTableWidget* page = panel->laneAndBandTable();
    EXPECT_EQ(panel->pages()->currentIndex(), DataTableWidget::LaneAndBandPage);
    ASSERT_EQ(page->laneCount(), 8);
    EXPECT_GT(page->laneWidgets().first()->table()->bandCount(), 0);

    QApplication::processEvents();
    EXPECT_GT(panel->height(), 150);
    const QImage shot = window.grab().toImage();
    if (!qEnvironmentVariableIsEmpty("LUMISTO_SCREENSHOT_DIR"))
        shot.save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath(QStringLiteral("analysis-table.png")));
    // The panel takes the lower part of the window and its lane headers are drawn.
    const QPoint header = page->laneWidgets().first()->header()->mapTo(&window, QPoint(6, 3));
    EXPECT_EQ(shot.pixelColor(header * shot.devicePixelRatio()), QColor(0x31, 0x6a, 0xc5));

    // A second document without analysis: the panel shows the message.
    window.processCommandLineParameters(writeEightLaneGel(dir.path(), QStringLiteral("Plain")));
    ASSERT_EQ(window.documentWindows().size(), 2);
    EXPECT_EQ(window.activeDocumentWindow(), window.documentWindows().at(1));
    EXPECT_EQ(panel->pages()->currentIndex(), DataTableWidget::MessagePage);
    window.mdiArea()->setActiveSubWindow(window.mdiArea()->subWindowList().first());
    EXPECT_EQ(page->laneCount(), 8);

    // "Hide" unchecks the command.
    panel->hideAction()->trigger();
    EXPECT_TRUE(panel->isHidden());
    EXPECT_FALSE(command->isChecked());

    dialogs.answer(QMessageBox::No);
    dialogs.answer(QMessageBox::No);
    window.mdiArea()->closeAllSubWindows();
}
