/*
 * Checks the imager controller class against a fake controller that answers HID reports from a
 * memory image. The factory and the fake must exist before the device, because the device's
 * constructor already opens the transport and reads versions and serial numbers. The tests then
 * change the fake's sense bits, fault bits, status bytes or memory, call one method, and compare
 * its result with the reports written or the memory pieces uploaded. The later tests follow the
 * calibration data through fetching in pieces, checking, keeping and cancelling.
 */
#include "controllers/NimbraDevice.h"

#include "hid/Crc16.h"

#include "FakeNimbraHid.h"
#include "FakeUsbHid.h"
#include "RecordingProgress.h"
#include "ScopedDeviceClock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

using namespace OstrelNative;

namespace {

// Makes test data in which a misplaced piece is noticed. The values go up by 7 modulo 256, as in
// 3, 10, 17, and element 37 is 262 - 256 = 6. As 7 is odd, they repeat only after 256 elements, so
// pieces of 60 bytes differ from one another.
std::vector<uint8_t> pattern(std::size_t length)
{
    std::vector<uint8_t> data(length);
    for (std::size_t i = 0; i < length; ++i)
        data[i] = static_cast<uint8_t>(i * 7 + 3);
    return data;
}

// Builds the report expected for a command. Byte 0 stays zero, the listed bytes follow from byte
// 1, and the rest are zero because whole reports are compared. The list must be shorter than a
// report, as nothing checks its length.
HidReport report(std::initializer_list<uint8_t> fromByte1)
{
    HidReport r{};
    std::size_t i = 1;
    for (uint8_t b : fromByte1)
        r[i++] = b;
    return r;
}

// Returns the message of the exception, or a text that no test expects when nothing is thrown.
std::wstring messageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Exception& e) {
        return e.wideMessage();
    }
    return L"(nothing thrown)";
}

const std::wstring kCommunication = NimbraDevice::kCommunicationError;

} // namespace

TEST(NimbraDevice, ConstructionOpensTheControllerAndReadsVersionsAndBlock)
{
    FakeUsbHidFactory factory;
    FakeNimbra controller(factory);
    // The last two arguments are a CRC error, where 0 keeps the stored CRC right, and the stored
    // flat version. The 2 would show as "2" under block version 3.
    controller.writeBlock(2, "NIM-00417", "CAM-77", pattern(20), 0, 2);

    NimbraDevice device(0);
    EXPECT_EQ(factory.script->variant, UsbHidVariant::NimbraPendrel);
    EXPECT_EQ(factory.script->deviceIndex, 0);
    EXPECT_EQ(factory.script->vendorId, kControllerVendorId);
    EXPECT_EQ(factory.script->productId, kNimbraProductId);
    int major = 0, minor = 0;
    device.firmwareVersionNumbers(major, minor);
    EXPECT_EQ(major, 3);
    EXPECT_EQ(minor, 14);
    EXPECT_EQ(device.serialNumber(), "NIM-00417");
    EXPECT_EQ(device.cameraSerialNumber(), "CAM-77");
    // Block version 2 has no flat version, whatever the memory holds there.
    EXPECT_EQ(device.flatVersion(), "1");
    // Versions, then magic, block version and the two serial numbers; the
    // calibration data wait for their first use.
    EXPECT_EQ(factory.script->codes(), (std::vector<uint8_t>{0, 1, 9, 9, 9, 9}));
    // The pairs are offset and byte count: magic at 0, block version at 2, serial number at 3 and
    // camera serial number at 35. The last one ends at 67, where the length of the calibration
    // data begins.
    EXPECT_EQ(controller.uploads,
              (std::vector<std::pair<uint16_t, int>>{{0, 2}, {2, 1}, {3, 32}, {35, 32}}));

    PendrelDevice tray(0);
    EXPECT_EQ(factory.script->productId, kPendrelProductId);
}

