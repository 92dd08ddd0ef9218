/*
 * Checks that camera libraries are found by file name in one configured folder, and that a missing
 * or unsuitable library ends in a null pointer or a CameraException. A temporary folder of
 * symbolic links to one stub module stands for the installed libraries.
 */
#include "cameras/CameraLibraries.h"
#include "cameras/LumeneraCamera.h"
#include "cameras/PMCamera.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>

using namespace OstrelNative;

namespace {
struct FolderGuard
{
    // The folder setting outlives the test, so it is put back even when a failed ASSERT leaves the
    // test early.
    ~FolderGuard() { setCameraLibraryFolder(kDefaultCameraLibraryFolder); }
};
} // namespace

TEST(CameraLibraries, LoadedByNameFromTheConfiguredFolderOnly)
{
    FolderGuard restore;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path dir = folder.path().toStdString();
    std::filesystem::create_symlink(FAKE_LUCAM_MODULE, dir / kLucamLibraryFile);
    // A file without the PVCAM entry points counts as no PVCAM library.
    std::filesystem::create_symlink(FAKE_LUCAM_MODULE, dir / kPvcamLibraryFile);

    setCameraLibraryFolder(dir.string());
    std::shared_ptr<const LucamFunctions> lucam = cameraLibraryFactory().lucam();
    ASSERT_NE(lucam, nullptr);
    EXPECT_EQ(lucam->numCameras(), 0);
    EXPECT_EQ(lucam->getLastError(), 18u);
    EXPECT_EQ(cameraLibraryFactory().pvcam(), nullptr);
    try {
        LumeneraCamera camera;
        camera.open();
        FAIL() << "opened a camera of a library without cameras";
    } catch (const CameraException& e) {
        EXPECT_EQ(e.wideMessage(), L"Could not find camera.");
    }

    // A relative folder would be searched from wherever the program runs.
    const std::filesystem::path previous = std::filesystem::current_path();
    // From the parent folder the bare name really leads to the links, so a null result comes from
    // refusing relative paths, not from a wrong location.
    std::filesystem::current_path(dir.parent_path());
    setCameraLibraryFolder(dir.filename().string());
    EXPECT_EQ(cameraLibraryFactory().lucam(), nullptr);
    std::filesystem::current_path(previous);

    setCameraLibraryFolder((dir / "missing").string());
    EXPECT_EQ(cameraLibraryFactory().lucam(), nullptr);
    try {
        CoolSnapHQ2FWCamera camera;
        FAIL() << "made a camera without its library";
    } catch (const CameraException& e) {
        EXPECT_EQ(e.wideMessage(), L"Could not find PVCAM library.");
    }
}
