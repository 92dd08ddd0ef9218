// The controller operations the Nimbra imager uses. The program's controller
// is a NimbraDevice behind NimbraDeviceController; tests give the imager a
// scripted controller instead. Every operation may throw OstrelNative::Exception
// unless its line says otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace OstrelNative {
class ProgressIndicator;
}

class NimbraController
{
public:
    virtual ~NimbraController();

    virtual uint16_t getSenseInfo() = 0;
    // Lamps on with illumination; waits while the controller is busy.
    virtual void startAcquire(bool illumination) = 0;
    virtual void stopAcquire() = 0;
    // Never throws.
    virtual void clearFault() = 0;
    // Throws the first fault's message; returns when there is none.
    virtual void checkFaultStatus() = 0;
    virtual std::string serialNumber() const = 0;
    virtual std::string cameraSerialNumber() const = 0;
    virtual void firmwareVersionNumbers(int& major, int& minor) const = 0;
    virtual std::string flatVersion() const = 0;
    // The sub-flat data of the information block and the 32-byte camera serial
    // field stored with it (zero-ended text). A first fetch from the controller
    // reports its progress to progress (when given) and stops at its cancel
    // request, leaving data empty.
    virtual void subFlatData(std::vector<uint8_t>& data, std::string& cameraSerial,
                             OstrelNative::ProgressIndicator* progress) = 0;
};
