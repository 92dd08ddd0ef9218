/*
 * Builds the command reports for the imager controllers and turns their replies into numbers or
 * exceptions. A command object starts as a zeroed report; the base constructor stores the code and
 * a derived constructor then adds the parameters. A reply is read into a response object, whose
 * status has to be checked before its version, sense or fault values are used, because the
 * accessors decode whatever bytes the report holds.
 */
#include "controllers/NimbraProtocol.h"

#include "hid/ReportBytes.h"

namespace OstrelNative {

NimbraException::NimbraException(const std::wstring& message) { setMessage(message); }
NimbraException::~NimbraException() = default;

NimbraUnknownCommandException::NimbraUnknownCommandException()
    : NimbraException(L"Error, the Vostrin Nimbra Imager reported an unknown command.")
{
}

NimbraRejectedCommandException::NimbraRejectedCommandException()
    : NimbraException(L"Error, the Vostrin Nimbra Imager rejected the command.")
{
}

NimbraParameterErrorException::NimbraParameterErrorException()
    : NimbraException(L"Error, the Vostrin Nimbra Imager rejected an invalid command.")
{
}

NimbraCommandFailedException::NimbraCommandFailedException()
    : NimbraException(L"Error, the Vostrin Nimbra Imager command failed.")
{
}

NimbraCommandBlock::NimbraCommandBlock(uint8_t code) { mReport[1] = code; }

NimbraStartAcquireCommand::NimbraStartAcquireCommand(bool lamps) : NimbraCommandBlock(4)
{
    mReport[2] = lamps ? 1 : 0;
}

NimbraLEDControlCommand::NimbraLEDControlCommand(uint8_t first, uint8_t second, bool flag) : NimbraCommandBlock(7)
{
    mReport[2] = first;
    mReport[3] = second;
    mReport[4] = flag ? 1 : 0;
}

NimbraUploadPixelMapCommand::NimbraUploadPixelMapCommand(uint16_t offset, uint8_t count) : NimbraCommandBlock(9)
{
    // The offset fills bytes 2 and 3, low byte first, so the count goes to byte 4: offset 0x0123
    // travels as 23 01.
    setReportU16(mReport, 2, offset);
    mReport[4] = count;
}

NimbraResponseBlock::~NimbraResponseBlock() = default;

void NimbraResponseBlock::checkStatus() const
{
    // The bits are tested from the lowest up and the first hit throws, so a status of 0x06 is
    // reported as a rejected command and its 0x04 goes unmentioned. Bits above 0x08 raise nothing
    // here.
    const uint8_t s = status();
    if (s & 0x01)
        throw NimbraUnknownCommandException();
    if (s & 0x02)
        throw NimbraRejectedCommandException();
    if (s & 0x04)
        throw NimbraParameterErrorException();
    if (s & 0x08)
        throw NimbraCommandFailedException();
}

uint32_t NimbraGetFirmwareVersionResponse::versionMajor() const { return reportU32(mReport, 2); }
uint32_t NimbraGetFirmwareVersionResponse::versionMinor() const { return reportU32(mReport, 6); }
uint32_t NimbraGetHardwareVersionResponse::versionMajor() const { return reportU32(mReport, 2); }
uint32_t NimbraGetHardwareVersionResponse::versionMinor() const { return reportU32(mReport, 6); }
uint16_t NimbraGetSenseInfoResponse::senseBits() const { return reportU16(mReport, 2); }
uint16_t NimbraGetFaultStatusResponse::faultBits() const { return reportU16(mReport, 2); }

} // namespace OstrelNative
