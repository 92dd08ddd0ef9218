// The command and response reports of the hood controller and the exceptions
// its status byte raises. Byte 1 of a command holds its code, byte 1 of a
// response the status; parameters and data follow from byte 2, little endian,
// and unused bytes are 0.
#pragma once

#include "hid/UsbHid.h"
#include "system/Exception.h"

#include <string>

namespace OstrelNative {

class OmbrionException : public IOException
{
public:
    explicit OmbrionException(const std::wstring& message);
    ~OmbrionException() override;
};

class OmbrionUnknownCommandException : public OmbrionException
{
public:
    OmbrionUnknownCommandException();
};

class OmbrionRejectedCommandException : public OmbrionException
{
public:
    OmbrionRejectedCommandException();
};

class OmbrionParameterErrorException : public OmbrionException
{
public:
    OmbrionParameterErrorException();
};

class OmbrionCommandFailedException : public OmbrionException
{
public:
    OmbrionCommandFailedException();
};

class OmbrionSerialBabbleException : public OmbrionException
{
public:
    OmbrionSerialBabbleException();
};

class OmbrionCommandBlock
{
public:
    const HidReport& report() const { return mReport; }
    uint8_t code() const { return mReport[1]; }

protected:
    explicit OmbrionCommandBlock(uint8_t code);
    HidReport mReport{};
};

class OmbrionGetFirmwareVersionCommand : public OmbrionCommandBlock
{
public:
    OmbrionGetFirmwareVersionCommand() : OmbrionCommandBlock(0) {}
};

class OmbrionGetHardwareVersionCommand : public OmbrionCommandBlock
{
public:
    OmbrionGetHardwareVersionCommand() : OmbrionCommandBlock(1) {}
};

class OmbrionGetStateCommand : public OmbrionCommandBlock
{
public:
    OmbrionGetStateCommand() : OmbrionCommandBlock(2) {}
};

// Toggles one lamp, as its key on the enclosure does.
class OmbrionKeyControlCommand : public OmbrionCommandBlock
{
public:
    explicit OmbrionKeyControlCommand(uint8_t keyCode);
};

class OmbrionImagingControlCommand : public OmbrionCommandBlock
{
public:
    explicit OmbrionImagingControlCommand(bool on);
};

// One motor group of the lens control command.
struct OmbrionMotorControl
{
    uint8_t mode = 0;
    uint8_t speed = 0;
    // Motor steps 0 to 2047.
    uint16_t position = 0;
};

class OmbrionMZLControlCommand : public OmbrionCommandBlock
{
public:
    OmbrionMZLControlCommand(const OmbrionMotorControl& iris, const OmbrionMotorControl& zoom,
                             const OmbrionMotorControl& focus);
};

class OmbrionMZLStatusCommand : public OmbrionCommandBlock
{
public:
    OmbrionMZLStatusCommand() : OmbrionCommandBlock(6) {}
};

class OmbrionUploadPixelMapCommand : public OmbrionCommandBlock
{
public:
    OmbrionUploadPixelMapCommand(uint16_t offset, uint8_t count);
    static constexpr int kMaxUploadBytes = 60;
};

class OmbrionResponseBlock
{
public:
    virtual ~OmbrionResponseBlock();
    HidReport& report() { return mReport; }
    const HidReport& report() const { return mReport; }
    uint8_t status() const { return mReport[1]; }
    // Throws the exception of the first status bit set: 0x01, 0x02, 0x04,
    // 0x10, then 0x08.
    void checkStatus() const;

protected:
    HidReport mReport{};
};

class OmbrionGetFirmwareVersionResponse : public OmbrionResponseBlock
{
public:
    uint32_t versionMajor() const;
    uint32_t versionMinor() const;
};

class OmbrionGetHardwareVersionResponse : public OmbrionResponseBlock
{
public:
    uint32_t versionMajor() const;
    uint32_t versionMinor() const;
};

class OmbrionGetStateResponse : public OmbrionResponseBlock
{
public:
    uint8_t lampBits() const { return mReport[2]; }
    uint8_t stateBits() const { return mReport[5]; }
};

class OmbrionMZLStatusResponse : public OmbrionResponseBlock
{
public:
    bool irisBusy() const { return mReport[2] != 0; }
    uint16_t irisPosition() const;
    bool zoomBusy() const { return mReport[12] != 0; }
    uint16_t zoomPosition() const;
    bool focusBusy() const { return mReport[22] != 0; }
    uint16_t focusPosition() const;
    bool lensConnected() const { return mReport[32] != 0; }
};

class OmbrionUploadPixelMapResponse : public OmbrionResponseBlock
{
public:
    const uint8_t* data() const { return mReport.data() + 2; }
};

} // namespace OstrelNative
