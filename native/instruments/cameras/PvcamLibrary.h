// The entry points of the PVCAM camera library that the CoolSNAP cameras call,
// as one table of functions resolved when the library is loaded. Every entry
// point answers 1 on success.
#pragma once

#include <cstdint>

namespace OstrelNative {

// A region of the sensor in unbinned pixels, with its binning.
struct PvcamRegion
{
    uint16_t firstColumn;
    uint16_t lastColumn;
    uint16_t columnBinning;
    uint16_t firstRow;
    uint16_t lastRow;
    uint16_t rowBinning;
};

struct PvcamFunctions
{
    using Result = uint16_t;
    static constexpr Result kSuccess = 1;
    // Room for a camera name, and for a message or a text parameter.
    static constexpr int kNameLength = 32;
    static constexpr int kMessageLength = 256;

    Result (*initialise)();
    Result (*shutDown)();
    Result (*libraryVersion)(uint16_t* version);
    Result (*cameraCount)(int16_t* count);
    Result (*cameraName)(int16_t index, char* name);
    Result (*openCamera)(char* name, int16_t* handle, int16_t openMode);
    Result (*closeCamera)(int16_t handle);
    Result (*diagnostics)(int16_t handle);
    // attribute: 0 current, 3 minimum, 4 maximum.
    Result (*getParameter)(int16_t handle, uint32_t id, int16_t attribute, void* value);
    Result (*setParameter)(int16_t handle, uint32_t id, void* value);
    Result (*prepareSequencer)();
    Result (*releaseSequencer)();
    Result (*setupSequence)(int16_t handle, uint16_t exposureCount, uint16_t regionCount, const PvcamRegion* regions,
                            int16_t exposureMode, uint32_t exposureMs, uint32_t* byteCount);
    Result (*startSequence)(int16_t handle, void* pixels);
    Result (*exposureStatus)(int16_t handle, int16_t* status, uint32_t* byteCount);
    Result (*abortExposure)(int16_t handle, int16_t abortMode);
    int16_t (*lastErrorCode)();
    Result (*errorMessage)(int16_t code, char* message);
};

} // namespace OstrelNative
