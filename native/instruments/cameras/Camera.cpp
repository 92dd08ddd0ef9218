/*
 * Gives cameras their default behaviour and keeps one readout timeout for the whole process,
 * atomic so that threads can set and read it without a lock.
 */
#include "cameras/Camera.h"

#include <atomic>

namespace OstrelNative {

CameraException::CameraException(const std::wstring& message) { setMessage(message); }
CameraException::CameraException(const std::string& message) { setMessage(message.c_str()); }
CameraException::CameraException(const CameraException& other) = default;
CameraException::~CameraException() = default;

Camera::~Camera() = default;

std::string Camera::frameFailure() { return std::string(); }

// 600000 ms, which is ten minutes.
uint32_t Camera::maxExposureMs() const { return 10u * 60u * 1000u; }

namespace {
std::atomic<int> gReadoutTimeout{250};
}

void setCameraReadoutTimeout(int milliseconds)
{
    // A value outside 250 to 2000 is ignored, not clamped: 2500 leaves the previous timeout in
    // place.
    if (milliseconds >= 250 && milliseconds <= 2000)
        gReadoutTimeout.store(milliseconds);
}

int cameraReadoutTimeout() { return gReadoutTimeout.load(); }

} // namespace OstrelNative
