// A real hood imager's working life: the polling thread that notices a lost
// camera once and stays off a reserved imager, and the calibration procedures
// and acquisitions of the set-up wizard, which a simulated imager refuses.
#include "TolvarFixtures.h"
#include "NimbraFakes.h"

#include "imagers/TolvarDeviceThread.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

// The test polls by hand through pollOnce() while the device thread runs beside it, so each
// expectation has to hold whichever of the two gets to the camera first.
TEST(TolvarPolling, ALostCameraIsReportedOnceAndNeverWhileReserved)
{
    RealHood f;
    TolvarImager& imager = f.initialized();
    TolvarDeviceThread* thread = imager.deviceThread();
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(thread->isRunning());
    std::vector<Imager*> lost;
    QObject::connect(&imager, &TolvarImager::disconnect, [&lost](Imager* which) { lost.push_back(which); });

    // The imager is claimed before the camera goes. In the other order the thread's own poll could
    // find the lost camera on an unreserved imager and report it early.
    imager.open();
    EXPECT_TRUE(thread->isDeviceClaimed());
    f.camera->connected = false;
    for (int i = 0; i < 3; ++i)
        thread->pollOnce();
    // Delivers whatever the three polls may have queued, so that an empty list means no report was
    // made, not that one is still on its way.
    QCoreApplication::processEvents();
    EXPECT_FALSE(thread->hasLostDevice());
    EXPECT_TRUE(lost.empty());

    // Closing gives up the claim while the camera is still gone, so the next poll is free to
    // notice the loss.
    imager.close();
    EXPECT_FALSE(thread->isDeviceClaimed());
    // The thread polls again within its interval; the report comes queued.
    QElapsedTimer bound;
    bound.start();
    // Ends as soon as the report arrives. The sixty seconds only turn a report that never comes
    // into a failure instead of a hang.
    while (lost.empty() && bound.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_EQ(lost.size(), 1u);
    // The camera is still lost here. Two more polls must add nothing, which keeps the list at
    // exactly one entry.
    thread->pollOnce();
    thread->pollOnce();
    QCoreApplication::processEvents();
    EXPECT_EQ(lost, std::vector<Imager*>{&imager});
    EXPECT_TRUE(thread->hasLostDevice());
}

TEST(TolvarProcedures, ASimulatedImagerRefusesEachWithItsWarning)
{
    TemporaryHome home;
    ScriptedDialogs dialogs;
    TolvarImager imager(nullptr, false);
    QWidget page;
    QProgressDialog progress;
    const QString focus = "Cannot calibrate focus in simulation.";
    const QString flat = "Cannot calibrate flat field in simulation.";
    // The call is stored, not made, so that each procedure runs inside the loop after the dialogs
    // were cleared. The parent is the widget its warning must belong to.
    struct Case
    {
        const char* name;
        std::function<bool()> run;
        QString text;
        QWidget* parent;
    };
    const Case cases[] = {
        {"UV focus", [&] { return imager.runUVFocusCalibration(&page, &progress); }, focus, &page},
        {"focus", [&] { return imager.runFocusCalibration(&page, &progress); }, focus, &page},
        // The main window (none here) carries the others.
        {"extra focus", [&] { return imager.runExtraFocusCalibration(&page, &progress); }, focus, nullptr},
        {"UV flats", [&] { return imager.runUVFlatCalibration(&page); }, flat, nullptr},
        {"white flats", [&] { return imager.runWhiteFlatCalibration(&page); }, flat, nullptr},
        {"lens flats", [&] { return imager.runLensFlatCalibration(&progress); }, flat, nullptr},
        {"dark", [&] { return imager.createDark(&progress); }, "Cannot create dark in simulation.", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        EXPECT_FALSE(c.run());
        // Stops the test here when no warning came, since first() below needs an entry.
        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_EQ(dialogs.messages().first().text, c.text);
        EXPECT_EQ(dialogs.messages().first().parent, c.parent);
    }
    EXPECT_EQ(imager.lens(), nullptr);
}

// No writeFocusCalibration() call comes before initialized() here, unlike in the live view tests.
// The refusal is silent, where the simulated imager shows a warning.
TEST(TolvarProcedures, ExtraFocusWithoutAFocusCalibrationMeasuresNothing)
{
    RealHood f;
    TolvarImager& imager = f.initialized();
    QWidget page;
    EXPECT_FALSE(imager.runExtraFocusCalibration(&page, &f.progress));
    EXPECT_TRUE(f.dialogs.messages().isEmpty());
    EXPECT_EQ(imager.lens(), nullptr);
}

TEST(TolvarProcedures, DarkCancelledHalfwayLeavesNoDarkAndNoFile)
{
    RealHood f;
    TolvarImager& imager = f.initialized();
    const QString path = imager.darkFilePath();
    int polls = 0;
    // Cancel once half of the twenty seconds went by on the device clock.
    const auto start = f.clock.now();
    // A zero interval fires whenever events are processed, so the watcher gets its turn only if
    // createDark() keeps processing them while it exposes.
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        ++polls;
        // The full dark is 20000 ms, so 10000 ms on the fixture's clock is its middle.
        if (f.clock.elapsedMilliseconds(start) >= 10000)
            f.progress.cancel();
    });
    watcher.start(0);
    EXPECT_FALSE(imager.createDark(&f.progress));
    EXPECT_EQ(imager.dark(), nullptr);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(f.hood.isImaging());
    // Without a single poll the cancel could not have come from the watcher, and the refusal above
    // would have some other cause.
    EXPECT_GT(polls, 0);
}

