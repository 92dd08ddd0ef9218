/*
 * Shows whether and when the lens flat field was made and lets the user take a new one.
 * initializePage reads the stored state from the imager's flat field manager, and the start button
 * hands the calibration to startFlatField with the reminder to remove the disc.
 */
#include "wizards/FlatFieldLensPage.h"

#include "ui_FlatFieldLensPage.h"

#include "wizards/InstrumentResources.h"

#include "calibration/OmbrionFlatFieldManager.h"
#include "imagers/TolvarImager.h"

#include <QProgressDialog>

FlatFieldLensPage::FlatFieldLensPage(QWidget* parent)
    : InstrumentSetupPage(parent)
    , mUi(std::make_unique<Ui::FlatFieldLensPage>())
{
    initInstrumentResources();
    mUi->setupUi(this);
    setMinimumHeight(330);
}

FlatFieldLensPage::~FlatFieldLensPage() = default;

void FlatFieldLensPage::initializePage()
{
    const OmbrionFlatFieldManager* flats = mImager ? mImager->flatFields() : nullptr;
    enterFlatFieldPage(mUi->caliLabel, mUi->dateLabel, flats && flats->lensCalibrated(),
                       flats ? flats->lensCreationDate() : QDateTime());
}

int FlatFieldLensPage::nextId() const
{
    // A negative id means no page follows and is returned as it is, since -1 + 1 would name page
    // 0. Without the conversion screen, a next page of 4 becomes 5.
    const int next = InstrumentSetupPage::nextId();
    // Every page list that holds both puts the white flat page right after this
    // one.
    if (mImager && !mImager->useWhiteConversion() && next >= 0)
        return next + 1;
    return next;
}

void FlatFieldLensPage::on_startButton_clicked()
{
    startFlatField(
        2, mUi->startButton, [this](QProgressDialog& progress) { return mImager->runLensFlatCalibration(&progress); },
        tr("Please remove the Lens Flat Field Calibration Disc from position "
           "'Filter 2'"));
}
