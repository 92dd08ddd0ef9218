// The main window's imager manager: made after the window is shown, so that
// its questions and warnings have a window to stand over, and tied to the
// status bar, which then follows the default imager and its status.
#include "app/MainWindow.h"

#include "imagers/ImagerFactory.h"
#include "imagers/ImagerManager.h"
#include "imagers/platform/KeepAwake.h"
#include "wizards/HoodInstrumentSetup.h"
#include "widgets/StatusBar.h"

#include <memory>

void MainWindow::ImagerManagerDeleter::operator()(ImagerManager* manager) const
{
    delete manager;
}

void MainWindow::createImagerManager()
{
    if (mImagerManager)
        return;
    mImagerManager.reset(new ImagerManager(nullptr, std::make_unique<HoodInstrumentSetup>(), nullptr));
    ImagerManager* manager = mImagerManager.get();
    mStatusBar->setImagers(manager->statusBarImagers());
    connect(manager, &ImagerManager::defaultImagerStatusChanged, mStatusBar, &StatusBar::setImagerStatus);
    connect(manager, &ImagerManager::defaultImagerChanged, mStatusBar, &StatusBar::setDefaultImager);
    connect(manager, &ImagerManager::deviceTrayStatusChanged, mStatusBar, &StatusBar::setTrayStatus);
    manager->start();
}

void MainWindow::releaseImagerManager()
{
    if (!mImagerManager)
        return;
    mStatusBar->setImagers(nullptr);
    mImagerManager.reset();
}
