// Where the controller devices get their transport. The devices ask the
// installed factory; the default one makes the hidapi transports, tests
// install one that makes scripted fakes.
#pragma once

#include "hid/UsbHid.h"

#include <memory>

namespace OstrelNative {

enum class UsbHidVariant
{
    // Nimbra and compact tray controllers: stale reports are drained before a command.
    NimbraPendrel,
    // Hood controller.
    Ombrion,
};

class UsbHidFactory
{
public:
    virtual ~UsbHidFactory();
    // A closed transport for the controller of this variant and device index.
    virtual std::unique_ptr<USB_HID> create(UsbHidVariant variant, int deviceIndex) const = 0;
};

const UsbHidFactory& usbHidFactory();
// Installs a factory; null restores the hidapi one. The caller keeps the
// factory alive while it is installed.
void installUsbHidFactory(const UsbHidFactory* factory);

} // namespace OstrelNative
