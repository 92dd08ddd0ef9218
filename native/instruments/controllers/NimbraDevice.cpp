/*
 * Talks to the imager's controller over USB HID, one command and one response at a time. The
 * constructor opens the transport, reads the versions and then the information block in the
 * controller's memory. Commands go through exchange, which turns transport errors into a
 * NimbraException and checks the status. Memory reads are layered: readMemoryU16 uses readMemory,
 * which splits the range into uploadPixelMap commands. The flat data are fetched and verified on
 * the first request to subFlatData and cached from then on. mBlockOffset ties these steps
 * together, as 0 means that no block was found.
 */
#include "controllers/NimbraDevice.h"

#include "clock/Clock.h"
#include "hid/Crc16.h"
#include "hid/UsbHidFactory.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <stdexcept>

namespace OstrelNative {

const wchar_t* const NimbraDevice::kCommunicationError =
    L"Communication Error - Please make sure Imager Power is on and USB Cable is connected.";
const wchar_t* const NimbraDevice::kBusyTimeoutError =
    L"Error, the Vostrin Nimbra Imager stayed busy and did not start imaging.";

namespace {
const wchar_t* const kNoSampleTray = L"No sample tray detected. Please insert sample tray.";
const wchar_t* const kNoLightTray = L"Light tray not detected.";
const wchar_t* const kBadCrc = L"Flat data could not be validated (Bad CRC).";
const wchar_t* const kBadCount = L"Flat data size could not be validated (Bad count).";
const wchar_t* const kBadCompare = L"Flat data could not be validated (Bad data compare).";

// Layout of the information block.
constexpr uint16_t kSerialOffset = 3;
constexpr uint16_t kCameraSerialOffset = 35;
constexpr uint16_t kSubFlatLengthOffset = 67;
constexpr std::size_t kSerialLength = 32;
// The controller's memory is addressed with 16 bits.
constexpr uint32_t kMemorySize = 0x10000;

// Takes the bytes up to the first zero, or the whole field when it holds none.
std::string textOf(const uint8_t* bytes, std::size_t length)
{
    const auto end = std::find(bytes, bytes + length, uint8_t(0));
    return std::string(bytes, end);
}
} // namespace

NimbraDevice::NimbraDevice(int deviceIndex) : NimbraDevice(deviceIndex, kNimbraProductId) {}

NimbraDevice::NimbraDevice(int deviceIndex, uint16_t productId)
    : mTransport(usbHidFactory().create(UsbHidVariant::NimbraPendrel, deviceIndex))
{
    // A failure below destroys the transport with the half-built device, which
    // closes the controller again.
    mTransport->open(kControllerVendorId, productId);

    NimbraGetFirmwareVersionResponse firmware;
    exchange(NimbraGetFirmwareVersionCommand(), firmware);
    mFirmwareMajor = static_cast<int>(firmware.versionMajor());
    mFirmwareMinor = static_cast<int>(firmware.versionMinor());

    NimbraGetHardwareVersionResponse hardware;
    exchange(NimbraGetHardwareVersionCommand(), hardware);
    mHardwareMajor = static_cast<int>(hardware.versionMajor());
    mHardwareMinor = static_cast<int>(hardware.versionMinor());

    readBlock();
}

NimbraDevice::~NimbraDevice()
{
    if (mTransport)
        mTransport->close();
}

// Reads the block only if memory starts with the letters V and L. mBlockOffset is set after both
// serial numbers have arrived, so an exception on the way leaves it at 0 and the flat data count
// as absent.
void NimbraDevice::readBlock()
{
    mBlockOffset = 0;
    uint8_t magic[2] = {0, 0};
    uploadPixelMap(0, 2, magic);
    if (magic[0] != 'V' || magic[1] != 'L')
        return;

    uploadPixelMap(2, 1, &mBlockVersion);
    uint8_t text[kSerialLength];
    readMemory(kSerialOffset, kSerialLength, text, nullptr, nullptr);
    mSerialNumber = textOf(text, kSerialLength);
    readMemory(kCameraSerialOffset, kSerialLength, text, nullptr, nullptr);
    mCameraSerialNumber = textOf(text, kSerialLength);
    mBlockOffset = kSubFlatLengthOffset;

    if (mBlockVersion >= 3) {
        const uint16_t length = readMemoryU16(kSubFlatLengthOffset);
        // Skips the two length bytes, the data and the two CRC bytes. A length of 1000 puts the
        // flat version at 67 + 4 + 1000 = 1071.
        const uint32_t flatVersionOffset = uint32_t(kSubFlatLengthOffset) + 4 + length;
        // A length past the end of memory is reported when the data are
        // fetched; the controller stays usable meanwhile.
        if (flatVersionOffset + 2 <= kMemorySize)
            mFlatVersion = readMemoryU16(flatVersionOffset);
    }
}

void NimbraDevice::exchangeReport(const HidReport& command, HidReport& response)
{
    mTransport->exchange(command, response);
}

uint8_t NimbraDevice::exchange(const NimbraCommandBlock& command, NimbraResponseBlock& response)
{
    // Clears the report first, so bytes from an earlier use cannot pass for an answer.
    response.report().fill(0);
    try {
        exchangeReport(command.report(), response.report());
    } catch (const Exception&) {
        throw NimbraException(kCommunicationError);
    }
    // Stands outside the try block, so an error raised for the status is not replaced by the
    // communication message.
    response.checkStatus();
    return response.status();
}

std::string NimbraDevice::cameraSerialNumber() const { return mCameraSerialNumber; }

uint16_t NimbraDevice::getSenseInfo()
{
    NimbraGetSenseInfoResponse response;
    exchange(NimbraGetSenseInfoCommand(), response);
    return response.senseBits();
}

uint16_t NimbraDevice::getFaultStatus()
{
    NimbraGetFaultStatusResponse response;
    exchange(NimbraGetFaultStatusCommand(), response);
    return response.faultBits();
}

// With lamps it returns only once the busy bit has cleared; without them it returns right after
// the command. On failure it looks for a cause the user can mend, in the order sample tray, door,
// light tray, and passes on the first error only if all three bits are set.
void NimbraDevice::startAcquire(bool lamps)
{
    try {
        NimbraResponseBlock response;
        exchange(NimbraStartAcquireCommand(lamps), response);
        if (lamps) {
            // The controller is busy while it brings the lamps up. Poll with a
            // pause, so the other threads' commands get through, and give up
            // when it never becomes ready.
            Clock& clock = deviceClock();
            const Clock::TimePoint start = clock.now();
            while (getSenseInfo() & kSenseBusy) {
                // Tested only after a busy answer, so a controller that is ready by then is
                // accepted however late it is.
                if (clock.now() - start >= kBusyTimeout)
                    throw NimbraException(kBusyTimeoutError);
                clock.sleepFor(kBusyPollInterval);
            }
        }
    } catch (const Exception&) {
        NimbraResponseBlock ledResponse;
        exchange(NimbraLEDControlCommand(1, 2, false), ledResponse);
        // Queried afresh because the failed command does not tell which part is missing. If this
        // query throws, its exception replaces the first one.
        const uint16_t sense = getSenseInfo();
        if (!(sense & kSenseSampleTray))
            throw NimbraException(kNoSampleTray);
        if (!(sense & kSenseDoorClosed))
            throw NimbraException(L"Instrument door is open. Please close door.");
        if (!(sense & kSenseLightTray))
            throw NimbraException(kNoLightTray);
        throw;
    }
}

uint8_t NimbraDevice::stopAcquire()
{
    NimbraResponseBlock response;
    return exchange(NimbraStopAcquireCommand(), response);
}

void NimbraDevice::clearFault()
{
    try {
        NimbraResponseBlock response;
        exchange(NimbraClearFaultCommand(), response);
        NimbraResponseBlock ledResponse;
        exchange(NimbraLEDControlCommand(1, 0, false), ledResponse);
    } catch (const Exception&) {
        // The polling thread clears faults on every round; a lost controller
        // shows in the sense query that follows.
    }
}

// The first matching test decides, so a fault of 0x0003 is reported as a missing sample tray.
void NimbraDevice::checkFaultStatus()
{
    const uint16_t fault = getFaultStatus();
    if (fault & 0x0001)
        throw NimbraException(kNoSampleTray);
    if (fault & 0x0002)
        throw NimbraException(kNoLightTray);
    if (fault & 0x0004)
        throw NimbraException(L"Instrument door was opened during imaging. Please close door.");
    // Must come before the single-bank tests, or a failure of both banks would be reported as bank
    // 1 alone.
    if ((fault & 0x0018) == 0x0018)
        throw NimbraException(L"Lamp failure in bank 1&2. See manual for lamp replacement instructions.");
    if (fault & 0x0008)
        throw NimbraException(L"Lamp failure in bank 1. See manual for lamp replacement instructions.");
    if (fault & 0x0010)
        throw NimbraException(L"Lamp failure in bank 2. See manual for lamp replacement instructions.");
    if (fault & 0x0020)
        throw NimbraException(
            L"Imaging Communication Timeout Error. System may be too slow in communicating with the Imager.");
    if (fault & 0x8000) {
        // A 16-bit value needs at most four hex digits and the closing zero, so eight places are
        // enough.
        wchar_t hex[8];
        std::swprintf(hex, sizeof hex / sizeof hex[0], L"%x", unsigned(fault));
        throw NimbraException(std::wstring(L"Unknown fault in device (status = ") + hex + L").");
    }
}

// Copies bytes from the controller to the destination, which must have room for count bytes. A
// count out of range is a caller's mistake and throws std::invalid_argument before anything is
// sent.
void NimbraDevice::uploadPixelMap(uint16_t offset, int count, uint8_t* destination)
{
    if (count < 0 || count > NimbraUploadPixelMapCommand::kMaxUploadBytes)
        throw std::invalid_argument("NimbraDevice::uploadPixelMap: at most 60 bytes per command");
    NimbraUploadPixelMapResponse response;
    exchange(NimbraUploadPixelMapCommand(offset, static_cast<uint8_t>(count)), response);
    std::memcpy(destination, response.data(), static_cast<std::size_t>(count));
}

// At 60 bytes per command, 150 bytes arrive as 60, 60 and 30. A range may end exactly at the end
// of memory: offset 65534 with count 2 passes. When progress is given, cancelled must be given
// too, since it is written without a null test.
void NimbraDevice::readMemory(uint32_t offset, std::size_t count, uint8_t* destination, ProgressIndicator* progress,
                              bool* cancelled)
{
    // A length that runs past the end of the controller's memory would wrap
    // the 16-bit address and read unrelated bytes.
    if (offset + count > kMemorySize)
        throw NimbraSubFlatDataException(kBadCount);
    std::size_t done = 0;
    while (done < count) {
        const std::size_t chunk = std::min<std::size_t>(count - done, NimbraUploadPixelMapCommand::kMaxUploadBytes);
        uploadPixelMap(static_cast<uint16_t>(offset + done), static_cast<int>(chunk), destination + done);
        done += chunk;
        if (progress) {
            progress->setProgress(static_cast<double>(done) / static_cast<double>(count));
            // Asked after each chunk, the last one included. The rest of the destination stays
            // unwritten.
            if (progress->isCancelled()) {
                *cancelled = true;
                return;
            }
        }
    }
}

uint16_t NimbraDevice::readMemoryU16(uint32_t offset)
{
    uint8_t bytes[2] = {0, 0};
    readMemory(offset, 2, bytes, nullptr, nullptr);
    // The low byte comes first: 34 12 in memory gives 0x1234.
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// Works on a local copy and publishes it only after verification. An exception or a cancel
// therefore leaves mHasSubFlatData false, and a later request starts again.
void NimbraDevice::readSubFlatData(ProgressIndicator* progress)
{
    if (progress)
        progress->setProgress(0.0);
    mSubFlatData.clear();
    mHasSubFlatData = false;
    if (mBlockOffset == 0)
        return;

    const uint16_t length = readMemoryU16(mBlockOffset);
    const uint32_t dataOffset = uint32_t(mBlockOffset) + 2;
    std::vector<uint8_t> data(length);
    bool cancelled = false;
    readMemory(dataOffset, length, data.data(), progress, &cancelled);
    if (cancelled)
        return;

    if (mBlockVersion != 1) {
        // The CRC is stored directly behind the data, so its position depends on the length just
        // read.
        const uint16_t stored = readMemoryU16(dataOffset + length);
        if (stored != Crc16::compute(data.data(), data.size()))
            throw NimbraSubFlatDataException(kBadCrc);
    } else {
        // The first block version has no CRC: read everything twice and compare.
        if (readMemoryU16(mBlockOffset) != length)
            throw NimbraSubFlatDataException(kBadCount);
        std::vector<uint8_t> again(length);
        readMemory(dataOffset, length, again.data(), nullptr, nullptr);
        if (again != data)
            throw NimbraSubFlatDataException(kBadCompare);
    }
    mSubFlatData = std::move(data);
    mHasSubFlatData = true;
}

// Repeats the read once after a data error; a second one reaches the caller. Without a block, or
// after a cancel, length is 0 and data is null. Otherwise data points into mSubFlatData and holds
// only until the next readSubFlatData or the end of this object.
void NimbraDevice::subFlatData(uint16_t& length, const uint8_t*& data, std::string& cameraSerial,
                               ProgressIndicator* progress)
{
    if (!mHasSubFlatData && mBlockOffset != 0) {
        try {
            readSubFlatData(progress);
        } catch (const NimbraSubFlatDataException&) {
            readSubFlatData(progress);
        }
    }
    cameraSerial = mCameraSerialNumber;
    if (mHasSubFlatData) {
        // Loses nothing, because the size came from a 16-bit length.
        length = static_cast<uint16_t>(mSubFlatData.size());
        data = mSubFlatData.data();
    } else {
        length = 0;
        data = nullptr;
    }
}

void NimbraDevice::firmwareVersionNumbers(int& major, int& minor) const
{
    major = mFirmwareMajor;
    minor = mFirmwareMinor;
}

// Translates the stored number into the name shown: 0 stands for version 1, and 2 for version 2.
std::string NimbraDevice::flatVersion() const
{
    if (mFlatVersion == 0)
        return "1";
    if (mFlatVersion == 2)
        return "2";
    return "Unknown";
}

PendrelDevice::PendrelDevice(int deviceIndex) : NimbraDevice(deviceIndex, kPendrelProductId) {}
PendrelDevice::~PendrelDevice() = default;

} // namespace OstrelNative