TEST(TolvarProcedures, DarkIsTakenAndStored)
{
    RealHood f;
    TolvarImager& imager = f.initialized();
    ASSERT_TRUE(imager.createDark(&f.progress));
    ASSERT_NE(imager.dark(), nullptr);
    EXPECT_EQ(imager.dark()->exposureTime(), 20000u);
    EXPECT_TRUE(QFile::exists(imager.darkFilePath()));
    EXPECT_FALSE(f.hood.isImaging());
}

TEST(TolvarReconnection, APresentControllerAnswersAndAMissingOneAsksUntilCancel)
{
    RealHood f;
    TolvarImager& imager = f.initialized();
    EXPECT_TRUE(imager.ensureDeviceConnected());
    EXPECT_TRUE(f.dialogs.messages().isEmpty());

    imager.releaseHardware();
    // The answer is set beforehand because the box opens and is answered inside
    // ensureDeviceConnected().
    f.dialogs.answer(QMessageBox::Cancel);
    EXPECT_FALSE(imager.ensureDeviceConnected());
    ASSERT_EQ(f.dialogs.messages().size(), 1);
    EXPECT_EQ(f.dialogs.messages().first().text, "Could not find device.\nPlease make sure it is turned on and plugged in.");

    // OK makes a new controller, which answers.
    f.dialogs.clear();
    f.dialogs.answer(QMessageBox::Ok);
    EXPECT_TRUE(imager.ensureDeviceConnected());
    // One box only: the controller made after OK answered, so the question was not put again.
    EXPECT_EQ(f.dialogs.messages().size(), 1);
    EXPECT_NE(imager.device(), nullptr);
}

TEST(TolvarLiveView, PreviewsUnderTheEpiLampUntilContinueThenDark)
{
    RealHood f;
    // Written before initialized(), so that the calibration is already there when the imager is
    // set up.
    f.writeFocusCalibration();
    TolvarImager& imager = f.initialized();
    OmbrionApplication chemi(QStringLiteral("Chemi"), 0, 0);
    FakeRunState state;
    uint8_t lampsWhileLive = 0;
    // The positioning page's Run Protocol after the third picture.
    f.camera->setExposureStartHook([&](int started) {
        // Sampled at the start of each exposure, while live view is running. The value checked
        // below is the last one taken.
        lampsWhileLive = f.hood.lamps();
        if (started == 3)
            imager.setContinueRequested(true);
    });
    // False means that live view ended without an error. The failed frame in the next test gives
    // true and leaves a text in lastError().
    EXPECT_FALSE(imager.runLiveView(12.0f, &chemi, state));
    EXPECT_EQ(lampsWhileLive, 0x01);
    int previews = 0;
    // Posts without a picture are passed over. Exposures one and two each give a preview, so the
    // count is 2.
    for (const PostedUpdate& p : state.posts)
        previews += p.hasPreview ? 1 : 0;
    // The third exposure was under way when Continue came; it is not shown.
    EXPECT_EQ(previews, 2);
    EXPECT_EQ(f.hood.lamps(), 0);
    EXPECT_FALSE(f.hood.isImaging());
}

// A frame that fails in live view is aborted while its buffer is still held,
// which is before the way out switches the lamps off.
TEST(TolvarLiveView, AFailedFrameIsAbortedBeforeTheLampsGoOff)
{
    using Fault = OstrelNative::SimulatedHoodCamera::Fault;
    // The camera can fail by the status it returns or by an exception during readout, and both
    // must end in the same abort and clean-up.
    for (const Fault fault : {Fault::FailedStatus, Fault::ReadoutThrows}) {
        SCOPED_TRACE(fault == Fault::FailedStatus ? "failed status" : "readout throws");
        RealHood f;
        f.writeFocusCalibration();
        TolvarImager& imager = f.initialized();
        OmbrionApplication chemi(QStringLiteral("Chemi"), 0, 0);
        FakeRunState state;
        f.camera->failNextExposures(1, fault);
        std::vector<uint8_t> lampsAtAbort;
        // Records the lamps at the moment of the abort. One entry of 0x01 proves a single abort
        // with the lamp still on; lamps switched off first would leave 0x00.
        f.camera->onExposureAborted = [&] { lampsAtAbort.push_back(f.hood.lamps()); };
        EXPECT_TRUE(imager.runLiveView(12.0f, &chemi, state));
        // Only one exposure is set to fail, so a live view that carried on after it would have
        // started a second.
        EXPECT_EQ(f.camera->exposuresStarted(), 1);
        EXPECT_EQ(lampsAtAbort, std::vector<uint8_t>{0x01});
        EXPECT_FALSE(imager.lastError().isEmpty());
        EXPECT_EQ(f.hood.lamps(), 0);
        EXPECT_FALSE(f.hood.isImaging());
    }
}
