// The Nimbra imager's controller on a real NimbraDevice, which it owns.
#pragma once

#include "imagers/NimbraController.h"

#include <memory>

namespace OstrelNative {
// Only declared, so users of this header do not pull in the device's own header.
class NimbraDevice;
}

class NimbraDeviceController : public NimbraController
{
public:
    // Takes over the device, which must not be null: the operations below use it unchecked.
    explicit NimbraDeviceController(std::unique_ptr<OstrelNative::NimbraDevice> device);
    ~NimbraDeviceController() override;

    uint16_t getSenseInfo() override;
    void startAcquire(bool illumination) override;
    void stopAcquire() override;
    void clearFault() override;
    void checkFaultStatus() override;
    std::string serialNumber() const override;
    std::string cameraSerialNumber() const override;
    void firmwareVersionNumbers(int& major, int& minor) const override;
    std::string flatVersion() const override;
    void subFlatData(std::vector<uint8_t>& data, std::string& cameraSerial,
                     OstrelNative::ProgressIndicator* progress) override;

private:
    // Freed together with this object, so the imager that owns the controller owns the device too.
    std::unique_ptr<OstrelNative::NimbraDevice> mDevice;
};
