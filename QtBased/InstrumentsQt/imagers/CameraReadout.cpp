/*
 * Covers the steps around one exposure: choosing the readout speed, preparing a frame, polling for
 * its arrival and giving up on it. The functions keep no state of their own; all of it lives in
 * the camera passed in. An exception from the set-up or the poll leaves the exposure as it is, and
 * the caller ends it with abortQuietly.
 */
#include "imagers/CameraReadout.h"

#include "cameras/Camera.h"
#include "image/RawImage.h"
#include "system/Exception.h"

#include <QCoreApplication>

void selectFastestReadout(OstrelNative::Camera& camera)
{
    int16_t best = 0;
    uint64_t bestRate = 0;
    for (int16_t index = 0; index < camera.speedCount(); ++index) {
        camera.setSpeed(index);
        // The rate read belongs to the speed just set, so the two calls stay in this order.
        const uint64_t rate = static_cast<uint32_t>(camera.readoutRate());
        if (rate > bestRate) {
            bestRate = rate;
            best = index;
        }
    }
    // The loop leaves the camera at its last speed, so the winner is set again: rates of 1000,
    // 3000 and 3000 end at index 1.
    camera.setSpeed(best);
}

void checkFrameBytes(uint32_t byteCount, int width, int height)
{
    // Two bytes a pixel, widened before the product so that a large frame cannot overflow: 1000 x
    // 800 expects 1600000.
    const int64_t expected = 2 * static_cast<int64_t>(width) * height;
    if (static_cast<int64_t>(byteCount) != expected)
        throw OstrelNative::Exception(
            QCoreApplication::translate("CameraReadout",
                                        "The camera would deliver %1 bytes for an image of %2 x %3 pixels.")
                .arg(byteCount)
                .arg(width)
                .arg(height));
}

void setupFrameExposure(OstrelNative::Camera& camera, const OstrelNative::RawImage& frame, uint32_t exposureMs,
                        int binning)
{
    uint32_t bytes = 0;
    camera.setupExposure(exposureMs, true, 0, 0, static_cast<uint16_t>(frame.width()),
                         static_cast<uint16_t>(frame.height()), static_cast<uint16_t>(binning),
                         static_cast<uint16_t>(binning), bytes);
    checkFrameBytes(bytes, frame.width(), frame.height());
}

void abortQuietly(OstrelNative::Camera& camera)
{
    try {
        camera.abortExposure();
    } catch (...) {
    }
}

QString frameFailureMessage(OstrelNative::Camera& camera)
{
    QString text = QCoreApplication::translate("CameraReadout", "The camera could not read out the image.");
    const std::string reason = camera.frameFailure();
    if (!reason.empty())
        text += QLatin1Char('\n') + QString::fromStdString(reason);
    return text;
}

bool frameArrived(OstrelNative::Camera& camera)
{
    uint32_t bytes = 0;
    const int status = camera.exposureStatus(bytes);
    if (status == OstrelNative::kExposureDone)
        return true;
    // A status that is neither done nor failed means the caller polls again.
    if (status != OstrelNative::kExposureFailed)
        return false;
    throw OstrelNative::Exception(frameFailureMessage(camera));
}
