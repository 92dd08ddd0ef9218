// Where the cameras get their vendor libraries. The system factory loads each
// library from one fixed absolute folder (never by a bare name searched on the
// library path, which would let any folder on that path supply the code) and
// resolves its entry points by name; a library that is missing or lacks an
// entry point counts as absent. Tests install a factory with fake tables.
#pragma once

#include "cameras/LucamLibrary.h"
#include "cameras/PvcamLibrary.h"

#include <memory>
#include <string>

namespace OstrelNative {

constexpr const char* kDefaultCameraLibraryFolder = "/opt/lumisto/camera-libraries";
constexpr const char* kPvcamLibraryFile = "libpvcam.so";
constexpr const char* kLucamLibraryFile = "liblucamapi.so";

class CameraLibraryFactory
{
public:
    virtual ~CameraLibraryFactory();
    // The bound entry points, or null when the library is absent. The table
    // keeps its library loaded while it lives.
    virtual std::shared_ptr<const PvcamFunctions> pvcam() const = 0;
    virtual std::shared_ptr<const LucamFunctions> lucam() const = 0;
};

const CameraLibraryFactory& cameraLibraryFactory();
// Installs a factory; null restores the system one. The caller keeps the
// factory alive while it is installed.
void installCameraLibraryFactory(const CameraLibraryFactory* factory);

// The folder the system factory loads from; the start-up passes the setting.
// A folder that is not absolute loads nothing.
void setCameraLibraryFolder(const std::string& folder);
std::string cameraLibraryFolder();

} // namespace OstrelNative
