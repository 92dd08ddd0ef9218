/*
 * Drives the hood controller with one command report and one reply per exchange. The constructor
 * opens the transport, reads the versions, refuses hardware or a lens it cannot work with, and
 * then looks for a serial number in controller memory. Later calls build a command object and pass
 * it through exchange, which clears the reply, translates transport failures and checks the status
 * byte. Lens movements go through move or controlAllMotors, and lens queries through lensStatus.
 */
#include "controllers/OmbrionDevice.h"

#include "hid/UsbHidFactory.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace OstrelNative {

namespace {
constexpr std::size_t kSerialLength = 32;
}

OmbrionDevice::OmbrionDevice() : mTransport(usbHidFactory().create(UsbHidVariant::Ombrion, 0))
{
    // A failure below destroys the transport with the half-built device, which
    // closes the controller again.
    mTransport->open(kControllerVendorId, kOmbrionProductId);

    OmbrionGetFirmwareVersionResponse firmware;
    // A virtual call made during construction stays in this class, so a derived class's
    // exchangeReport is not used for these start-up exchanges.
    exchange(OmbrionGetFirmwareVersionCommand(), firmware);
    mFirmwareMajor = static_cast<int>(firmware.versionMajor());
    mFirmwareMinor = static_cast<int>(firmware.versionMinor());

    OmbrionGetHardwareVersionResponse hardware;
    exchange(OmbrionGetHardwareVersionCommand(), hardware);
    mHardwareMajor = static_cast<int>(hardware.versionMajor());
    mHardwareMinor = static_cast<int>(hardware.versionMinor());
    if (mHardwareMajor == 9)
        throw OmbrionException(L"Ombrion does not support feedback lens.");

    mLensConnected = lensStatus().lensConnected();
    if (!mLensConnected)
        throw OmbrionException(L"Feedback lens is not connected.");

    // The block starts with two marker bytes, followed by its version at offset 2 and the serial
    // number at offsets 3 to 34. Without the marker, or with a version other than 1, the serial
    // number stays "Unknown" and construction still succeeds.
    uint8_t magic[2] = {0, 0};
    uploadPixelMap(0, 2, magic);
    if (magic[0] == 'V' && magic[1] == 'L') {
        uploadPixelMap(2, 1, &mBlockVersion);
        if (mBlockVersion == 1) {
            uint8_t text[kSerialLength];
            uploadPixelMap(3, static_cast<int>(kSerialLength), text);
            // The text may fill all 32 bytes without a closing zero, so the copy ends at the first
            // zero byte or at the end of the buffer.
            mSerialNumber.assign(text, std::find(text, text + kSerialLength, uint8_t(0)));
        }
    }
}

OmbrionDevice::~OmbrionDevice()
{
    if (mTransport)
        mTransport->close();
}

void OmbrionDevice::exchangeReport(const HidReport& command, HidReport& response)
{
    mTransport->exchange(command, response);
}

uint8_t OmbrionDevice::exchange(const OmbrionCommandBlock& command, OmbrionResponseBlock& response)
{
    // move passes the same response object in again for its second try, so bytes of the earlier
    // reply must not survive into the next one.
    response.report().fill(0);
    try {
        exchangeReport(command.report(), response.report());
    } catch (const HidReadException&) {
        throw OmbrionException(L"Error getting response from Ombrion.");
    } catch (const Exception&) {
        throw OmbrionException(L"Error sending command to Ombrion.");
    }
    // Checked outside the try block so that a status exception keeps its own type. Inside it, the
    // handler for Exception would replace the rejection that move has to recognise for its second
    // try.
    response.checkStatus();
    return response.status();
}

uint8_t OmbrionDevice::getState()
{
    OmbrionGetStateResponse response;
    exchange(OmbrionGetStateCommand(), response);
    return response.stateBits();
}

bool OmbrionDevice::isDoorOpen() { return (getState() & kStateDoorOpen) != 0; }

// Sends the same command as getState but returns byte 2 of the reply instead of byte 5. Calling
// both makes two exchanges, so the results can belong to different moments.
uint8_t OmbrionDevice::lightState()
{
    OmbrionGetStateResponse response;
    exchange(OmbrionGetStateCommand(), response);
    return response.lampBits();
}

