/*
 * Polls the imager until the expected tray is in and the door is closed, then initialises the tray
 * and shows the result. setActive() starts the timer, and each tick stops it before poll() runs;
 * poll() restarts it only while the door is open or after a Retry. During the initialisation mBusy
 * blocks Next and leaving, and mIndicator carries progress out and a cancel in.
 */
#include "wizards/PNVSetupTrayInitializationPage.h"

#include "ui_PNVSetupTrayInitializationPage.h"

#include "wizards/PNVSetupProgressIndicator.h"

#include "imagers/PendrelImager.h"
#include "settings/ProductName.h"
#include "widgets/Dialogs.h"

#include <QAbstractButton>
#include <QTimerEvent>
#include <QWizard>

PNVSetupTrayInitializationPage::PNVSetupTrayInitializationPage(PendrelImager* imager, int trayType, QWidget* parent)
    : PNVSetupWizardPage(imager, parent)
    , mUi(std::make_unique<Ui::PNVSetupTrayInitializationPage>())
    , mTrayType(trayType)
{
    mUi->setupUi(this);
    showApplications(false);
    enlargeLabelFonts();
}

PNVSetupTrayInitializationPage::~PNVSetupTrayInitializationPage() = default;

bool PNVSetupTrayInitializationPage::isComplete() const
{
    // A tray calibrated earlier completes the page at once; a running initialisation holds it
    // incomplete until mBusy is cleared.
    return !mBusy && imager()->isTrayCalibrated(mTrayType);
}

bool PNVSetupTrayInitializationPage::canLeave()
{
    return !mBusy;
}

void PNVSetupTrayInitializationPage::cancelOperation()
{
    if (mBusy && mIndicator)
        mIndicator->cancelled = true;
}

bool PNVSetupTrayInitializationPage::isBusy() const
{
    return mBusy;
}

QString PNVSetupTrayInitializationPage::statusText() const
{
    // isVisibleTo() asks whether the label would show if the page did, so the result does not
    // depend on the page being on screen.
    return mUi->initProgressBarLabel->isVisibleTo(this) ? mUi->initProgressBarLabel->text() : QString();
}

QString PNVSetupTrayInitializationPage::applicationsText() const
{
    return mUi->availableAppsLabel->isVisibleTo(this) ? mUi->availableAppsLabel->text() : QString();
}

void PNVSetupTrayInitializationPage::setActive(bool active)
{
    PNVSetupWizardPage::setActive(active);
    mUi->initProgressBar->setValue(mUi->initProgressBar->minimum());
    if (active) {
        updatePageTitle(true);
        startPolling();
    } else {
        stopPolling();
        cancelOperation();
    }
}

void PNVSetupTrayInitializationPage::startPolling()
{
    // Stopping first keeps at most one timer alive, however often this is called.
    stopPolling();
    mTimerId = startTimer(kPollMs);
}

void PNVSetupTrayInitializationPage::stopPolling()
{
    if (mTimerId != -1)
        killTimer(mTimerId);
    mTimerId = -1;
}

void PNVSetupTrayInitializationPage::updatePageTitle(bool entering)
{
    const QString name = PendrelApplication::trayTypeName(mTrayType);
    // Entering takes precedence over the calibration state: a tray calibrated earlier still starts
    // with the plain title, and the list waits until poll() has finished.
    if (entering) {
        setTitle(tr("%1 Found").arg(name));
        mUi->initProgressBarLabel->hide();
        showApplications(false);
    } else if (imager()->isTrayCalibrated(mTrayType)) {
        setTitle(tr("%1 Found and Initialized").arg(name));
        mUi->initProgressBarLabel->hide();
        showApplications(true);
    } else {
        setTitle(tr("%1 Found").arg(name));
        mUi->initProgressBarLabel->show();
        showApplications(false);
    }
    // Hidden in all three cases; the indicator's start() shows it again for the next attempt.
    mUi->initProgressBar->hide();
}

