// The one camera interface of the imagers: every camera vendor is driven
// through it, so acquisitions, calibrations and the exposure search work the
// same with either. Failures are thrown as CameraException.
#pragma once

#include "system/Exception.h"

#include <cstdint>
#include <string>

namespace OstrelNative {

class CameraException : public IOException
{
public:
    explicit CameraException(const std::wstring& message);
    // Converted to wide text in the current locale.
    explicit CameraException(const std::string& message);
    CameraException(const CameraException& other);
    ~CameraException() override;
};

// Answers of Camera::exposureStatus.
enum ExposureStatus : int
{
    kExposureIdle = 0,
    kExposureExposing = 1,
    kExposureReadingOut = 2,
    kExposureDone = 3,
    kExposureFailed = 4,
};

class Camera
{
public:
    Camera() = default;
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;
    virtual ~Camera();

    virtual void open() = 0;
    virtual void close() = 0;
    virtual uint16_t width() const = 0;
    virtual uint16_t height() const = 0;
    virtual int16_t speedCount() const = 0;
    virtual void setSpeed(int16_t index) = 0;
    virtual int16_t speed() const = 0;
    // kHz of the current readout speed.
    virtual int readoutRate() const = 0;
    virtual int16_t bitDepth() const = 0;
    virtual int16_t maxGain() const = 0;
    virtual int16_t gain() const = 0;
    virtual void setGain(int16_t gain) = 0;
    virtual std::string sensorName() const = 0;
    virtual std::string serialNumber() = 0;
    // Temperatures in 0.01 degrees Celsius.
    virtual void setTemperatureSetpoint(int16_t setpoint) = 0;
    virtual int16_t temperature() = 0;
    virtual int16_t temperatureSetpoint() = 0;
    virtual void temperatureSetpointRange(int16_t& maximum, int16_t& minimum) = 0;
    // Whether the camera bins pixels itself. One that cannot refuses a binned
    // set-up: its library would deliver the whole frame regardless.
    virtual bool supportsBinning() const = 0;
    // Prepares one exposure of a region given in binned pixels; byteCount
    // receives the size of the pixel buffer the exposure fills.
    virtual void setupExposure(uint32_t exposureMs, bool shutter, uint16_t x, uint16_t y, uint16_t width,
                               uint16_t height, uint16_t binX, uint16_t binY, uint32_t& byteCount) = 0;
    // Starts the prepared exposure into the caller's buffer of width x height
    // 16-bit values in row order; the buffer must live until the exposure ends.
    virtual void startExposure(uint16_t* buffer) = 0;
    virtual void abortExposure() = 0;
    // One of ExposureStatus.
    virtual int exposureStatus(uint32_t& byteCount) = 0;
    // Why the last frame failed, in the camera's own words; empty when the
    // camera cannot tell.
    virtual std::string frameFailure();
    virtual bool supportsLiveMode() const = 0;
    virtual void startLiveMode(uint32_t exposureMs, bool shutter, uint16_t x, uint16_t y, uint16_t width,
                               uint16_t height, uint16_t binX, uint16_t binY, uint32_t& byteCount) = 0;
    virtual void stopLiveMode() = 0;
    // One exchange with the camera; throws when it is gone.
    virtual void checkConnection() = 0;
    // The longest exposure the camera takes. Searches that lengthen the
    // exposure stop here; cameras that cannot tell answer ten minutes.
    virtual uint32_t maxExposureMs() const;
};

// How long a readout that the camera library still reports as running may
// last before the frame is taken as done: 250 to 2000 ms, 250 until set.
// Values outside that range leave it unchanged.
void setCameraReadoutTimeout(int milliseconds);
int cameraReadoutTimeout();

} // namespace OstrelNative
