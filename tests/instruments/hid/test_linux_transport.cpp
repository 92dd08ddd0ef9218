#include "hid/LinuxUsbHid.h"

#include "FakeHidBackend.h"
#include "ScopedDeviceClock.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

using namespace OstrelNative;

namespace {

using FakeDevice = FakeHidDevice;
using FakeBackend = FakeHidBackend;
using namespace std::chrono_literals;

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
    backend.add("/dev/hidraw2").openError = EBUSY;                   // cannot be opened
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
    device.send(inputReport(0x42));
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
    device.send(whole);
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
        device.answer = [](const std::vector<uint8_t>&) { return inputReport(0xA0); };
        LinuxUSB_HID_NM transport(0, backend);
        transport.open(kControllerVendorId, kNimbraProductId);
        for (int i = 1; i <= c.stale; ++i)
            device.send(inputReport(static_cast<uint8_t>(i)));

        HidReport response{};
        transport.exchange(command(3), response);
        SCOPED_TRACE(c.stale);
        EXPECT_EQ(response[1], c.answered);
        EXPECT_EQ(static_cast<int>(device.queued()), c.left + (c.stale > 32 ? 1 : 0));
        ASSERT_EQ(device.writes.size(), 1u);
        EXPECT_EQ(device.writes[0][1], 3);
        // Drain reads never wait.
        EXPECT_EQ(std::count(device.readTimeouts.begin(), device.readTimeouts.end(), 0),
                  std::min(c.stale + 1, 32));
    }

    // Without a failed exchange the hood variant does not drain: a stale
    // report answers.
    FakeBackend backend;
    FakeDevice& device = backend.add("/dev/hidraw0", kOmbrionProductId);
    LinuxUSB_HID_OB transport(0, backend);
    transport.open(kControllerVendorId, kOmbrionProductId);
    device.send(inputReport(5));
    HidReport response{};
    transport.exchange(command(2), response);
    EXPECT_EQ(response[1], 5);
}

