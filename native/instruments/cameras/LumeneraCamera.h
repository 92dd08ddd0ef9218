// The 12-bit Lumenera cameras of the Nimbra and compact tray imagers over the
// LuCam library. The library takes a frame synchronously, so the camera runs
// its own acquisition thread: startExposure hands the buffer to the thread and
// returns, exposureStatus tells when the frame is there. The camera's packed
// pixels are repacked into plain 12-bit values once per frame. The library
// always delivers the camera's whole format, so no other region and no binning
// is accepted. A camera lost to a disconnection or a sleep is only ever taken
// again by its serial number.
#pragma once

#include "cameras/Camera.h"
#include "cameras/LucamLibrary.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace OstrelNative {

class LumeneraCamera : public Camera
{
public:
    // serialNumber: the decimal serial number of the one camera to open, or
    // none to take the first camera of a known model.
    explicit LumeneraCamera(std::optional<std::string> serialNumber = std::nullopt);
    ~LumeneraCamera() override;

    void open() override;
    void close() override;
    uint16_t width() const override { return mWidth; }
    uint16_t height() const override { return mHeight; }
    int16_t speedCount() const override { return 1; }
    void setSpeed(int16_t) override {}
    int16_t speed() const override { return 0; }
    int readoutRate() const override { return 10; }
    int16_t bitDepth() const override { return 12; }
    int16_t maxGain() const override { return 1; }
    int16_t gain() const override { return 1; }
    // Tenths: 16 sets a gain of 1.6.
    void setGain(int16_t gain) override;
    std::string sensorName() const override { return "NMW_CFW1310M"; }
    std::string serialNumber() override;
    void setTemperatureSetpoint(int16_t) override {}
    int16_t temperature() override { return 0; }
    int16_t temperatureSetpoint() override { return 0; }
    void temperatureSetpointRange(int16_t& maximum, int16_t& minimum) override { maximum = minimum = 0; }
    bool supportsBinning() const override { return false; }
    // Only the exposure time is used; any region but the full format at
    // binning 1 is refused.
    void setupExposure(uint32_t exposureMs, bool shutter, uint16_t x, uint16_t y, uint16_t width, uint16_t height,
                       uint16_t binX, uint16_t binY, uint32_t& byteCount) override;
    void startExposure(uint16_t* buffer) override;
    void abortExposure() override;
    // Reading out while the thread takes the frame, then done (the frame
    // repacked) or failed when the library could not take it.
    int exposureStatus(uint32_t& byteCount) override;
    // The library's text for the error that failed the last frame.
    std::string frameFailure() override;
    bool supportsLiveMode() const override { return true; }
    void startLiveMode(uint32_t exposureMs, bool shutter, uint16_t x, uint16_t y, uint16_t width, uint16_t height,
                       uint16_t binX, uint16_t binY, uint32_t& byteCount) override;
    void stopLiveMode() override;
    void checkConnection() override;

    uint32_t cameraId() const { return mCameraId; }

    static constexpr uint32_t kModel154 = 154;
    static constexpr uint32_t kModel666 = 666;
    // The waits of a start while the previous frame is still being taken.
    static constexpr std::chrono::milliseconds kBusyWait{100};
    static constexpr int kBusyWaits = 20;

private:
    enum class Frame { None, Pending, Taken, Repacked, Failed };

    // The loaded library; throws when it is absent.
    const LucamFunctions& library();
    void acquisitionThread();
    void stopThread();
    [[noreturn]] void throwLucamError();
    // The cameras the library lists, in its order.
    std::vector<LucamVersion> enumerate();
    // Closes the handle and opens the camera with the serial number again,
    // wherever the library now lists it; no handle when it is not there.
    void reopen();
    // Leaves the camera open in mHandle, reopened first when it was lost;
    // throws when it is gone.
    void ensureOpen();
    void checkFullFrame(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint16_t binX, uint16_t binY) const;
    bool isAcquiring();
    void repack();

    std::shared_ptr<const LucamFunctions> mLibrary;
    LucamFunctions::Handle mHandle = nullptr;
    uint32_t mCameraId = 0;
    uint32_t mSerialNumber = 0;
    // Set from a successful open until close: a lost handle is reopened.
    bool mOpened = false;
    uint16_t mWidth = 0;
    uint16_t mHeight = 0;
    float mExposure = 0.0f;
    float mGain = 1.6f;
    std::optional<std::string> mWantedSerial;

    // Guards the flags, the buffer and the frame state shared with the thread.
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mAcquiring = false;
    bool mLive = false;
    bool mStartRequested = false;
    bool mEndRequested = false;
    // The thread is inside the library with the handle, which must stay open.
    bool mTaking = false;
    // The handle was lost while the thread held it: the next use reopens.
    bool mLost = false;
    uint16_t* mBuffer = nullptr;
    // What the library takes a frame into: the camera's whole format.
    std::vector<uint16_t> mFramePixels;
    Frame mFrame = Frame::None;
    std::string mFailure;
    // Counts starts and aborts, so a frame that ends after its abort changes nothing.
    uint64_t mGeneration = 0;
    std::thread mThread;
};

} // namespace OstrelNative
