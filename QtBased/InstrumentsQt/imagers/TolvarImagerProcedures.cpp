// The hood imagers' calibration procedures of the set-up wizard: the lens
// focus calibrations and two flat-field calibrations run by the calibration
// objects on this imager's camera and controller, and the prompt that brings
// a lost controller back.
#include "imagers/TolvarImager.h"

#include "calibration/FeedbackLensController.h"
#include "calibration/OmbrionFlatFieldManager.h"
#include "calibration/OmbrionFocusFinder.h"
#include "cameras/Camera.h"
#include "controllers/OmbrionDevice.h"
#include "settings/ProductName.h"
#include "system/Exception.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/Dialogs.h"

#include <QProgressDialog>

namespace {

// The values for the "which" argument of runFocusProcedure, which takes them as a plain int.
enum FocusProcedure { UVFocus, Focus, ExtraFocus };

// The cast gives null when there is no application window or it is not a widget; the messages then
// have no parent.
QWidget* mainWindow() { return dynamic_cast<QWidget*>(theApplicationWindow); }

} // namespace

// Loops until the controller answers or the user gives up. True is returned only right after a
// successful call to the device, so an existing object whose cable was pulled does not pass.
bool TolvarImager::ensureDeviceConnected()
{
    for (;;) {
        if (!mDevice) {
            const QMessageBox::StandardButton answer =
                Dialogs::question(mainWindow(), tr("Error"),
                                  tr("Could not find device.\nPlease make sure it is turned on and plugged in."),
                                  QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton);
            if (answer != QMessageBox::Ok)
                return false;
            try {
                // The object must be in mDevice before initialize runs. If either step throws, the
                // handler releases everything, so that no half-prepared controller is kept for the
                // next round.
                mDevice = std::make_unique<OstrelNative::OmbrionDevice>();
                initialize();
            } catch (...) {
                releaseHardware();
            }
            // A new controller also has to pass the door query below before the method reports
            // success.
            continue;
        }
        try {
            // Whether the door is open does not matter here; the query only shows that the
            // controller still answers, and an exception means that it does not.
            mDevice->isDoorOpen();
            return true;
        } catch (...) {
            // The next attempt starts from a fresh controller.
            releaseHardware();
        }
    }
}

// Runs one of the three focus calibrations and takes its outcome over into this imager: the lens
// controller, the date and the flags. False covers refusal, failure and an unsuccessful run alike.
bool TolvarImager::runFocusProcedure(int which, QWidget* parent, QProgressDialog* dialog)
{
    const QString refusal = tr("Cannot calibrate focus in simulation.");
    if (isSimulated() || !mDevice || !mCamera) {
        // The extra focus refusal sits on the main window, the others on the page.
        Dialogs::warning(which == ExtraFocus ? mainWindow() : parent, productName(),
                         isSimulated() ? refusal : tr("Could not find device.\nPlease make sure it is turned on and plugged in."),
                         QMessageBox::Ok);
        return false;
    }
    // The former lens controller is given up before the finder starts to work with the same
    // hardware. A new one is made only if the finder reports a calibration, so mLens can be null
    // afterwards and must be tested before use, as createBias does.
    mLens.reset();
    QString failure;
    try {
        OmbrionFocusFinder finder(*mCamera, *mDevice);
        bool result = false;
        bool calibrated = false;
        if (which == ExtraFocus) {
            // The extra focus builds on the lens calibration and is not started without it.
            if (!finder.lensCalibrated())
                return false;
            result = finder.calibrateExtraFocus(parent, dialog, extraFocusScreen());
            calibrated = finder.extraFocusCalibrated();
        } else {
            result = which == UVFocus ? finder.calibrateFocusWithUV(parent, dialog)
                                      : finder.calibrateFocus(parent, dialog);
            calibrated = finder.lensCalibrated();
        }
        // This is separate from the result of the run: when the run gives false but the finder
        // still reports a calibration, the lens controller is made again from it, and the caller
        // nevertheless gets false.
        if (calibrated) {
            mLens = finder.createLensController();
            if (which == ExtraFocus)
                mExtraFocusCalibrationDate = finder.calibration().extraFocusDate;
            else
                mFocusCalibrationDate = finder.calibration().focusCalibrationDate;
            mExtraFocusCalibrated = finder.extraFocusCalibrated();
            mBlueFocusCalibrated = finder.blueFocusCalibrated();
        }
        // The finder chose its own readout and gain for its pictures.
        configureCamera();
        return result;
    } catch (const OstrelNative::Exception& e) {
        failure = e.message();
    } catch (...) {
        failure = tr("Some Unknown Error stopped focus calibration");
    }
    Dialogs::warning(parent, productName(), failure, QMessageBox::Ok);
    return false;
}

// Light path 1 takes the UV flat fields; any other value, such as the 6 passed by
// runWhiteFlatCalibration, takes the white conversion ones.
bool TolvarImager::runFlatProcedure(int lightPath, QWidget* parent, QProgressDialog* dialog)
{
    if (isSimulated() || !mDevice || !mCamera) {
        Dialogs::warning(mainWindow(), productName(),
                         isSimulated() ? tr("Cannot calibrate flat field in simulation.")
                                       : tr("Could not find device.\nPlease make sure it is turned on and plugged in."),
                         QMessageBox::Ok);
        return false;
    }
    QString failure;
    try {
        // The old store is destroyed before the new one is made, so two never exist at once on the
        // same camera and controller. If making the new one throws, mFlatFields stays null.
        mFlatFields.reset();
        configureCamera();
        mFlatFields = std::make_unique<OmbrionFlatFieldManager>(*mCamera, *mDevice, mLens.get());
        // Declared outside the if block so that the dialog lasts until the method returns: the
        // acquisition in the return statement still uses it through the plain pointer.
        std::unique_ptr<QProgressDialog> own;
        if (!dialog) {
            own = std::make_unique<QProgressDialog>(parent);
            own->setMinimumDuration(0);
            dialog = own.get();
        }
        // The new store stays whatever the result.
        return lightPath == 1 ? mFlatFields->acquireUVFlats(dialog) : mFlatFields->acquireWhiteConversionFlats(dialog);
    } catch (const OstrelNative::Exception& e) {
        failure = e.message();
    } catch (...) {
        failure = tr("Some Unknown Error stopped focus calibration");
    }
    Dialogs::warning(mainWindow(), productName(), failure, QMessageBox::Ok);
    return false;
}

bool TolvarImager::runUVFocusCalibration(QWidget* parent, QProgressDialog* dialog)
{
    return runFocusProcedure(UVFocus, parent, dialog);
}

bool TolvarImager::runFocusCalibration(QWidget* parent, QProgressDialog* dialog)
{
    return runFocusProcedure(Focus, parent, dialog);
}

bool TolvarImager::runExtraFocusCalibration(QWidget* parent, QProgressDialog* dialog)
{
    return runFocusProcedure(ExtraFocus, parent, dialog);
}

bool TolvarImager::runUVFlatCalibration(QWidget* parent, QProgressDialog* dialog)
{
    return runFlatProcedure(1, parent, dialog);
}

bool TolvarImager::runWhiteFlatCalibration(QWidget* parent, QProgressDialog* dialog)
{
    return runFlatProcedure(6, parent, dialog);
}

// The first option that is set wins: with both the white trans and the blue conversion option set
// the result is 3, not 2. Without any of them it is 0. The number goes to the finder's extra focus
// calibration.
int TolvarImager::extraFocusScreen() const
{
    if (mUseWhiteTrans)
        return 3;
    if (mUseWhiteConversion)
        return 1;
    if (mUseBlueConversion)
        return 2;
    return 0;
}
