/*
 * Lets the calibration pages reach the filter prompt and the bias procedure through plain
 * functions. Both filter functions work on the confirmation held by FilterPositionDialog, so
 * forgetting it affects later requests from any page.
 */
#include "wizards/HoodProcedures.h"

#include "imagers/TolvarImager.h"

#include "protocols/ui/FilterPositionDialog.h"

namespace HoodProcedures
{

bool ensureFilterPosition(int position, QWidget* parent)
{
    return FilterPositionDialog::ensureFilterPosition(position, parent);
}

void forgetFilterPosition()
{
    FilterPositionDialog::forgetConfirmedPosition();
}

bool ensureDeviceConnected(TolvarImager&)
{
    return true;
}

bool createDark(TolvarImager&, QProgressDialog*)
{
    return false;
}

// The imager does the work; its result is passed on unchanged, and the progress dialog stays the
// caller's.
bool createBias(TolvarImager& imager, QProgressDialog* progress)
{
    return imager.createBias(progress);
}

bool runUVFocusCalibration(TolvarImager&, QWidget*, QProgressDialog*)
{
    return false;
}

bool runExtraFocusCalibration(TolvarImager&, QWidget*, QProgressDialog*)
{
    return false;
}

bool runFocusCalibration(TolvarImager&, QWidget*, QProgressDialog*)
{
    return false;
}

bool runLensFlatCalibration(TolvarImager&, QWidget*, QProgressDialog*)
{
    return false;
}

bool runWhiteFlatCalibration(TolvarImager&, QWidget*, QProgressDialog*)
{
    return false;
}

bool runUVFlatCalibration(TolvarImager&, QWidget*, QProgressDialog*)
{
    return false;
}

} // namespace HoodProcedures
