// The run states of the hood imagers: the gel positioning that may change the
// protocol's image area, and the imaging state that picks the series or the
// single image, keeps the lens after positioning and reports failures in the
// imager's own words.
#include "ProtocolRunFakes.h"
#include "ScriptedDialogs.h"

#include "protocols/Application.h"
#include "protocols/StateMachine.h"
#include "protocols/StateMachineState.h"
#include "protocols/TolvarImagerIF.h"
#include "system/Exception.h"

#include <gtest/gtest.h>

using namespace LumistoTest;

namespace {

// Writes each operation down as one line of text, arguments included, so a test can compare both
// the choice of operation and its order. The list has no lock: read it after the run has ended.
class FakeHoodImager : public FakeImager, public TolvarImagerIF
{
public:
    using FakeImager::FakeImager;

    bool runLiveView(float fieldWidth, const Application*, ImagerRunState&) override
    {
        // Whole widths print without decimals, so 12.0f becomes "live 12".
        calls << QStringLiteral("live %1").arg(fieldWidth);
        return failLive;
    }
    bool acquireWithExposureSearch(bool automatic, int mode, float fieldWidth, const Application*,
                                   ImagerRunState& state, bool moveLens, int manualMs) override
    {
        // Flags print as 0 or 1. A manual exposure of 1.5 seconds over a width of 11 with the lens
        // moved reads "image 0 1 11 1 1500", where the second number is the mode.
        calls << QStringLiteral("image %1 %2 %3 %4 %5").arg(automatic).arg(mode).arg(fieldWidth).arg(moveLens).arg(manualMs);
        if (!failText.isEmpty()) {
            // The text is stored before true is returned, because the imaging state shows the
            // imager's last error. No result is posted in this case.
            fail(failText);
            return true;
        }
        postResult(state);
        return false;
    }
    bool acquireSeries(double first, double last, int count, float fieldWidth, const Application*,
                       ImagerRunState& state, bool moveLens) override
    {
        calls << QStringLiteral("series %1 %2 %3 %4 %5").arg(first).arg(last).arg(count).arg(fieldWidth).arg(moveLens);
        postResult(state);
        return false;
    }
    // Gives each gel type a width that is easy to recognise: type 1 is 11 and type 2 is 12, the
    // same values the tests put into the settings.
    float gelTypeFieldWidth(int gelType) const override { return 10.0f + gelType; }
    float currentFieldSize(const Application*) override { return fieldSize; }
    void waitForCameraTemperature(QWidget*) override
    {
        // A failure by exception rather than by return value, which takes another path to the
        // user: its message appears under the plain title "Error".
        if (coolingFails)
            throw OstrelNative::Exception(QStringLiteral("The camera does not cool."));
    }
    void setContinueRequested(bool) override {}

    QStringList calls;
    bool failLive = false;
    QString failText;
    float fieldSize = -1.0f;
    bool coolingFails = false;
};

// Plays a whole run without a window and returns the state it ended in. The machine is local, so
// the function has to wait for the end before it goes out of scope.
EStateMachineThreadState runAll(FakeRunHost& host, Imager& imager, bool positionGel)
{
    StateMachine machine;
    // Nobody else takes the updates here, so they are deleted on arrival; otherwise the posted
    // images would leak.
    QObject::connect(&machine, &StateMachine::updateProgress, [](StateProgressUpdate* update) { delete update; });
    machine.buildStates(&host, &imager, positionGel);
    machine.playMachine();
    // Both ends are accepted, so a failed run does not use up the whole minute; the caller tells
    // success from failure by the returned state.
    EXPECT_TRUE(processUntil([&] {
        return machine.threadState() == MachineIdle || machine.threadState() == MachineStopped;
    }));
    return machine.threadState();
}

} // namespace

TEST(HoodRunStates, PositioningComesOnlyWithPositionGel)
{
    for (int type : {2, 3}) {
        for (bool positionGel : {false, true}) {
            FakeRunHost host(type);
            FakeHoodImager imager(type);
            StateMachine machine;
            machine.buildStates(&host, &imager, positionGel);
            QList<int> kinds;
            for (StateMachineState* state : machine.states())
                kinds << state->kind();
            // Positioning adds kind 1 in front and leaves the remaining kinds and their order as
            // they are. The states are only built here, not played.
            EXPECT_EQ(kinds, positionGel ? (QList<int>{1, 2, 3, 4, 5}) : (QList<int>{2, 3, 4, 5}));
            EXPECT_EQ(machine.states().first()->name(), positionGel ? "Position\nYour Gel" : "Imaging");
        }
    }
}

