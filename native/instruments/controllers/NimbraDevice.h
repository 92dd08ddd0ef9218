// The controller of the Nimbra imager and of the compact tray imager: lamps,
// acquisition start and stop, sense and fault bits, and the information block
// in the controller's memory (serial numbers, calibration data, flat version).
// Every call blocks until the controller answers; every failure is an
// exception whose message the imager shows to the user.
#pragma once

#include "controllers/NimbraProtocol.h"
#include "hid/UsbHid.h"
#include "system/ProgressIndicator.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace OstrelNative {

class NimbraDevice
{
public:
    // Opens the Nimbra controller of this index and reads its versions and
    // information block. Throws the transport's IOException when it cannot be
    // opened and a NimbraException when it does not answer.
    explicit NimbraDevice(int deviceIndex);
    NimbraDevice(const NimbraDevice&) = delete;
    NimbraDevice& operator=(const NimbraDevice&) = delete;
    virtual ~NimbraDevice();

    virtual std::string cameraSerialNumber() const;

    // Sends the command, reads its response and applies the status table;
    // returns the status byte. A command that cannot be sent or answered
    // throws the communication error.
    uint8_t exchange(const NimbraCommandBlock& command, NimbraResponseBlock& response);

    uint16_t getSenseInfo();
    uint16_t getFaultStatus();
    // Starts an acquisition; with the lamps on, waits until the controller is
    // no longer busy. A failed start names a missing tray or an open door when
    // the sense bits show one.
    void startAcquire(bool lamps);
    uint8_t stopAcquire();
    // Clears the fault state and the fault LED; never throws.
    void clearFault();
    // Throws a NimbraException naming the first fault; returns when there is none.
    void checkFaultStatus();
    // Copies count bytes (at most 60) of controller memory from offset.
    void uploadPixelMap(uint16_t offset, int count, uint8_t* destination);

    // The calibration data of the information block, fetched and checked on
    // first use. data is null when the fetch was cancelled or the controller
    // keeps no information block (length 0 then).
    void subFlatData(uint16_t& length, const uint8_t*& data, std::string& cameraSerial,
                     ProgressIndicator* progress = nullptr);
    // Fetches and checks the calibration data. Data that fail their check are
    // dropped before the exception leaves.
    void readSubFlatData(ProgressIndicator* progress = nullptr);

    std::string serialNumber() const { return mSerialNumber; }
    void firmwareVersionNumbers(int& major, int& minor) const;
    // "1", "2" or "Unknown".
    std::string flatVersion() const;

    // Sense bits.
    static constexpr uint16_t kSenseSampleTray = 0x04;
    static constexpr uint16_t kSenseLightTray = 0x08;
    static constexpr uint16_t kSenseDoorClosed = 0x10;
    static constexpr uint16_t kSenseBusy = 0x80;

    // The busy wait after a lit start.
    static constexpr std::chrono::milliseconds kBusyPollInterval{10};
    static constexpr std::chrono::milliseconds kBusyTimeout{30000};

    static const wchar_t* const kCommunicationError;
    static const wchar_t* const kBusyTimeoutError;

protected:
    NimbraDevice(int deviceIndex, uint16_t productId);
    virtual void exchangeReport(const HidReport& command, HidReport& response);

private:
    void readBlock();
    // Reads count bytes from offset in chunks of 60.
    void readMemory(uint32_t offset, std::size_t count, uint8_t* destination, ProgressIndicator* progress,
                    bool* cancelled);
    uint16_t readMemoryU16(uint32_t offset);

    std::unique_ptr<USB_HID> mTransport;
    int mFirmwareMajor = 0;
    int mFirmwareMinor = 0;
    int mHardwareMajor = 0;
    int mHardwareMinor = 0;
    uint8_t mBlockVersion = 0;
    std::string mSerialNumber = "Unknown";
    std::string mCameraSerialNumber;
    std::vector<uint8_t> mSubFlatData;
    bool mHasSubFlatData = false;
    // Where the calibration data length lies; 0 when the block is missing.
    uint16_t mBlockOffset = 0;
    uint16_t mFlatVersion = 0;
};

// The compact tray imager's controller: the same protocol, its own product id.
class PendrelDevice : public NimbraDevice
{
public:
    explicit PendrelDevice(int deviceIndex);
    ~PendrelDevice() override;
};

} // namespace OstrelNative
