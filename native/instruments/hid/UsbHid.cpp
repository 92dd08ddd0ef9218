/*
 * Runs the locked command and response exchange on top of the transport's own write and read, and
 * supplies the exceptions' out-of-line members.
 */
#include "hid/UsbHid.h"

#include <string>

namespace OstrelNative {

HidWriteException::~HidWriteException() = default;
HidReadException::~HidReadException() = default;

HidAccessDeniedException::HidAccessDeniedException()
{
    setMessage(std::wstring(L"Permission denied.\nThe instrument's controller opens only for the user logged in at "
                            L"this computer's seat, with the udev rule ")
               + std::wstring(kUdevRuleFile, kUdevRuleFile + std::char_traits<char>::length(kUdevRuleFile))
               + L" (resources/udev) installed in /etc/udev/rules.d.");
}
HidAccessDeniedException::~HidAccessDeniedException() = default;

USB_HID::~USB_HID() = default;

void USB_HID::exchange(const HidReport& command, HidReport& response, std::size_t length)
{
    // The length is only checked, before the lock is taken; the reports themselves have a fixed
    // size.
    if (length != kHidReportDataLength)
        throw HidWriteException();
    std::lock_guard<std::mutex> guard(mMutex);
    // If this throws, the read is skipped and the guard releases the lock.
    write(command);
    read(response);
}

} // namespace OstrelNative
