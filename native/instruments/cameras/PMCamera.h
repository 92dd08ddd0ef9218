// The cooled CoolSNAP cameras of the hood imagers over the PVCAM library. The
// library is loaded when the camera object is made; a camera is opened by the
// sensor name inside its chip name. A readout that the library still reports
// as running is taken as done once the readout time-out has passed since it
// was first seen (the cameras are known to leave the status there).
#pragma once

#include "cameras/Camera.h"
#include "cameras/PvcamLibrary.h"
#include "clock/Clock.h"

#include <memory>

namespace OstrelNative {

// Parameter ids of the library; the top byte names the value's type.
namespace PvcamParameter {
constexpr uint32_t kChipName = 0x0D020081;
constexpr uint32_t kSerialNumber = 0x0D020215;
constexpr uint32_t kWidth = 0x0602003A;
constexpr uint32_t kHeight = 0x06020039;
constexpr uint32_t kSpeedIndex = 0x01020201;
constexpr uint32_t kPixelTime = 0x06020204;
constexpr uint32_t kBitDepth = 0x010201FF;
constexpr uint32_t kGainIndex = 0x01020200;
constexpr uint32_t kTemperature = 0x0102020D;
constexpr uint32_t kTemperatureSetpoint = 0x0102020E;
constexpr uint32_t kClearCycles = 0x06020061;
constexpr uint32_t kClearMode = 0x0902020B;
constexpr uint32_t kShutterMode = 0x09020209;
constexpr uint32_t kReadoutMode = 0x0902020C;
} // namespace PvcamParameter

class PMCamera : public Camera
{
public:
    ~PMCamera() override;

    void open() override {}
    void close() override;
    uint16_t width() const override { return mWidth; }
    uint16_t height() const override { return mHeight; }
    int16_t speedCount() const override { return mSpeedCount; }
    void setSpeed(int16_t index) override;
    int16_t speed() const override { return mSpeed; }
    // 0 until a camera is open.
    int readoutRate() const override;
    int16_t bitDepth() const override { return mBitDepth; }
    int16_t maxGain() const override { return mMaxGain; }
    int16_t gain() const override { return mGain; }
    void setGain(int16_t gain) override;
    // Empty when the camera cannot tell.
    std::string serialNumber() override;
    void setTemperatureSetpoint(int16_t setpoint) override;
    int16_t temperature() override;
    int16_t temperatureSetpoint() override;
    void temperatureSetpointRange(int16_t& maximum, int16_t& minimum) override;
    bool supportsBinning() const override { return true; }
    void setupExposure(uint32_t exposureMs, bool shutter, uint16_t x, uint16_t y, uint16_t width, uint16_t height,
                       uint16_t binX, uint16_t binY, uint32_t& byteCount) override;
    void startExposure(uint16_t* buffer) override;
    void abortExposure() override;
    int exposureStatus(uint32_t& byteCount) override;
    // The library's message for the error a failed readout left.
    std::string frameFailure() override;
    bool supportsLiveMode() const override { return false; }
    void startLiveMode(uint32_t, bool, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t,
                       uint32_t&) override
    {
    }
    void stopLiveMode() override {}
    void checkConnection() override;

    uint16_t libraryVersion() const { return mLibraryVersion; }
    int16_t cameraCount() const { return mCameraCount; }
    bool isOpen() const { return mOpen; }
    const std::string& chipName() const { return mChipName; }

protected:
    // Loads and initialises the library; no camera is open yet.
    PMCamera();

    // Opens the first camera whose chip name holds the sensor name and
    // prepares the exposure sequencer.
    void openBySensorName(const std::string& sensorName);
    void openCameraByIndex(int16_t index);
    void readSpeedParameters();

    [[noreturn]] void throwLibraryError() const;
    void check(PvcamFunctions::Result result) const;
    int32_t getValue(uint32_t id, int16_t attribute = 0);
    void setValue(uint32_t id, int32_t value);
    bool getText(uint32_t id, std::string& text);

    std::shared_ptr<const PvcamFunctions> mLibrary;

private:
    uint16_t mLibraryVersion = 0;
    int16_t mCameraCount = 0;
    bool mOpen = false;
    int16_t mHandle = 0;
    std::string mChipName;
    uint16_t mWidth = 0;
    uint16_t mHeight = 0;
    int16_t mSpeedCount = 0;
    int16_t mSpeed = 0;
    uint16_t mPixelTime = 0;
    int16_t mBitDepth = 0;
    int16_t mMaxGain = 0;
    int16_t mGain = 0;
    // When the library first reported the current readout.
    bool mReadoutSeen = false;
    Clock::TimePoint mReadoutStart{};
    bool mFrameFailed = false;
};

class CoolSnapFXCamera : public PMCamera
{
public:
    CoolSnapFXCamera() = default;
    void open() override;
    std::string sensorName() const override { return "ICX061"; }
    // The CoolSNAP cameras read out in their own mode and keep the shutter closed.
    void setupExposure(uint32_t exposureMs, bool shutter, uint16_t x, uint16_t y, uint16_t width, uint16_t height,
                       uint16_t binX, uint16_t binY, uint32_t& byteCount) override;

protected:
    void openModel(const char* notFoundMessage);
};

class CoolSnapHQ2FWCamera : public CoolSnapFXCamera
{
public:
    CoolSnapHQ2FWCamera() = default;
    void open() override;
    std::string sensorName() const override { return "HQ2-ICX285"; }
};

} // namespace OstrelNative
