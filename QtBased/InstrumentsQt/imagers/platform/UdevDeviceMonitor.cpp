/*
 * Feeds udev events to the base class's arrival test. A successful start builds a chain of
 * context, monitor and socket notifier; the notifier then calls readEvents from the event loop,
 * which reduces each device to its action and vendor texts. mNotifier is set last and so marks a
 * monitor that is really watching.
 */
#include "imagers/platform/UdevDeviceMonitor.h"

#include <QSocketNotifier>

#include <libudev.h>

#include <cstring>

UdevDeviceMonitor::~UdevDeviceMonitor()
{
    // The notifier watches a descriptor that the monitor owns, so it must go before the monitor is
    // released.
    delete mNotifier;
    if (mMonitor)
        udev_monitor_unref(mMonitor);
    if (mUdev)
        udev_unref(mUdev);
}

void UdevDeviceMonitor::start()
{
    if (mNotifier)
        return;
    mUdev = udev_new();
    if (!mUdev)
        return;
    mMonitor = udev_monitor_new_from_netlink(mUdev, "udev");
    if (!mMonitor)
        return;
    // Subsystem matches on one monitor are alternatives: an event passes if either fits.
    if (udev_monitor_filter_add_match_subsystem_devtype(mMonitor, "hidraw", nullptr) < 0
        || udev_monitor_filter_add_match_subsystem_devtype(mMonitor, "usb", "usb_device") < 0
        || udev_monitor_enable_receiving(mMonitor) < 0) {
        udev_monitor_unref(mMonitor);
        mMonitor = nullptr;
        return;
    }
    const int fd = udev_monitor_get_fd(mMonitor);
    if (fd < 0)
        return;
    mNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(mNotifier, &QSocketNotifier::activated, this, &UdevDeviceMonitor::readEvents);
}

void UdevDeviceMonitor::readEvents()
{
    // The socket is non-blocking: read until it is empty, so one wake-up
    // takes a whole burst.
    while (udev_device* device = udev_monitor_receive_device(mMonitor)) {
        const char* action = udev_device_get_action(device);
        const char* subsystem = udev_device_get_subsystem(device);
        // A parent belongs to the device and goes with it.
        udev_device* usb = subsystem && std::strcmp(subsystem, "usb") == 0
                               ? device
                               : udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
        const char* vendor = usb ? udev_device_get_sysattr_value(usb, "idVendor") : nullptr;
        // Both strings belong to the device, so they are copied before the unref below can free
        // them.
        const QString actionText = QString::fromLatin1(action ? action : "");
        const QString vendorText = QString::fromLatin1(vendor ? vendor : "");
        udev_device_unref(device);
        handleDeviceEvent(actionText, vendorText);
    }
}
