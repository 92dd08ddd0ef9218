#include "calibration/OmbrionFlatFieldManager.h"
#include "calibration/CalibrationExposure.h"
#include "image/RawImage.h"
#include "imagers/CameraReadout.h"
#include "system/Exception.h"

#include "SimulatedHoodFixture.h"
#include "TIFFRead.h"

#include <gtest/gtest.h>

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
    // A lamp too weak for the camera: the search ends at the longest exposure
    // with a message, never with an endless or overflowing exposure.
    {
        auto hood = testHoodSettings();
        hood.uvTransPerMs = 0.000001;
        SimulatedHoodFixture f(hood, flatCamera());
        auto lens = f.lensController();
        OmbrionFlatFieldManager manager(f.camera, *f.device, lens.get());
        EXPECT_FALSE(manager.acquireUVFlats(&f.progress));
        EXPECT_TRUE(shown(f.dialogs, QStringLiteral("longest exposure of 20 s")));
        const auto& times = f.camera.exposureTimes();
        EXPECT_EQ(times.back(), 20000u);
        EXPECT_LE(times.size(), 4u);
        EXPECT_TRUE(flatFiles(f).isEmpty());
        EXPECT_EQ(f.hood.lamps(), 0);
    }
}

// Each fault ends the procedure as it should, quickly, and leaves the
// calibration stored before it whole.
struct FaultCase
{
    const char* name;
    // Exposures are counted from the start of the procedure under test.
    std::function<void(SimulatedHoodFixture&, int)> arrange;
    bool completes;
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
         false, "Door was opened during calibration", 5},
        {"UV lamp goes off",
         [](SimulatedHoodFixture& f, int base) {
             f.camera.setExposureStartHook([&f, base](int n) {
                 if (n - base == 3)
                     f.hood.setLamps(0);
             });
         },
         false, "Door was opened during calibration", 3},
        {"cancel pressed",
         [](SimulatedHoodFixture& f, int base) {
             f.camera.setExposureStartHook([&f, base](int n) {
                 if (n - base == 4)
                     f.progress.cancel();
             });
         },
         false, nullptr, 4},
        {"camera fails a frame once",
         [](SimulatedHoodFixture& f, int base) {
             f.camera.setExposureStartHook([&f, base](int n) {
                 if (n - base == 2)
                     f.camera.failNextExposures(1, SimulatedHoodCamera::Fault::FailedStatus);
             });
         },
         true, nullptr, 40},
        {"camera readout throws once",
         [](SimulatedHoodFixture& f, int) { f.camera.failNextExposures(1, SimulatedHoodCamera::Fault::ReadoutThrows); },
         true, nullptr, 40},
        {"camera keeps failing",
         [](SimulatedHoodFixture& f, int) { f.camera.failNextExposures(1000, SimulatedHoodCamera::Fault::FailedStatus); },
         false, "Unable to obtain a valid Flat Field image, continuing without", 22},
};

class FlatFieldFault : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P(FlatFieldFault, EndsAsItShouldAndKeepsThePreviousCalibration)
{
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
            previousDate = manager.uvCreationDate();
            before = snapshot(f);
        }
        const int exposuresBefore = f.camera.exposuresStarted();
        c.arrange(f, exposuresBefore);
        OmbrionFlatFieldManager manager(f.camera, *f.device, lens.get());
        ASSERT_TRUE(manager.uvCalibrated());
        const bool completed = manager.acquireUVFlats(&f.progress);
        EXPECT_EQ(completed, c.completes);
        EXPECT_LE(f.camera.exposuresStarted() - exposuresBefore, c.maxExposures);
        EXPECT_EQ(f.hood.lamps(), 0);
        EXPECT_FALSE(f.hood.isImaging());
        if (c.message)
            EXPECT_TRUE(shown(f.dialogs, QLatin1String(c.message)));
        EXPECT_EQ(flatFiles(f), expectedNames(QStringLiteral("FLAT_UV_")));
        if (!c.completes) {
            EXPECT_EQ(snapshot(f), before) << "the stored flats, their configuration and nothing else";
            EXPECT_TRUE(manager.uvCalibrated());
            OmbrionFlatFieldManager reloaded(f.camera, *f.device, lens.get());
            EXPECT_TRUE(reloaded.uvCalibrated());
            EXPECT_EQ(reloaded.uvCreationDate().toString(), previousDate.toString());
        } else {
            EXPECT_NE(snapshot(f), before);
            EXPECT_TRUE(f.dialogs.messages().isEmpty());
        }
    }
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

TEST(FlatFieldCalibration, DoorOpenBeforeTheRunAsksToCloseItAndCancelKeepsEverything)
{
    SimulatedHoodFixture f(testHoodSettings(), flatCamera());
    auto lens = f.lensController();
    f.hood.setDoorOpen(true);
    f.dialogs.answer(QMessageBox::Cancel);
    OmbrionFlatFieldManager manager(f.camera, *f.device, lens.get());
    EXPECT_FALSE(manager.acquireUVFlats(&f.progress));
    ASSERT_EQ(f.dialogs.messages().size(), 1);
    EXPECT_EQ(f.dialogs.messages().first().text, QStringLiteral("Please close the instrument door"));
    EXPECT_EQ(f.camera.exposuresStarted(), 0);
    EXPECT_EQ(f.hood.lamps(), 0);
}
