// Waiting for one picture of a calibration run. A camera that reports a
// failure, or whose readout throws, leaves a partial image that must never be
// scored: the exposure is aborted and the caller retries as its procedure says.
#pragma once

#include <functional>

namespace OstrelNative {
class Camera;
}

enum class ExposureWait { Done, Failed, Stopped };

// Polls an exposure the camera has started until it is done, fails, or `stop`
// (asked after events were processed) ends it, which aborts the exposure.
// `pause` runs between polls (the device clock's wait). A `stop` or `pause`
// that throws aborts the exposure before its error is passed on.
ExposureWait waitForExposure(OstrelNative::Camera& camera, const std::function<bool()>& stop,
                             const std::function<void()>& pause);
