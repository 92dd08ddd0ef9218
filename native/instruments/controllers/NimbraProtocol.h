// The command and response reports of the Nimbra and compact tray controllers
// and the exceptions their status byte raises. Byte 1 of a command holds its
// code, byte 1 of a response the status; parameters and data follow from
// byte 2, little endian, and unused bytes are 0.
#pragma once

#include "hid/UsbHid.h"
#include "system/Exception.h"

#include <string>

namespace OstrelNative {

class NimbraException : public IOException
{
public:
    explicit NimbraException(const std::wstring& message);
    ~NimbraException() override;
};

class NimbraUnknownCommandException : public NimbraException
{
public:
    NimbraUnknownCommandException();
};

class NimbraRejectedCommandException : public NimbraException
{
public:
    NimbraRejectedCommandException();
};

class NimbraParameterErrorException : public NimbraException
{
public:
    NimbraParameterErrorException();
};

class NimbraCommandFailedException : public NimbraException
{
public:
    NimbraCommandFailedException();
};

// The calibration data read from the controller failed its check.
class NimbraSubFlatDataException : public NimbraException
{
public:
    using NimbraException::NimbraException;
};

class NimbraCommandBlock
{
public:
    const HidReport& report() const { return mReport; }
    uint8_t code() const { return mReport[1]; }

protected:
    explicit NimbraCommandBlock(uint8_t code);
    HidReport mReport{};
};

class NimbraGetFirmwareVersionCommand : public NimbraCommandBlock
{
public:
    NimbraGetFirmwareVersionCommand() : NimbraCommandBlock(0) {}
};

class NimbraGetHardwareVersionCommand : public NimbraCommandBlock
{
public:
    NimbraGetHardwareVersionCommand() : NimbraCommandBlock(1) {}
};

class NimbraGetSenseInfoCommand : public NimbraCommandBlock
{
public:
    NimbraGetSenseInfoCommand() : NimbraCommandBlock(2) {}
};

class NimbraGetFaultStatusCommand : public NimbraCommandBlock
{
public:
    NimbraGetFaultStatusCommand() : NimbraCommandBlock(3) {}
};

class NimbraStartAcquireCommand : public NimbraCommandBlock
{
public:
    explicit NimbraStartAcquireCommand(bool lamps);
};

class NimbraStopAcquireCommand : public NimbraCommandBlock
{
public:
    NimbraStopAcquireCommand() : NimbraCommandBlock(5) {}
};

class NimbraLEDControlCommand : public NimbraCommandBlock
{
public:
    NimbraLEDControlCommand(uint8_t first, uint8_t second, bool flag);
};

class NimbraUploadPixelMapCommand : public NimbraCommandBlock
{
public:
    // At most kMaxUploadBytes bytes per command.
    NimbraUploadPixelMapCommand(uint16_t offset, uint8_t count);
    static constexpr int kMaxUploadBytes = 60;
};

class NimbraClearFaultCommand : public NimbraCommandBlock
{
public:
    NimbraClearFaultCommand() : NimbraCommandBlock(10) {}
};

class NimbraResponseBlock
{
public:
    virtual ~NimbraResponseBlock();
    HidReport& report() { return mReport; }
    const HidReport& report() const { return mReport; }
    uint8_t status() const { return mReport[1]; }
    // Throws the exception of the first status bit set: 0x01, 0x02, 0x04, 0x08.
    void checkStatus() const;

protected:
    HidReport mReport{};
};

class NimbraGetFirmwareVersionResponse : public NimbraResponseBlock
{
public:
    uint32_t versionMajor() const;
    uint32_t versionMinor() const;
};

class NimbraGetHardwareVersionResponse : public NimbraResponseBlock
{
public:
    uint32_t versionMajor() const;
    uint32_t versionMinor() const;
};

class NimbraGetSenseInfoResponse : public NimbraResponseBlock
{
public:
    uint16_t senseBits() const;
};

class NimbraGetFaultStatusResponse : public NimbraResponseBlock
{
public:
    uint16_t faultBits() const;
};

class NimbraUploadPixelMapResponse : public NimbraResponseBlock
{
public:
    const uint8_t* data() const { return mReport.data() + 2; }
};

} // namespace OstrelNative
