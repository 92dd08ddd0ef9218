/*
 * Runs an OmbrionDevice against a scripted USB transport and checks the bytes it sends, the values
 * it reads from the answers and the exceptions it raises. A command goes from the device to the
 * factory's script, whose responder hands it to FakeOmbrion; the model picks an answer by command
 * code and adds a scripted status if one is queued. Tests change the model's fields between calls
 * and read the script's record of written reports. The factory comes first, then the model, then
 * the device, because construction already sends commands.
 */
#include "controllers/OmbrionDevice.h"

#include "FakeUsbHid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

using namespace OstrelNative;

namespace {

// A model of the hood controller behind the scripted transport.
struct FakeOmbrion
{
    explicit FakeOmbrion(FakeUsbHidFactory& factory)
    {
        // The lambda captures this, so the model must stay at one address and outlive the devices
        // that send through the script.
        factory.script->responder = [this](const HidReport& command) { return answer(command); };
        // memory already holds 65536 zero bytes here, because member initialisers run before the
        // constructor body. The nine serial characters fill offsets 3 to 11 without a terminator,
        // and the zero at offset 12 follows them.
        memory[0] = 'V';
        memory[1] = 'L';
        memory[2] = 1;
        std::memcpy(&memory[3], "HOOD-0042", 9);
    }

    // Builds the answer from the current fields, so a test can change them between two calls. Byte
    // 1 of the command is its code, and byte 1 of the answer is the status.
    FakeHidStep answer(const HidReport& command)
    {
        const uint8_t code = command[1];
        FakeHidStep step;
        // Indexing the map creates an empty queue for a code without scripted statuses. A queued
        // status serves one command, so {0x02, 0x00} refuses the first send and accepts the
        // second.
        auto& statuses = statusFor[code];
        if (!statuses.empty()) {
            step.report[1] = statuses.front();
            statuses.pop_front();
        }
        switch (code) {
        case 0:
            step.report[2] = 4;
            step.report[6] = 2;
            break;
        case 1:
            step.report[2] = hardwareMajor;
            break;
        case 2:
            step.report[2] = lamps;
            step.report[5] = state;
            break;
        case 6:
            // The copy also overwrites a queued status, so byte 1 is set to 0 afterwards, and byte
            // 32 follows lensConnected whatever lensStatus holds there.
            std::copy(lensStatus.begin(), lensStatus.end(), step.report.begin());
            step.report[1] = 0;
            step.report[32] = lensConnected ? 1 : 0;
            break;
        case 10: {
            // The offset is little-endian in bytes 2 and 3 and the length is in byte 4: 0x02,
            // 0x01, 60 means offset 258 and returns memory[258] to memory[317] in report bytes 2
            // to 61.
            const int offset = command[2] | (command[3] << 8);
            for (int i = 0; i < command[4]; ++i)
                step.report[2 + i] = memory[offset + i];
            break;
        }
        default:
            break;
        }
        return step;
    }

    uint8_t hardwareMajor = 2;
    bool lensConnected = true;
    uint8_t lamps = 0;
    uint8_t state = 0;
    HidReport lensStatus{};
    std::vector<uint8_t> memory = std::vector<uint8_t>(0x10000, 0);
    std::map<uint8_t, std::deque<uint8_t>> statusFor;
};

// Byte 0 and everything after the given bytes stay zero, so comparing whole reports also checks
// that the unused bytes are sent as zero.
HidReport report(std::initializer_list<uint8_t> fromByte1)
{
    HidReport r{};
    std::size_t i = 1;
    for (uint8_t b : fromByte1)
        r[i++] = b;
    return r;
}

// Turns the outcome of a call into comparable text. If nothing is thrown, the placeholder fails
// against a real message; an exception of another type passes through to the test framework.
std::wstring messageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Exception& e) {
        return e.wideMessage();
    }
    return L"(nothing thrown)";
}

} // namespace

