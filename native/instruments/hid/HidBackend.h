// The operating system's HID access as the transport needs it: list the
// devices of a vendor and product id, open one by path, write a report, read
// one with a time-out. The system backend is hidapi over hidraw; tests give the
// transport a backend of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace OstrelNative {

struct HidDeviceInfo
{
    std::string path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
};

// One open device; destroying it closes the device.
class HidConnection
{
public:
    virtual ~HidConnection();
    // Sends a whole report, report id first. Returns the bytes written, -1 on
    // an error (for example a device that was unplugged).
    virtual int write(const uint8_t* data, std::size_t length) = 0;
    // Receives one input report without its report id byte. Waits up to
    // timeoutMs (0: not at all). Returns the bytes received, 0 when nothing
    // came in time, -1 on an error.
    virtual int read(uint8_t* data, std::size_t length, int timeoutMs) = 0;
};

class HidBackend
{
public:
    virtual ~HidBackend();
    // The present devices with these ids, in the system's enumeration order.
    // Throws IOException when the HID subsystem cannot be used at all.
    virtual std::vector<HidDeviceInfo> enumerate(uint16_t vendorId, uint16_t productId) = 0;
    // Opens a device for reading and writing; null when it cannot be opened,
    // with error set to the system's reason (an errno value: EACCES when the
    // user may not open the device node).
    virtual std::unique_ptr<HidConnection> open(const std::string& path, int& error) = 0;
};

// hidapi over the kernel's hidraw nodes.
HidBackend& systemHidBackend();

} // namespace OstrelNative
