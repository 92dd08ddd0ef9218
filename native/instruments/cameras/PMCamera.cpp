/*
 * Drives a camera through the PVCAM function table and caches what it reads from it. The
 * constructor initialises the library, openBySensorName finds and opens a camera, and close and
 * the destructor release both again. Numeric parameters pass through getValue and setValue, which
 * pick the value's width from the parameter id, and check turns a failed library call into a
 * CameraException. An exposure runs setupExposure, startExposure and then repeated exposureStatus
 * calls; after a failed one frameFailure fetches the cause. The model classes at the end supply
 * the sensor name to search for and adapt the exposure set-up.
 */
#include "cameras/PMCamera.h"

#include "cameras/CameraLibraries.h"

#include <chrono>
#include <cstring>

namespace OstrelNative {

namespace {
constexpr int16_t kAttributeCurrent = 0;
constexpr int16_t kAttributeMinimum = 3;
constexpr int16_t kAttributeMaximum = 4;
constexpr int16_t kAbortHalt = 4;
constexpr int16_t kAbortQuiet = 0;
constexpr int16_t kTimedMode = 0;

// The value type of a parameter, from the top byte of its id.
enum : uint32_t { kTypeInt16 = 0x01, kTypeUns16 = 0x06, kTypeEnum = 0x09 };
uint32_t typeOf(uint32_t id) { return id >> 24; }
} // namespace

PMCamera::PMCamera() : mLibrary(cameraLibraryFactory().pvcam())
{
    if (!mLibrary)
        throw CameraException(std::string("Could not find PVCAM library."));
    // From here on the library has to be shut down again, so the calls that follow stand in a try
    // block.
    check(mLibrary->initialise());
    try {
        check(mLibrary->libraryVersion(&mLibraryVersion));
        check(mLibrary->cameraCount(&mCameraCount));
    } catch (const CameraException&) {
        // No destructor runs for a half-made camera: leave the library as found.
        mLibrary->shutDown();
        throw;
    }
}

PMCamera::~PMCamera()
{
    // Comes before close, which resets mHandle. The result is ignored because an exception leaving
    // a destructor would end the program.
    mLibrary->abortExposure(mHandle, kAbortQuiet);
    try {
        close();
    } catch (const Exception&) {
        // The camera is being dropped either way.
    }
    mLibrary->shutDown();
}

void PMCamera::throwLibraryError() const
{
    char message[PvcamFunctions::kMessageLength] = {};
    mLibrary->errorMessage(mLibrary->lastErrorCode(), message);
    message[sizeof message - 1] = '\0';
    throw CameraException(std::string("Camera communication error - ") + message);
}

void PMCamera::check(PvcamFunctions::Result result) const
{
    if (result != PvcamFunctions::kSuccess)
        throwLibraryError();
}

// Reads into a zeroed union and takes the member that matches the type in the id, so signs
// survive: the bytes FF FF become -1 for an int16 id and 65535 for an unsigned one. Other types
// are taken as 32 bits.
int32_t PMCamera::getValue(uint32_t id, int16_t attribute)
{
    union {
        int16_t i16;
        uint16_t u16;
        int32_t i32;
        unsigned char bytes[8];
    } value;
    std::memset(&value, 0, sizeof value);
    check(mLibrary->getParameter(mHandle, id, attribute, &value));
    switch (typeOf(id)) {
    case kTypeInt16:
        return value.i16;
    case kTypeUns16:
        return value.u16;
    default:
        return value.i32;
    }
}

// The library gets only an address, so the object behind it must have the width the id names.
void PMCamera::setValue(uint32_t id, int32_t v)
{
    int16_t i16 = static_cast<int16_t>(v);
    uint16_t u16 = static_cast<uint16_t>(v);
    int32_t i32 = v;
    void* value = typeOf(id) == kTypeInt16 ? static_cast<void*>(&i16)
        : typeOf(id) == kTypeUns16         ? static_cast<void*>(&u16)
                                           : static_cast<void*>(&i32);
    check(mLibrary->setParameter(mHandle, id, value));
}

bool PMCamera::getText(uint32_t id, std::string& text)
{
    char buffer[PvcamFunctions::kMessageLength] = {};
    if (mLibrary->getParameter(mHandle, id, kAttributeCurrent, buffer) != PvcamFunctions::kSuccess)
        return false;
    buffer[sizeof buffer - 1] = '\0';
    text = buffer;
    return true;
}

// Each camera has to be opened before it can be judged, since the chip name is read through its
// handle. A camera that throws is skipped, and the first match stays open.
void PMCamera::openBySensorName(const std::string& sensorName)
{
    bool found = false;
    for (int16_t index = 0; index < mCameraCount && !found; ++index) {
        try {
            char name[PvcamFunctions::kNameLength] = {};
            check(mLibrary->cameraName(index, name));
            openCameraByIndex(index);
            found = mChipName.find(sensorName) != std::string::npos;
        } catch (const CameraException&) {
            // Try the next camera.
        }
        // Calls the library directly because close would also release the sequencer, which is
        // prepared only after the search.
        if (!found && mOpen) {
            // Also a camera that failed half-way through opening is closed
            // again, so no handle is left behind.
            mLibrary->closeCamera(mHandle);
            mOpen = false;
            mHandle = 0;
        }
    }
    if (!found)
        throw CameraException(std::string("Could not find camera."));
    check(mLibrary->prepareSequencer());
}

void PMCamera::openCameraByIndex(int16_t index)
{
    char name[PvcamFunctions::kNameLength] = {};
    check(mLibrary->cameraName(index, name));
    name[sizeof name - 1] = '\0';
    check(mLibrary->openCamera(name, &mHandle, 0));
    // Set before the remaining steps, so that if one of them throws the caller still knows there
    // is a handle to close.
    mOpen = true;
    check(mLibrary->diagnostics(mHandle));
    if (!getText(PvcamParameter::kChipName, mChipName))
        throwLibraryError();
    mWidth = static_cast<uint16_t>(getValue(PvcamParameter::kWidth));
    mHeight = static_cast<uint16_t>(getValue(PvcamParameter::kHeight));
    // Speeds count from 0, so a highest index of 2 means three speeds.
    mSpeedCount = static_cast<int16_t>(getValue(PvcamParameter::kSpeedIndex, kAttributeMaximum) + 1);
    readSpeedParameters();
    setValue(PvcamParameter::kClearCycles, 3);
    setValue(PvcamParameter::kClearMode, 5);
}

// Runs again after a speed change, because the pixel time, bit depth and gain limit can differ
// from speed to speed.
void PMCamera::readSpeedParameters()
{
    mSpeed = static_cast<int16_t>(getValue(PvcamParameter::kSpeedIndex));
    mPixelTime = static_cast<uint16_t>(getValue(PvcamParameter::kPixelTime));
    mBitDepth = static_cast<int16_t>(getValue(PvcamParameter::kBitDepth));
    mMaxGain = static_cast<int16_t>(getValue(PvcamParameter::kGainIndex, kAttributeMaximum));
    mGain = static_cast<int16_t>(getValue(PvcamParameter::kGainIndex));
}

// Clears the fields before it throws, so the object counts as closed even after an error. A second
// call finds mOpen false and makes no library call.
void PMCamera::close()
{
    bool failed = false;
    if (mOpen) {
        failed = mLibrary->closeCamera(mHandle) != PvcamFunctions::kSuccess;
        // The call stands left of the || so that the sequencer is released even when closing the
        // camera failed.
        failed = (mLibrary->releaseSequencer() != PvcamFunctions::kSuccess) || failed;
    }
    mHandle = 0;
    mOpen = false;
    mChipName.clear();
    mWidth = 0;
    mHeight = 0;
    mBitDepth = 0;
    if (failed)
        throwLibraryError();
}

void PMCamera::setSpeed(int16_t index)
{
    if (index >= mSpeedCount)
        return;
    setValue(PvcamParameter::kSpeedIndex, index);
    readSpeedParameters();
}

// The test avoids a division by zero. A pixel time of 50 gives 20000.
int PMCamera::readoutRate() const { return mPixelTime == 0 ? 0 : 1000000 / mPixelTime; }

void PMCamera::setGain(int16_t gain)
{
    if (gain > mMaxGain)
        return;
    mGain = gain;
    setValue(PvcamParameter::kGainIndex, gain);
}

std::string PMCamera::serialNumber()
{
    std::string serial;
    if (!getText(PvcamParameter::kSerialNumber, serial))
        return std::string();
    return serial;
}

void PMCamera::setTemperatureSetpoint(int16_t setpoint) { setValue(PvcamParameter::kTemperatureSetpoint, setpoint); }

int16_t PMCamera::temperature() { return static_cast<int16_t>(getValue(PvcamParameter::kTemperature)); }

int16_t PMCamera::temperatureSetpoint()
{
    return static_cast<int16_t>(getValue(PvcamParameter::kTemperatureSetpoint));
}

void PMCamera::temperatureSetpointRange(int16_t& maximum, int16_t& minimum)
{
    maximum = static_cast<int16_t>(getValue(PvcamParameter::kTemperatureSetpoint, kAttributeMaximum));
    minimum = static_cast<int16_t>(getValue(PvcamParameter::kTemperatureSetpoint, kAttributeMinimum));
}

// Position and size come in binned pixels, while the region wants sensor pixels with inclusive
// ends. With x 10, width 100 and binX 2 the columns run from 20 to 219: 200 on the sensor, 100
// after binning. byteCount is written only when the set-up succeeds.
void PMCamera::setupExposure(uint32_t exposureMs, bool shutter, uint16_t x, uint16_t y, uint16_t width,
                             uint16_t height, uint16_t binX, uint16_t binY, uint32_t& byteCount)
{
    setValue(PvcamParameter::kShutterMode, shutter ? 1 : 0);
    const PvcamRegion region{static_cast<uint16_t>(x * binX),
                             static_cast<uint16_t>((x + width) * binX - 1),
                             binX,
                             static_cast<uint16_t>(y * binY),
                             static_cast<uint16_t>((y + height) * binY - 1),
                             binY};
    uint32_t bytes = 0;
    check(mLibrary->setupSequence(mHandle, 1, 1, &region, kTimedMode, exposureMs, &bytes));
    byteCount = bytes;
}

void PMCamera::startExposure(uint16_t* buffer)
{
    check(mLibrary->startSequence(mHandle, buffer));
    // Otherwise the start time of an earlier readout would count towards the time-out of this one.
    mReadoutSeen = false;
    mFrameFailed = false;
}

void PMCamera::abortExposure()
{
    mReadoutSeen = false;
    mFrameFailed = false;
    check(mLibrary->abortExposure(mHandle, kAbortHalt));
}

int PMCamera::exposureStatus(uint32_t& byteCount)
{
    int16_t status = 0;
    uint32_t bytes = 0;
    check(mLibrary->exposureStatus(mHandle, &status, &bytes));
    byteCount = bytes;
    switch (status) {
    case 0:
        return kExposureIdle;
    case 1:
        return kExposureExposing;
    // The first sighting only notes the time. With a time-out of 5000 ms and a readout first seen
    // at 100 ms, polls before 5100 ms answer reading out and the next one answers done.
    case 2: {
        Clock& clock = deviceClock();
        if (!mReadoutSeen) {
            mReadoutSeen = true;
            mReadoutStart = clock.now();
            return kExposureReadingOut;
        }
        if (clock.now() - mReadoutStart < std::chrono::milliseconds(cameraReadoutTimeout()))
            return kExposureReadingOut;
        mReadoutSeen = false;
        return kExposureDone;
    }
    case 3:
        mReadoutSeen = false;
        return kExposureDone;
    default:
        mFrameFailed = true;
        return kExposureFailed;
    }
}

std::string PMCamera::frameFailure()
{
    if (!mFrameFailed)
        return std::string();
    // A failed readout leaves its cause as the library's error code; 0 is no cause.
    const int16_t code = mLibrary->lastErrorCode();
    if (code == 0)
        return std::string();
    char message[PvcamFunctions::kMessageLength] = {};
    mLibrary->errorMessage(code, message);
    message[sizeof message - 1] = '\0';
    return message;
}

// The value is dropped; what matters is that getValue throws when the query fails.
void PMCamera::checkConnection() { temperatureSetpoint(); }

// sensorName is virtual, so each model searches for its own sensor. A CameraException from any
// step, preparing the sequencer included, is replaced by the model's message.
void CoolSnapFXCamera::openModel(const char* notFoundMessage)
{
    try {
        openBySensorName(sensorName());
    } catch (const CameraException&) {
        throw CameraException(std::string(notFoundMessage));
    }
}

void CoolSnapFXCamera::open() { openModel("Could not find Cool Snap FX camera."); }

void CoolSnapFXCamera::setupExposure(uint32_t exposureMs, bool, uint16_t x, uint16_t y, uint16_t width,
                                     uint16_t height, uint16_t binX, uint16_t binY, uint32_t& byteCount)
{
    setValue(PvcamParameter::kReadoutMode, 4);
    PMCamera::setupExposure(exposureMs, false, x, y, width, height, binX, binY, byteCount);
}

void CoolSnapHQ2FWCamera::open() { openModel("Could not find Cool Snap HQ2_FW camera."); }

} // namespace OstrelNative