uint8_t OmbrionDevice::keyControl(uint8_t keyCode)
{
    OmbrionResponseBlock response;
    return exchange(OmbrionKeyControlCommand(keyCode), response);
}

uint8_t OmbrionDevice::imagingControl(bool on)
{
    OmbrionResponseBlock response;
    return exchange(OmbrionImagingControlCommand(on), response);
}

void OmbrionDevice::move(Motor motor, uint16_t position, bool fast)
{
    // The group for the chosen motor is filled and the other two stay zero, which is kMotorLeave.
    // moveZoom(100, false) therefore sends mode 4, speed 60, position 100 for the zoom and zeros
    // for iris and focus.
    const OmbrionMotorControl target{kMotorToPosition, fast ? kSpeedFast : kSpeedSlow, position};
    const OmbrionMotorControl leave{};
    const OmbrionMZLControlCommand command(motor == Motor::Iris ? target : leave, motor == Motor::Zoom ? target : leave,
                                           motor == Motor::Focus ? target : leave);
    OmbrionResponseBlock response;
    try {
        exchange(command, response);
    } catch (const OmbrionRejectedCommandException&) {
        // The controller refuses a move while it finishes the previous one;
        // the second try is the last.
        exchange(command, response);
    }
}

void OmbrionDevice::moveIris(uint16_t position, bool fast) { move(Motor::Iris, position, fast); }
void OmbrionDevice::moveZoom(uint16_t position, bool fast) { move(Motor::Zoom, position, fast); }
void OmbrionDevice::moveFocus(uint16_t position, bool fast) { move(Motor::Focus, position, fast); }

// Puts the same mode and speed into all three groups, so one command reaches the three motors
// together. Unlike move, it does not repeat a rejected command; the exception goes to the caller.
uint8_t OmbrionDevice::controlAllMotors(uint8_t mode, uint8_t speed)
{
    const OmbrionMotorControl all{mode, speed, 0};
    OmbrionResponseBlock response;
    return exchange(OmbrionMZLControlCommand(all, all, all), response);
}

uint8_t OmbrionDevice::stopLensMotors() { return controlAllMotors(kMotorStop, 0); }
uint8_t OmbrionDevice::driveLensToMinimum() { return controlAllMotors(kMotorToMinimum, kSpeedFast); }
uint8_t OmbrionDevice::driveLensToMaximum() { return controlAllMotors(kMotorToMaximum, kSpeedFast); }

OmbrionMZLStatusResponse OmbrionDevice::lensStatus()
{
    OmbrionMZLStatusResponse response;
    exchange(OmbrionMZLStatusCommand(), response);
    return response;
}

bool OmbrionDevice::isLensMoving()
{
    // One reply supplies the three busy flags, so they describe the same moment. Separate calls to
    // isZoomMoving and isFocusMoving would each ask the controller again.
    const OmbrionMZLStatusResponse status = lensStatus();
    return status.zoomBusy() || status.focusBusy() || status.irisBusy();
}

bool OmbrionDevice::isZoomMoving() { return lensStatus().zoomBusy(); }
bool OmbrionDevice::isFocusMoving() { return lensStatus().focusBusy(); }
uint16_t OmbrionDevice::irisPosition() { return lensStatus().irisPosition(); }
uint16_t OmbrionDevice::zoomPosition() { return lensStatus().zoomPosition(); }
uint16_t OmbrionDevice::focusPosition() { return lensStatus().focusPosition(); }

void OmbrionDevice::uploadPixelMap(uint16_t offset, int count, uint8_t* destination)
{
    // Checked before the count is narrowed to one byte: 300 would otherwise be sent as 44 while
    // 300 bytes were copied out of the report. The destination must have room for count bytes and
    // is not written when the exchange throws.
    if (count < 0 || count > OmbrionUploadPixelMapCommand::kMaxUploadBytes)
        throw std::invalid_argument("OmbrionDevice::uploadPixelMap: at most 60 bytes per command");
    OmbrionUploadPixelMapResponse response;
    exchange(OmbrionUploadPixelMapCommand(offset, static_cast<uint8_t>(count)), response);
    std::memcpy(destination, response.data(), static_cast<std::size_t>(count));
}

} // namespace OstrelNative
