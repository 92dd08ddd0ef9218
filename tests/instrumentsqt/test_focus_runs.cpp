#include "calibration/FocusCalibrationFile.h"
#include "calibration/OmbrionFocusFinder.h"

#include "SimulatedHoodFixture.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include <unistd.h>

using OstrelNative::FeedbackLensController;
using OstrelNative::SimulatedHoodCamera;

namespace {

// The focus file of the simulated hood and camera, its folder made.
QString focusFile(const SimulatedHoodFixture&)
{
    return focusFilePath(QStringLiteral("SIMHOOD-1"), QStringLiteral("SIMCAM-1"));
}

// The calibration a perfect run on the simulated hood would find.
FocusCalibration exactCalibration(const OstrelNative::SimulatedHood& hood)
{
    FocusCalibration c = simulatedHoodFocusCalibration(hood);
    c.blueFocusCalibrated = false;
    c.extraFocusCalibrated = false;
    return c;
}

bool shown(const ScriptedDialogs& dialogs, const QString& text)
{
    for (const auto& message : dialogs.messages())
        if (message.text.startsWith(text))
            return true;
    return false;
}

} // namespace

TEST(FocusRuns, UvRunFindsTheBestFocusOfEveryZoomAndTheFileReadsBack)
{
    SimulatedHoodFixture f;
    OmbrionFocusFinder finder(f.camera, *f.device);
    EXPECT_FALSE(finder.lensCalibrated());
    // The fastest readout is chosen.
    EXPECT_EQ(f.camera.speed(), 1);

    ASSERT_TRUE(finder.calibrateFocusWithUV(nullptr, &f.progress));
    EXPECT_TRUE(f.dialogs.messages().isEmpty());
    EXPECT_EQ(f.hood.lamps(), 0);
    EXPECT_FALSE(f.hood.isImaging());
    EXPECT_EQ(f.camera.gain(), 16);

    const FocusCalibration& c = finder.calibration();
    const auto& s = f.hood.settings();
    EXPECT_EQ(c.focusMin, s.focusLow);
    EXPECT_EQ(c.focusMax, s.focusHigh);
    EXPECT_EQ(c.irisMin, s.irisLow);
    EXPECT_EQ(c.irisMax, s.irisHigh);
    EXPECT_EQ(c.zoomMin, s.zoomLow);
    EXPECT_EQ(c.zoomMax, s.zoomHigh);
    ASSERT_EQ(c.zoomTable.size(), 11u);
    ASSERT_EQ(c.focusTable.size(), 11u);
    ASSERT_EQ(c.sizeTable.size(), 11u);
    for (std::size_t k = 0; k < 11; ++k) {
        SCOPED_TRACE(k);
        // The zoom as the motor reports it: at 100 % it is driven one step
        // past its limit and stops there.
        EXPECT_EQ(c.zoomTable[k], std::min<double>(s.zoomHigh, FeedbackLensController::percentToPosition(
                                                                   100.0 - 10.0 * k, s.zoomLow, s.zoomHigh)));
        // The refinement stops once its bracket spans fewer than five steps.
        EXPECT_NEAR(c.focusTable[k], f.hood.bestFocusAtZoom(c.zoomTable[k]), 5.0);
        EXPECT_NEAR(c.sizeTable[k], f.hood.fieldWidthAtZoom(c.zoomTable[k]), 1.0);
        if (k > 0)
            EXPECT_GE(c.sizeTable[k], c.sizeTable[k - 1]);
    }
    EXPECT_TRUE(c.lensCalibrated);
    EXPECT_EQ(c.extraFocusType, 0);

    // The file holds exactly what the run found, and a new finder reads it.
    FocusCalibration read;
    ASSERT_TRUE(readFocusFile(focusFile(f), read));
    EXPECT_EQ(read.zoomTable, c.zoomTable);
    EXPECT_EQ(read.focusTable, c.focusTable);
    EXPECT_EQ(read.sizeTable, c.sizeTable);
    EXPECT_TRUE(read.lensCalibrated);
    EXPECT_FALSE(read.blueFocusCalibrated);
    EXPECT_FALSE(read.extraFocusCalibrated);
    OmbrionFocusFinder again(f.camera, *f.device);
    EXPECT_TRUE(again.lensCalibrated());
    auto lens = again.createLensController();
    EXPECT_EQ(lens->focusTable(), c.focusTable);
    EXPECT_EQ(lens->zoomMax(), s.zoomHigh);

    const QStringList logs = QDir(f.home.path(QStringLiteral("data/Ombrion/SIMHOOD-1/Focus")))
                                 .entryList({QStringLiteral("SIMCAM-1_*_Focus.log")}, QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    const QByteArray log =
        fileBytes(f.home.path(QStringLiteral("data/Ombrion/SIMHOOD-1/Focus/") + logs.first()));
    EXPECT_EQ(log.count("========== Focus Position = "), 11);
    EXPECT_TRUE(log.contains("Elapsed time = "));
}

// A calibration that could not be stored is not a calibration the next start
// finds: the run fails rather than ending as if it had been kept.
TEST(FocusRuns, ARunWhoseFocusFileCannotBeWrittenFails)
{
    SimulatedHoodFixture f;
    // A folder where the file belongs: no save can put the file there.
    ASSERT_TRUE(QDir().mkpath(focusFile(f)));
    OmbrionFocusFinder finder(f.camera, *f.device);
    EXPECT_FALSE(finder.calibrateFocusWithUV(nullptr, &f.progress));
    EXPECT_EQ(f.hood.lamps(), 0);
    EXPECT_FALSE(f.hood.isImaging());
    EXPECT_TRUE(QFileInfo(focusFile(f)).isDir());
    ASSERT_EQ(f.dialogs.messages().size(), 1);
    EXPECT_TRUE(f.dialogs.messages().first().text.startsWith(QStringLiteral("Unable to save '")));
}

// The log's name is predictable (the camera's serial number and the time) and
// its folder a lab's: a colleague's links put at the names of the coming
// minute into the user's files are not followed. The run goes on without its
// log, and the user's file keeps its bytes.
TEST(FocusRuns, AColleaguesLinkAtTheLogsNameIsNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving links to another user takes the superuser";
    constexpr uid_t colleague = 64343;
    constexpr gid_t lab = 64545;
    SimulatedHoodFixture f;
    const QString folder = f.home.path(QStringLiteral("data/Ombrion/SIMHOOD-1/Focus"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 0, lab), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 02775), 0);
    const QString notes = f.home.path(QStringLiteral("home/notes.txt"));
    {
        QFile out(notes);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("the only copy\n");
    }
    const QDateTime now = QDateTime::currentDateTime();
    for (int second = -2; second < 60; ++second) {
        const QString link = folder + QStringLiteral("/SIMCAM-1_%1_Focus.log")
                                          .arg(now.addSecs(second).toString(QStringLiteral("yy.MM.dd_hh.mm.ss")));
        ASSERT_EQ(::symlink(QFile::encodeName(notes).constData(), QFile::encodeName(link).constData()), 0);
        ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), colleague, colleague), 0);
    }
    OmbrionFocusFinder finder(f.camera, *f.device);

    EXPECT_TRUE(finder.calibrateFocusWithUV(nullptr, &f.progress));
    EXPECT_EQ(fileBytes(notes), QByteArray("the only copy\n"));
    const QFileInfoList entries = QDir(folder).entryInfoList({QStringLiteral("*.log")}, QDir::Files | QDir::System);
    EXPECT_EQ(entries.size(), 62);
    for (const QFileInfo& entry : entries)
        EXPECT_TRUE(entry.isSymLink()) << entry.fileName().toStdString();
}

