/*
 * Loads the vendor libraries with dlopen and fills a table of function pointers for each, resolved
 * by name. A Binder does one load: it opens the file from the configured folder, binds one slot
 * after another, and gives out the table only if nothing was missing. The table and its library
 * handle share one object, so the code stays mapped as long as a caller holds the pointer. Callers
 * reach this through the installed factory, or the system one when none is installed.
 */
#include "cameras/CameraLibraries.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace OstrelNative {

CameraLibraryFactory::~CameraLibraryFactory() = default;

namespace {

// Guards gFolder, which the start-up may assign while another thread is loading a library.
std::mutex gFolderMutex;
std::string gFolder = kDefaultCameraLibraryFolder;

// A loaded library and its bound table; unloading waits for the last user.
template <typename Functions>
struct LoadedLibrary : Functions
{
    void* library = nullptr;
    ~LoadedLibrary()
    {
        // The handle is null when the load failed. After dlclose the pointers of the table lead
        // nowhere, so the two must end together.
        if (library)
            dlclose(library);
    }
};

template <typename Functions>
class Binder
{
public:
    // A failed load does not throw: the handle stays null, the binds that follow fail, and result
    // answers null.
    explicit Binder(const char* file) : mLoaded(std::make_shared<LoadedLibrary<Functions>>())
    {
        const std::string folder = cameraLibraryFolder();
        // The empty test comes first because front() of an empty string is undefined. A folder
        // such as "vendor/libs" stops here.
        if (folder.empty() || folder.front() != '/')
            return;
        const std::string path = folder + "/" + file;
        // RTLD_NOW makes an unresolved symbol fail the load here instead of at a later call;
        // RTLD_LOCAL keeps the library's symbols from serving other libraries.
        mLoaded->library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }

    Functions& table() { return *mLoaded; }

    template <typename Function>
    void bind(Function& slot, const char* name)
    {
        // Without a library dlsym must not be asked: on Linux a null handle means the default
        // search through the whole program.
        void* symbol = mLoaded->library ? dlsym(mLoaded->library, name) : nullptr;
        if (!symbol)
            mComplete = false;
        // The cast takes its type from the slot. dlsym checks no signature, so the table's
        // declaration must match the library's function.
        slot = reinterpret_cast<Function>(symbol);
    }

    std::shared_ptr<const Functions> result() const
    {
        if (!mLoaded->library || !mComplete)
            return nullptr;
        // The shared pointer remembers the derived type, so ~LoadedLibrary runs even when the last
        // user holds it as plain Functions.
        return mLoaded;
    }

private:
    std::shared_ptr<LoadedLibrary<Functions>> mLoaded;
    bool mComplete = true;
};

class SystemCameraLibraryFactory : public CameraLibraryFactory
{
public:
    std::shared_ptr<const PvcamFunctions> pvcam() const override
    {
        Binder<PvcamFunctions> binder(kPvcamLibraryFile);
        PvcamFunctions& f = binder.table();
        binder.bind(f.initialise, "pl_pvcam_init");
        binder.bind(f.shutDown, "pl_pvcam_uninit");
        binder.bind(f.libraryVersion, "pl_pvcam_get_ver");
        binder.bind(f.cameraCount, "pl_cam_get_total");
        binder.bind(f.cameraName, "pl_cam_get_name");
        binder.bind(f.openCamera, "pl_cam_open");
        binder.bind(f.closeCamera, "pl_cam_close");
        binder.bind(f.diagnostics, "pl_cam_get_diags");
        binder.bind(f.getParameter, "pl_get_param");
        binder.bind(f.setParameter, "pl_set_param");
        binder.bind(f.prepareSequencer, "pl_exp_init_seq");
        binder.bind(f.releaseSequencer, "pl_exp_uninit_seq");
        binder.bind(f.setupSequence, "pl_exp_setup_seq");
        binder.bind(f.startSequence, "pl_exp_start_seq");
        binder.bind(f.exposureStatus, "pl_exp_check_status");
        binder.bind(f.abortExposure, "pl_exp_abort");
        binder.bind(f.lastErrorCode, "pl_error_code");
        binder.bind(f.errorMessage, "pl_error_message");
        return binder.result();
    }

    std::shared_ptr<const LucamFunctions> lucam() const override
    {
        Binder<LucamFunctions> binder(kLucamLibraryFile);
        LucamFunctions& f = binder.table();
        binder.bind(f.numCameras, "LucamNumCameras");
        binder.bind(f.enumCameras, "LucamEnumCameras");
        binder.bind(f.cameraOpen, "LucamCameraOpen");
        binder.bind(f.getCameraId, "LucamGetCameraId");
        binder.bind(f.cameraReset, "LucamCameraReset");
        binder.bind(f.getFormat, "LucamGetFormat");
        binder.bind(f.setFormat, "LucamSetFormat");
        binder.bind(f.setProperty, "LucamSetProperty");
        binder.bind(f.ledSet, "LucamLedSet");
        binder.bind(f.enableFastFrames, "LucamEnableFastFrames");
        binder.bind(f.takeFastFrame, "LucamTakeFastFrame");
        binder.bind(f.takeVideo, "LucamTakeVideo");
        binder.bind(f.streamVideoControl, "LucamStreamVideoControl");
        binder.bind(f.disableFastFrames, "LucamDisableFastFrames");
        binder.bind(f.cameraClose, "LucamCameraClose");
        binder.bind(f.getLastError, "LucamGetLastError");
        binder.bind(f.queryVersion, "LucamQueryVersion");
        return binder.result();
    }
};

std::atomic<const CameraLibraryFactory*> gInstalled{nullptr};

} // namespace

const CameraLibraryFactory& cameraLibraryFactory()
{
    static const SystemCameraLibraryFactory system;
    const CameraLibraryFactory* installed = gInstalled.load();
    return installed ? *installed : system;
}

// Tables already handed out stay valid; only later lookups see the change.
void installCameraLibraryFactory(const CameraLibraryFactory* factory) { gInstalled.store(factory); }

void setCameraLibraryFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> guard(gFolderMutex);
    gFolder = folder;
}

std::string cameraLibraryFolder()
{
    std::lock_guard<std::mutex> guard(gFolderMutex);
    return gFolder;
}

} // namespace OstrelNative