TEST(NimbraDevice, FlatVersionFromBlockVersionThree)
{
    struct Case
    {
        uint16_t stored;
        const char* shown;
    };
    // A stored 0 shows as "1" and a number the class does not know shows as "Unknown", not as an
    // error.
    for (const Case c : {Case{0, "1"}, Case{2, "2"}, Case{5, "Unknown"}}) {
        FakeUsbHidFactory factory;
        FakeNimbra controller(factory);
        controller.writeBlock(3, "S", "C", pattern(100), 0, c.stored);
        NimbraDevice device(0);
        EXPECT_EQ(device.flatVersion(), c.shown);
        // The flat version lies behind the data and their CRC: 69 + 100 data bytes + 2 CRC bytes =
        // 171. Finding it therefore needs the data length, though not the data.
        EXPECT_EQ(controller.uploads.back(), (std::pair<uint16_t, int>{171, 2}));
    }
}

TEST(NimbraDevice, MissingBlockOrControllerAtConstruction)
{
    {
        FakeUsbHidFactory factory;
        FakeNimbra controller(factory);
        // Overwrites the first two bytes, the magic that marks a block, so the device takes the
        // memory as having none.
        controller.memory[0] = 'V';
        controller.memory[1] = 'X';
        NimbraDevice device(0);
        EXPECT_EQ(device.serialNumber(), "Unknown");
        EXPECT_EQ(device.cameraSerialNumber(), "");
        // No block, no calibration data: nothing is fetched.
        uint16_t length = 99;
        // Length, pointer and camera name start with values other than the expected ones, so the
        // checks prove that the call resets all three.
        const uint8_t* data = reinterpret_cast<const uint8_t*>(&length);
        std::string camera = "x";
        device.subFlatData(length, data, camera);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(camera, "");
        // The single upload is the magic read by the constructor; neither the rest of the block
        // nor the data were asked for afterwards.
        EXPECT_EQ(controller.uploads.size(), 1u);
    }
    {
        FakeUsbHidFactory factory;
        factory.script->openFails = true;
        try {
            NimbraDevice device(0);
            FAIL() << "constructed without a controller";
        } catch (const NimbraException&) {
            // The Nimbra handler stands first, so a transport failure turned into the controller's
            // own type is told apart from the plain I/O exception.
            FAIL() << "the transport's exception must come through unchanged";
        } catch (const IOException& e) {
            EXPECT_EQ(e.wideMessage(), L"An I/O error has occurred");
        }
        // The constructor threw, so the device's destructor never ran; the transport has to be
        // released all the same.
        EXPECT_EQ(factory.script->transportsDestroyed, 1);
    }
    {
        // Opens, then never answers: the transport is closed and destroyed.
        FakeUsbHidFactory factory;
        // No fake controller is attached to this factory, so the first version query gets no
        // response.
        EXPECT_EQ(messageOf([] { NimbraDevice device(0); }), kCommunication);
        EXPECT_FALSE(factory.script->isOpen);
        EXPECT_EQ(factory.script->transportsDestroyed, 1);
    }
}

