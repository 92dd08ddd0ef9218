/*
 * Holds the caller in a polling loop while an exposure runs, yet keeps the application's events
 * flowing, and ends with a result or with the error of a callback.
 */
#include "calibration/CalibrationExposure.h"

#include "cameras/Camera.h"
#include "imagers/CameraReadout.h"

#include <QCoreApplication>

ExposureWait waitForExposure(OstrelNative::Camera& camera, const std::function<bool()>& stop,
                             const std::function<void()>& pause)
{
    for (;;) {
        int status = OstrelNative::kExposureIdle;
        uint32_t bytes = 0;
        try {
            // An exposure already done at the first poll returns without stop or pause being
            // called.
            status = camera.exposureStatus(bytes);
        } catch (...) {
            // A status query that throws counts as a failed exposure and is not passed on.
            status = OstrelNative::kExposureFailed;
        }
        if (status == OstrelNative::kExposureDone)
            return ExposureWait::Done;
        if (status == OstrelNative::kExposureFailed) {
            abortQuietly(camera);
            return ExposureWait::Failed;
        }
        // Events run first, so a stop requested by one of them is seen in this same round.
        QCoreApplication::processEvents();
        bool stopped = false;
        try {
            stopped = stop();
            if (!stopped)
                pause();
        } catch (...) {
            // A controller that no longer answers ends the wait; the caller's
            // buffer goes with the failure, so the camera stops writing first.
            abortQuietly(camera);
            throw;
        }
        if (stopped) {
            camera.abortExposure();
            return ExposureWait::Stopped;
        }
    }
}
