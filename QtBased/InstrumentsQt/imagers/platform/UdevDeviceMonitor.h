// Device arrivals from libudev: a monitor on the "udev" netlink source,
// filtered to the "hidraw" and "usb" subsystems, read when its socket turns
// readable in the event loop. A hidraw node names its vendor on its USB
// parent; a usb device names its own. Without udev the monitor stays silent.
#pragma once

#include "imagers/platform/DeviceMonitor.h"

struct udev;
struct udev_monitor;
class QSocketNotifier;

class UdevDeviceMonitor : public DeviceMonitor
{
    Q_OBJECT

public:
    UdevDeviceMonitor() = default;
    ~UdevDeviceMonitor() override;

    void start() override;
    bool isWatching() const { return mNotifier != nullptr; }

private:
    void readEvents();

    struct udev* mUdev = nullptr;
    struct udev_monitor* mMonitor = nullptr;
    QSocketNotifier* mNotifier = nullptr;
};