TEST(NimbraDevice, EveryCommandReport)
{
    FakeUsbHidFactory factory;
    FakeNimbra controller(factory);
    NimbraDevice device(0);

    struct Case
    {
        const char* name;
        std::function<void()> call;
        std::vector<HidReport> reports;
    };
    uint8_t buffer[60];
    // Byte 1 is the command code and its parameters follow. A lit start also reads the sense bits,
    // to see whether the controller is busy, and clearing a fault takes two commands, 10 and then
    // 7. The upload offset goes out low byte first: 0x1234 becomes 0x34, 0x12.
    const std::vector<Case> cases = {
        {"sense", [&] { device.getSenseInfo(); }, {report({2})}},
        {"fault", [&] { device.getFaultStatus(); }, {report({3})}},
        {"dark start", [&] { device.startAcquire(false); }, {report({4, 0})}},
        {"lit start", [&] { device.startAcquire(true); }, {report({4, 1}), report({2})}},
        {"stop", [&] { device.stopAcquire(); }, {report({5})}},
        {"clear fault", [&] { device.clearFault(); }, {report({10}), report({7, 1, 0, 0})}},
        {"check faults", [&] { device.checkFaultStatus(); }, {report({3})}},
        {"upload", [&] { device.uploadPixelMap(0x1234, 60, buffer); }, {report({9, 0x34, 0x12, 60})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the reports of the constructor or of the case before, so that only this call's
        // reports are compared.
        factory.script->written.clear();
        c.call();
        EXPECT_EQ(factory.script->written, c.reports);
    }
    // One response carries at most 60 bytes; a larger request is refused as a caller's mistake.
    EXPECT_THROW(device.uploadPixelMap(0, 61, buffer), std::invalid_argument);
}

TEST(NimbraDevice, ResponsesAreParsedLittleEndian)
{
    FakeUsbHidFactory factory;
    FakeNimbra controller(factory);
    NimbraDevice device(0);

    controller.sense = 0x1234;
    controller.fault = 0xBEEF;
    // Marks the first and last byte of the largest upload, so a copy that is shifted or one byte
    // short is noticed.
    controller.memory[0x0200] = 0xAA;
    controller.memory[0x0200 + 59] = 0x55;
    EXPECT_EQ(device.getSenseInfo(), 0x1234);
    EXPECT_EQ(device.getFaultStatus(), 0xBEEF);
    uint8_t buffer[60] = {};
    device.uploadPixelMap(0x0200, 60, buffer);
    EXPECT_EQ(buffer[0], 0xAA);
    EXPECT_EQ(buffer[59], 0x55);

    // A stop answers its status byte; bits outside the table are no error.
    controller.statusFor[5] = {0x30};
    // The value 0x30 has none of the four error bits 0x01 to 0x08, so it is handed to the caller.
    EXPECT_EQ(device.stopAcquire(), 0x30);
}

TEST(NimbraDevice, StatusBitsRaiseTheirExceptions)
{
    FakeUsbHidFactory factory;
    FakeNimbra controller(factory);
    NimbraDevice device(0);

    struct Case
    {
        uint8_t status;
        const wchar_t* message;
        // Tests the exception's type as well as its text, since callers can catch one kind of
        // refusal by its class.
        bool (*isType)(const NimbraException&);
    };
    const std::vector<Case> cases = {
        {0x01, L"Error, the Vostrin Nimbra Imager reported an unknown command.",
         [](const NimbraException& e) { return dynamic_cast<const NimbraUnknownCommandException*>(&e) != nullptr; }},
        {0x02, L"Error, the Vostrin Nimbra Imager rejected the command.",
         [](const NimbraException& e) { return dynamic_cast<const NimbraRejectedCommandException*>(&e) != nullptr; }},
        {0x04, L"Error, the Vostrin Nimbra Imager rejected an invalid command.",
         [](const NimbraException& e) { return dynamic_cast<const NimbraParameterErrorException*>(&e) != nullptr; }},
        {0x08, L"Error, the Vostrin Nimbra Imager command failed.",
         [](const NimbraException& e) { return dynamic_cast<const NimbraCommandFailedException*>(&e) != nullptr; }},
        // The lowest bit decides.
        {0x06, L"Error, the Vostrin Nimbra Imager rejected the command.",
         [](const NimbraException& e) { return dynamic_cast<const NimbraRejectedCommandException*>(&e) != nullptr; }},
        {0xFC, L"Error, the Vostrin Nimbra Imager rejected an invalid command.",
         [](const NimbraException& e) { return dynamic_cast<const NimbraParameterErrorException*>(&e) != nullptr; }},
    };
    // Only the four low bits mean an error, and the lowest one set wins: 0x06 holds 0x02 and 0x04
    // and gives the 0x02 exception, while in 0xFC the lowest is 0x04.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        controller.statusFor[2] = {c.status};
        try {
            device.getSenseInfo();
            ADD_FAILURE() << "no exception";
        } catch (const NimbraException& e) {
            EXPECT_EQ(e.wideMessage(), c.message);
            EXPECT_TRUE(c.isType(e));
        }
    }
    // With just the upper four bits set the status is no error.
    controller.statusFor[2] = {0xF0};
    EXPECT_NO_THROW(device.getSenseInfo());

    // Neither a failed send nor a missing response gets past as anything but
    // the communication error.
    factory.script->queued = {FakeHidStep::writeFails()};
    // A failure queued in the transport meets the next exchange, whatever the fake controller
    // would have answered.
    EXPECT_EQ(messageOf([&] { device.getSenseInfo(); }), kCommunication);
    factory.script->queued = {FakeHidStep::readFails()};
    EXPECT_EQ(messageOf([&] { device.getFaultStatus(); }), kCommunication);
}

TEST(NimbraDevice, FaultBitsGiveTheFirstMessage)
{
    FakeUsbHidFactory factory;
    FakeNimbra controller(factory);
    NimbraDevice device(0);

    struct Case
    {
        uint16_t bits;
        // Null means that these bits must raise nothing.
        const wchar_t* message;
    };
    // The bits are tried in a fixed order, so 0x0003 gives the message for 0x0001. The pair 0x0018
    // has to be tried before 0x0008 and 0x0010, or a failure of both banks would be reported as
    // one. Bit 0x0040 alone is no fault, but the unknown-fault text prints the whole value, as in
    // 8040. In 0x80ab the known bit 0x0001 goes before the unknown 0x8000.
    const std::vector<Case> cases = {
        {0x0000, nullptr},
        {0x0040, nullptr},
        {0x0001, L"No sample tray detected. Please insert sample tray."},
        {0x0003, L"No sample tray detected. Please insert sample tray."},
        {0x0002, L"Light tray not detected."},
        {0x0004, L"Instrument door was opened during imaging. Please close door."},
        {0x0018, L"Lamp failure in bank 1&2. See manual for lamp replacement instructions."},
        {0x0008, L"Lamp failure in bank 1. See manual for lamp replacement instructions."},
        {0x0010, L"Lamp failure in bank 2. See manual for lamp replacement instructions."},
        {0x0020, L"Imaging Communication Timeout Error. System may be too slow in communicating with the Imager."},
        {0x8040, L"Unknown fault in device (status = 8040)."},
        {0x8000, L"Unknown fault in device (status = 8000)."},
        {0x80ab, L"No sample tray detected. Please insert sample tray."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        controller.fault = c.bits;
        if (c.message)
            EXPECT_EQ(messageOf([&] { device.checkFaultStatus(); }), c.message);
        else
            EXPECT_NO_THROW(device.checkFaultStatus());
    }
}

TEST(NimbraDevice, FailedStartNamesWhatTheSenseBitsShow)
{
    struct Case
    {
        uint16_t sense;
        const wchar_t* message;
    };
    // Bit 0x04 is the sample tray, 0x08 the light tray and 0x10 the closed door, so 0x1C means
    // ready. 0x18 lacks the sample tray, 0x0C the closed door and 0x14 the light tray. With all of
    // them missing, the sample tray is named first.
    const std::vector<Case> cases = {
        // Trays in and door closed: the controller's own refusal comes back.
        {0x001C, L"Error, the Vostrin Nimbra Imager rejected the command."},
        {0x0018, L"No sample tray detected. Please insert sample tray."},
        {0x000C, L"Instrument door is open. Please close door."},
        {0x0014, L"Light tray not detected."},
        {0x0000, L"No sample tray detected. Please insert sample tray."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sense);
        FakeUsbHidFactory factory;
        FakeNimbra controller(factory);
        NimbraDevice device(0);
        controller.sense = c.sense;
        // Makes the controller refuse command 4, the start, with the rejected bit.
        controller.statusFor[4] = {0x02};
        factory.script->written.clear();
        try {
            device.startAcquire(true);
            ADD_FAILURE() << "no exception";
        } catch (const NimbraRejectedCommandException& e) {
            EXPECT_EQ(e.wideMessage(), c.message);
        } catch (const NimbraException& e) {
            EXPECT_EQ(e.wideMessage(), c.message);
        }
        // The order counts: the refused start, then command 7, and only then the sense query whose
        // bits choose the message.
        EXPECT_EQ(factory.script->written, (std::vector<HidReport>{report({4, 1}), report({7, 1, 2, 0}), report({2})}));
    }

    // A failure while handling the failure comes through instead.
    FakeUsbHidFactory factory;
    FakeNimbra controller(factory);
    NimbraDevice device(0);
    controller.statusFor[4] = {0x02};
    controller.statusFor[7] = {0x08};
    // Command 7 fails with 0x08 after the start failed with 0x02, and the caller gets the later
    // failure.
    EXPECT_EQ(messageOf([&] { device.startAcquire(false); }), L"Error, the Vostrin Nimbra Imager command failed.");
}

TEST(NimbraDevice, LitStartWaitsForTheBusyBitWithPausesAndATimeOut)
{
    ScopedDeviceClock clock;
    FakeUsbHidFactory factory;
    FakeNimbra controller(factory);
    NimbraDevice device(0);

    // Three busy answers and a fourth that is clear make four sense queries after the start, with
    // one pause after each busy answer.
    controller.busyPolls = 3;
    factory.script->written.clear();
    device.startAcquire(true);
    EXPECT_EQ(factory.script->codes(), (std::vector<uint8_t>{4, 2, 2, 2, 2}));
    EXPECT_EQ(clock.slept(), 3 * NimbraDevice::kBusyPollInterval);

    // A dark start does not wait.
    controller.busyPolls = 5;
    factory.script->written.clear();
    device.startAcquire(false);
    // The start is the only report, although the controller would have answered busy five times.
    EXPECT_EQ(factory.script->codes(), std::vector<uint8_t>{4});

    // A controller that stays busy: give up after the time-out, then look at
    // the sense bits as after any failed start.
    controller.busyPolls = 1 << 30;
    factory.script->written.clear();
    // The clock already holds the pauses of the first start, so the wait is measured as a
    // difference.
    const auto before = clock.slept();
    EXPECT_EQ(messageOf([&] { device.startAcquire(true); }), NimbraDevice::kBusyTimeoutError);
    EXPECT_GE(clock.slept() - before, NimbraDevice::kBusyTimeout);
    // The limit is looked at between pauses, so the wait can run over by one poll interval at
    // most.
    EXPECT_LE(clock.slept() - before, NimbraDevice::kBusyTimeout + NimbraDevice::kBusyPollInterval);
    const auto codes = factory.script->codes();
    ASSERT_GE(codes.size(), 3u);
    // Command 7 is second to last and the sense query comes last, as after a refused start.
    EXPECT_EQ(codes[codes.size() - 2], 7);
    // Both trays are in but the door bit 0x10 is missing. The controller is still busy, so this
    // start times out too, and the door message takes the place of the time-out text.
    controller.sense = 0x0C;
    EXPECT_EQ(messageOf([&] { device.startAcquire(true); }), L"Instrument door is open. Please close door.");
}

// Covers both kinds of failure: a report that cannot be sent and a command 7 that the controller
// answers with an error bit. The failed-start handling sends command 7 as well, but there its
// failure reaches the caller.
TEST(NimbraDevice, ClearFaultSwallowsEveryFailure)
{
    FakeUsbHidFactory factory;
    FakeNimbra controller(factory);
    NimbraDevice device(0);
    factory.script->queued = {FakeHidStep::writeFails()};
    EXPECT_NO_THROW(device.clearFault());
    controller.statusFor[7] = {0x01};
    EXPECT_NO_THROW(device.clearFault());
}

TEST(NimbraDevice, SubFlatDataIsFetchedInChunksAndCheckedByCrc)
{
    FakeUsbHidFactory factory;
    FakeNimbra controller(factory);
    // 130 bytes need two full pieces of 60 and a last one of 10, so the short final piece is
    // covered as well.
    const std::vector<uint8_t> data = pattern(130);
    controller.writeBlock(2, "S", "CAM-1", data);
    NimbraDevice device(0);
    controller.uploads.clear();

    RecordingProgress progress;
    uint16_t length = 0;
    const uint8_t* fetched = nullptr;
    std::string camera;
    device.subFlatData(length, fetched, camera, &progress);
    ASSERT_EQ(length, 130);
    ASSERT_NE(fetched, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(fetched, fetched + length), data);
    EXPECT_EQ(camera, "CAM-1");
    // The length is read at 67, the data from 69 in steps of 60, and the CRC right behind them at
    // 69 + 130 = 199.
    EXPECT_EQ(controller.uploads,
              (std::vector<std::pair<uint16_t, int>>{{67, 2}, {69, 60}, {129, 60}, {189, 10}, {199, 2}}));
    // Progress is reported once before the first piece and once after each of the three: 0,
    // 60/130, 120/130 and 1.
    ASSERT_EQ(progress.fractions.size(), 4u);
    EXPECT_DOUBLE_EQ(progress.fractions[0], 0.0);
    EXPECT_DOUBLE_EQ(progress.fractions[1], 60.0 / 130.0);
    EXPECT_DOUBLE_EQ(progress.fractions[3], 1.0);

    // Kept: the next call asks the controller nothing.
    controller.uploads.clear();
    // Called without a progress object, which is optional.
    device.subFlatData(length, fetched, camera);
    EXPECT_TRUE(controller.uploads.empty());
}

TEST(NimbraDevice, FailedChecksDropTheData)
{
    // First fetch fails its CRC, the second passes.
    {
        FakeUsbHidFactory factory;
        FakeNimbra controller(factory);
        controller.writeBlock(2, "S", "C", pattern(30), 1);
        NimbraDevice device(0);
        // Offset 69 + 30 = 99 is the CRC, the last thing read in a fetch. Mending the block only
        // after that read lets the first check fail and the automatic second fetch succeed.
        controller.afterUpload = [&](uint16_t offset) {
            if (offset == 69 + 30)
                controller.writeBlock(2, "S", "C", pattern(30));
        };
        uint16_t length = 0;
        const uint8_t* data = nullptr;
        std::string camera;
        device.subFlatData(length, data, camera);
        EXPECT_EQ(length, 30);
        EXPECT_EQ(std::vector<uint8_t>(data, data + length), pattern(30));
    }
    // Two failures: the exception comes out and no unchecked data stay behind.
    {
        FakeUsbHidFactory factory;
        FakeNimbra controller(factory);
        controller.writeBlock(2, "S", "C", pattern(30), 1);
        NimbraDevice device(0);
        uint16_t length = 0;
        const uint8_t* data = nullptr;
        std::string camera;
        EXPECT_EQ(messageOf([&] { device.subFlatData(length, data, camera); }),
                  L"Flat data could not be validated (Bad CRC).");
        // The second call must fetch and fail again; returning normally would mean that the
        // rejected data had been kept.
        EXPECT_THROW(device.subFlatData(length, data, camera), NimbraSubFlatDataException);
        controller.writeBlock(2, "S", "C", pattern(30));
        // The failures are not remembered either: once the memory is right, the same device object
        // delivers the data.
        device.subFlatData(length, data, camera);
        EXPECT_EQ(length, 30);
    }
}

TEST(NimbraDevice, BlockVersionOneReadsTwiceInsteadOfACrc)
{
    struct Case
    {
        const char* name;
        // Changes the memory after the first read of the data.
        std::function<void(FakeNimbra&)> change;
        const wchar_t* message;
    };
    // Version 1 fetches length and data twice and compares them. The second case makes the length
    // 41 after 40 was read, and the third flips one bit in the last data byte, at 69 + 39, so the
    // comparison has to reach the end.
    const std::vector<Case> cases = {
        {"same", [](FakeNimbra&) {}, nullptr},
        {"length", [](FakeNimbra& c) { c.putU16(67, 41); }, L"Flat data size could not be validated (Bad count)."},
        {"data", [](FakeNimbra& c) { c.memory[69 + 39] ^= 1; }, L"Flat data could not be validated (Bad data compare)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeUsbHidFactory factory;
        FakeNimbra controller(factory);
        // A stored CRC that would fail: version 1 must not look at it.
        controller.writeBlock(1, "S", "C", pattern(40), 1);
        NimbraDevice device(0);
        controller.uploads.clear();
        bool changed = false;
        controller.afterUpload = [&](uint16_t offset) {
            // Both reads of the data start at offset 69. The flag limits the change to the time
            // after the first one; without it the second read would flip the bit back.
            if (offset == 69 && !changed) {
                changed = true;
                c.change(controller);
            }
        };
        if (c.message) {
            // Calls the fetch directly, without the second attempt that subFlatData makes after a
            // failed check.
            EXPECT_EQ(messageOf([&] { device.readSubFlatData(); }), c.message);
        } else {
            device.readSubFlatData();
            // Two identical rounds and no read at 69 + 40 = 109, where the CRC lies.
            EXPECT_EQ(controller.uploads,
                      (std::vector<std::pair<uint16_t, int>>{{67, 2}, {69, 40}, {67, 2}, {69, 40}}));
        }
    }
}

TEST(NimbraDevice, CancelledFetchLeavesNoDataAndFetchesAgainLater)
{
    FakeUsbHidFactory factory;
    FakeNimbra controller(factory);
    controller.writeBlock(3, "S", "C", pattern(200));
    NimbraDevice device(0);

    // Answers the second question with a cancel, so the fetch stops part of the way through the
    // four pieces that 200 bytes need.
    RecordingProgress cancelling(2);
    uint16_t length = 1;
    const uint8_t* data = nullptr;
    std::string camera;
    // Cancelling is not an error: the call returns normally with a null pointer and a length of 0,
    // which the caller has to check.
    EXPECT_NO_THROW(device.subFlatData(length, data, camera, &cancelling));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(cancelling.cancelQuestions, 2);

    RecordingProgress patient;
    device.subFlatData(length, data, camera, &patient);
    // The later fetch starts from the beginning, so the full length arrives and not just the rest.
    EXPECT_EQ(length, 200);
    EXPECT_EQ(std::vector<uint8_t>(data, data + length), pattern(200));
}

TEST(NimbraDevice, LengthPastTheEndOfMemoryIsRefused)
{
    FakeUsbHidFactory factory;
    FakeNimbra controller(factory);
    controller.writeBlock(3, "S", "C", {});
    // A length of 0xFFF0 is 65520, and 69 + 65520 = 65589 lies beyond what a 16-bit offset can
    // reach.
    controller.putU16(67, 0xFFF0);
    NimbraDevice device(0);
    // The flat version would be at 69 + 65520 + 2 = 65591, which cut to 16 bits is 55, inside the
    // camera serial number. The constructor gets through without an exception and the version
    // shows as "1"; the bad length is reported only when the data are asked for.
    EXPECT_EQ(device.flatVersion(), "1");
    uint16_t length = 0;
    const uint8_t* data = nullptr;
    std::string camera;
    EXPECT_EQ(messageOf([&] { device.subFlatData(length, data, camera); }),
              L"Flat data size could not be validated (Bad count).");
}
