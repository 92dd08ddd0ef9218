// How the hood imagers take pictures: the run's image with an exposure search
// or a manual time, the signal accumulation series, the live view of the gel
// positioning, and the dark reference and lens flats of the set-up wizard.
#include "imagers/TolvarImager.h"

#include "protocols/ImagerRunState.h"

bool TolvarImager::acquireWithExposureSearch(bool, int, float, const Application*, ImagerRunState&, bool, int)
{
    setLastError(tr("Unknown Error"));
    return true;
}

bool TolvarImager::acquire(double, double, int, float, const Application*, ImagerRunState&, bool)
{
    setLastError(tr("Unknown Error"));
    return true;
}

bool TolvarImager::runLiveView(float, const Application*, ImagerRunState&)
{
    setLastError(tr("Unknown Error"));
    return true;
}

bool TolvarImager::createDark(QProgressDialog*) { return false; }

bool TolvarImager::runLensFlatCalibration(QProgressDialog*) { return false; }
