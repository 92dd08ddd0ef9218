// Fuzz entry for what the imager controllers answer: every response report
// the device code reads comes from the input, 65 bytes at a time (zeros when
// it runs out), while the device is opened and asked for its state and its
// calibration block.
//   fuzz_controller_responses -max_len=8192 tests/fuzz/corpus/controller_responses
#include "FuzzSupport.h"

#include "FakeUsbHid.h"
#include "ScopedDeviceClock.h"

#include "controllers/NimbraDevice.h"
#include "controllers/OmbrionDevice.h"
#include "system/Exception.h"

#include <algorithm>
#include <cstring>
#include <memory>

using namespace OstrelNative;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    ScopedDeviceClock clock;
    FakeUsbHidFactory factory;
    std::size_t at = 1;
    int answered = 0;
    factory.script->responder = [&](const HidReport&) {
        FakeHidStep step;
        // A device that talks for ever is cut off: the code must cope with that too.
        if (++answered > 4096)
            return FakeHidStep::readFails();
        const std::size_t n = std::min(step.report.size(), size - std::min(size, at));
        if (n > 0)
            std::memcpy(step.report.data(), data + at, n);
        at += step.report.size();
        return step;
    };
    try {
        if (data[0] & 1) {
            NimbraDevice device(0);
            device.getSenseInfo();
            device.checkFaultStatus();
            uint16_t length = 0;
            const uint8_t* block = nullptr;
            std::string cameraSerial;
            device.subFlatData(length, block, cameraSerial);
            uint8_t memory[64];
            device.uploadPixelMap(0, 60, memory);
        } else {
            OmbrionDevice device;
            device.getState();
        }
    } catch (const Exception&) {
    }
    return 0;
}
