#include "calibration/OmbrionFlatFieldManager.h"
#include "calibration/CalibrationExposure.h"
#include "image/RawImage.h"
#include "imagers/CameraReadout.h"
#include "system/Exception.h"

#include "SimulatedHoodFixture.h"
#include "TIFFRead.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QMap>

using OstrelNative::SimulatedHoodCamera;

namespace {

const QString kFlatFolder = QStringLiteral("data/Ombrion/SIMHOOD-1/Flat/SIMCAM-1");

QStringList flatFiles(const SimulatedHoodFixture& f)
{
    return QDir(f.home.path(kFlatFolder)).entryList({QStringLiteral("FLAT_*")}, QDir::Files, QDir::Name);
}

QStringList expectedNames(const QString& prefix)
{
    QStringList names;
    for (int zoom = 100; zoom >= 0; zoom -= 10)
        names << prefix + QString::number(zoom) + QStringLiteral(".tif");
    names.sort();
    return names;
}

// Every flat of the light paths, by name.
QMap<QString, QByteArray> snapshot(const SimulatedHoodFixture& f)
{
    QMap<QString, QByteArray> files;
    const QDir folder(f.home.path(kFlatFolder));
    for (const QString& name : folder.entryList(QDir::Files))
        files[name] = fileBytes(folder.absoluteFilePath(name));
    return files;
}

bool shown(const ScriptedDialogs& dialogs, const QString& text)
{
    for (const auto& message : dialogs.messages())
        if (message.text.contains(text))
            return true;
    return false;
}

// Flats are smoothed with wide disks; a small sensor keeps the runs short.
OstrelNative::SimulatedCameraSettings flatCamera()
{
    return testCameraSettings(64, 48);
}

} // namespace

