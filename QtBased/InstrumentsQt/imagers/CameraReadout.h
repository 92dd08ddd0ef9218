// How the imagers drive their camera: the readout speed they choose, the
// set-up of a frame, its abort on a failure and the words of a frame the
// camera could not take.
#pragma once

#include <QString>

#include <cstdint>

namespace OstrelNative {
class Camera;
class RawImage;
} // namespace OstrelNative

// Leaves the camera at its fastest readout; the first of equal rates wins and
// index 0 stays when no rate is above zero. Rates are compared whole and
// unsigned, so a rate above 32767 is not taken for a negative one.
void selectFastestReadout(OstrelNative::Camera& camera);

// Prepares an exposure of the whole frame (its size in binned pixels) with the
// shutter open. The camera's library writes as many bytes as the camera
// reports, so a report that is not the frame's own size is refused in words
// before the camera is given the buffer.
void setupFrameExposure(OstrelNative::Camera& camera, const OstrelNative::RawImage& frame, uint32_t exposureMs,
                        int binning = 1);
// Throws when byteCount, as the camera reported it, is not the size of a
// frame of width x height.
void checkFrameBytes(uint32_t byteCount, int width, int height);
// Aborts the exposure on the way out of a failure. An abort that fails in
// turn is swallowed, so the error that ended the exposure is the one reported.
void abortQuietly(OstrelNative::Camera& camera);
// What the user reads when the camera reported a failed frame, with the
// camera's reason when it gives one.
QString frameFailureMessage(OstrelNative::Camera& camera);
// Whether the frame the camera is exposing has arrived. A frame the camera
// gave up on ends the wait in the user's words, so that no wait can outlast
// it; the wait's way out aborts the exposure, as for every other failure.
bool frameArrived(OstrelNative::Camera& camera);
