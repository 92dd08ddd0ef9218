/*
 * Tests the polling of a Nimbra controller for status changes, button presses and loss of the
 * device, and how the thread and the imager share the controller. Most tests never start the
 * thread: they call beginPolling and pollOnce themselves and advance a manual clock, which makes
 * the times exact. The scripted controller returns the status that its script gives for the
 * current time. Two tests run the real thread, with generous time limits that only a hang should
 * reach.
 */
#include "ScopedDeviceClock.h"
#include "TrayFakes.h"

#include "imagers/NimbraDeviceThread.h"
#include "imagers/NimbraImager.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

using Script = ScriptedSenseController::Script;

// Collects what the thread signals. The lambdas have no receiver object, so they run directly in
// the emitting thread and need no event loop. They capture this, so a Recorder must stay in place
// and alive while polling goes on.
struct Recorder
{
    explicit Recorder(NimbraDeviceThread& thread)
    {
        QObject::connect(&thread, &NimbraDeviceThread::buttonTriggered, [this](unsigned long s) {
            buttons.push_back({OstrelNative::deviceClock().elapsedMilliseconds(start), s});
        });
        QObject::connect(&thread, &NimbraDeviceThread::statusChanged,
                         [this](unsigned long now, unsigned long before) { changes.push_back({now, before}); });
        QObject::connect(&thread, &NimbraDeviceThread::disconnect, [this] { ++disconnects; });
    }
    // Read at construction, so the manual clock must be installed before the Recorder is made;
    // button times count from here.
    OstrelNative::Clock::TimePoint start = OstrelNative::deviceClock().now();
    std::vector<std::pair<int64_t, unsigned long>> buttons;
    std::vector<std::pair<unsigned long, unsigned long>> changes;
    int disconnects = 0;
};

// Runs the loop's steps in the test's thread: the start, then a poll every
// 100 ms of the manual clock until the given time.
void pollUntil(NimbraDeviceThread& thread, ScopedDeviceClock& clock, int64_t endMs)
{
    // beginPolling comes first because it reads the reference status that later polls are compared
    // with. An end of 2000 gives polls at 0, 100 and so on up to 1900.
    const auto start = clock.now();
    thread.beginPolling();
    while (clock.elapsedMilliseconds(start) < endMs) {
        thread.pollOnce();
        clock.advance(std::chrono::milliseconds(NimbraDeviceThread::kPollIntervalMs));
    }
}

} // namespace

