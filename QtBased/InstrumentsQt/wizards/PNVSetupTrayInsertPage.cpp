/*
 * Waits for one particular tray and moves the wizard on by itself once the imager detects it. Each
 * tick reads the tray afresh, updates the warning about a wrong one and either advances or starts
 * the timer again; an exception goes to terminateWith() instead.
 */
#include "wizards/PNVSetupTrayInsertPage.h"

#include "ui_PNVSetupTrayInsertPage.h"

#include "imagers/PendrelImager.h"

#include <QTimerEvent>
#include <QWizard>

PNVSetupTrayInsertPage::PNVSetupTrayInsertPage(PendrelImager* imager, int trayType, QWidget* parent)
    : PNVSetupTrayInsertPageBase(imager, trayType, parent)
{
    setSkipMode(true);
}

QString PNVSetupTrayInsertPage::title()
{
    return tr("Insert %1 (Part No. %2)")
        .arg(PendrelApplication::trayTypeName(mTrayType), PendrelApplication::trayPartNumber(mTrayType));
}

QString PNVSetupTrayInsertPage::skipText()
{
    return tr("If you do not have a %1, click Skip.").arg(PendrelApplication::trayTypeName(mTrayType));
}

void PNVSetupTrayInsertPage::setActive(bool active)
{
    PNVSetupTrayInsertPageBase::setActive(active);
    mSkipped = true;
}

void PNVSetupTrayInsertPage::showTrayStatusWarning(bool trayPresent, int detectedTray)
{
    // Only a different tray in the imager brings up the warning; an empty imager and the expected
    // tray both clear it.
    if (trayPresent && detectedTray != mTrayType) {
        mUi->trayStatusWarningLabel->setText(tr("Remove %1").arg(PendrelApplication::trayTypeName(detectedTray)));
        mUi->trayStatusWarningLabel->show();
    } else {
        mUi->trayStatusWarningLabel->clear();
        mUi->trayStatusWarningLabel->hide();
    }
}

QString PNVSetupTrayInsertPage::warningText() const
{
    // Empty unless a wrong tray is being reported, whether or not the page itself is on screen.
    return mUi->trayStatusWarningLabel->isVisibleTo(this) ? mUi->trayStatusWarningLabel->text() : QString();
}

void PNVSetupTrayInsertPage::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != mTimerId || mTimerId == -1) {
        PNVSetupTrayInsertPageBase::timerEvent(event);
        return;
    }
    // Stopped before the tray is read and started again only when the expected one is absent, so a
    // later tick cannot call next() a second time.
    stopPolling();
    try {
        imager()->checkTray();
        int tray = PendrelApplication::NoTray;
        const bool present = imager()->detectTray(tray);
        showTrayStatusWarning(present, tray);
        if (present && tray == mTrayType) {
            mSkipped = false;
            wizard()->next();
        } else {
            startPolling();
        }
    } catch (...) {
        terminateWith(std::current_exception());
    }
}
