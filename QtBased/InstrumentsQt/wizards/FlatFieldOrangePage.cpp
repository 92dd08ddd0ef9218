/*
 * Presents the UV flat field as a step the user may skip. The constructor fills in the
 * description, initializePage shows whether and when a calibration was made, and the start button
 * passes the UV calibration to startFlatField together with the reminder to take the plate out.
 */
#include "wizards/FlatFieldOrangePage.h"

#include "ui_FlatFieldOrangePage.h"

#include "wizards/HardwareWhatsThisDialog.h"
#include "wizards/InstrumentResources.h"

#include "calibration/OmbrionFlatFieldManager.h"
#include "imagers/TolvarImager.h"

#include <QProgressDialog>

FlatFieldOrangePage::FlatFieldOrangePage(QWidget* parent)
    : InstrumentSetupPage(parent)
    , mUi(std::make_unique<Ui::FlatFieldOrangePage>())
{
    initInstrumentResources();
    mUi->setupUi(this);
    setMinimumHeight(330);
    // The part number is inserted through arg, so the translated sentences do not have to carry
    // it.
    mUi->descLabel->setText(tr("Orange Flat fielding will compensate for image non-uniformity caused "
                               "by the lens and UV lightsource in "
                               "orange applications, like EtBr and SYPRO Ruby.") +
                            QLatin1Char(' ') +
                            tr("The Orange Fluorescence Reference Plate is an optional accessory "
                               "that can be purchased separately "
                               "(Part Number %1).")
                                .arg(HardwareWhatsThisDialog::orangePlatePartNumber()) +
                            QLatin1Char(' ') + tr("If you do not have this accessory, skip this calibration step."));
}

FlatFieldOrangePage::~FlatFieldOrangePage() = default;

void FlatFieldOrangePage::initializePage()
{
    // Without an imager or a flat field manager the page is entered as uncalibrated, with a null
    // date.
    const OmbrionFlatFieldManager* flats = mImager ? mImager->flatFields() : nullptr;
    enterFlatFieldPage(mUi->caliLabel, mUi->dateLabel, flats && flats->uvCalibrated(),
                       flats ? flats->uvCreationDate() : QDateTime());
}

void FlatFieldOrangePage::on_startButton_clicked()
{
    // The calibration goes in as a callback, which receives the progress dialog it reports to.
    startFlatField(
        1, mUi->startButton,
        [this](QProgressDialog& progress) { return mImager->runUVFlatCalibration(this, &progress); },
        tr("Please remove the Orange Fluorescence Reference Plate from the "
           "imager"));
}
