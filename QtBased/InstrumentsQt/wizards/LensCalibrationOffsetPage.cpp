/*
 * Runs a focus calibration with whichever illumination accessory the imager has selected. On entry
 * the page picks the light source and builds its instructions and first picture from the accessory
 * flags. The start slot checks the filter position, runs the calibration under a progress dialog
 * and then advances; isComplete() reads the result from the imager, as no flag is kept here.
 */
#include "wizards/LensCalibrationOffsetPage.h"

#include "ui_LensCalibrationOffsetPage.h"

#include "wizards/InstrumentResources.h"

#include "imagers/TolvarImager.h"

#include "protocols/ui/FilterPositionDialog.h"
#include "settings/ProductName.h"
#include "widgets/Dialogs.h"

#include <QPixmap>
#include <QProgressDialog>

LensCalibrationOffsetPage::LensCalibrationOffsetPage(QWidget* parent)
    : InstrumentSetupPage(parent)
    , mUi(std::make_unique<Ui::LensCalibrationOffsetPage>())
{
    initInstrumentResources();
    mUi->setupUi(this);
    setMinimumHeight(330);
    mUi->picture2Label->setPixmap(QPixmap(QStringLiteral(":/instQt/LensFocusTarget.png")).scaledToHeight(60));
}

LensCalibrationOffsetPage::~LensCalibrationOffsetPage() = default;

// The flags are tested in the same order as in initializePage(), so with two set, say blue and
// white conversion, the text and the picture both follow the blue one.
QString LensCalibrationOffsetPage::accessoryName() const
{
    if (!mImager)
        return QString();
    if (mImager->useBlueConversion())
        return tr("QuendaBlue Conversion Screen");
    if (mImager->useWhiteTrans())
        return tr("White Light Transilluminator");
    if (mImager->useWhiteConversion())
        return tr("White Light Conversion Screen");
    return QString();
}

void LensCalibrationOffsetPage::initializePage()
{
    if (!mImager)
        return;
    if (mImager->isSimulated()) {
        setNextButtonText(true);
    } else {
        switchLightSource(3);
        setNextButtonText(mImager->extraFocusCalibrated());
    }

    QString brackets;
    QString picture;
    if (mImager->useBlueConversion()) {
        brackets = tr("into its brackets ");
        picture = QStringLiteral(":/instQt/QuendaBlue.png");
    } else if (mImager->useWhiteTrans()) {
        picture = QStringLiteral(":/instQt/WhiteLightTrans.png");
    } else if (mImager->useWhiteConversion()) {
        picture = QStringLiteral(":/instQt/WhiteLightConversion.png");
    } else {
        // Without an accessory there is no name to insert, so the labels keep their earlier
        // content.
        return;
    }
    const QString name = accessoryName();
    // The pattern has no space after %2 because brackets carries its own trailing one; when it is
    // empty, the sentence still has a single space before "on".
    mUi->illumination1Label->setText(tr("1. Place the %1 %2on the UV transilluminator.").arg(name, brackets));
    mUi->picture1Label->setPixmap(QPixmap(picture));
    mUi->illumination2Label->setText(tr("2. Place the Focus Calibration Target on top of the %1.").arg(name));
}

bool LensCalibrationOffsetPage::isComplete() const
{
    return mImager && (mImager->isSimulated() || mImager->extraFocusCalibrated());
}

void LensCalibrationOffsetPage::on_startButton_clicked()
{
    if (!mImager || !FilterPositionDialog::ensureFilterPosition(1, this))
        return;
    if (mImager->isSimulated()) {
        advance();
        return;
    }
    const bool succeeded = runProcedure(mUi->startButton, [this](QProgressDialog& progress) {
        if (!mImager->ensureDeviceConnected())
            return false;
        const bool calibrated = mImager->useBlueConversion() ? mImager->runFocusCalibration(this, &progress)
                                                             : mImager->runExtraFocusCalibration(this, &progress);
        if (!calibrated)
            return false;
        // Reached only after a successful calibration; a failed run returns earlier and does not
        // ask for the accessory to be removed.
        mImager->setLightSource(3, false);
        Dialogs::information(
            this, productName(),
            tr("Please remove the %1 and Focus Calibration Target from the imager.").arg(accessoryName()));
        return true;
    });
    if (succeeded) {
        // QWizard rereads isComplete() on this signal, so it is sent before the page tries to
        // advance.
        emit completeChanged();
        advance();
    }
}
