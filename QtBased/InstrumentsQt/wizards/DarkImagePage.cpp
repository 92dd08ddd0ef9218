/*
 * Runs the dark or bias acquisition as a wizard page. initializePage picks the wording by hood
 * type, the start button runs the matching procedure, and isComplete reads the result from the
 * imager, not from the page. Without an imager the page stays incomplete and the button does
 * nothing.
 */
#include "wizards/DarkImagePage.h"

#include "ui_DarkImagePage.h"

#include "imagers/TolvarImager.h"

#include <QProgressDialog>

DarkImagePage::DarkImagePage(QWidget* parent)
    : InstrumentSetupPage(parent)
    , mUi(std::make_unique<Ui::DarkImagePage>())
{
    mUi->setupUi(this);
    setMinimumHeight(330);
}

DarkImagePage::~DarkImagePage() = default;

void DarkImagePage::initializePage()
{
    if (mImager && mImager->isKQ()) {
        setTitle(tr("Dark Image Correction"));
        mUi->label->setText(tr("Dark image correction will reduce the camera's hot pixels."));
        mUi->startButton->setText(tr("Acquire Dark Image"));
    } else {
        setTitle(tr("Bias Value Correction"));
        mUi->label->setText(tr("Bias value correction will reduce the camera's background."));
        mUi->startButton->setText(tr("Acquire Bias Image"));
    }
    setNextButtonText(false);
}

bool DarkImagePage::isComplete() const
{
    // The same test on both kinds: a type 3 hood passes by acquiring its bias.
    return mImager && (mImager->isSimulated() || mImager->dark());
}

void DarkImagePage::on_startButton_clicked()
{
    if (!mImager)
        return;
    if (mImager->isSimulated()) {
        advance();
        return;
    }
    // The connection is checked inside the procedure, so a failed connection ends like a failed
    // acquisition: no completeChanged and no move to the next page.
    const bool succeeded = runProcedure(mUi->startButton, [this](QProgressDialog& progress) {
        if (!mImager->ensureDeviceConnected())
            return false;
        return mImager->isKQ() ? mImager->createDark(&progress) : mImager->createBias(&progress);
    });
    if (succeeded) {
        emit completeChanged();
        advance();
    }
}
