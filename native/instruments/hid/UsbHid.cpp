#include "hid/UsbHid.h"

namespace OstrelNative {

HidWriteException::~HidWriteException() = default;
HidReadException::~HidReadException() = default;

USB_HID::~USB_HID() = default;

void USB_HID::exchange(const HidReport& command, HidReport& response, std::size_t length)
{
    if (length != kHidReportDataLength)
        throw HidWriteException();
    std::lock_guard<std::mutex> guard(mMutex);
    write(command);
    read(response);
}

} // namespace OstrelNative
