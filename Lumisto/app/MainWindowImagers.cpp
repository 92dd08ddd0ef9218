// The main window's imager manager: made after the window is shown, so that
// its questions and warnings have a window to stand over, and tied to the
// status bar, which then follows the default imager and its status. The
// front "Run" button of a Nimbra or compact tray imager runs its default
// protocol in a protocol window of this window's area.
#include "app/MainWindow.h"

#include "FileIO.h"
#include "app/StartupGuideDialog.h"
#include "imagers/ImagerFactory.h"
#include "imagers/ImagerManager.h"
#include "imagers/NimbraImager.h"
#include "imagers/PendrelImager.h"
#include "imagers/platform/KeepAwake.h"
#include "protocols/Application.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/ui/ProtocolWindow.h"
#include "settings/DeveloperMode.h"
#include "settings/ProductName.h"
#include "widgets/Dialogs.h"
#include "widgets/StatusBar.h"
#include "wizards/InstrumentSetup.h"

#include "ui_MainWindow.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include <memory>

void MainWindow::ImagerManagerDeleter::operator()(ImagerManager* manager) const
{
    delete manager;
}

void MainWindow::createImagerManager()
{
    if (mImagerManager)
        return;
    mImagerManager.reset(new ImagerManager(nullptr, std::make_unique<InstrumentSetup>(), nullptr));
    ImagerManager* manager = mImagerManager.get();
    mStatusBar->setImagers(manager->statusBarImagers());
    connect(manager, &ImagerManager::deviceButtonTriggered, this, &MainWindow::onDeviceTriggered);
    connect(manager, &ImagerManager::defaultImagerStatusChanged, mStatusBar, &StatusBar::setImagerStatus);
    connect(manager, &ImagerManager::defaultImagerChanged, mStatusBar, &StatusBar::setDefaultImager);
    connect(manager, &ImagerManager::defaultImagerChanged, this, &MainWindow::onDefaultImagerChanged);
    connect(manager, &ImagerManager::cancelAllRunningProtocols, this, &MainWindow::onCancelAllRunningProtocols);
    connect(manager, &ImagerManager::openImagerDisconnected, this, &MainWindow::onOpenImagerDisconnected);
    connect(manager, &ImagerManager::deviceTrayStatusChanged, mStatusBar, &StatusBar::setTrayStatus);
    manager->start();
    onDefaultImagerChanged();
}

void MainWindow::releaseImagerManager()
{
    if (!mImagerManager)
        return;
    mStatusBar->setImagers(nullptr);
    mImagerManager.reset();
}

void MainWindow::onDefaultImagerChanged()
{
    ui->actionDefaultProtocolSetup->setVisible(mImagerManager
                                               && mImagerManager->defaultImagerType()
                                                      == ImagerManagerIF::PendrelImagerType);
}

void MainWindow::on_actionDefault_Instrument_triggered()
{
    if (mImagerManager)
        mImagerManager->chooseDefaultImager(this);
}

void MainWindow::on_actionInstrument_Setup_triggered()
{
    // The set-up takes the imager, which a protocol window may hold.
    if (!fileIO()->protocolWindows().isEmpty()) {
        Dialogs::information(this, productName(),
                             tr("All protocol windows need to be closed before using the Instrument Setup."));
        return;
    }
    if (!mImagerManager)
        return;
    if (developerMode() && (QApplication::keyboardModifiers() & Qt::ShiftModifier))
        mImagerManager->runImagerSetup(mImagerManager->defaultImagerType(), this);
    else
        mImagerManager->runInstrumentSetup(this);
}

void MainWindow::on_actionDefaultProtocolSetup_triggered()
{
    if (!mImagerManager)
        return;
    ImagerSettingsAccessor* settings = mImagerManager->imagerSettings(ImagerManagerIF::PendrelImagerType);
    Imager* imager = settings ? mImagerManager->imager(ImagerManagerIF::PendrelImagerType) : nullptr;
    // The check shows its own messages when the imager is not calibrated.
    if (!imager || !imager->checkCalibration(this))
        return;
    mImagerManager->setupDefaultProtocols();
}

