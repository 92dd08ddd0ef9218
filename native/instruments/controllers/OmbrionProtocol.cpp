/*
 * Encodes commands for the hood controller and decodes its replies. Command constructors write
 * into a zeroed report after the base class has stored the code, and response objects read their
 * values straight from the received bytes. Lens positions are shifted up by 5 bits on the way out
 * and back down on the way in, so callers deal in plain motor steps. checkStatus has to pass
 * before the decoded values are used.
 */
#include "controllers/OmbrionProtocol.h"

#include "hid/ReportBytes.h"

#include <algorithm>

namespace OstrelNative {

OmbrionException::OmbrionException(const std::wstring& message) { setMessage(message); }
OmbrionException::~OmbrionException() = default;

OmbrionUnknownCommandException::OmbrionUnknownCommandException()
    : OmbrionException(L"Error, the Ombrion USB reported an unknown command.")
{
}

OmbrionRejectedCommandException::OmbrionRejectedCommandException()
    : OmbrionException(L"Error, the Ombrion USB rejected the command.")
{
}

OmbrionParameterErrorException::OmbrionParameterErrorException()
    : OmbrionException(L"Error, the Ombrion USB rejected an invalid command.")
{
}

OmbrionCommandFailedException::OmbrionCommandFailedException()
    : OmbrionException(L"Error, the Ombrion USB command failed.")
{
}

OmbrionSerialBabbleException::OmbrionSerialBabbleException()
    : OmbrionException(L"Error, the Ombrion USB had some spurious serial traffic.")
{
}

OmbrionCommandBlock::OmbrionCommandBlock(uint8_t code) { mReport[1] = code; }

OmbrionKeyControlCommand::OmbrionKeyControlCommand(uint8_t keyCode) : OmbrionCommandBlock(3) { mReport[2] = keyCode; }

OmbrionImagingControlCommand::OmbrionImagingControlCommand(bool on) : OmbrionCommandBlock(4) { mReport[2] = on ? 1 : 0; }

namespace {
// Positions travel shifted left by 5 bits. A position past the last step
// would lose its top bits in the shift and send the motor somewhere else, so it
// stops at the last step.
void setMotor(HidReport& report, std::size_t index, const OmbrionMotorControl& motor)
{
    report[index] = motor.mode;
    report[index + 1] = motor.speed;
    // Position 100 becomes 3200 and is sent as 80 0C. The last step, 2047, becomes 65504 and still
    // fits 16 bits, whereas 2048 would become 65536 and be cut to 0.
    const uint16_t position = std::min<uint16_t>(motor.position, 2047);
    setReportU16(report, index + 2, static_cast<uint16_t>(position << 5));
}
} // namespace

OmbrionMZLControlCommand::OmbrionMZLControlCommand(const OmbrionMotorControl& iris, const OmbrionMotorControl& zoom,
                                                   const OmbrionMotorControl& focus)
    : OmbrionCommandBlock(5)
{
    // A motor group takes four bytes: mode, speed and a two-byte position. The groups therefore
    // start at 2, 6 and 10, and their order in the report is iris, zoom, focus.
    setMotor(mReport, 2, iris);
    setMotor(mReport, 6, zoom);
    setMotor(mReport, 10, focus);
}

OmbrionUploadPixelMapCommand::OmbrionUploadPixelMapCommand(uint16_t offset, uint8_t count) : OmbrionCommandBlock(10)
{
    setReportU16(mReport, 2, offset);
    mReport[4] = count;
}

OmbrionResponseBlock::~OmbrionResponseBlock() = default;

void OmbrionResponseBlock::checkStatus() const
{
    // The first matching test decides the exception. Here 0x10 is tested before 0x08, so a status
    // of 0x18 is reported as a failed command rather than as spurious serial traffic. The upper
    // three bits raise nothing.
    const uint8_t s = status();
    if (s & 0x01)
        throw OmbrionUnknownCommandException();
    if (s & 0x02)
        throw OmbrionRejectedCommandException();
    if (s & 0x04)
        throw OmbrionParameterErrorException();
    if (s & 0x10)
        throw OmbrionCommandFailedException();
    if (s & 0x08)
        throw OmbrionSerialBabbleException();
}

uint32_t OmbrionGetFirmwareVersionResponse::versionMajor() const { return reportU32(mReport, 2); }
uint32_t OmbrionGetFirmwareVersionResponse::versionMinor() const { return reportU32(mReport, 6); }
uint32_t OmbrionGetHardwareVersionResponse::versionMajor() const { return reportU32(mReport, 2); }
uint32_t OmbrionGetHardwareVersionResponse::versionMinor() const { return reportU32(mReport, 6); }

// The status reply spaces its motor groups ten bytes apart, unlike the four of the control
// command, so the positions lie at 4, 14 and 24. The shift drops the low 5 bits and undoes the one
// in setMotor: 3200 reads back as 100.
uint16_t OmbrionMZLStatusResponse::irisPosition() const { return reportU16(mReport, 4) >> 5; }
uint16_t OmbrionMZLStatusResponse::zoomPosition() const { return reportU16(mReport, 14) >> 5; }
uint16_t OmbrionMZLStatusResponse::focusPosition() const { return reportU16(mReport, 24) >> 5; }

} // namespace OstrelNative
