// The imager procedures and the filter prompt that the calibration pages
// start, in one place.
#pragma once

class QProgressDialog;
class QWidget;
class TolvarImager;

namespace HoodProcedures
{

// True when the filter slider is (or the user has just confirmed it is) at the
// position.
bool ensureFilterPosition(int position, QWidget* parent);
// The next request for a filter position asks the user again.
void forgetFilterPosition();

bool ensureDeviceConnected(TolvarImager& imager);
bool createDark(TolvarImager& imager, QProgressDialog* progress);
bool createBias(TolvarImager& imager, QProgressDialog* progress);
bool runUVFocusCalibration(TolvarImager& imager, QWidget* parent, QProgressDialog* progress);
bool runExtraFocusCalibration(TolvarImager& imager, QWidget* parent, QProgressDialog* progress);
bool runFocusCalibration(TolvarImager& imager, QWidget* parent, QProgressDialog* progress);
bool runLensFlatCalibration(TolvarImager& imager, QWidget* parent, QProgressDialog* progress);
bool runWhiteFlatCalibration(TolvarImager& imager, QWidget* parent, QProgressDialog* progress);
bool runUVFlatCalibration(TolvarImager& imager, QWidget* parent, QProgressDialog* progress);

} // namespace HoodProcedures
