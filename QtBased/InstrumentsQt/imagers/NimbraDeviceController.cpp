/*
 * Adapts a real device to the controller interface: each operation passes straight to the owned
 * device, and its exceptions pass through unchanged. Only the sub-flat fetch converts anything,
 * from the device's pointer and length to a vector.
 */
#include "imagers/NimbraDeviceController.h"

#include "controllers/NimbraDevice.h"

NimbraDeviceController::NimbraDeviceController(std::unique_ptr<OstrelNative::NimbraDevice> device)
    : mDevice(std::move(device))
{
}

// Defaulted here because deleting the device needs its full type, which the header only declares.
NimbraDeviceController::~NimbraDeviceController() = default;

uint16_t NimbraDeviceController::getSenseInfo() { return mDevice->getSenseInfo(); }
void NimbraDeviceController::startAcquire(bool illumination) { mDevice->startAcquire(illumination); }
void NimbraDeviceController::stopAcquire() { mDevice->stopAcquire(); }
void NimbraDeviceController::clearFault() { mDevice->clearFault(); }
void NimbraDeviceController::checkFaultStatus() { mDevice->checkFaultStatus(); }
std::string NimbraDeviceController::serialNumber() const { return mDevice->serialNumber(); }
std::string NimbraDeviceController::cameraSerialNumber() const { return mDevice->cameraSerialNumber(); }

void NimbraDeviceController::firmwareVersionNumbers(int& major, int& minor) const
{
    mDevice->firmwareVersionNumbers(major, minor);
}

std::string NimbraDeviceController::flatVersion() const { return mDevice->flatVersion(); }

void NimbraDeviceController::subFlatData(std::vector<uint8_t>& data, std::string& cameraSerial,
                                         OstrelNative::ProgressIndicator* progress)
{
    uint16_t length = 0;
    const uint8_t* bytes = nullptr;
    mDevice->subFlatData(length, bytes, cameraSerial, progress);
    // A null pointer gives an empty range whatever the length says; otherwise the bytes are copied
    // out of the device.
    data.assign(bytes, bytes ? bytes + length : bytes);
}
