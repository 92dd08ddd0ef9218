// The hood controller: door and lamps, the imaging signal and the motorised
// zoom lens (iris, zoom and focus motors with position feedback). The device
// keeps no lens or lamp state: every query is a fresh exchange. Every failure
// is an exception whose message the imager shows to the user.
#pragma once

#include "controllers/OmbrionProtocol.h"
#include "hid/UsbHid.h"

#include <cstdint>
#include <memory>
#include <string>

namespace OstrelNative {

class OmbrionDevice
{
public:
    // Opens the first hood controller. Throws when it cannot be opened, does
    // not answer, cannot drive a feedback lens or has none connected.
    OmbrionDevice();
    OmbrionDevice(const OmbrionDevice&) = delete;
    OmbrionDevice& operator=(const OmbrionDevice&) = delete;
    virtual ~OmbrionDevice();

    // Sends the command, reads its response and applies the status table;
    // returns the status byte.
    uint8_t exchange(const OmbrionCommandBlock& command, OmbrionResponseBlock& response);

    uint8_t getState();
    bool isDoorOpen();
    uint8_t lightState();
    uint8_t keyControl(uint8_t keyCode);
    uint8_t imagingControl(bool on);

    // Moves one motor to a step 0 to 2047; the other two are left alone.
    void moveIris(uint16_t position, bool fast = true);
    void moveZoom(uint16_t position, bool fast = true);
    void moveFocus(uint16_t position, bool fast = true);
    uint8_t stopLensMotors();
    uint8_t driveLensToMinimum();
    uint8_t driveLensToMaximum();

    bool isLensMoving();
    bool isZoomMoving();
    bool isFocusMoving();
    uint16_t irisPosition();
    uint16_t zoomPosition();
    uint16_t focusPosition();

    // Copies count bytes (at most 60) of controller memory from offset.
    void uploadPixelMap(uint16_t offset, int count, uint8_t* destination);

    std::string serialNumber() const { return mSerialNumber; }

    // State bits.
    static constexpr uint8_t kStateDoorOpen = 0x01;
    // Lamp bits of the state.
    static constexpr uint8_t kLampEpiWhite = 0x01;
    static constexpr uint8_t kLampWhiteTrans = 0x02;
    static constexpr uint8_t kLampUvTrans = 0x04;
    // Key codes.
    static constexpr uint8_t kKeyUvTrans = 1;
    static constexpr uint8_t kKeyEpiWhite = 4;
    static constexpr uint8_t kKeyWhiteTrans = 8;
    // Lens motor modes and speeds.
    static constexpr uint8_t kMotorLeave = 0;
    static constexpr uint8_t kMotorStop = 1;
    static constexpr uint8_t kMotorToMaximum = 2;
    static constexpr uint8_t kMotorToMinimum = 3;
    static constexpr uint8_t kMotorToPosition = 4;
    static constexpr uint8_t kSpeedFast = 100;
    static constexpr uint8_t kSpeedSlow = 60;

protected:
    virtual void exchangeReport(const HidReport& command, HidReport& response);

private:
    enum class Motor { Iris, Zoom, Focus };
    void move(Motor motor, uint16_t position, bool fast);
    uint8_t controlAllMotors(uint8_t mode, uint8_t speed);
    OmbrionMZLStatusResponse lensStatus();

    std::unique_ptr<USB_HID> mTransport;
    int mFirmwareMajor = 0;
    int mFirmwareMinor = 0;
    int mHardwareMajor = 0;
    int mHardwareMinor = 0;
    uint8_t mBlockVersion = 0;
    std::string mSerialNumber = "Unknown";
    bool mLensConnected = false;
};

} // namespace OstrelNative