TEST(HoodRunStates, ThePlacedLensBecomesTheImageAreaOnlyWhenItMovedEnough)
{
    struct Case
    {
        float fieldSize;
        float width;
        int gelId;
    };
    // The settings start at width 12.0 with gel type 2. A lens at 12.05 is off by 0.05 and changes
    // nothing; one at 12.2 is off by 0.2, so the width becomes 12.2 and the gel id 1. A negative
    // size is no measurement and is ignored.
    const Case cases[] = {
        {12.05f, 12.0f, 2}, // within a millimetre: the gel type stays
        {12.2f, 12.2f, 1},  // a custom area of the new width
        {-1.0f, 12.0f, 2},  // the lens cannot tell
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fieldSize);
        ScriptedDialogs dialogs;
        FakeRunHost host(2);
        host.settings.setGelId(2);
        host.settings.setImageAreaWidth(12.0f);
        // With detection, analysis and report off, the run consists of positioning and imaging,
        // and the host needs no document.
        host.settings.setEnableDetection(false);
        host.settings.setEnableMwAnalysis(false);
        host.settings.setEnableReport(false);
        host.settings.setPositionGel(true);
        host.settings.setExposureMode(1);
        host.settings.setExposureTime(1.5);
        FakeHoodImager imager(2);
        imager.fieldSize = c.fieldSize;
        EXPECT_EQ(runAll(host, imager, true), MachineIdle);
        EXPECT_FLOAT_EQ(host.settings.imageAreaWidth(), c.width);
        EXPECT_EQ(host.settings.gelId(), c.gelId);
        // Live view over the gel type's field; imaging after it leaves the lens alone.
        ASSERT_EQ(imager.calls.size(), 2);
        EXPECT_EQ(imager.calls[0], "live 12");
        EXPECT_TRUE(imager.calls[1].startsWith("image 0 ")) << imager.calls[1].toStdString();
        // The 0 says that the lens is not moved again, and 1500 is the exposure time of 1.5
        // seconds in milliseconds. The width between start and end is left out of the comparison,
        // since it can differ from case to case.
        EXPECT_TRUE(imager.calls[1].endsWith(" 0 1500")) << imager.calls[1].toStdString();
    }
}

TEST(HoodRunStates, ImagingChoosesTheOperationAndReportsFailures)
{
    struct Case
    {
        const char* name;
        int type;
        int mode;
        QString failText;
        bool coolingFails;
        QString call;
        EStateMachineThreadState end;
        QString title;
    };
    // Mode 0 is automatic exposure, 1 manual and 2 the series. The image calls read automatic,
    // search mode, width, lens moved and milliseconds; the series call reads first time, last
    // time, count, width and lens moved.
    const Case cases[] = {
        {"automatic", 2, 0, {}, false, "image 1 1 11 1 1500", MachineIdle, {}},
        {"series", 3, 2, {}, false, "series 10 60 6 11 1", MachineIdle, {}},
        {"failed on the KQ+", 2, 1, "Door has been opened during imaging!\nCanceling operation.", false,
         "image 0 1 11 1 1500", MachineStopped, "Tolvar KQ+ Error"},
        {"failed on the KQT+", 3, 1, "Unknown Error", false, "image 0 1 11 1 1500", MachineStopped,
         "Brannoc KQT+ Error"},
        {"camera does not cool", 3, 1, {}, true, {}, MachineStopped, "Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialogs dialogs;
        FakeRunHost host(c.type);
        host.settings.setGelId(1);
        host.settings.setImageAreaWidth(11.0f);
        host.settings.setExposureMode(c.mode);
        host.settings.setAutoExposureMode(1);
        host.settings.setExposureTime(1.5);
        host.settings.setFirstImageTime(10);
        host.settings.setLastImageTime(60);
        host.settings.setSamImageCount(6);
        host.settings.setEnableDetection(false);
        host.settings.setEnableMwAnalysis(false);
        host.settings.setEnableReport(false);
        FakeHoodImager imager(c.type);
        imager.failText = c.failText;
        imager.coolingFails = c.coolingFails;
        // No positioning comes before imaging here, so the lens has to be driven to the field: the
        // expected image and series calls carry a 1 for the lens.
        EXPECT_EQ(runAll(host, imager, false), c.end);
        // For the camera that does not cool the list must be empty: the temperature is awaited
        // before the exposure, and the failure keeps the operation from starting.
        EXPECT_EQ(imager.calls, c.call.isEmpty() ? QStringList() : QStringList{c.call});
        if (c.title.isEmpty()) {
            EXPECT_TRUE(dialogs.messages().isEmpty());
        } else {
            ASSERT_EQ(dialogs.messages().size(), 1);
            // An error from the imager appears under the name of its model, which differs between
            // types 2 and 3.
            EXPECT_EQ(dialogs.messages().first().title, c.title);
            EXPECT_EQ(dialogs.messages().first().text,
                      c.coolingFails ? QStringLiteral("The camera does not cool.") : c.failText);
        }
        // Unlike the Nimbra family, no fault is cleared after a failure.
        EXPECT_EQ(imager.resets, 0);
    }
}
