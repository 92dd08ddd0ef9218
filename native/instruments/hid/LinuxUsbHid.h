// The controllers' transport on Linux: hidapi over hidraw in place of the
// overlapped Windows HID calls. It finds a controller by vendor id, product id
// and device index among the devices not yet open in this process, sends
// 65-byte reports and waits up to 1000 ms for each response.
//
// hidraw keeps every input report in the open file's queue, and the
// controllers' responses carry neither the command code nor a sequence
// number, so a response that comes after its read gave up would be taken as
// the answer to the next command, and every answer after it would belong to
// the command before. After a failed or incomplete exchange the transport
// therefore discards input until the controller has been quiet for
// kLateReplyQuiet, before it sends the next command. A reopen does not
// clear it: a response that arrives after the reopen lands in the new file's
// queue, so the wait is kept per device path across close and open.
#pragma once

#include "clock/Clock.h"
#include "hid/HidBackend.h"
#include "hid/UsbHid.h"

#include <chrono>
#include <memory>
#include <optional>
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

    // Throws HidAccessDeniedException when no device could be taken and a
    // matching one was refused for want of permission, IOException otherwise.
    bool open(uint16_t vendorId, uint16_t productId) override;
    void close() override;

    bool isOpen() const { return mConnection != nullptr; }
    const std::string& devicePath() const { return mDevicePath; }

    // The paths open through any transport of this process.
    static std::vector<std::string> openDevicePaths();

    static constexpr int kReadTimeoutMs = 1000;
    // A controller answers within milliseconds; one that missed the 1000 ms
    // read was held up on the bus or in its firmware, and is given as long
    // again. Every late report seen restarts the wait.
    static constexpr std::chrono::milliseconds kLateReplyQuiet{1000};
    // A device that keeps sending fails the command after this many reports.
    static constexpr int kMaxLateReports = 32;

protected:
    void write(const HidReport& report) override;
    void read(HidReport& report) override;
    // Called with the lock held before each command is sent.
    virtual void beforeWrite() {}

    HidConnection& connection();

private:
    // Marks the exchange as failed: a response may still come.
    void expectLateReply();
    // Reads and discards until the device has been quiet long enough.
    void discardLateReplies(HidConnection& device);

    HidBackend& mBackend;
    int mDeviceIndex;
    std::unique_ptr<HidConnection> mConnection;
    std::string mDevicePath;
    // While a late response may still come: since when the device has sent
    // nothing that was not discarded.
    std::optional<Clock::TimePoint> mQuietSince;
};

// The Nimbra and compact tray controllers. Besides the wait after a failed
// exchange, whatever input is already queued is discarded before every send.
class LinuxUSB_HID_NM : public LinuxUSB_HID
{
public:
    using LinuxUSB_HID::LinuxUSB_HID;

    static constexpr int kMaxStaleReports = 32;

protected:
    void beforeWrite() override;
};

// The hood controller: input is discarded only after a failed exchange.
class LinuxUSB_HID_OB : public LinuxUSB_HID
{
public:
    using LinuxUSB_HID::LinuxUSB_HID;
};

} // namespace OstrelNative
