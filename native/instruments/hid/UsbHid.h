// The seam between the controller protocols and the USB HID transport. A
// controller speaks in 65-byte reports: byte 0 is the report id (always 0),
// bytes 1 to 64 carry the command or the response. Every command is answered
// by exactly one response, and the pair is one exclusive exchange, so the
// GUI thread, a protocol run and the imager's polling thread can share one
// controller without their reports crossing.
#pragma once

#include "system/Exception.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace OstrelNative {

constexpr std::size_t kHidReportSize = 65;
// The bytes after the report id.
constexpr std::size_t kHidReportDataLength = 64;
using HidReport = std::array<uint8_t, kHidReportSize>;

// Every controller of the instruments carries this vendor id; the udev rule
// that gives the user access to them names the same value.
constexpr uint16_t kControllerVendorId = 0x1209;
constexpr uint16_t kNimbraProductId = 0x0466;
constexpr uint16_t kPendrelProductId = 0x0467;
constexpr uint16_t kOmbrionProductId = 0x046C;

// The command of an exchange could not be sent. The controllers word a failed
// send and a failed response differently, so the two halves throw apart; both
// carry the transport's plain I/O message.
class HidWriteException : public IOException
{
public:
    ~HidWriteException() override;
};

// The response of an exchange did not arrive whole in time.
class HidReadException : public IOException
{
public:
    ~HidReadException() override;
};

// A controller is plugged in but the user may not open its device node: no
// udev rule gives it to the user, or the user's session is not the one at the
// computer's seat. The message names the cause and the cure.
class HidAccessDeniedException : public IOException
{
public:
    HidAccessDeniedException();
    ~HidAccessDeniedException() override;
    // The rule file the project installs, as it lies in resources/udev.
    static constexpr const char* kUdevRuleFile = "70-lumisto-instruments.rules";
};

class USB_HID
{
public:
    USB_HID() = default;
    USB_HID(const USB_HID&) = delete;
    USB_HID& operator=(const USB_HID&) = delete;
    virtual ~USB_HID();

    // Opens the matching controller; throws IOException when none can be
    // taken. The result tells whether the driver took the wanted input buffer
    // count; callers ignore it.
    virtual bool open(uint16_t vendorId, uint16_t productId) = 0;
    // Closes the controller; nothing happens when it is closed.
    virtual void close() = 0;

    // Sends the command report and receives its response report, holding the
    // transport's lock from before the send until the response is in. length
    // counts the bytes after the report id and must be 64. A failed send
    // throws HidWriteException, a failed or late response HidReadException;
    // either way the lock is free again, and a response that comes after its
    // read gave up never answers a later command.
    void exchange(const HidReport& command, HidReport& response, std::size_t length = kHidReportDataLength);

protected:
    // Sends one report within 1000 ms; the lock is held.
    virtual void write(const HidReport& report) = 0;
    // Receives one report within 1000 ms; the lock is held.
    virtual void read(HidReport& report) = 0;

private:
    std::mutex mMutex;
};

} // namespace OstrelNative
