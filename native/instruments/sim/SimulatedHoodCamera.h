// The camera of the simulated hood: exposes what the hood's scene shows through
// the lens, adds the bias and seeded noise, and clips at full scale. An
// exposure ends when its time has passed on the device clock; until then its
// status is "exposing". Faults can be played for the next exposures: a
// readout that reports failure, or one that throws.
#pragma once

#include "cameras/Camera.h"
#include "clock/Clock.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace OstrelNative {

class SimulatedHood;

struct SimulatedCameraSettings
{
    std::string serialNumber = "SIM-CAM";
    uint16_t width = 1392;
    uint16_t height = 1040;
    int16_t bitDepth = 12;
    // Counts added to every pixel, and the standard deviation of the noise.
    uint16_t bias = 100;
    double noiseCounts = 4.0;
    uint64_t seed = 1;
    uint32_t maxExposureMs = 600000;
    // kHz of each readout speed.
    std::vector<int> readoutRates{10000, 20000};
};

class SimulatedHoodCamera : public Camera
{
public:
    enum class Fault { FailedStatus, ReadoutThrows };

    SimulatedHoodCamera(SimulatedHood& hood, SimulatedCameraSettings settings = {});
    ~SimulatedHoodCamera() override;

    void open() override {}
    void close() override {}
    uint16_t width() const override { return mSettings.width; }
    uint16_t height() const override { return mSettings.height; }
    int16_t speedCount() const override { return static_cast<int16_t>(mSettings.readoutRates.size()); }
    void setSpeed(int16_t index) override;
    int16_t speed() const override { return mSpeed; }
    int readoutRate() const override;
    int16_t bitDepth() const override { return mSettings.bitDepth; }
    int16_t maxGain() const override { return 16; }
    int16_t gain() const override { return mGain; }
    void setGain(int16_t gain) override { mGain = gain; }
    std::string sensorName() const override { return "simulated"; }
    std::string serialNumber() override { return mSettings.serialNumber; }
    void setTemperatureSetpoint(int16_t setpoint) override { mSetpoint = setpoint; }
    int16_t temperature() override { return mSetpoint; }
    int16_t temperatureSetpoint() override { return mSetpoint; }
    void temperatureSetpointRange(int16_t& maximum, int16_t& minimum) override;
    bool supportsBinning() const override { return true; }
    void setupExposure(uint32_t exposureMs, bool shutter, uint16_t x, uint16_t y, uint16_t width, uint16_t height,
                       uint16_t binX, uint16_t binY, uint32_t& byteCount) override;
    void startExposure(uint16_t* buffer) override;
    void abortExposure() override;
    int exposureStatus(uint32_t& byteCount) override;
    std::string frameFailure() override;
    bool supportsLiveMode() const override { return false; }
    void startLiveMode(uint32_t, bool, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t,
                       uint32_t& byteCount) override
    {
        byteCount = 0;
    }
    void stopLiveMode() override {}
    void checkConnection() override {}
    uint32_t maxExposureMs() const override { return mSettings.maxExposureMs; }

    // The next count exposures end with the fault instead of an image.
    void failNextExposures(int count, Fault fault);
    // Called with the number of exposures started so far, each time one starts.
    void setExposureStartHook(std::function<void(int)> hook) { mStartHook = std::move(hook); }
    int exposuresStarted() const { return mStarted; }
    int exposuresAborted() const { return mAborted; }
    uint32_t lastExposureMs() const { return mExposureMs; }
    const std::vector<uint32_t>& exposureTimes() const { return mExposureTimes; }

private:
    enum class State { Idle, Exposing, Done };

    void render();
    double nextNoise();

    SimulatedHood& mHood;
    SimulatedCameraSettings mSettings;
    int16_t mSpeed = 0;
    int16_t mGain = 1;
    int16_t mSetpoint = -2500;
    uint32_t mExposureMs = 0;
    uint16_t mX = 0;
    uint16_t mY = 0;
    uint16_t mWidth = 0;
    uint16_t mHeight = 0;
    uint16_t mBin = 1;
    uint16_t* mBuffer = nullptr;
    State mState = State::Idle;
    Clock::TimePoint mStart{};
    bool mFaulty = false;
    Fault mFault = Fault::FailedStatus;
    int mFaultsLeft = 0;
    int mStarted = 0;
    int mAborted = 0;
    std::vector<uint32_t> mExposureTimes;
    std::function<void(int)> mStartHook;
    uint64_t mNoiseState;
    std::vector<double> mSignal;
};

} // namespace OstrelNative
