// The controllers' transport on Linux: hidapi over hidraw in place of the
// overlapped Windows HID calls. It finds a controller by vendor id, product id
// and device index among the devices not yet open in this process, sends
// 65-byte reports and waits up to 1000 ms for each response.
#pragma once

#include "hid/HidBackend.h"
#include "hid/UsbHid.h"

#include <memory>
#include <string>
#include <vector>

namespace OstrelNative {

class LinuxUSB_HID : public USB_HID
{
public:
    // deviceIndex: which of the matching devices not yet open in this process
    // to take, counting from 0 in enumeration order.
    explicit LinuxUSB_HID(int deviceIndex, HidBackend& backend = systemHidBackend());
    ~LinuxUSB_HID() override;

    bool open(uint16_t vendorId, uint16_t productId) override;
    void close() override;

    bool isOpen() const { return mConnection != nullptr; }
    const std::string& devicePath() const { return mDevicePath; }

    // The paths open through any transport of this process.
    static std::vector<std::string> openDevicePaths();

    static constexpr int kReadTimeoutMs = 1000;

protected:
    void write(const HidReport& report) override;
    void read(HidReport& report) override;
    // Called with the lock held before each command is sent.
    virtual void beforeWrite() {}

    HidConnection& connection();

private:
    HidBackend& mBackend;
    int mDeviceIndex;
    std::unique_ptr<HidConnection> mConnection;
    std::string mDevicePath;
};

// The Nimbra and compact tray controllers. A response that came after its read
// gave up would answer the next command, so stale reports are drained before
// every send.
class LinuxUSB_HID_NM : public LinuxUSB_HID
{
public:
    using LinuxUSB_HID::LinuxUSB_HID;

    static constexpr int kMaxStaleReports = 32;

protected:
    void beforeWrite() override;
};

// The hood controller: no draining.
class LinuxUSB_HID_OB : public LinuxUSB_HID
{
public:
    using LinuxUSB_HID::LinuxUSB_HID;
};

} // namespace OstrelNative
