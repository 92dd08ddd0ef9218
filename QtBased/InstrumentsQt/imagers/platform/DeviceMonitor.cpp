/*
 * Decides from an event's action and vendor text whether a controller has arrived, and signals
 * only then; vendor text that does not parse as hexadecimal counts as no match.
 */
#include "imagers/platform/DeviceMonitor.h"

#include "hid/UsbHid.h"

DeviceMonitor::~DeviceMonitor() = default;

bool DeviceMonitor::isControllerArrival(const QString& action, const QString& vendorId)
{
    if (action != QLatin1String("add"))
        return false;
    bool ok = false;
    const uint vendor = vendorId.trimmed().toUInt(&ok, 16);
    return ok && vendor == OstrelNative::kControllerVendorId;
}

void DeviceMonitor::handleDeviceEvent(const QString& action, const QString& vendorId)
{
    if (isControllerArrival(action, vendorId))
        emit controllerArrived();
}
