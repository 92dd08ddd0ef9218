/*
 * Shows whether the imager has a white flat field and when it was made, and starts a new one from
 * the button. Entering the page reads both from the imager's flat-field manager; the button hands
 * the base page the user prompt and the procedure to run.
 */
#include "wizards/FlatFieldWhitePage.h"

#include "ui_FlatFieldWhitePage.h"

#include "wizards/InstrumentResources.h"

#include "calibration/OmbrionFlatFieldManager.h"
#include "imagers/TolvarImager.h"

#include <QProgressDialog>

FlatFieldWhitePage::FlatFieldWhitePage(QWidget* parent)
    : InstrumentSetupPage(parent)
    , mUi(std::make_unique<Ui::FlatFieldWhitePage>())
{
    initInstrumentResources();
    mUi->setupUi(this);
    setMinimumHeight(330);
}

FlatFieldWhitePage::~FlatFieldWhitePage() = default;

void FlatFieldWhitePage::initializePage()
{
    // The imager and its manager may each be null; the page is then entered as not calibrated,
    // with a null date.
    const OmbrionFlatFieldManager* flats = mImager ? mImager->flatFields() : nullptr;
    enterFlatFieldPage(mUi->caliLabel, mUi->dateLabel, flats && flats->whiteCalibrated(),
                       flats ? flats->whiteCreationDate() : QDateTime());
}

void FlatFieldWhitePage::on_startButton_clicked()
{
    startFlatField(
        1, mUi->startButton,
        [this](QProgressDialog& progress) { return mImager->runWhiteFlatCalibration(this, &progress); },
        tr("Please remove the White Light Conversion Screen from the imager"));
}
