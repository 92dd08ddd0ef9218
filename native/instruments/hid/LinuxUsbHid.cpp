#include "hid/LinuxUsbHid.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>

namespace OstrelNative {

namespace {
// Open and close run while the imager manager builds and discards devices;
// the lock only keeps two of them from taking the same path.
std::mutex& pathsMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::vector<std::string>& paths()
{
    static std::vector<std::string> list;
    return list;
}
// Devices closed while a late response could still come, with the time since
// which they have been quiet: the next transport that opens one waits too.
std::map<std::string, Clock::TimePoint>& lateReplyPaths()
{
    static std::map<std::string, Clock::TimePoint> map;
    return map;
}
} // namespace

LinuxUSB_HID::LinuxUSB_HID(int deviceIndex, HidBackend& backend) : mBackend(backend), mDeviceIndex(deviceIndex) {}

LinuxUSB_HID::~LinuxUSB_HID() { close(); }

std::vector<std::string> LinuxUSB_HID::openDevicePaths()
{
    std::lock_guard<std::mutex> guard(pathsMutex());
    return paths();
}

bool LinuxUSB_HID::open(uint16_t vendorId, uint16_t productId)
{
    std::lock_guard<std::mutex> guard(pathsMutex());
    if (mConnection)
        return true;

    const std::vector<HidDeviceInfo> devices = mBackend.enumerate(vendorId, productId);
    int counted = 0;
    bool refused = false;
    for (const HidDeviceInfo& device : devices) {
        if (std::find(paths().begin(), paths().end(), device.path) != paths().end())
            continue;
        if (device.vendorId != vendorId || device.productId != productId)
            continue;
        // A device that cannot be opened is not counted, so the index names the
        // usable devices only.
        int error = 0;
        std::unique_ptr<HidConnection> connection = mBackend.open(device.path, error);
        if (!connection) {
            refused = refused || error == EACCES || error == EPERM;
            continue;
        }
        if (counted == mDeviceIndex) {
            mConnection = std::move(connection);
            mDevicePath = device.path;
            paths().push_back(device.path);
            const auto late = lateReplyPaths().find(device.path);
            if (late != lateReplyPaths().end()) {
                mQuietSince = late->second;
                lateReplyPaths().erase(late);
            }
            return true;
        }
        ++counted;
    }
    // The controller is there but the user may not have it: say so, rather
    // than that nothing was found.
    if (refused)
        throw HidAccessDeniedException();
    throw IOException();
}

void LinuxUSB_HID::close()
{
    std::lock_guard<std::mutex> guard(pathsMutex());
    if (!mConnection)
        return;
    mConnection.reset();
    if (mQuietSince)
        lateReplyPaths()[mDevicePath] = *mQuietSince;
    mQuietSince.reset();
    auto& list = paths();
    const auto it = std::find(list.begin(), list.end(), mDevicePath);
    if (it != list.end())
        list.erase(it);
    mDevicePath.clear();
}

HidConnection& LinuxUSB_HID::connection()
{
    if (!mConnection)
        throw HidWriteException();
    return *mConnection;
}

void LinuxUSB_HID::expectLateReply()
{
    mQuietSince = deviceClock().now();
}

void LinuxUSB_HID::discardLateReplies(HidConnection& device)
{
    Clock& clock = deviceClock();
    HidReport scratch{};
    int discarded = 0;
    for (;;) {
        const auto left = kLateReplyQuiet - (clock.now() - *mQuietSince);
        const int waitMs = left > Clock::Duration::zero()
                               ? static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count())
                               : 0;
        const int received = device.read(scratch.data(), scratch.size(), waitMs);
        if (received < 0)
            throw HidWriteException();
        if (received > 0) {
            mQuietSince = clock.now();
            if (++discarded > kMaxLateReports)
                throw HidWriteException();
            continue;
        }
        // Nothing came in the rest of the wait, and nothing is queued.
        if (waitMs == 0)
            break;
    }
    mQuietSince.reset();
}

void LinuxUSB_HID::write(const HidReport& report)
{
    HidConnection& device = connection();
    if (mQuietSince)
        discardLateReplies(device);
    beforeWrite();
    if (device.write(report.data(), report.size()) != static_cast<int>(report.size())) {
        // A command that half went out may still be answered.
        expectLateReply();
        throw HidWriteException();
    }
}

void LinuxUSB_HID::read(HidReport& report)
{
    if (!mConnection)
        throw HidReadException();
    // hidraw hands over reports of unnumbered devices without their id byte;
    // a numbered one would come whole.
    HidReport incoming{};
    const int received = mConnection->read(incoming.data(), incoming.size(), kReadTimeoutMs);
    if (received == static_cast<int>(kHidReportDataLength)) {
        report[0] = 0;
        std::copy_n(incoming.begin(), kHidReportDataLength, report.begin() + 1);
    } else if (received == static_cast<int>(kHidReportSize)) {
        report = incoming;
    } else {
        // Nothing in time, a short report or a device that went away. The
        // response may still come, and must not answer the next command.
        expectLateReply();
        throw HidReadException();
    }
}

void LinuxUSB_HID_NM::beforeWrite()
{
    HidReport scratch{};
    for (int i = 0; i < kMaxStaleReports; ++i) {
        const int received = connection().read(scratch.data(), scratch.size(), 0);
        if (received == 0)
            return;
        if (received < 0)
            throw HidWriteException();
    }
}

} // namespace OstrelNative