TEST(FlatFieldCalibration, UvProcedureStoresElevenFlatsThatTheBlendUses)
{
    SimulatedHoodFixture f(testHoodSettings(), flatCamera());
    auto lens = f.lensController();
    {
        OmbrionFlatFieldManager manager(f.camera, *f.device, lens.get());
        ASSERT_TRUE(manager.acquireUVFlats(&f.progress));
        EXPECT_TRUE(manager.uvCalibrated());
        EXPECT_TRUE(manager.uvCreationDate().isValid());
        EXPECT_TRUE(f.dialogs.messages().isEmpty());
    }
    EXPECT_EQ(flatFiles(f), expectedNames(QStringLiteral("FLAT_UV_")));
    // Lamps and imaging are off again.
    EXPECT_EQ(f.hood.lamps(), 0);
    EXPECT_FALSE(f.hood.isImaging());

    for (const QString& name : flatFiles(f)) {
        const QString path = QDir(f.home.path(kFlatFolder)).absoluteFilePath(name);
        ImageFileData data = readTiffImage(path);
        ASSERT_TRUE(data.rawImage) << name.toStdString();
        EXPECT_EQ(data.rawImage->width(), 64);
        EXPECT_EQ(data.rawImage->height(), 48);
        EXPECT_EQ(tiffFileKind(path), 1) << "16-bit uncompressed";
        // An accepted exposure fills the flat at least a quarter above the bias.
        EXPECT_GT(data.rawImage->mean(), 0.25 * 4095);
    }

    // The configuration lists the eleven zoom steps with the UV date.
    QDomDocument config;
    QFile file(f.home.path(kFlatFolder + QStringLiteral("/FlatConfig.xml")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(config.setContent(&file));
    EXPECT_FALSE(config.documentElement().firstChildElement(QStringLiteral("Creation_Date")).text().isEmpty());
    EXPECT_EQ(config.documentElement()
                  .firstChildElement(QStringLiteral("Flat_Settings"))
                  .elementsByTagName(QStringLiteral("Flat_Setting"))
                  .count(),
              11);

    // A new store finds the calibration and blends its flats: the corners
    // fall off at every zoom, and a zoom between two steps lies between them.
    OmbrionFlatFieldManager reloaded(f.camera, *f.device, lens.get());
    ASSERT_TRUE(reloaded.uvCalibrated());
    auto at = [](const OstrelNative::RawImage& image, int x, int y) {
        return OstrelNative::RawImageConstClaim(image).pixel(x, y);
    };
    auto flat50 = reloaded.flatFieldImage(50, 1, 1);
    auto flat60 = reloaded.flatFieldImage(60, 1, 1);
    auto flat55 = reloaded.flatFieldImage(55, 1, 1);
    ASSERT_TRUE(flat50 && flat60 && flat55);
    EXPECT_LT(at(*flat55, 2, 2), at(*flat55, 32, 24));
    const int low = std::min(at(*flat50, 32, 24), at(*flat60, 32, 24));
    const int high = std::max(at(*flat50, 32, 24), at(*flat60, 32, 24));
    EXPECT_GE(at(*flat55, 32, 24), low);
    EXPECT_LE(at(*flat55, 32, 24), high);
}

TEST(FlatFieldCalibration, LensProcedureStoresThreeIrisPathsAndItsLog)
{
    SimulatedHoodFixture f(testHoodSettings(), flatCamera());
    auto lens = f.lensController();
    OmbrionFlatFieldManager manager(f.camera, *f.device, lens.get());
    ASSERT_TRUE(manager.acquireLensFlats(&f.progress, 100, nullptr));
    EXPECT_TRUE(manager.lensCalibrated());
    QStringList expected = expectedNames(QStringLiteral("FLAT_LENS_")) + expectedNames(QStringLiteral("FLAT_LENS50_")) +
                           expectedNames(QStringLiteral("FLAT_LENS25_"));
    expected.sort();
    EXPECT_EQ(flatFiles(f), expected);
    EXPECT_EQ(f.hood.lamps(), 0);

    // The search starts at 0.1 s on the open paths and at 1.0 s on the 25 %
    // iris of a camera that is not the HQ2.
    const auto& times = f.camera.exposureTimes();
    ASSERT_FALSE(times.empty());
    EXPECT_EQ(times.front(), 100u);
    EXPECT_NE(std::find(times.begin(), times.end(), 1000u), times.end());

    const QStringList logs =
        QDir(f.home.path(kFlatFolder)).entryList({QStringLiteral("SIMCAM-1_*_Lens_Flat.log")}, QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    const QByteArray log = fileBytes(QDir(f.home.path(kFlatFolder)).absoluteFilePath(logs.first()));
    EXPECT_TRUE(log.contains("Exposure Time =  0.1 avg =  "));
    EXPECT_EQ(log.count("Elapsed time = "), 3);
}

TEST(FlatFieldCalibration, ExposureSearchAimsAtTheLevelAndStopsAtTheCamerasLongestExposure)
{
    // A dim lamp: 0.1 s gives a level near 0.05, so the search lengthens the
    // exposure towards the aimed level 0.3 and is accepted at the next pass.
    {
        auto hood = testHoodSettings();
        hood.uvTransPerMs = 0.0004;
        SimulatedHoodFixture f(hood, flatCamera());
        auto lens = f.lensController();
        OmbrionFlatFieldManager manager(f.camera, *f.device, lens.get());
        ASSERT_TRUE(manager.acquireUVFlats(&f.progress));
        const auto& times = f.camera.exposureTimes();
        ASSERT_GE(times.size(), 2u);
        EXPECT_EQ(times[0], 100u);
        EXPECT_GT(times[1], 300u);
        // A few exposures per zoom step.
        EXPECT_LE(times.size(), 33u);
    }
    // A lamp too weak for the camera: the search never asks for more than the
    // camera's longest exposure (nor overflows the millisecond count), and
    // gives up after its 22 passes with the usual message.
    {
        auto hood = testHoodSettings();
        hood.uvTransPerMs = 0.000001;
        SimulatedHoodFixture f(hood, flatCamera());
        auto lens = f.lensController();
        OmbrionFlatFieldManager manager(f.camera, *f.device, lens.get());
        EXPECT_FALSE(manager.acquireUVFlats(&f.progress));
        ASSERT_EQ(f.dialogs.messages().size(), 1);
        EXPECT_EQ(f.dialogs.messages().first().text,
                  QStringLiteral("Unable to obtain a valid Flat Field image, continuing without"));
        const auto& times = f.camera.exposureTimes();
        EXPECT_EQ(times.size(), 22u);
        EXPECT_EQ(*std::max_element(times.begin(), times.end()), 20000u);
        EXPECT_EQ(times.back(), 20000u);
        EXPECT_TRUE(flatFiles(f).isEmpty());
        EXPECT_EQ(f.hood.lamps(), 0);
    }
}

// Each fault ends the procedure as it should, quickly. A run that does not
// complete leaves its light path cleared: the flats of the calibration before
// it are gone and the light path counts as uncalibrated, so no flat of a run
// the user abandoned or that failed is ever applied. The dates and the
// configuration file stay as they were.
struct FaultCase
{
    const char* name;
    // Exposures are counted from the start of the procedure under test.
    std::function<void(SimulatedHoodFixture&, int)> arrange;
    const char* message;
    int maxExposures;
};

const std::vector<FaultCase> kFaultCases{
        {"door opened during an exposure",
         [](SimulatedHoodFixture& f, int base) {
             f.camera.setExposureStartHook([&f, base](int n) {
                 if (n - base == 5)
                     f.hood.setDoorOpen(true);
             });
         },
         "Door was opened during calibration", 5},
        {"UV lamp goes off",
         [](SimulatedHoodFixture& f, int base) {
             f.camera.setExposureStartHook([&f, base](int n) {
                 if (n - base == 3)
                     f.hood.setLamps(0);
             });
         },
         "Door was opened during calibration", 3},
        {"cancel pressed",
         [](SimulatedHoodFixture& f, int base) {
             f.camera.setExposureStartHook([&f, base](int n) {
                 if (n - base == 4)
                     f.progress.cancel();
             });
         },
         nullptr, 4},
        {"camera fails a frame",
         [](SimulatedHoodFixture& f, int base) {
             f.camera.setExposureStartHook([&f, base](int n) {
                 if (n - base == 2)
                     f.camera.failNextExposures(1, SimulatedHoodCamera::Fault::FailedStatus);
             });
         },
         nullptr, 3},
        {"camera readout throws",
         [](SimulatedHoodFixture& f, int) { f.camera.failNextExposures(1, SimulatedHoodCamera::Fault::ReadoutThrows); },
         nullptr, 1},
        {"camera keeps failing",
         [](SimulatedHoodFixture& f, int) { f.camera.failNextExposures(1000, SimulatedHoodCamera::Fault::FailedStatus); },
         nullptr, 1},
};

class FlatFieldFault : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P(FlatFieldFault, EndsAsItShouldAndLeavesTheLightPathCleared)
{
    const FaultCase& c = kFaultCases[GetParam()];
    SCOPED_TRACE(c.name);
    SimulatedHoodFixture f(testHoodSettings(), flatCamera());
    auto lens = f.lensController();
    QMap<QString, QByteArray> before;
    QDateTime previousDate;
    {
        OmbrionFlatFieldManager manager(f.camera, *f.device, lens.get());
        ASSERT_TRUE(manager.acquireUVFlats(&f.progress));
        ASSERT_TRUE(manager.acquireWhiteConversionFlats(&f.progress));
        previousDate = manager.uvCreationDate();
        before = snapshot(f);
    }
    const int exposuresBefore = f.camera.exposuresStarted();
    c.arrange(f, exposuresBefore);
    OmbrionFlatFieldManager manager(f.camera, *f.device, lens.get());
    ASSERT_TRUE(manager.uvCalibrated());
    // The cached flats of the light path go with its files.
    ASSERT_TRUE(manager.flatFieldImage(50, 1, 1));
    ASSERT_EQ(manager.cachedLightPath(), 1);

    EXPECT_FALSE(manager.acquireUVFlats(&f.progress));
    EXPECT_LE(f.camera.exposuresStarted() - exposuresBefore, c.maxExposures);
    EXPECT_EQ(f.hood.lamps(), 0);
    EXPECT_FALSE(f.hood.isImaging());
    if (c.message)
        EXPECT_TRUE(shown(f.dialogs, QLatin1String(c.message)));
    else
        EXPECT_TRUE(f.dialogs.messages().isEmpty());

    EXPECT_FALSE(manager.uvCalibrated());
    EXPECT_EQ(manager.cachedLightPath(), 0);
    EXPECT_TRUE(manager.whiteCalibrated());
    // Only the white flats are left; the configuration is the one before.
    QMap<QString, QByteArray> expected = before;
    for (const QString& name : before.keys())
        if (name.startsWith(QStringLiteral("FLAT_UV_")))
            expected.remove(name);
    EXPECT_EQ(snapshot(f), expected);
    EXPECT_EQ(flatFiles(f), expectedNames(QStringLiteral("FLAT_WHITE_")));

    OmbrionFlatFieldManager reloaded(f.camera, *f.device, lens.get());
    EXPECT_FALSE(reloaded.uvCalibrated());
    EXPECT_TRUE(reloaded.whiteCalibrated());
    EXPECT_EQ(reloaded.uvCreationDate().toString(), previousDate.toString());
    // An acquisition on the cleared path falls back to the lens flats, and
    // without them it is told, never corrected with an abandoned flat.
    EXPECT_THROW(reloaded.flatFieldImage(50, 1, 1), OstrelNative::Exception);
}

INSTANTIATE_TEST_SUITE_P(FlatFieldCalibration, FlatFieldFault, ::testing::Range<std::size_t>(0, 6));

// A stop check or a pause that throws, as when the controller no longer
// answers, aborts the exposure before the error is passed on: the caller's
// buffer goes with it.
TEST(CalibrationExposure, AThrowingStopOrPauseAbortsTheExposureFirst)
{
    for (const bool inStop : {true, false}) {
        SCOPED_TRACE(inStop ? "stop throws" : "pause throws");
        SimulatedHoodFixture f;
        OstrelNative::RawImage frame(OstrelNative::ImageSize{f.camera.width(), f.camera.height()}, 4095);
        OstrelNative::RawImageClaim claim(frame);
        setupFrameExposure(f.camera, frame, 1000);
        f.camera.startExposure(claim.data());
        const auto fail = [] { throw OstrelNative::Exception("The controller did not answer."); };
        EXPECT_THROW(waitForExposure(
                         f.camera,
                         [&] {
                             if (inStop)
                                 fail();
                             return false;
                         },
                         [&] {
                             if (!inStop)
                                 fail();
                         }),
                     OstrelNative::Exception);
        EXPECT_EQ(f.camera.exposuresAborted(), 1);
    }
}


// A frame the library would write past the flat's buffer is never started;
// the procedure ends with the lamps off and stores nothing.
TEST(FlatFieldCalibration, AFrameTheCameraReportsLargerThanTheFlatIsNeverStarted)
{
    SimulatedHoodFixture f(testHoodSettings(), flatCamera());
    PaddedFrameCamera camera(f.hood, flatCamera());
    auto lens = f.lensController();
    OmbrionFlatFieldManager manager(camera, *f.device, lens.get());
    EXPECT_FALSE(manager.acquireUVFlats(&f.progress));
    EXPECT_EQ(camera.exposuresStarted(), 0);
    EXPECT_EQ(f.hood.lamps(), 0);
    EXPECT_FALSE(f.hood.isImaging());
    EXPECT_TRUE(flatFiles(f).isEmpty());
}

// Flats whose configuration could not be written are not a calibration the
// next start is sure to find: the run fails and says so.
TEST(FlatFieldCalibration, AConfigurationThatCannotBeWrittenFailsTheRunAndIsTold)
{
    SimulatedHoodFixture f(testHoodSettings(), flatCamera());
    auto lens = f.lensController();
    // A folder where the file belongs: no save can put the file there.
    ASSERT_TRUE(QDir().mkpath(f.home.path(kFlatFolder + QStringLiteral("/FlatConfig.xml"))));
    OmbrionFlatFieldManager manager(f.camera, *f.device, lens.get());
    EXPECT_FALSE(manager.acquireUVFlats(&f.progress));
    ASSERT_EQ(f.dialogs.messages().size(), 1);
    EXPECT_TRUE(f.dialogs.messages().first().text.startsWith(QStringLiteral("Unable to save '")));
    EXPECT_TRUE(f.dialogs.messages().first().text.contains(QStringLiteral("FlatConfig.xml")));
    EXPECT_EQ(f.hood.lamps(), 0);
}

// The light path is cleared before the door is looked at: Cancel at the
// door ends the run with the old flats already gone, and without touching a
// lamp or the camera.
TEST(FlatFieldCalibration, DoorOpenBeforeTheRunAsksToCloseItAndCancelLeavesTheLightPathCleared)
{
    SimulatedHoodFixture f(testHoodSettings(), flatCamera());
    auto lens = f.lensController();
    {
        OmbrionFlatFieldManager manager(f.camera, *f.device, lens.get());
        ASSERT_TRUE(manager.acquireUVFlats(&f.progress));
    }
    const int exposuresBefore = f.camera.exposuresStarted();
    f.hood.setDoorOpen(true);
    f.hood.setLamps(OstrelNative::OmbrionDevice::kLampEpiWhite);
    f.dialogs.answer(QMessageBox::Cancel);
    OmbrionFlatFieldManager manager(f.camera, *f.device, lens.get());
    ASSERT_TRUE(manager.uvCalibrated());
    EXPECT_FALSE(manager.acquireUVFlats(&f.progress));
    ASSERT_EQ(f.dialogs.messages().size(), 1);
    EXPECT_EQ(f.dialogs.messages().first().text, QStringLiteral("Please close the instrument door"));
    EXPECT_EQ(f.camera.exposuresStarted(), exposuresBefore);
    EXPECT_EQ(f.hood.lamps(), OstrelNative::OmbrionDevice::kLampEpiWhite);
    EXPECT_FALSE(manager.uvCalibrated());
    EXPECT_TRUE(flatFiles(f).isEmpty());
}

// A lens run stopped at any of its three iris settings deletes the flats of
// all three, those it has just measured included, and leaves no lamp on.
TEST(FlatFieldCalibration, AStoppedLensRunClearsAllThreeIrisPaths)
{
    struct Case
    {
        const char* name;
        // The progress ranges of the three paths: 0-24, 25-49, 50-99.
        int cancelFrom;
        int cancelBefore;
    };
    for (const Case& c : {Case{"in the open iris", 5, 25}, Case{"in the 50 % iris", 30, 50},
                          Case{"in the 25 % iris", 60, 100}}) {
        SCOPED_TRACE(c.name);
        SimulatedHoodFixture f(testHoodSettings(), flatCamera());
        auto lens = f.lensController();
        {
            OmbrionFlatFieldManager manager(f.camera, *f.device, lens.get());
            ASSERT_TRUE(manager.acquireLensFlats(&f.progress, 100, nullptr));
        }
        int cancelledAt = -1;
        f.camera.setExposureStartHook([&f, &c, &cancelledAt](int) {
            if (cancelledAt < 0 && f.progress.value() >= c.cancelFrom) {
                cancelledAt = f.progress.value();
                f.progress.cancel();
            }
        });
        OmbrionFlatFieldManager manager(f.camera, *f.device, lens.get());
        ASSERT_TRUE(manager.lensCalibrated());
        EXPECT_FALSE(manager.acquireLensFlats(&f.progress, 100, nullptr));
        EXPECT_FALSE(manager.lensCalibrated());
        EXPECT_TRUE(flatFiles(f).isEmpty());
        EXPECT_EQ(f.hood.lamps(), 0);
        EXPECT_FALSE(f.hood.isImaging());
        EXPECT_LT(cancelledAt, c.cancelBefore);
    }
}
