// The entry points of the Lumenera LuCam library that the Lumenera camera
// calls, as one table of functions resolved by name when the library is
// loaded. Every call but the counts answers non-zero on success.
#pragma once

#include <cstdint>

namespace OstrelNative {

// One camera of the enumeration, or the versions of an open camera.
struct LucamVersion
{
    uint32_t firmware;
    uint32_t fpga;
    uint32_t api;
    uint32_t driver;
    uint32_t serialNumber;
    uint32_t reserved;
};

struct LucamFrameFormat
{
    uint32_t xOffset;
    uint32_t yOffset;
    uint32_t width;
    uint32_t height;
    uint32_t pixelFormat;
    uint16_t subSampleX;
    uint16_t flagsX;
    uint16_t subSampleY;
    uint16_t flagsY;
};

struct LucamSnapshot
{
    float exposure;
    float gain;
    float gainRed;
    float gainBlue;
    float gainGreen1;
    float gainGreen2;
    int32_t useStrobe;
    float strobeDelay;
    int32_t useHardwareTrigger;
    float timeout;
    LucamFrameFormat format;
    // Members the program leaves at zero.
    uint32_t reserved[8];
};

struct LucamFunctions
{
    using Handle = void*;
    using Bool = int32_t;

    static constexpr uint32_t kPropertyExposure = 20;
    static constexpr uint32_t kPropertyGain = 40;
    static constexpr uint32_t kPropertyBeforeExposure = 106;
    static constexpr uint32_t kStopStreaming = 0;
    static constexpr uint32_t kStartStreaming = 1;

    int32_t (*numCameras)();
    int32_t (*enumCameras)(LucamVersion* versions, uint32_t count);
    // index counts from 1; null when the camera cannot be opened.
    Handle (*cameraOpen)(uint32_t index);
    Bool (*getCameraId)(Handle camera, uint32_t* id);
    Bool (*cameraReset)(Handle camera);
    Bool (*getFormat)(Handle camera, LucamFrameFormat* format, float* frameRate);
    Bool (*setFormat)(Handle camera, LucamFrameFormat* format, float frameRate);
    Bool (*setProperty)(Handle camera, uint32_t property, float value, int32_t flags);
    Bool (*ledSet)(Handle camera, uint32_t state);
    Bool (*enableFastFrames)(Handle camera, LucamSnapshot* settings);
    Bool (*takeFastFrame)(Handle camera, uint8_t* pixels);
    Bool (*takeVideo)(Handle camera, int32_t frameCount, uint8_t* pixels);
    Bool (*streamVideoControl)(Handle camera, uint32_t control, void* window);
    Bool (*disableFastFrames)(Handle camera);
    Bool (*cameraClose)(Handle camera);
    uint32_t (*getLastError)();
    Bool (*queryVersion)(Handle camera, LucamVersion* version);
};

} // namespace OstrelNative
