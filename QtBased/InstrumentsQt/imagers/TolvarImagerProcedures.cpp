// The hood imagers' calibration procedures of the set-up wizard: the lens
// focus calibrations and two flat-field calibrations run by the calibration
// objects on this imager's camera and controller, and the prompt that brings
// a lost controller back.
#include "imagers/TolvarImager.h"

bool TolvarImager::ensureDeviceConnected() { return mDevice != nullptr; }

bool TolvarImager::runUVFocusCalibration(QWidget*, QProgressDialog*) { return false; }
bool TolvarImager::runFocusCalibration(QWidget*, QProgressDialog*) { return false; }
bool TolvarImager::runExtraFocusCalibration(QWidget*, QProgressDialog*) { return false; }
bool TolvarImager::runUVFlatCalibration(QWidget*, QProgressDialog*) { return false; }
bool TolvarImager::runWhiteFlatCalibration(QWidget*, QProgressDialog*) { return false; }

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