void MainWindow::onOpenImagerDisconnected(Imager* imager)
{
    for (ProtocolWindow* window : protocolWindows()) {
        if (window->imager() == imager)
            window->onRunCanceled();
    }
}

void MainWindow::onDeviceTriggered(Imager* imager, unsigned long statusBits)
{
    // A box of an earlier press may still be open, and the instrument may go
    // while it is: the imager is watched, never trusted to outlive the press.
    QPointer<NimbraImager> pressed = qobject_cast<NimbraImager*>(imager);
    if (!pressed || pressed->isHandlingRunButton())
        return;
    pressed->setHandlingRunButton(true);
    try {
        runDefaultProtocolForDevice(pressed, statusBits);
    } catch (...) {
        // A failed press leaves the program as it was; the next press tries again.
    }
    if (pressed)
        pressed->setHandlingRunButton(false);
}

void MainWindow::runDefaultProtocolForDevice(Imager* imager, unsigned long statusBits)
{
    ImagerManager* manager = mImagerManager.get();
    if (!manager || !imager)
        return;
    const int type = imager->imagerType();
    // In use: a run or a set-up holds the imager.
    if (manager->isImagerOpen(type))
        return;
    if (mStartPage) {
        // The page may be the one asking (its "Run Default Protocol..."): it
        // goes out of sight now and is deleted once its click has returned.
        disconnect(mStartPage, nullptr, this, nullptr);
        mStartPage->hide();
        mStartPage->deleteLater();
        mStartPage = nullptr;
    }

    PendrelImager* tray = nullptr;
    if (type == ImagerManagerIF::PendrelImagerType) {
        tray = qobject_cast<PendrelImager*>(imager);
        if (!tray)
            return;
        if (!tray->isCalibrated()) {
            tray->checkCalibration(this);
            return;
        }
    } else if (type != ImagerManagerIF::NimbraImagerType || !qobject_cast<NimbraImager*>(imager)) {
        return;
    }

    int trayType = PendrelApplication::NoTray;
    if (tray && !PendrelImager::decodeTrayStatus(statusBits, trayType)) {
        QString text = tr("No sample tray.\n\nInsert a sample tray into the imager and press the \"Run\" button on "
                          "the imager again to run the default protocol.");
        text.replace(QStringLiteral("%1"), ImagerManager::pendrelImagerName());
        Dialogs::information(this, productName(), text, QMessageBox::Ok);
        return;
    }

    ProtocolWindow* window = nullptr;
    for (ProtocolWindow* candidate : mFileIO->defaultProtocolWindows(type)) {
        if (tray) {
            const auto* application = dynamic_cast<const PendrelApplication*>(
                candidate->protocolSettings() ? candidate->protocolSettings()->application() : nullptr);
            if (!application || application->trayType() != trayType)
                continue;
        }
        window = candidate;
        break;
    }

    if (!window) {
        ProtocolSettings settings(type);
        if (tray) {
            if (!tray->isTrayCalibrated(trayType)) {
                manager->onNewPNVTrayFound(trayType);
                return;
            }
            if (!tray->hasDefaultProtocol(trayType)) {
                const QString text =
                    tr("No default protocol has been set up for the %1, so the \"Run\" button will not work.\n\n")
                        .arg(PendrelApplication::trayTypeName(trayType))
                    + tr("Do you want to set up the default protocol now?");
                if (Dialogs::question(this, productName(), text, QMessageBox::Yes | QMessageBox::No)
                    == QMessageBox::Yes)
                    on_actionDefaultProtocolSetup_triggered();
                return;
            }
            settings = tray->defaultProtocol(trayType);
        } else {
            settings = Imager::defaultProtocol();
        }
        window = mFileIO->newProtocolWindow(settings);
        if (!window)
            return;
        window->setDefaultProtocolMode(true, PendrelApplication::NoTray);
        window->showFirstStep();
    }

    for (QMdiSubWindow* sub : mMdiArea->subWindowList()) {
        if (sub->widget() == window) {
            mMdiArea->setActiveSubWindow(sub);
            sub->show();
            break;
        }
    }
    window->show();
    window->onRunClicked();
}
