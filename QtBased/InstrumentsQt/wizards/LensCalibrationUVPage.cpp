/*
 * Runs the basic lens focus calibration and decides which page follows. Entry selects the light
 * source and the Next text, the start slot runs the calibration, and isComplete() asks the imager
 * whether it has a lens. nextId() reads the accessory flags on each call, so the route follows the
 * current selection.
 */
#include "wizards/LensCalibrationUVPage.h"

#include "ui_LensCalibrationUVPage.h"

#include "wizards/InstrumentResources.h"

#include "imagers/TolvarImager.h"

#include "protocols/ui/FilterPositionDialog.h"
#include "settings/ProductName.h"
#include "widgets/Dialogs.h"

#include <QProgressDialog>

LensCalibrationUVPage::LensCalibrationUVPage(QWidget* parent)
    : InstrumentSetupPage(parent)
    , mUi(std::make_unique<Ui::LensCalibrationUVPage>())
{
    initInstrumentResources();
    mUi->setupUi(this);
    setMinimumHeight(330);
}

LensCalibrationUVPage::~LensCalibrationUVPage() = default;

void LensCalibrationUVPage::initializePage()
{
    if (!mImager)
        return;
    if (mImager->isSimulated()) {
        setNextButtonText(true);
        return;
    }
    switchLightSource(3);
    setNextButtonText(mImager->lens() != nullptr);
}

void LensCalibrationUVPage::cleanupPage()
{
    // QWizard calls this when the user goes back, so the text set on entry is undone before the
    // earlier page shows.
    setNextButtonText(false);
}

bool LensCalibrationUVPage::isComplete() const
{
    return mImager && (mImager->isSimulated() || mImager->lens());
}

int LensCalibrationUVPage::nextId() const
{
    // With no accessory selected a base result of 4 becomes 5, while a negative result, the end of
    // the wizard, is passed on unchanged.
    const int next = InstrumentSetupPage::nextId();
    // Every page list that holds both puts the offset page right after this one.
    if (mImager && !mImager->useWhiteConversion() && !mImager->useWhiteTrans() && !mImager->useBlueConversion() &&
        next >= 0)
        return next + 1;
    return next;
}

void LensCalibrationUVPage::on_startButton_clicked()
{
    if (!mImager || !FilterPositionDialog::ensureFilterPosition(1, this))
        return;
    if (mImager->isSimulated()) {
        advance();
        return;
    }
    const bool succeeded = runProcedure(mUi->startButton, [this](QProgressDialog& progress) {
        // The connection is checked first; without one the calibration is not attempted.
        if (!mImager->ensureDeviceConnected() || !mImager->runUVFocusCalibration(this, &progress))
            return false;
        mImager->setLightSource(3, false);
        Dialogs::information(this, productName(), tr("Please remove the Focus Calibration Target from the imager."));
        return true;
    });
    if (succeeded) {
        emit completeChanged();
        advance();
    }
}
