#include "hid/LinuxUsbHid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

using namespace OstrelNative;

namespace {

// A HID device as the operating system shows it: it takes written reports
// and queues input reports, which a read takes without their report id.
struct FakeDevice
{
    std::string path;
    uint16_t vendorId = kControllerVendorId;
    uint16_t productId = kNimbraProductId;
    bool openable = true;
    bool gone = false;
    std::deque<std::vector<uint8_t>> input;
    std::vector<std::vector<uint8_t>> writes;
    std::vector<int> readTimeouts;
    // Answers a written report by queueing an input report.
    std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)> answer;
    std::mutex mutex;
};

class FakeConnection : public HidConnection
{
public:
    explicit FakeConnection(FakeDevice& device) : mDevice(device) {}

    int write(const uint8_t* data, std::size_t length) override
    {
        std::lock_guard<std::mutex> guard(mDevice.mutex);
        if (mDevice.gone)
            return -1;
        mDevice.writes.emplace_back(data, data + length);
        if (mDevice.answer)
            mDevice.input.push_back(mDevice.answer(mDevice.writes.back()));
        return static_cast<int>(length);
    }

    int read(uint8_t* data, std::size_t length, int timeoutMs) override
    {
        std::lock_guard<std::mutex> guard(mDevice.mutex);
        mDevice.readTimeouts.push_back(timeoutMs);
        if (mDevice.gone)
            return -1;
        if (mDevice.input.empty())
            return 0;
        const std::vector<uint8_t> report = mDevice.input.front();
        mDevice.input.pop_front();
        const std::size_t n = std::min(length, report.size());
        std::copy_n(report.begin(), n, data);
        return static_cast<int>(n);
    }

private:
    FakeDevice& mDevice;
};

class FakeBackend : public HidBackend
{
public:
    FakeDevice& add(const std::string& path, uint16_t productId = kNimbraProductId,
                    uint16_t vendorId = kControllerVendorId)
    {
        devices.emplace_back(std::make_unique<FakeDevice>());
        FakeDevice& device = *devices.back();
        device.path = path;
        device.productId = productId;
        device.vendorId = vendorId;
        return device;
    }

    // Lists every device, as a backend that cannot filter would; the
    // transport must check the ids itself.
    std::vector<HidDeviceInfo> enumerate(uint16_t, uint16_t) override
    {
        std::vector<HidDeviceInfo> list;
        for (const auto& device : devices)
            list.push_back({device->path, device->vendorId, device->productId});
        return list;
    }

    std::unique_ptr<HidConnection> open(const std::string& path) override
    {
        for (const auto& device : devices) {
            if (device->path == path && device->openable)
                return std::make_unique<FakeConnection>(*device);
        }
        return nullptr;
    }

    std::vector<std::unique_ptr<FakeDevice>> devices;
};

// 64 data bytes as hidraw hands them over, the first set to value.
std::vector<uint8_t> inputReport(uint8_t value)
{
    std::vector<uint8_t> report(64, 0);
    report[0] = value;
    return report;
}

HidReport command(uint8_t code, uint8_t parameter = 0)
{
    HidReport report{};
    report[1] = code;
    report[2] = parameter;
    return report;
}

} // namespace

TEST(LinuxTransport, DeviceIndexCountsOpenableMatchingDevicesNotOpenInProcess)
{
    FakeBackend backend;
    backend.add("/dev/hidraw0", kOmbrionProductId);                  // other product
    backend.add("/dev/hidraw1", kNimbraProductId, 0x0001);           // other vendor
    backend.add("/dev/hidraw2").openable = false;                    // cannot be opened
    backend.add("/dev/hidraw3");
    backend.add("/dev/hidraw4");

    LinuxUSB_HID_NM first(0, backend);
    LinuxUSB_HID_NM second(1, backend);
    EXPECT_TRUE(first.open(kControllerVendorId, kNimbraProductId));
    EXPECT_EQ(first.devicePath(), "/dev/hidraw3");
    // The first controller is open here, so index 1 of the rest does not exist.
    EXPECT_THROW(second.open(kControllerVendorId, kNimbraProductId), IOException);
    LinuxUSB_HID_NM other(0, backend);
    EXPECT_TRUE(other.open(kControllerVendorId, kNimbraProductId));
    EXPECT_EQ(other.devicePath(), "/dev/hidraw4");
    EXPECT_EQ(LinuxUSB_HID::openDevicePaths(), (std::vector<std::string>{"/dev/hidraw3", "/dev/hidraw4"}));

    // Opening again does nothing; closing frees the path for another transport.
    EXPECT_TRUE(first.open(kControllerVendorId, kNimbraProductId));
    first.close();
    first.close();
    LinuxUSB_HID_OB again(0, backend);
    again.open(kControllerVendorId, kNimbraProductId);
    EXPECT_EQ(again.devicePath(), "/dev/hidraw3");
    EXPECT_THROW(LinuxUSB_HID_OB(0, backend).open(kControllerVendorId, kPendrelProductId), IOException);
}

TEST(LinuxTransport, PathsAreFreedWhenTransportsAreDestroyed)
{
    FakeBackend backend;
    backend.add("/dev/hidraw7");
    {
        LinuxUSB_HID_NM transport(0, backend);
        transport.open(kControllerVendorId, kNimbraProductId);
        EXPECT_THROW(LinuxUSB_HID_NM(0, backend).open(kControllerVendorId, kNimbraProductId), IOException);
    }
    EXPECT_TRUE(LinuxUSB_HID::openDevicePaths().empty());
    LinuxUSB_HID_NM later(0, backend);
    EXPECT_NO_THROW(later.open(kControllerVendorId, kNimbraProductId));
}