void PNVSetupTrayInitializationPage::showApplications(bool show)
{
    mUi->availableAppsLabel->setVisible(show);
    if (!show)
        return;
    QStringList entries;
    bool marked = false;
    PendrelImager* tray = imager();
    const QStringList groups = PendrelImager::applicationGroupNames();
    for (int group = 0; group < groups.size(); ++group) {
        const int count = tray->applicationNames(group, mTrayType).size();
        for (int index = 0; index < count; ++index) {
            // The unique_ptr takes ownership of the returned object and releases it at the end of
            // each pass; a null result is skipped.
            std::unique_ptr<Application> application(tray->application(group, index, mTrayType));
            if (!application)
                continue;
            int builtInTray = PendrelApplication::NoTray;
            if (!PendrelImager::trayForApplication(application->id(), builtInTray))
                continue;
            // An application that belongs to this tray is listed plainly; one that belongs to
            // another gets a star, and a single star is enough to add the note at the end.
            if (builtInTray == mTrayType) {
                entries << application->name();
            } else {
                entries << tr("%1*").arg(application->name());
                marked = true;
            }
        }
    }
    QString text = tr("You can run the following applications with this tray:") + QStringLiteral("<UL>");
    // Names are escaped because the label text is HTML; a name such as A<B could otherwise be read
    // as a tag.
    for (const QString& entry : entries)
        text += QStringLiteral("<LI>") + entry.toHtmlEscaped();
    text += QStringLiteral("</UL>");
    if (marked)
        text += QStringLiteral("<br>") + tr("*Note: These applications default to the Blue tray if it has been initialized.");
    mUi->availableAppsLabel->setText(text);
    // A long list grows the wizard rather than losing its last lines.
    if (QWidget* owner = window()) {
        if (owner->isVisible() && owner->sizeHint().height() > owner->height())
            owner->resize(owner->width(), owner->sizeHint().height());
    }
}

void PNVSetupTrayInitializationPage::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != mTimerId || mTimerId == -1) {
        PNVSetupWizardPage::timerEvent(event);
        return;
    }
    // One tick leads to one poll: the timer must not fire again while events are handled during
    // the initialisation or in an open message box.
    stopPolling();
    poll();
}

void PNVSetupTrayInitializationPage::poll()
{
    QWizard* owner = wizard();
    try {
        PendrelImager* tray = imager();
        tray->checkTray();
        int detected = PendrelApplication::NoTray;
        // Covers both a missing tray and a different one. The timer stays off; setActive() starts
        // it again when the page is next entered.
        if (!tray->detectTray(detected) || detected != mTrayType) {
            owner->back();
            return;
        }
        mUi->initProgressBarLabel->show();
        if (tray->isDoorOpen()) {
            mUi->initProgressBarLabel->setText(tr("Close the tray door to start initializing the tray"));
            startPolling();
            return;
        }
        mUi->initProgressBarLabel->setText(tr("Initializing"));
        // No label is passed, so the indicator drives only the bar and the status text set above
        // remains.
        mIndicator = std::make_unique<PNVSetupProgressIndicator>(mUi->initProgressBar, nullptr);
        mIndicator->start();
        mBusy = true;
        emit completeChanged();
        updateBackButton();
        owner->button(QWizard::CancelButton)->setEnabled(false);

        bool initialized = false;
        // The inner handler enables Cancel again after an exception, then lets the outer one clear
        // mBusy and pass the error on.
        try {
            initialized = tray->initializeTray(mTrayType, mIndicator.get(), true);
        } catch (...) {
            owner->button(QWizard::CancelButton)->setEnabled(true);
            throw;
        }

        owner->button(QWizard::CancelButton)->setEnabled(true);
        mIndicator->finish();
        // Must precede completeChanged(), since isComplete() is false while mBusy is set.
        mBusy = false;
        emit completeChanged();
        updateBackButton();
        updatePageTitle(false);
        emit onAsynOperationComplete(this);
        // Only a failure that the user did not cause by cancelling leads to the retry question.
        if (initialized || mIndicator->isCancelled())
            return;

        const QString text = tray->isDoorOpen()
                               ? tr("The tray was not initialized.\nClose the tray door and click Retry or Cancel to "
                                    "skip this tray.")
                               : tr("The tray was not initialized.\nClick Retry or Cancel to skip this tray.");
        // Retry goes back to polling, so tray and door are checked again before the next attempt;
        // any other answer moves on with the tray not initialised.
        if (Dialogs::warning(this, productName(), text, QMessageBox::Retry | QMessageBox::Cancel)
            == QMessageBox::Retry)
            startPolling();
        else
            owner->next();
    } catch (...) {
        mBusy = false;
        terminateWith(std::current_exception());
    }
}
