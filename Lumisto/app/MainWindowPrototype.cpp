// The main window's Prototype menu: developer tools that experiment on the open
// documents. The menu shows in developer mode only. Each entry has its own
// slot below, in the menu's order.
#include "app/MainWindow.h"

#include "bench/LaneAndBandProto.h"
#include "harness/LaneDetectionTestDlg.h"
#include "imagers/PNVSimulatorDialog.h"
#include "settings/DeveloperMode.h"
#include "tools/AverageImagesDialog.h"
#include "tools/BackgroundDialog.h"
#include "tools/BandDetectProtoDialog.h"
#include "tools/BulbWarmupDialog.h"
#include "tools/ChessBoardDialog.h"
#include "tools/CookingDialog.h"
#include "tools/CopyPasteLaneFrameDialog.h"
#include "tools/CrashTestDialog.h"
#include "tools/FlatFieldImageDialog.h"
#include "tools/HDRDialog.h"
#include "tools/ImageProfileWindow.h"
#include "tools/ImageFiltersDialog.h"
#include "tools/ImageScalerDialog.h"
#include "tools/MultiChannelViewerDialog.h"
#include "tools/SyntheticImageDialog.h"
#include "tools/TranslationDialog.h"
#include "widgets/Dialogs.h"

#include "ui_MainWindow.h"

#include <QTimer>
#include <QPointer>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QWindow>

#include <algorithm>

void MainWindow::setupPrototypeMenu()
{
    // The engineering menu is for developers who know it is there.
    ui->menuPrototype->menuAction()->setVisible(developerMode());
}

// ---- Lane and Band
void MainWindow::on_actionLane_and_Band_triggered()
{
    if (!activeDocumentWindow())
        return;
    auto* dialog = new LaneAndBandProto(this, this);
    dialog->show();
}

// ---- Lane Band Tester
void MainWindow::on_actionLane_Band_Tester_triggered()
{
    // A second Tester is possible; the main window follows the newest.
    mLaneDetectTestWindow = new LaneDetectionTestDlg(this, this);
    connect(mLaneDetectTestWindow, &QDialog::accepted, this, &MainWindow::onLaneDetectTestClose);
    mLaneDetectTestWindow->show();
}

void MainWindow::onLaneDetectTestClose()
{
    if (!mLaneDetectTestWindow)
        return;
    disconnect(mLaneDetectTestWindow, &QDialog::accepted, this, &MainWindow::onLaneDetectTestClose);
    // Deleted later: the Tester is still inside its own accept.
    mLaneDetectTestWindow->deleteLater();
    mLaneDetectTestWindow = nullptr;
}

LaneDetectionTestDlg* MainWindow::laneDetectTestWindow() const
{
    return mLaneDetectTestWindow;
}

// ---- Subtract Background
void MainWindow::on_actionSubtract_Background_triggered()
{
    if (!activeDocumentWindow())
        return;
    BackgroundDialog dialog(this, this);
    Dialogs::exec(dialog);
}

// ---- Gel Cooking
void MainWindow::on_actionGel_Cooking_triggered()
{
    // Closing only hides it: it lives beside the main window until the end.
    auto* dialog = new CookingDialog(this, this);
    dialog->show();
}

// ---- Band Detection
void MainWindow::on_actionBand_Detection_triggered()
{
    auto* dialog = new BandDetectProtoDialog(this, this);
    dialog->show();
}

// ---- Chess Board
void MainWindow::on_actionChessBoard_triggered()
{
    auto* dialog = new ChessBoardDialog(this, this);
    dialog->show();
}

// ---- HDR Dialog
void MainWindow::on_actionHDR_Dialog_triggered()
{
    HDRDialog dialog(this, this);
    if (dialog.fillImageList())
        Dialogs::exec(dialog);
}

// ---- Image Profile
void MainWindow::on_actionImageProfile_triggered()
{
    auto* window = new ImageProfileWindow(this, this);
    window->show();
}

// ---- Flat Field Image
void MainWindow::on_actionFlatFieldImage_triggered()
{
    FlatFieldImageDialog dialog(this, this);
    if (dialog.fillImageList())
        Dialogs::exec(dialog);
}

// ---- Average Images
void MainWindow::on_actionAverageImages_triggered()
{
    AverageImagesDialog dialog(this, this);
    Dialogs::exec(dialog);
}

// ---- Copy Paste Lane Frame
void MainWindow::on_actionCopyPasteLaneFrame_triggered()
{
    auto* dialog = new CopyPasteLaneFrameDialog(this);
    dialog->show();
}

// ---- Multi Channel Viewer
void MainWindow::on_actionMultiChannelViewer_triggered()
{
    MultiChannelViewerDialog dialog(this, this);
    Dialogs::exec(dialog);
}

// ---- Image Filters
void MainWindow::on_actionImageFilters_triggered()
{
    auto* dialog = new ImageFiltersDialog(this);
    dialog->show();
}

// ---- Synthetic Image
void MainWindow::on_actionSyntheticImage_triggered()
{
    SyntheticImageDialog dialog(this);
    Dialogs::exec(dialog);
}

// ---- Image Scaler
void MainWindow::on_actionImageScaler_triggered()
{
    auto* dialog = new ImageScalerDialog(this, this);
    dialog->show();
}

// ---- Bulb Warmup
void MainWindow::on_actionBulbWarmup_triggered()
{
    BulbWarmupDialog dialog(this);
    Dialogs::exec(dialog);
}

// ---- Translation
void MainWindow::on_actionTranslation_triggered()
{
    TranslationDialog dialog(this);
    Dialogs::exec(dialog);
}

// ---- Crash Test
void MainWindow::on_actionCrashTest_triggered()
{
    CrashTestDialog dialog(this);
    Dialogs::exec(dialog);
}

// ---- PNV Simulator
void MainWindow::on_actionPNV_Simulator_triggered()
{
    PNVSimulatorDialog* simulator = showPendrelSimulator();
    if (!simulator)
        return;
    // Every use brings it back to the top right corner, under the tool bar
    // (under the menu bar while the tool bar is hidden).
    const QPointer<PNVSimulatorDialog> window(simulator);
    const auto place = [this, window] {
        if (!window)
            return;
        const QWidget* above = ui->toolBar->isVisible() ? static_cast<QWidget*>(ui->toolBar) : menuBar();
        const int bottom = above->geometry().y() + above->geometry().height();
        const QScreen* screen = windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        window->move(
            simulatorPosition(geometry(), bottom, window->frameGeometry().size(), screen->availableGeometry()));
    };
    place();
    // A window shown for the first time gets its frame from the window manager
    // a moment later, and with it a taller outline: placed again once it has it.
    QTimer::singleShot(200, this, place);
}

QPoint MainWindow::simulatorPosition(const QRect& mainGeometry, int toolBarBottom, const QSize& frame,
                                     const QRect& screen)
{
    int x = mainGeometry.x() + mainGeometry.width() - frame.width();
    int y = mainGeometry.y() + toolBarBottom;
    x = std::max(std::min(x, screen.x() + screen.width() - frame.width()), screen.x());
    y = std::max(std::min(y, screen.y() + screen.height() - frame.height()), screen.y());
    return QPoint(x, y);
}
