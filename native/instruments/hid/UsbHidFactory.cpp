/*
 * Chooses the transport class for a controller variant and keeps the replaceable factory in an
 * atomic pointer.
 */
#include "hid/UsbHidFactory.h"

#include "hid/LinuxUsbHid.h"

#include <atomic>

namespace OstrelNative {

UsbHidFactory::~UsbHidFactory() = default;

namespace {
class SystemUsbHidFactory : public UsbHidFactory
{
public:
    std::unique_ptr<USB_HID> create(UsbHidVariant variant, int deviceIndex) const override
    {
        if (variant == UsbHidVariant::NimbraPendrel)
            return std::make_unique<LinuxUSB_HID_NM>(deviceIndex);
        // Any variant other than NimbraPendrel ends here.
        return std::make_unique<LinuxUSB_HID_OB>(deviceIndex);
    }
};

std::atomic<const UsbHidFactory*> gInstalled{nullptr};
} // namespace

const UsbHidFactory& usbHidFactory()
{
    // Built on the first call and kept, so the fallback reference stays valid whatever is
    // installed or removed later.
    static const SystemUsbHidFactory system;
    const UsbHidFactory* installed = gInstalled.load();
    return installed ? *installed : system;
}

void installUsbHidFactory(const UsbHidFactory* factory) { gInstalled.store(factory); }

} // namespace OstrelNative