TEST(LinuxTransport, ReportFramingOnTheWire)
{
    FakeBackend backend;
    FakeDevice& device = backend.add("/dev/hidraw0");
    LinuxUSB_HID_OB transport(0, backend);
    transport.open(kControllerVendorId, kNimbraProductId);

    // hidraw drops the id of unnumbered reports: 64 bytes move up by one.
    device.input.push_back(inputReport(0x42));
    HidReport response{};
    response.fill(0xEE);
    transport.exchange(command(7, 9), response);
    ASSERT_EQ(device.writes.size(), 1u);
    const HidReport sent = command(7, 9);
    EXPECT_EQ(device.writes[0], std::vector<uint8_t>(sent.begin(), sent.end()));
    EXPECT_EQ(response[0], 0);
    EXPECT_EQ(response[1], 0x42);
    EXPECT_EQ(response[64], 0);
    EXPECT_EQ(device.readTimeouts, std::vector<int>{1000});

    // A report that comes with its id is taken whole.
    std::vector<uint8_t> whole(65, 0);
    whole[1] = 0x17;
    device.input.push_back(whole);
    transport.exchange(command(2), response);
    EXPECT_EQ(response[1], 0x17);
}

TEST(LinuxTransport, NimbraVariantDrainsAtMost32StaleReports)
{
    struct Case
    {
        int stale;
        int left;
        uint8_t answered;
    };
    // With 40 stale reports the 33rd answers the command and 7 stay behind.
    for (const Case c : {Case{0, 0, 0xA0}, Case{3, 0, 0xA0}, Case{40, 7, 33}}) {
        FakeBackend backend;
        FakeDevice& device = backend.add("/dev/hidraw0");
        for (int i = 1; i <= c.stale; ++i)
            device.input.push_back(inputReport(static_cast<uint8_t>(i)));
        device.answer = [](const std::vector<uint8_t>&) { return inputReport(0xA0); };
        LinuxUSB_HID_NM transport(0, backend);
        transport.open(kControllerVendorId, kNimbraProductId);

        HidReport response{};
        transport.exchange(command(3), response);
        SCOPED_TRACE(c.stale);
        EXPECT_EQ(response[1], c.answered);
        EXPECT_EQ(static_cast<int>(device.input.size()), c.left + (c.stale > 32 ? 1 : 0));
        ASSERT_EQ(device.writes.size(), 1u);
        EXPECT_EQ(device.writes[0][1], 3);
        // Drain reads never wait.
        EXPECT_EQ(std::count(device.readTimeouts.begin(), device.readTimeouts.end(), 0),
                  std::min(c.stale + 1, 32));
    }

    // The hood variant does not drain: the stale report answers.
    FakeBackend backend;
    FakeDevice& device = backend.add("/dev/hidraw0", kOmbrionProductId);
    device.input.push_back(inputReport(5));
    LinuxUSB_HID_OB transport(0, backend);
    transport.open(kControllerVendorId, kOmbrionProductId);
    HidReport response{};
    transport.exchange(command(2), response);
    EXPECT_EQ(response[1], 5);
}

TEST(LinuxTransport, FailuresThrowAndLeaveTheTransportUsable)
{
    FakeBackend backend;
    FakeDevice& device = backend.add("/dev/hidraw0");
    LinuxUSB_HID_NM transport(0, backend);
    HidReport response{};

    // Closed: nothing to send to.
    EXPECT_THROW(transport.exchange(command(2), response), HidWriteException);
    transport.open(kControllerVendorId, kNimbraProductId);

    // No answer within the time-out.
    EXPECT_THROW(transport.exchange(command(2), response), HidReadException);
    // A short report.
    device.answer = [](const std::vector<uint8_t>&) { return std::vector<uint8_t>(10, 1); };
    EXPECT_THROW(transport.exchange(command(2), response), HidReadException);
    // A length other than 64 sends nothing.
    const std::size_t written = device.writes.size();
    EXPECT_THROW(transport.exchange(command(2), response, 63), HidWriteException);
    EXPECT_EQ(device.writes.size(), written);

    // The lock is free after every failure: another thread's exchange goes through.
    device.answer = [](const std::vector<uint8_t>&) { return inputReport(0x33); };
    auto other = std::async(std::launch::async, [&] {
        HidReport r{};
        transport.exchange(command(2), r);
        return r[1];
    });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(other.get(), 0x33);

    // The device disappears: before the command (seen by the drain), or
    // between the command and its response.
    device.gone = true;
    EXPECT_THROW(transport.exchange(command(2), response), HidWriteException);
    FakeDevice& hoodDevice = backend.add("/dev/hidraw1");
    hoodDevice.answer = [&](const std::vector<uint8_t>&) {
        hoodDevice.gone = true;
        return inputReport(0);
    };
    LinuxUSB_HID_OB hood(0, backend);
    hood.open(kControllerVendorId, kNimbraProductId);
    EXPECT_THROW(hood.exchange(command(2), response), HidReadException);
    EXPECT_THROW(hood.exchange(command(2), response), HidWriteException);
}

TEST(LinuxTransport, ExchangesOfSeveralThreadsNeverCross)
{
    FakeBackend backend;
    FakeDevice& device = backend.add("/dev/hidraw0");
    // The controller echoes the parameter byte of the command it answers.
    device.answer = [](const std::vector<uint8_t>& written) { return inputReport(written[2]); };
    LinuxUSB_HID_NM transport(0, backend);
    transport.open(kControllerVendorId, kNimbraProductId);

    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const uint8_t tag = static_cast<uint8_t>(t * 50 + i % 50);
                HidReport response{};
                transport.exchange(command(2, tag), response);
                if (response[1] != tag)
                    ++mismatches[t];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}