TEST(OmbrionDevice, ConstructionChecksLensAndReadsBlock)
{
    FakeUsbHidFactory factory;
    FakeOmbrion controller(factory);
    {
        OmbrionDevice device;
        EXPECT_EQ(factory.script->variant, UsbHidVariant::Ombrion);
        EXPECT_EQ(factory.script->deviceIndex, 0);
        EXPECT_EQ(factory.script->vendorId, kControllerVendorId);
        EXPECT_EQ(factory.script->productId, kOmbrionProductId);
        EXPECT_EQ(device.serialNumber(), "HOOD-0042");
        // The order of codes is the order of the checks: 1 delivers the hardware number, 6 the
        // lens connection, and the three reads with 10 fetch the block with the serial number.
        EXPECT_EQ(factory.script->codes(), (std::vector<uint8_t>{0, 1, 6, 10, 10, 10}));
    }
    EXPECT_FALSE(factory.script->isOpen);

    // Only block version 1 holds a serial number.
    controller.memory[2] = 2;
    EXPECT_EQ(OmbrionDevice().serialNumber(), "Unknown");
    controller.memory[1] = 'X';
    EXPECT_EQ(OmbrionDevice().serialNumber(), "Unknown");

    struct Case
    {
        const char* name;
        std::function<void()> setUp;
        const wchar_t* message;
        // The commands sent before construction gave up, which shows the check that stopped it.
        std::vector<uint8_t> codes;
    };
    const std::vector<Case> cases = {
        {"hardware 9", [&] { controller.hardwareMajor = 9; }, L"Ombrion does not support feedback lens.", {0, 1}},
        {"no lens", [&] { controller.lensConnected = false; }, L"Feedback lens is not connected.", {0, 1, 6}},
        {"no answer", [&] { factory.script->queued = {FakeHidStep::readFails()}; },
         L"Error getting response from Ombrion.", {0}},
        {"cannot send", [&] { factory.script->queued = {FakeHidStep::writeFails()}; },
         L"Error sending command to Ombrion.", {0}},
        {"controller absent", [&] { factory.script->openFails = true; }, L"An I/O error has occurred", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one model and one script, so earlier changes are undone before setUp
        // runs. A leftover hardware number 9 would stop the later cases at command 1.
        controller.hardwareMajor = 2;
        controller.lensConnected = true;
        factory.script->openFails = false;
        factory.script->written.clear();
        const int destroyed = factory.script->transportsDestroyed;
        c.setUp();
        EXPECT_EQ(messageOf([] { OmbrionDevice device; }), c.message);
        EXPECT_EQ(factory.script->codes(), c.codes);
        EXPECT_FALSE(factory.script->isOpen);
        // When a constructor throws, that object's destructor does not run, so the transport has
        // to be released by other means. One is destroyed per case, even when opening it failed.
        EXPECT_EQ(factory.script->transportsDestroyed, destroyed + 1);
    }
}

TEST(OmbrionDevice, EveryCommandReport)
{
    FakeUsbHidFactory factory;
    FakeOmbrion controller(factory);
    OmbrionDevice device;

    struct Case
    {
        const char* name;
        std::function<void()> call;
        HidReport written;
    };
    uint8_t buffer[60];
    // After code 5 a move report has four bytes per motor, iris from byte 2, zoom from 6 and focus
    // from 10: action, speed, then the position times 32, low byte first. Motors that are not
    // addressed get zeros. Focus step 2047 becomes 0xFFE0, sent as E0 FF.
    const std::vector<Case> cases = {
        {"state", [&] { device.getState(); }, report({2})},
        {"door", [&] { device.isDoorOpen(); }, report({2})},
        {"lamps", [&] { device.lightState(); }, report({2})},
        {"key", [&] { device.keyControl(OmbrionDevice::kKeyEpiWhite); }, report({3, 4})},
        {"imaging on", [&] { device.imagingControl(true); }, report({4, 1})},
        {"imaging off", [&] { device.imagingControl(false); }, report({4, 0})},
        {"iris", [&] { device.moveIris(5); }, report({5, 4, 100, 0xA0, 0x00})},
        // 1000 << 5 = 0x7D00.
        {"zoom fast", [&] { device.moveZoom(1000, true); }, report({5, 0, 0, 0, 0, 4, 100, 0x00, 0x7D})},
        {"focus slow", [&] { device.moveFocus(2047, false); },
         report({5, 0, 0, 0, 0, 0, 0, 0, 0, 4, 60, 0xE0, 0xFF})},
        // Past the last step the motor stops at the last step.
        {"focus beyond", [&] { device.moveFocus(4000, false); },
         report({5, 0, 0, 0, 0, 0, 0, 0, 0, 4, 60, 0xE0, 0xFF})},
        {"stop", [&] { device.stopLensMotors(); }, report({5, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0})},
        {"minimum", [&] { device.driveLensToMinimum(); }, report({5, 3, 100, 0, 0, 3, 100, 0, 0, 3, 100, 0, 0})},
        {"maximum", [&] { device.driveLensToMaximum(); }, report({5, 2, 100, 0, 0, 2, 100, 0, 0, 2, 100, 0, 0})},
        {"lens moving", [&] { device.isLensMoving(); }, report({6})},
        {"zoom position", [&] { device.zoomPosition(); }, report({6})},
        {"upload", [&] { device.uploadPixelMap(0x0102, 60, buffer); }, report({10, 0x02, 0x01, 60})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Construction and the previous case have left reports here. After clearing, the
        // comparison below also proves that a call sends exactly one report.
        factory.script->written.clear();
        c.call();
        EXPECT_EQ(factory.script->written, std::vector<HidReport>{c.written});
    }
}

TEST(OmbrionDevice, ResponsesAreParsed)
{
    FakeUsbHidFactory factory;
    FakeOmbrion controller(factory);
    OmbrionDevice device;

    // Bit 0 of the state is the door: 0x03 reads as open and 0x02 as not open, while getState
    // returns the whole byte.
    controller.state = 0x03;
    controller.lamps = OmbrionDevice::kLampUvTrans;
    EXPECT_EQ(device.getState(), 0x03);
    EXPECT_TRUE(device.isDoorOpen());
    controller.state = 0x02;
    EXPECT_FALSE(device.isDoorOpen());
    EXPECT_EQ(device.lightState(), OmbrionDevice::kLampUvTrans);

    // The motors have blocks ten bytes apart in this answer: busy bytes at 2, 12 and 22, and the
    // position two bytes further on, low byte first. The step is the position shifted right by 5,
    // so 0x003F gives 1.
    HidReport& lens = controller.lensStatus;
    lens[4] = 0xFF;
    lens[5] = 0xFF; // iris field 0xFFFF reads as step 2047
    lens[14] = 0x00;
    lens[15] = 0x7D; // zoom 0x7D00 >> 5 = 1000
    lens[24] = 0x3F;
    lens[25] = 0x00; // focus: low bits below the shift are dropped
    EXPECT_EQ(device.irisPosition(), 2047);
    EXPECT_EQ(device.zoomPosition(), 1000);
    EXPECT_EQ(device.focusPosition(), 1);
    EXPECT_FALSE(device.isLensMoving());

    struct Case
    {
        int busyByte;
        bool lens, zoom, focus;
    };
    for (const Case c : {Case{2, true, false, false}, Case{12, true, true, false}, Case{22, true, false, true}}) {
        SCOPED_TRACE(c.busyByte);
        // One busy byte at a time is non-zero. isLensMoving covers all three motors, while the
        // zoom and focus queries look at their own byte, so a moving iris shows in isLensMoving
        // alone.
        lens[2] = lens[12] = lens[22] = 0;
        lens[c.busyByte] = 7;
        EXPECT_EQ(device.isLensMoving(), c.lens);
        EXPECT_EQ(device.isZoomMoving(), c.zoom);
        EXPECT_EQ(device.isFocusMoving(), c.focus);
    }
}

TEST(OmbrionDevice, StatusBitsRaiseTheirExceptions)
{
    FakeUsbHidFactory factory;
    FakeOmbrion controller(factory);
    OmbrionDevice device;

    struct Case
    {
        uint8_t status;
        const wchar_t* message;
    };
    const std::vector<Case> cases = {
        {0x01, L"Error, the Ombrion USB reported an unknown command."},
        {0x02, L"Error, the Ombrion USB rejected the command."},
        {0x04, L"Error, the Ombrion USB rejected an invalid command."},
        {0x10, L"Error, the Ombrion USB command failed."},
        {0x08, L"Error, the Ombrion USB had some spurious serial traffic."},
        // 0x10 is tested before 0x08.
        {0x18, L"Error, the Ombrion USB command failed."},
        {0x0C, L"Error, the Ombrion USB rejected an invalid command."},
        {0xE0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // 4 is the code of the imaging command. The call uses up the single status, so it does not
        // reach the next case.
        controller.statusFor[4] = {c.status};
        if (c.message)
            EXPECT_EQ(messageOf([&] { device.imagingControl(true); }), c.message);
        else
            EXPECT_EQ(device.imagingControl(true), c.status);
    }
    controller.statusFor[3] = {0x18};
    EXPECT_THROW(device.keyControl(1), OmbrionCommandFailedException);
    controller.statusFor[3] = {0x08};
    EXPECT_THROW(device.keyControl(1), OmbrionSerialBabbleException);
}

TEST(OmbrionDevice, RejectedMoveIsSentOnceMore)
{
    FakeUsbHidFactory factory;
    FakeOmbrion controller(factory);
    OmbrionDevice device;

    struct Case
    {
        std::deque<uint8_t> statuses;
        int sends;
        const wchar_t* message;
    };
    // The status after the repeat decides the outcome: 0x02 and then 0x10 ends as a failed
    // command. A second 0x02 does not lead to a third send.
    const std::vector<Case> cases = {
        {{0x02, 0x00}, 2, nullptr},
        {{0x02, 0x02}, 2, L"Error, the Ombrion USB rejected the command."},
        {{0x02, 0x10}, 2, L"Error, the Ombrion USB command failed."},
        // Other refusals are not retried.
        {{0x04}, 1, L"Error, the Ombrion USB rejected an invalid command."},
    };
    for (const Case& c : cases) {
        controller.statusFor[5] = c.statuses;
        factory.script->written.clear();
        if (c.message)
            EXPECT_EQ(messageOf([&] { device.moveZoom(1000); }), c.message);
        else
            EXPECT_NO_THROW(device.moveZoom(1000));
        // front() and back() need at least one report, so a wrong count ends the test here. After
        // two sends they compare the first report with its repeat, which must hold the same bytes.
        ASSERT_EQ(static_cast<int>(factory.script->written.size()), c.sends);
        EXPECT_EQ(factory.script->written.front(), factory.script->written.back());
    }
}