// A change is reported as the new status and the one before it, and only if it lasts.
TEST(NimbraDeviceThread, ReportsOnlyStatusChangesThatHold)
{
    struct Case
    {
        const char* what;
        Script script;
        std::vector<std::pair<unsigned long, unsigned long>> expected;
    };
    // Script entries are a time in milliseconds and the status from then on. In the first case the
    // poll at 300 sees 0x0C and the one at 400 sees 0x1C again, so nothing is reported. In the
    // last case the second change is paired with 0x18, the status reported before it, and not with
    // the first reading.
    const Case cases[] = {
        {"a door that bounces open and shut within 200 ms", {{0, 0x1C}, {300, 0x0C}, {350, 0x1C}}, {}},
        {"a tray pulled out for good", {{0, 0x1C}, {300, 0x18}}, {{0x18, 0x1C}}},
        {"two changes that hold", {{0, 0x1C}, {300, 0x18}, {1000, 0x418}}, {{0x18, 0x1C}, {0x418, 0x18}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clock, controller, thread and recorder are new for each case and depend on each other in
        // this order.
        ScopedDeviceClock clock;
        ScriptedSenseController controller;
        controller.setScript(c.script);
        NimbraDeviceThread thread(&controller);
        Recorder recorded(thread);
        pollUntil(thread, clock, 2000);
        EXPECT_EQ(recorded.changes, c.expected);
        EXPECT_TRUE(recorded.buttons.empty());
        EXPECT_EQ(recorded.disconnects, 0);
    }
}

TEST(NimbraDeviceThread, HeldButtonRepeatsAboutOnceASecondButNotInTheFirst)
{
    ScopedDeviceClock clock;
    ScriptedSenseController controller;
    // 0x5C is the 0x1C of the other tests with the bit 0x40 added, which marks the pressed button.
    controller.setScript({{0, 0x5C}});
    NimbraDeviceThread thread(&controller);
    Recorder recorded(thread);
    // The last poll is at 3400, so the presses at 1000, 2000 and 3000 fit and a fourth at 4000
    // does not.
    pollUntil(thread, clock, 3500);
    ASSERT_EQ(recorded.buttons.size(), 3u);
    EXPECT_EQ(recorded.buttons[0].first, 1000);
    EXPECT_EQ(recorded.buttons[1].first, 2000);
    EXPECT_EQ(recorded.buttons[2].first, 3000);
    for (const auto& press : recorded.buttons)
        EXPECT_EQ(press.second, 0x5Cu);
    // A pressed button is no status change.
    EXPECT_TRUE(recorded.changes.empty());
}

// While the device is claimed, pollOnce must not touch the controller, as the claimant is using
// it.
TEST(NimbraDeviceThread, ClaimedControllerIsLeftAloneAndPollingResumesFromTheLastReport)
{
    ScopedDeviceClock clock;
    ScriptedSenseController controller;
    controller.setScript({{0, 0x1C}, {500, 0x18}});
    NimbraDeviceThread thread(&controller);
    Recorder recorded(thread);
    thread.beginPolling();
    thread.claimDevice();
    // Counted after beginPolling, which has already read the reference status 0x1C.
    const int readsBefore = controller.reads;
    // Ten steps of 100 ms take the clock to 1000, past the change at 500, without a single read.
    for (int i = 0; i < 10; ++i) {
        thread.pollOnce();
        clock.advance(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(controller.reads, readsBefore);
    EXPECT_TRUE(recorded.changes.empty());
    thread.releaseDevice();
    // The first poll after the release finds 0x18 and compares it with the 0x1C read before the
    // claim, so a change made in the meantime is not lost.
    thread.pollOnce();
    EXPECT_EQ(recorded.changes, (std::vector<std::pair<unsigned long, unsigned long>>{{0x18, 0x1C}}));
}

TEST(NimbraDeviceThread, VanishedControllerDisconnectsOnceAndTheRunningThreadStopsPromptly)
{
    // In the test's thread: a failing first read and a failing poll each count once.
    {
        ScopedDeviceClock clock;
        ScriptedSenseController controller;
        controller.gone = true;
        NimbraDeviceThread thread(&controller);
        Recorder recorded(thread);
        // The first read fails and so do the polls up to 400 ms, yet the loss is signalled once.
        pollUntil(thread, clock, 500);
        EXPECT_EQ(recorded.disconnects, 1);
        EXPECT_TRUE(thread.hasLostDevice());
    }
    // The real loop on the steady clock: the signal arrives queued, the
    // thread keeps idling, and deleting it joins it (the bound is far above
    // any loaded machine's join: it fails only a join that waits for more than
    // the thread's own short waits).
    ScriptedSenseController controller;
    int disconnects = 0;
    QElapsedTimer timer;
    {
        NimbraDeviceThread thread(&controller);
        // Lives in the test's thread, so the queued signal is delivered by processEvents there and
        // the counter is changed in that thread only.
        QObject receiver;
        QObject::connect(&thread, &NimbraDeviceThread::disconnect, &receiver, [&disconnects] { ++disconnects; },
                         Qt::QueuedConnection);
        thread.start();
        controller.gone = true;
        QElapsedTimer bound;
        bound.start();
        while (disconnects == 0 && bound.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(thread.isRunning());
        // Started as the last statement of the block, so it measures the thread's destructor,
        // which has to stop and join the loop.
        timer.start();
    }
    EXPECT_LT(timer.elapsed(), 30000);
    QCoreApplication::processEvents();
    EXPECT_EQ(disconnects, 1);
}

// Polling may start while the imager is open. The thread then has to respect the existing claim
// until close() gives the controller back.
TEST(NimbraDeviceThread, ImagersClaimPassesToTheThreadWhenPollingStarts)
{
    auto device = std::make_unique<ScriptedSenseController>();
    // Kept to watch the read counter after the imager takes ownership; not to be used once the
    // imager is deleted.
    ScriptedSenseController* controller = device.get();
    auto imager = std::make_unique<NimbraImager>(std::move(device), [](const std::string&) {
        return std::unique_ptr<OstrelNative::Camera>(std::make_unique<FakeNimbraCamera>(16, 120, "CAM-7"));
    });
    imager->open();
    const int readsWhileOpen = controller->reads;
    imager->startPolling();
    EXPECT_TRUE(imager->isPolling());
    EXPECT_TRUE(imager->isOpen());
    EXPECT_THROW(imager->open(), OstrelNative::Exception);
    // Open, the thread has not even read the reference status.
    EXPECT_EQ(controller->reads, readsWhileOpen);

    imager->close();
    EXPECT_FALSE(imager->isOpen());
    QElapsedTimer bound;
    bound.start();
    // Three further reads show that the loop really runs again after the close, and not just that
    // one late read came through.
    const int readsAfterClose = controller->reads;
    while (controller->reads < readsAfterClose + 3 && bound.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_GE(controller->reads, readsAfterClose + 3);
    // Opening must also work while the thread is polling, by claiming the controller from it.
    imager->open();
    EXPECT_TRUE(imager->isOpen());
    imager->close();

    // Deleting the imager stops and joins the thread before its controller goes.
    QElapsedTimer timer;
    timer.start();
    imager.reset();
    EXPECT_LT(timer.elapsed(), 30000);
}