// A blue run keeps a white-transilluminator extra focus and replaces any other.
class BlueRun : public ::testing::TestWithParam<int>
{
};

TEST_P(BlueRun, FindsTheBlueFocusAndSetsTheExtraFocus)
{
    const int previousType = GetParam();
    {
        SimulatedHoodFixture f;
        FocusCalibration stored = exactCalibration(f.hood);
        stored.extraFocusType = previousType;
        stored.extraFocusCalibrated = true;
        stored.extraFocus = 1234;
        stored.extraSize = 7.5;
        ASSERT_TRUE(writeFocusFile(focusFile(f), stored));

        OmbrionFocusFinder finder(f.camera, *f.device);
        ASSERT_TRUE(finder.lensCalibrated());
        ASSERT_TRUE(finder.calibrateFocus(nullptr, &f.progress));
        FocusCalibration read;
        ASSERT_TRUE(readFocusFile(focusFile(f), read));
        ASSERT_TRUE(read.blueFocusCalibrated);
        EXPECT_EQ(read.focusTable, stored.focusTable);
        for (std::size_t k = 0; k < 11; ++k)
            EXPECT_NEAR(read.blueFocusTable[k], stored.focusTable[k], 5.0);
        if (previousType == 3) {
            EXPECT_EQ(read.extraFocusType, 3);
            EXPECT_EQ(read.extraFocus, 1234);
        } else {
            EXPECT_EQ(read.extraFocusType, 2);
            EXPECT_EQ(read.extraFocus, read.blueFocusTable[0]);
            EXPECT_EQ(read.extraSize, read.blueSizeTable[0]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FocusRuns, BlueRun, ::testing::Values(1, 3));

TEST(FocusRuns, BlueAndExtraRunsNeedALensCalibration)
{
    SimulatedHoodFixture f;
    OmbrionFocusFinder finder(f.camera, *f.device);
    EXPECT_FALSE(finder.calibrateFocus(nullptr, &f.progress));
    EXPECT_FALSE(finder.calibrateExtraFocus(nullptr, &f.progress, 1));
    EXPECT_EQ(f.dialogs.messages().size(), 2);
    EXPECT_EQ(f.camera.exposuresStarted(), 0);
    EXPECT_FALSE(QFile::exists(focusFile(f)));
}

// Each fault ends the run as it should, quickly, and the focus file written
// by an earlier calibration stays as it was.
struct FocusFault
{
    const char* name;
    std::function<void(SimulatedHoodFixture&)> arrange;
    bool completes;
    const char* message;
    int maxExposures;
};

const std::vector<FocusFault> kFocusFaults{
    {"door opened during a picture",
     [](SimulatedHoodFixture& f) {
         f.camera.setExposureStartHook([&f](int n) {
             if (n == 10)
                 f.hood.setDoorOpen(true);
         });
     },
     false, "Door was opened during calibration", 10},
    {"epi lamps go off",
     [](SimulatedHoodFixture& f) {
         f.camera.setExposureStartHook([&f](int n) {
             if (n == 2)
                 f.hood.setLamps(0);
         });
     },
     false, "Failed to determine focus:", 400},
    {"cancel pressed",
     [](SimulatedHoodFixture& f) {
         f.camera.setExposureStartHook([&f](int n) {
             if (n == 20)
                 f.progress.cancel();
         });
     },
     false, nullptr, 20},
    {"camera keeps failing",
     [](SimulatedHoodFixture& f) { f.camera.failNextExposures(100000, SimulatedHoodCamera::Fault::FailedStatus); },
     false, "Failed to determine focus:", OmbrionFocusFinder::kPictureAttempts},
    {"camera readout keeps throwing",
     [](SimulatedHoodFixture& f) { f.camera.failNextExposures(100000, SimulatedHoodCamera::Fault::ReadoutThrows); },
     false, "Failed to determine focus:", OmbrionFocusFinder::kPictureAttempts},
    {"camera fails a picture once",
     [](SimulatedHoodFixture& f) {
         f.camera.setExposureStartHook([&f](int n) {
             if (n == 30)
                 f.camera.failNextExposures(1, SimulatedHoodCamera::Fault::FailedStatus);
         });
     },
     true, nullptr, 100000},
};

class FocusRunFault : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P(FocusRunFault, EndsAsItShouldAndKeepsTheStoredCalibration)
{
    const FocusFault& c = kFocusFaults[GetParam()];
    SCOPED_TRACE(c.name);
    SimulatedHoodFixture f;
    ASSERT_TRUE(writeFocusFile(focusFile(f), exactCalibration(f.hood)));
    const QByteArray before = fileBytes(focusFile(f));
    c.arrange(f);

    OmbrionFocusFinder finder(f.camera, *f.device);
    const bool completed = finder.calibrateFocusWithUV(nullptr, &f.progress);
    EXPECT_EQ(completed, c.completes);
    EXPECT_LE(f.camera.exposuresStarted(), c.maxExposures);
    EXPECT_EQ(f.hood.lamps(), 0);
    EXPECT_FALSE(f.hood.isImaging());
    if (c.message)
        EXPECT_TRUE(shown(f.dialogs, QLatin1String(c.message)));
    if (c.completes) {
        EXPECT_TRUE(f.dialogs.messages().isEmpty());
        EXPECT_NE(fileBytes(focusFile(f)), before);
    } else {
        EXPECT_EQ(fileBytes(focusFile(f)), before);
        EXPECT_FALSE(finder.lensCalibrated());
        OmbrionFocusFinder reader(f.camera, *f.device);
        EXPECT_TRUE(reader.lensCalibrated());
    }
}

INSTANTIATE_TEST_SUITE_P(FocusRuns, FocusRunFault, ::testing::Range<std::size_t>(0, 6));

// The focus run believes the camera's report, not its own arithmetic: a frame
// the library would write past the buffer is never started.
TEST(FocusRuns, AFrameTheCameraReportsLargerThanItsBufferIsNeverStarted)
{
    SimulatedHoodFixture f;
    PaddedFrameCamera camera(f.hood, testCameraSettings());
    OmbrionFocusFinder finder(camera, *f.device);
    EXPECT_FALSE(finder.calibrateFocusWithUV(nullptr, &f.progress));
    EXPECT_EQ(camera.exposuresStarted(), 0);
    EXPECT_TRUE(shown(f.dialogs, QStringLiteral("The camera would deliver 55680 bytes for an image of 192 x 144 pixels.")));
    EXPECT_EQ(f.hood.lamps(), 0);
    EXPECT_FALSE(f.hood.isImaging());
    EXPECT_FALSE(finder.lensCalibrated());
}

TEST(FocusFinder, WindowAndFocusMeasure)
{
    using S = OmbrionFocusFinder::Sample;
    EXPECT_EQ(OmbrionFocusFinder::selectWindow({{900, 5}, {800, 9}, {700, 9}, {600, 9}}), 0);
    EXPECT_EQ(OmbrionFocusFinder::selectWindow({{900, 9}, {800, 9}, {700, 9}, {600, 5}}), 1);
    EXPECT_EQ(OmbrionFocusFinder::selectWindow({{900, 9}, {800, 4}, {700, 4}, {600, 9}}), 0);
    EXPECT_EQ(OmbrionFocusFinder::selectWindow({{900, 9}, {800, 8}, {700, 4}, {600, 9}, S{500, 9}}), 1);

    // Two levels split evenly leave no pixel near the mean; a ramp has a
    // tenth of its central half near it.
    OstrelNative::RawImage sharp(OstrelNative::ImageSize{40, 40}, 4095);
    OstrelNative::RawImage ramp(OstrelNative::ImageSize{40, 40}, 4095);
    {
        OstrelNative::RawImageClaim a(sharp);
        OstrelNative::RawImageClaim b(ramp);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                a.row(y)[x] = (x / 5 + y / 5) % 2 ? 3000 : 500;
                b.row(y)[x] = static_cast<uint16_t>(100 * (x - 10));
            }
    }
    EXPECT_EQ(OmbrionFocusFinder::focusMeasure(sharp), 0);
    EXPECT_GT(OmbrionFocusFinder::focusMeasure(ramp), 0);
}
