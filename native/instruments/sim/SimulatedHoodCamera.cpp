/*
 * Simulates an exposure as a small state machine driven by polling. setupExposure stores the
 * region and time, startExposure notes the caller's buffer and the device clock's time, and
 * exposureStatus does the rest: the first poll after the time has passed either plays a fault or
 * renders into the buffer and moves the state to Done. Nothing runs between polls, so the buffer
 * must stay valid until the status is done or the exposure is aborted.
 */
#include "sim/SimulatedHoodCamera.h"

#include "sim/SimulatedHood.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace OstrelNative {

// The noise state is taken from mSettings, as the parameter has been moved from by then. The + 1
// gives seed 0 a nonzero state, since an xorshift generator at zero stays there.
SimulatedHoodCamera::SimulatedHoodCamera(SimulatedHood& hood, SimulatedCameraSettings settings)
    : mHood(hood), mSettings(std::move(settings)), mNoiseState(mSettings.seed * 0x9E3779B97F4A7C15ull + 1)
{
    if (mSettings.readoutRates.empty())
        mSettings.readoutRates.push_back(10000);
    mWidth = mSettings.width;
    mHeight = mSettings.height;
}

SimulatedHoodCamera::~SimulatedHoodCamera() = default;

void SimulatedHoodCamera::setSpeed(int16_t index)
{
    if (index < 0 || index >= speedCount())
        throw CameraException(L"Invalid readout speed.");
    mSpeed = index;
}

int SimulatedHoodCamera::readoutRate() const
{
    return mSettings.readoutRates[static_cast<std::size_t>(mSpeed)];
}

void SimulatedHoodCamera::temperatureSetpointRange(int16_t& maximum, int16_t& minimum)
{
    maximum = 2500;
    minimum = -5500;
}

void SimulatedHoodCamera::setupExposure(uint32_t exposureMs, bool, uint16_t x, uint16_t y, uint16_t width,
                                        uint16_t height, uint16_t binX, uint16_t, uint32_t& byteCount)
{
    // The region is given in binned pixels, as the camera libraries take it.
    const uint32_t bin = binX;
    // With 1392 columns and bin 4, x = 300 and width = 48 just fit, as 348 * 4 = 1392. The checks
    // come before the stores, so a refused setup leaves the last region in place.
    if (bin == 0 || width == 0 || height == 0 || (uint32_t(x) + width) * bin > mSettings.width ||
        (uint32_t(y) + height) * bin > mSettings.height)
        throw CameraException(L"Invalid exposure region.");
    if (exposureMs > mSettings.maxExposureMs)
        throw CameraException(L"Exposure time too long.");
    mExposureMs = exposureMs;
    mX = static_cast<uint16_t>(x * bin);
    mY = static_cast<uint16_t>(y * bin);
    mWidth = static_cast<uint16_t>(width * bin);
    mHeight = static_cast<uint16_t>(height * bin);
    mBin = binX;
    byteCount = static_cast<uint32_t>(width) * height * 2u;
}

void SimulatedHoodCamera::startExposure(uint16_t* buffer)
{
    mBuffer = buffer;
    mStart = deviceClock().now();
    mState = State::Exposing;
    // A fault is used up at the start, so failNextExposures cannot make an exposure that is
    // already running fail.
    mFaulty = mFaultsLeft > 0;
    if (mFaulty)
        --mFaultsLeft;
    mExposureTimes.push_back(mExposureMs);
    ++mStarted;
    if (mStartHook)
        mStartHook(mStarted);
}

void SimulatedHoodCamera::abortExposure()
{
    if (mState == State::Exposing)
        ++mAborted;
    mState = State::Idle;
    mBuffer = nullptr;
}

int SimulatedHoodCamera::exposureStatus(uint32_t& byteCount)
{
    byteCount = 0;
    if (mState == State::Idle)
        return kExposureIdle;
    if (mState == State::Done) {
        byteCount = static_cast<uint32_t>(mWidth / mBin) * static_cast<uint32_t>(mHeight / mBin) * 2u;
        return kExposureDone;
    }
    if (deviceClock().now() - mStart < std::chrono::milliseconds(mExposureMs))
        return kExposureExposing;
    // Neither fault leaves the Exposing state, so further polls fail again until an abort or a new
    // start.
    if (mFaulty) {
        if (mFault == Fault::ReadoutThrows)
            throw CameraException(L"The simulated camera failed to read out.");
        return kExposureFailed;
    }
    render();
    mState = State::Done;
    byteCount = static_cast<uint32_t>(mWidth / mBin) * static_cast<uint32_t>(mHeight / mBin) * 2u;
    return kExposureDone;
}

std::string SimulatedHoodCamera::frameFailure()
{
    return mFaulty && mFault == Fault::FailedStatus ? "The simulated camera failed to read out." : std::string();
}

void SimulatedHoodCamera::failNextExposures(int count, Fault fault)
{
    mFaultsLeft = std::max(0, count);
    mFault = fault;
}

double SimulatedHoodCamera::nextNoise()
{
    // xorshift64*, and the sum of four uniform values as a near-normal deviate
    // of unit variance.
    double sum = 0.0;
    for (int k = 0; k < 4; ++k) {
        mNoiseState ^= mNoiseState >> 12;
        mNoiseState ^= mNoiseState << 25;
        mNoiseState ^= mNoiseState >> 27;
        const uint64_t r = mNoiseState * 0x2545F4914F6CDD1Dull;
        sum += static_cast<double>(r >> 11) * (1.0 / 9007199254740992.0) - 0.5;
    }
    // Each uniform term has variance 1/12, so four have 1/3, and the factor sqrt(3) brings that to
    // 1. The result stays within about 3.46 of zero.
    return sum * 1.7320508075688772;
}

void SimulatedHoodCamera::render()
{
    if (!mBuffer)
        return;
    const auto midExposure = mStart + std::chrono::milliseconds(mExposureMs) / 2;
    mHood.renderSignal(midExposure, mExposureMs, mSettings.width, mSettings.height, mX, mY, mWidth, mHeight, mBin,
                       mSignal);
    // The clamp keeps full scale within uint16_t. 12 bits give 4095, and with a bias of 100 a
    // signal of 0.5 becomes 2147.5 before noise.
    const int bits = std::min<int>(16, std::max<int>(1, mSettings.bitDepth));
    const double fullScale = static_cast<double>((1u << bits) - 1u);
    for (std::size_t i = 0; i < mSignal.size(); ++i) {
        const double value = mSettings.bias + mSignal[i] * fullScale + mSettings.noiseCounts * nextNoise();
        mBuffer[i] = static_cast<uint16_t>(std::lround(std::min(fullScale, std::max(0.0, value))));
    }
}

} // namespace OstrelNative
