// A hood with a camera for the calibration-store tests: a hood controller
// answering over the scripted transport with the serial number its memory
// holds, and a camera that only tells its size, bit depth and serial number.
// The data root, home and XDG folders point at a temporary folder.
#pragma once

#include "cameras/Camera.h"
#include "controllers/OmbrionDevice.h"

#include "FakeUsbHid.h"
#include "TemporaryHome.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Lets a hood controller open against canned replies, beside a camera that has a size but delivers
// no picture. scriptHood fills a block of memory and puts a responder on the factory's script,
// which answers each report by its command byte. HoodFixture joins the two: it installs the
// responder first and creates the device afterwards. The serial numbers and the sensor size can be
// chosen per test.
class StubCamera : public OstrelNative::Camera
{
public:
    StubCamera(uint16_t width, uint16_t height, int16_t bitDepth, std::string serial)
        : mWidth(width), mHeight(height), mBitDepth(bitDepth), mSerial(std::move(serial))
    {
    }
    void open() override {}
    void close() override {}
    uint16_t width() const override { return mWidth; }
    uint16_t height() const override { return mHeight; }
    int16_t speedCount() const override { return 1; }
    void setSpeed(int16_t) override {}
    int16_t speed() const override { return 0; }
    int readoutRate() const override { return 1000; }
    int16_t bitDepth() const override { return mBitDepth; }
    int16_t maxGain() const override { return 1; }
    int16_t gain() const override { return 1; }
    void setGain(int16_t) override {}
    std::string sensorName() const override { return "stub"; }
    std::string serialNumber() override { return mSerial; }
    void setTemperatureSetpoint(int16_t) override {}
    int16_t temperature() override { return 0; }
    int16_t temperatureSetpoint() override { return 0; }
    void temperatureSetpointRange(int16_t& maximum, int16_t& minimum) override { maximum = minimum = 0; }
    bool supportsBinning() const override { return true; }
    void setupExposure(uint32_t, bool, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t,
                       uint32_t& byteCount) override
    {
        // A caller that sizes its buffer from this count gets an empty one.
        byteCount = 0;
    }
    void startExposure(uint16_t*) override {}
    void abortExposure() override {}
    int exposureStatus(uint32_t& byteCount) override
    {
        byteCount = 0;
        return 0;
    }
    bool supportsLiveMode() const override { return false; }
    void startLiveMode(uint32_t, bool, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t,
                       uint32_t& byteCount) override
    {
        byteCount = 0;
    }
    void stopLiveMode() override {}
    void checkConnection() override {}

    std::string mSerialOverride;

private:
    uint16_t mWidth;
    uint16_t mHeight;
    int16_t mBitDepth;
    std::string mSerial;
};

// Answers the commands an opening hood controller sends, with the serial
// number in its memory block.
inline void scriptHood(FakeUsbHidFactory& factory, const std::string& serial)
{
    // The responder captures this pointer by value, which keeps the memory alive after scriptHood
    // returns.
    auto memory = std::make_shared<std::vector<uint8_t>>(0x10000, 0);
    (*memory)[0] = 'V';
    (*memory)[1] = 'L';
    (*memory)[2] = 1;
    // The serial number starts at byte 3, behind the two letters and the 1. At most 40 bytes are
    // copied, and the zeros already there follow a shorter one: HOOD-0042 fills bytes 3 to 11, and
    // byte 12 stays 0.
    std::memcpy(memory->data() + 3, serial.data(), std::min<std::size_t>(serial.size(), 40));
    factory.script->responder = [memory](const OstrelNative::HidReport& command) {
        FakeHidStep step;
        switch (command[1]) {
        case 0:
            step.report[2] = 4;
            step.report[6] = 2;
            break;
        case 1:
            step.report[2] = 2;
            break;
        case 6:
            step.report[32] = 1;
            break;
        case 10: {
            // The offset comes low byte first: 0x10 in byte 2 and 0x01 in byte 3 give 0x0110, or
            // 272.
            const int offset = command[2] | (command[3] << 8);
            // Data is placed from byte 2 of the report on and ends at index 64, so a request for
            // more than 63 bytes gets just the first 63.
            for (int i = 0; i < command[4] && i + 2 < 65; ++i)
                step.report[2 + i] = (*memory)[offset + i];
            break;
        }
        default:
            break;
        }
        return step;
    };
}

struct HoodFixture
{
    explicit HoodFixture(const std::string& hoodSerial = "HOOD-0042", uint16_t width = 24, uint16_t height = 16,
                         const std::string& cameraSerial = "CAM_7")
        : camera(width, height, 12, cameraSerial)
    {
        // Must come before the device is made, so that whatever the controller sends from its
        // constructor on finds an answer.
        scriptHood(factory, hoodSerial);
        device = std::make_unique<OstrelNative::OmbrionDevice>();
    }

    // Declared first, so it is set up before the other members and destroyed after them.
    TemporaryHome home;
    FakeUsbHidFactory factory;
    StubCamera camera;
    std::unique_ptr<OstrelNative::OmbrionDevice> device;
};