TEST(LinuxTransport, FailuresThrowAndLeaveTheTransportUsable)
{
    ScopedDeviceClock clock;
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

namespace {

// A controller that echoes the parameter byte of the command it answers, so a
// response shows which command it belongs to.
FakeDevice& echoingDevice(FakeBackend& backend, uint16_t productId)
{
    FakeDevice& device = backend.add("/dev/hidraw0", productId);
    device.answer = [](const std::vector<uint8_t>& written) { return inputReport(written[2]); };
    return device;
}

std::unique_ptr<LinuxUSB_HID> transportFor(uint16_t productId, FakeBackend& backend)
{
    if (productId == kOmbrionProductId)
        return std::make_unique<LinuxUSB_HID_OB>(0, backend);
    return std::make_unique<LinuxUSB_HID_NM>(0, backend);
}

uint8_t answerTo(USB_HID& transport, uint8_t tag)
{
    HidReport response{};
    transport.exchange(command(2, tag), response);
    return response[1];
}

} // namespace

TEST(LinuxTransport, ALateResponseFailsOnlyItsOwnExchange)
{
    struct Case
    {
        uint16_t productId;
        std::chrono::milliseconds late;
    };
    // Just after the read gave up, and just before the wait for quiet ends.
    for (const Case c : {Case{kOmbrionProductId, 1200ms}, Case{kNimbraProductId, 1200ms},
                         Case{kOmbrionProductId, 1990ms}, Case{kPendrelProductId, 1990ms}}) {
        SCOPED_TRACE(testing::Message() << c.productId << " " << c.late.count());
        ScopedDeviceClock clock;
        FakeBackend backend;
        FakeDevice& device = echoingDevice(backend, c.productId);
        auto transport = transportFor(c.productId, backend);
        transport->open(kControllerVendorId, c.productId);

        EXPECT_EQ(answerTo(*transport, 1), 1);
        const auto sent = clock.now();
        device.replyDelays = {c.late};
        EXPECT_THROW(answerTo(*transport, 2), HidReadException);
        EXPECT_EQ(clock.now() - sent, 1000ms);
        EXPECT_EQ(answerTo(*transport, 3), 3);
        // The next command went out once the device had been quiet for a
        // second after the late response.
        EXPECT_EQ(clock.now() - sent, c.late + 1000ms);
        EXPECT_EQ(answerTo(*transport, 4), 4);
        EXPECT_EQ(clock.now() - sent, c.late + 1000ms);
        EXPECT_EQ(device.queued(), 0u);
    }
}

TEST(LinuxTransport, AResponseThatArrivesAfterAReopenIsDiscardedByTheNewTransport)
{
    ScopedDeviceClock clock;
    FakeBackend backend;
    FakeDevice& device = echoingDevice(backend, kOmbrionProductId);
    {
        LinuxUSB_HID_OB first(0, backend);
        first.open(kControllerVendorId, kOmbrionProductId);
        device.replyDelays = {1200ms};
        EXPECT_THROW(answerTo(first, 7), HidReadException);
    }
    // The controller is opened again at once, as the imager does when its
    // poll fails; the response comes 200 ms later, into the new handle.
    LinuxUSB_HID_OB second(0, backend);
    second.open(kControllerVendorId, kOmbrionProductId);
    EXPECT_EQ(answerTo(second, 8), 8);
    EXPECT_EQ(answerTo(second, 9), 9);

    // A transport opened long after a failure waits no more.
    device.replyDelays = {1200ms};
    EXPECT_THROW(answerTo(second, 10), HidReadException);
    second.close();
    clock.advance(5s);
    const auto reopened = clock.now();
    second.open(kControllerVendorId, kOmbrionProductId);
    EXPECT_EQ(answerTo(second, 11), 11);
    EXPECT_EQ(clock.now(), reopened);
}

TEST(LinuxTransport, ADeviceThatNeverFallsQuietFailsTheCommandUnsent)
{
    ScopedDeviceClock clock;
    FakeBackend backend;
    FakeDevice& device = echoingDevice(backend, kOmbrionProductId);
    LinuxUSB_HID_OB transport(0, backend);
    transport.open(kControllerVendorId, kOmbrionProductId);
    device.replyDelays = {1100ms};
    EXPECT_THROW(answerTo(transport, 1), HidReadException);
    for (int i = 0; i < 40; ++i)
        device.send(inputReport(0xEE), std::chrono::milliseconds(100 * (i + 1)));
    const std::size_t written = device.writes.size();
    EXPECT_THROW(answerTo(transport, 2), HidWriteException);
    EXPECT_EQ(device.writes.size(), written);
    // Once it has fallen quiet, the next command goes through.
    clock.advance(10s);
    EXPECT_EQ(answerTo(transport, 3), 3);
}

TEST(LinuxTransport, AControllerTheUserMayNotOpenSaysWhy)
{
    struct Case
    {
        int error;
        bool denied;
    };
    for (const Case c : {Case{EACCES, true}, Case{EPERM, true}, Case{EBUSY, false}, Case{ENOENT, false}}) {
        SCOPED_TRACE(c.error);
        FakeBackend backend;
        backend.add("/dev/hidraw0", kOmbrionProductId).openError = c.error;
        LinuxUSB_HID_OB transport(0, backend);
        try {
            transport.open(kControllerVendorId, kOmbrionProductId);
            ADD_FAILURE() << "opened";
        } catch (const IOException& e) {
            const QStringList lines = e.message().split('\n');
            EXPECT_EQ(dynamic_cast<const HidAccessDeniedException*>(&e) != nullptr, c.denied);
            if (c.denied) {
                ASSERT_EQ(lines.size(), 2);
                EXPECT_EQ(lines[0], "Permission denied.");
                EXPECT_TRUE(lines[1].contains("70-lumisto-instruments.rules"));
                EXPECT_TRUE(lines[1].contains("resources/udev"));
                EXPECT_TRUE(lines[1].contains("seat"));
            } else {
                EXPECT_EQ(e.message(), "An I/O error has occurred");
            }
        }
    }

    // A refused controller beside one that opens: the one that opens is taken.
    FakeBackend backend;
    backend.add("/dev/hidraw0").openError = EACCES;
    backend.add("/dev/hidraw1");
    LinuxUSB_HID_NM transport(0, backend);
    EXPECT_NO_THROW(transport.open(kControllerVendorId, kNimbraProductId));
    EXPECT_EQ(transport.devicePath(), "/dev/hidraw1");
}
