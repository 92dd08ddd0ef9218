/*
 * Announces the new tray and keeps the heading in step with the imager: each poll tick rebuilds
 * the title from a fresh tray reading, without moving to another page.
 */
#include "wizards/PNVSetupNewTrayFoundPage.h"

#include "imagers/PendrelImager.h"

#include <QTimerEvent>

PNVSetupNewTrayFoundPage::PNVSetupNewTrayFoundPage(PendrelImager* imager, int trayType, QWidget* parent)
    : PNVSetupTrayInsertPageBase(imager, trayType, parent)
{
    setSkipMode(false);
}

QString PNVSetupNewTrayFoundPage::title()
{
    try {
        imager()->checkTray();
        int tray = PendrelApplication::NoTray;
        // Another tray type counts as absent, so the heading then asks for the expected one.
        const bool present = imager()->detectTray(tray) && tray == mTrayType;
        const QString name = PendrelApplication::trayTypeName(mTrayType);
        const QString heading = present ? tr("New %1 Found").arg(name) : tr("Insert %1").arg(name);
        // arg() fills the markers in ascending order, so %3 takes the second value although there
        // is no %2.
        return tr("%1 (Part No. %3)").arg(heading, PendrelApplication::trayPartNumber(mTrayType));
    } catch (...) {
        return tr("New Tray Found");
    }
}

QString PNVSetupNewTrayFoundPage::skipText()
{
    return tr("Click Next to initialize the %1.").arg(PendrelApplication::trayTypeName(mTrayType));
}

void PNVSetupNewTrayFoundPage::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != mTimerId || mTimerId == -1) {
        PNVSetupTrayInsertPageBase::timerEvent(event);
        return;
    }
    // The timer is off while title() reads the tray and starts again afterwards.
    stopPolling();
    setTitle(title());
    startPolling();
}
