/*
 * Acquires a dark image synchronously from within a wizard page. The start slot first insists on
 * an empty imager with a closed door, then sets mBusy and runs the acquisition with an indicator
 * that the page owns. Leaving the page or cancelling only sets the indicator's flag; the slot
 * regains control when the acquisition call returns, clears mBusy and decides whether to move on.
 */
#include "wizards/PNVSetupDarkImagePage.h"

#include "ui_PNVSetupDarkImagePage.h"

#include "wizards/PNVSetupProgressIndicator.h"

#include "imagers/PendrelImager.h"
#include "settings/ProductName.h"
#include "widgets/Dialogs.h"

#include <QWizard>

PNVSetupDarkImagePage::PNVSetupDarkImagePage(PendrelImager* imager, QWidget* parent)
    : PNVSetupWizardPage(imager, parent), mUi(std::make_unique<Ui::PNVSetupDarkImagePage>())
{
    mUi->setupUi(this);
    enlargeLabelFonts();
}

PNVSetupDarkImagePage::~PNVSetupDarkImagePage() = default;

void PNVSetupDarkImagePage::initializePage()
{
    PNVSetupWizardPage::initializePage();
    setTitle(tr("Dark Image Correction"));
}

bool PNVSetupDarkImagePage::isComplete() const
{
    // mBusy is tested too so that Next stays closed during a repeat acquisition, even when an
    // earlier dark image exists.
    return !mBusy && (imager()->isSimulated() || imager()->hasDarkImage());
}

void PNVSetupDarkImagePage::setActive(bool active)
{
    PNVSetupWizardPage::setActive(active);
    if (active) {
        mUi->acquireDarkImageProgressBarLabel->hide();
        mUi->acquireDarkImageProgressBarLabel->clear();
        mUi->acquireDarkImageProgressBar->hide();
        mUi->acquireDarkImageProgressBar->setValue(mUi->acquireDarkImageProgressBar->minimum());
    } else {
        cancelOperation();
    }
}

void PNVSetupDarkImagePage::cancelOperation()
{
    if (mBusy && mIndicator)
        mIndicator->cancelled = true;
}

bool PNVSetupDarkImagePage::isBusy() const
{
    return mBusy;
}

void PNVSetupDarkImagePage::on_startButton_clicked()
{
    if (mBusy)
        return;
    try {
        PendrelImager* tray = imager();
        // Both conditions are read again after each Retry, and a tray is reported before an open
        // door. Any other answer returns before the page has changed its state.
        for (;;) {
            int detected = PendrelApplication::NoTray;
            QString text;
            if (tray->detectTray(detected))
                text = tr("Remove tray from imager.\nClose the tray door and click Retry.");
            else if (tray->isDoorOpen())
                text = tr("Close the tray door and click Retry.");
            else
                break;
            if (Dialogs::warning(this, productName(), text, QMessageBox::Retry | QMessageBox::Cancel)
                != QMessageBox::Retry)
                return;
        }

        mUi->startButton->setEnabled(false);
        mIndicator = std::make_unique<PNVSetupProgressIndicator>(mUi->acquireDarkImageProgressBar,
                                                                 mUi->acquireDarkImageProgressBarLabel);
        // start() also clears the cancelled flag, so it has to come before mBusy lets
        // cancelOperation() set it.
        mIndicator->start();
        mIndicator->setText(tr("Acquiring dark image").toStdWString());
        mBusy = true;
        emit completeChanged();
        updateBackButton();

        const bool acquired = tray->acquireDarkImage(mIndicator.get(), true);
        if (acquired && !mIndicator->isCancelled()) {
            mIndicator->finish();
            mIndicator->setText(tr("Acquisition complete").toStdWString());
        } else {
            mIndicator->setBarVisible(false);
        }

        // Cleared before the signals because isComplete() reads it. From here on cancelOperation()
        // has no effect, so the flag tested below tells only of a cancel during the run.
        mBusy = false;
        mUi->startButton->setEnabled(true);
        emit completeChanged();
        updateBackButton();
        emit onAsynOperationComplete(this);
        // A wizard that was closed during the acquisition has ended by now.
        if (acquired && !mIndicator->isCancelled() && wizard() && wizard()->isVisible() && tray->hasDarkImage())
            wizard()->next();
    } catch (...) {
        // An exception skips the reset above, so the busy state is undone here before the error
        // goes to terminateWith().
        mBusy = false;
        mUi->startButton->setEnabled(true);
        terminateWith(std::current_exception());
    }
}
