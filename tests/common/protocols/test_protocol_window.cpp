/*
 * Drives ProtocolWindow without hardware: a fake imager manager supplies the imagers, scripted
 * dialogs answer the message boxes, and a recording shell window keeps the documents that runs
 * open. Clicking Run makes the checks, opens the imager and starts a StateMachine; the fake's
 * activation and acquisition hooks then decide what the run sees. Where a test must act in the
 * middle of a run, the hook raises an atomic flag and waits, and the test processes events until
 * it sees the flag. The manager's open and close counts show whether a run gave the imager back.
 */
#include "FakeApplicationWindow.h"
#include "ProtocolRunFakes.h"
#include "ScriptedDialogs.h"

#include "document/ScanDataItem.h"
#include "protocols/Application.h"
#include "protocols/StateMachine.h"
#include "protocols/StateMachineState.h"
#include "protocols/ui/ButtonStyleSheet.h"
#include "protocols/ui/ImagePushButton.h"
#include "protocols/ui/ProtocolWindow.h"
#include "protocols/ui/RunStatusLineWidget.h"
#include "protocols/ui/RunStatusWidget.h"
#include "settings/ProductName.h"
#include "views/ImageZoomViewWidget.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace LumistoTest;

namespace {

// U+2122 is the trade mark sign, filled into the expected titles through their %1 placeholder.
const QChar kTM(0x2122);

// Keeps the documents a run opens, as the shell's document windows would.
class RecordingApplicationWindow : public FakeApplicationWindow
{
public:
    // The list owns the documents, so a test may look at them until this window goes, but must not
    // delete them.
    ~RecordingApplicationWindow() override { qDeleteAll(opened); }
    DocumentWindow* createDocumentWindow(ScanDataItem* document, bool, bool) override
    {
        // Appended in the order the runs finish, so last() is the newest result.
        opened.append(document);
        return windowOf(document);
    }
    bool closeProtocolWindow(ProtocolWindow*) override { return true; }
    QList<ScanDataItem*> opened;
};

// One window with one imager of the same type, ready to run. The members are built in the order
// they are declared, which matters here: the manager must exist before the imager reference is
// taken from it, and the shell window before the ProtocolWindow that is given its address.
struct RunFixture
{
    explicit RunFixture(int type, const ProtocolSettings& settings) : imager(manager.add(type))
    {
        window = new ProtocolWindow(settings, QStringLiteral("Gel"), QString(), false, false, &main);
    }
    explicit RunFixture(int type) : RunFixture(type, ProtocolSettings(type)) {}
    // Runs before the members are destroyed, so the window goes while the shell, the imager and
    // the dialogs are still there.
    ~RunFixture() { delete window; }

    // True once the window has let go of the run and the machine's thread has come to rest. It is
    // false before the first run, when there is no machine. The machine stays after a run, so
    // before a second one this is already true: wait for the new run to get under way first.
    bool ended() const
    {
        StateMachine* machine = window->stateMachine();
        return machine && !window->isRunning() &&
               (machine->threadState() == MachineIdle || machine->threadState() == MachineStopped);
    }
    void runToEnd()
    {
        window->onRunClicked();
        // A timeout here leaves this function but not the calling test, so callers still have to
        // check that a result is there.
        ASSERT_TRUE(processUntil([this] { return ended(); }));
    }

    ScriptedDialogs dialogs;
    RecordingApplicationWindow main;
    FakeImagerManager manager;
    // Owns the imager that the next member refers to.
    FakeImager& imager;
    ProtocolWindow* window = nullptr;
};

} // namespace

TEST(ProtocolWindow, EditingTitleAndClosing)
{
    ScriptedDialogs dialogs;
    RecordingApplicationWindow main;
    FakeImagerManager manager;
    FakeImager& imager = manager.add(1);
    // QPointer becomes null when the window is destroyed, which is how the test tells a refused
    // close from a real one.
    QPointer<ProtocolWindow> window =
        new ProtocolWindow(ProtocolSettings(1), QStringLiteral("Gel"), QString(), false, false, &main);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Gel - Vostrin Nimbra%1 Imager").arg(kTM));
    EXPECT_FALSE(window->isModified());
    // The edit goes through the settings object and not through the window, which still has to
    // notice it.
    window->protocolSettings()->setBandSensitivity(77);
    EXPECT_TRUE(window->isModified());
    window->setSaved();
    EXPECT_FALSE(window->isModified());
    // The title takes the file name from the path and drops the folder.
    window->setFilePath(QStringLiteral("/tmp/folder/Blots.ptl"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Blots.ptl - Vostrin Nimbra%1 Imager").arg(kTM));
    window->updateWindowTitle(true);
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral(" (Read-Only)")));

    // A run holds the imager: the window refuses to close until it ends.
    std::atomic<bool> entered{false};
    // Keeps the run inside activation until it is stopped or skipped, so the checks below are made
    // while the imager is in use.
    imager.activation = [&](FakeImager&, ImagerRunState& state) {
        waitForStopOrSkip(state, entered);
        return false;
    };
    window->onRunClicked();
    // Waiting for the hook, and not just for the click to return, makes sure that the run has
    // reached the imager.
    ASSERT_TRUE(processUntil([&] { return entered.load(); }));
    EXPECT_TRUE(window->isRunning());
    // A second Run while one runs starts nothing.
    StateMachine* machine = window->stateMachine();
    window->onRunClicked();
    EXPECT_EQ(manager.opened, 1);
    EXPECT_EQ(window->stateMachine(), machine);
    EXPECT_FALSE(window->close());
    EXPECT_FALSE(window.isNull());
    window->stateMachine()->stopMachine();
    ASSERT_TRUE(processUntil([&] { return !window->isRunning(); }));
    // One open and one close: the refused second click took no further imager.
    EXPECT_EQ(manager.closed, 1);
    EXPECT_TRUE(main.opened.isEmpty());
    EXPECT_TRUE(window->close());
    // Closing merely schedules the deletion. No event loop returns here to carry it out, so the
    // posted delete is sent by hand; otherwise the pointer would still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

// The checks fall into two groups. A missing application, a bad signal accumulation setup and a
// missing calibration stop the run before the imager is opened; an open door and a refused
// application are found after that, so the imager has to be closed again.
TEST(ProtocolWindow, ChecksBeforeARun)
{
    struct Case
    {
        const char* name;
        int type;
        // Called after the window is built, so it changes the window's live settings and the
        // imager in place.
        std::function<void(ProtocolSettings&, FakeImager&, ScriptedDialogs&)> prepare;
        // Empty means that the window itself must show no message.
        QString title;
        QMessageBox::StandardButtons buttons;
        // Also the expected number of closes, since an imager that was opened has to be given back
        // whether the run was refused or went through.
        int opened;
        bool runs;
    };
    const Case cases[] = {
        {"no application for the tray imager", 4,
         [](ProtocolSettings& p, FakeImager&, ScriptedDialogs&) { p.setApplication(nullptr); },
         QStringLiteral("No Application Selected"), QMessageBox::Ok, 0, false},
        {"signal accumulation without images", 1,
         [](ProtocolSettings& p, FakeImager&, ScriptedDialogs&) {
             p.setExposureMode(2);
             p.setFirstImageTime(10);
             p.setLastImageTime(60);
             // The times 10 and 60 are in order, which leaves the image count of 0 as the reason
             // for the refusal.
             p.setSamImageCount(0);
         },
         QStringLiteral("Invalid Signal Accumulation Setup"), QMessageBox::Ok, 0, false},
        {"an uncalibrated imager", 1, [](ProtocolSettings&, FakeImager& i, ScriptedDialogs&) { i.calibrationOk = false; },
         QString(), QMessageBox::NoButton, 0, false},
        {"door open, cancelled", 1,
         [](ProtocolSettings&, FakeImager& i, ScriptedDialogs& d) {
             i.doorOpenChecks = 1;
             // The answer has to be queued before Run is clicked, because the message box comes up
             // during that click.
             d.answer(QMessageBox::Cancel);
         },
         QStringLiteral("Door Open"), QMessageBox::Retry | QMessageBox::Cancel, 1, false},
        {"door open, closed and retried", 1,
         [](ProtocolSettings&, FakeImager& i, ScriptedDialogs& d) {
             // One open report and a Retry: the next check passes and the run goes ahead, where
             // Cancel in the row above ends it.
             i.doorOpenChecks = 1;
             d.answer(QMessageBox::Retry);
         },
         QStringLiteral("Door Open"), QMessageBox::Retry | QMessageBox::Cancel, 1, true},
        {"an application the imager refuses", 1,
         [](ProtocolSettings&, FakeImager& i, ScriptedDialogs&) { i.applicationOk = false; }, QString(),
         QMessageBox::NoButton, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunFixture run(c.type);
        c.prepare(*run.window->protocolSettings(), run.imager, run.dialogs);
        run.window->onRunClicked();
        // A refused run is over when the click returns; a started one goes on and must be waited
        // for before the counts are read.
        if (c.runs) {
            ASSERT_TRUE(processUntil([&] { return run.ended(); }));
        }
        EXPECT_EQ(run.manager.opened, c.opened);
        EXPECT_EQ(run.manager.closed, c.opened);
        // The machine is made after the checks have passed, so a refusal leaves none behind.
        EXPECT_EQ(run.window->stateMachine() != nullptr, c.runs);
        EXPECT_FALSE(run.window->isRunning());
        if (c.title.isEmpty()) {
            EXPECT_TRUE(run.dialogs.messages().isEmpty());
        } else {
            ASSERT_FALSE(run.dialogs.messages().isEmpty());
            EXPECT_EQ(run.dialogs.messages()[0].title, c.title);
            EXPECT_EQ(run.dialogs.messages()[0].buttons, c.buttons);
        }
    }
}

TEST(ProtocolWindow, ARunOpensItsResultAndAStoppedRunNothing)
{
    // A normal run: the image becomes a document named for the run.
    {
        RunFixture run(1);
        run.window->protocolSettings()->setExposureMode(0);
        // Posts a preview and then the final image, the least a run needs here to end with a
        // document.
        run.imager.acquisition = [](FakeImager&, ImagerRunState& state) {
            FakeImager::postPreview(state);
            FakeImager::postResult(state);
            return false;
        };
        run.runToEnd();
        ASSERT_EQ(run.main.opened.size(), 1);
        ScanDataItem* document = run.main.opened[0];
        EXPECT_EQ(document->name(), QStringLiteral("Image"));
        EXPECT_EQ(document->channelCount(), 1);
        EXPECT_EQ(document->protocolSettings()->imagerType(), 1);
        // The document has been passed to the shell, and the window no longer refers to it.
        EXPECT_EQ(run.window->resultDocument(), nullptr);
        EXPECT_EQ(run.manager.closed, 1);
        EXPECT_TRUE(run.dialogs.messages().isEmpty());
        // The preview dropped its image when the run ended.
        EXPECT_FALSE(run.window->previewView()->hasImage());
    }
    // Stopped during activation, during imaging after a result came, or
    // skipped before any image: nothing opens and the imager is released.
    struct Case
    {
        const char* name;
        bool inActivation;
        bool skip;
        QString message;
    };
    const Case cases[] = {
        {"stopped during activation", true, false, QString()},
        {"stopped during imaging", false, false, QString()},
        {"imaging skipped before an image", false, true, QStringLiteral("Imaging failed: no image was acquired.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunFixture run(1);
        // The hooks refer to this flag, which is destroyed before the fixture is, so the run has
        // to be over by the end of the loop body. The wait for ended() sees to that.
        std::atomic<bool> entered{false};
        auto wait = [&](FakeImager&, ImagerRunState& state) {
            waitForStopOrSkip(state, entered);
            return false;
        };
        if (c.inActivation) {
            run.imager.activation = wait;
        } else {
            // The row is copied into the hook, while the flag is shared by reference.
            run.imager.acquisition = [&, c](FakeImager&, ImagerRunState& state) {
                FakeImager::postPreview(state);
                // For a stop the result is posted first, to show that an image already received is
                // thrown away. For a skip none is posted, and the run ends with the message that
                // no image was acquired.
                if (!c.skip)
                    FakeImager::postResult(state);
                waitForStopOrSkip(state, entered);
                return false;
            };
        }
        run.window->onRunClicked();
        ASSERT_TRUE(processUntil([&] { return entered.load(); }));
        if (c.skip)
            run.window->onSkipAndContinue();
        else
            run.window->stateMachine()->stopMachine();
        ASSERT_TRUE(processUntil([&] { return run.ended(); }));
        EXPECT_TRUE(run.main.opened.isEmpty());
        EXPECT_EQ(run.window->resultDocument(), nullptr);
        EXPECT_EQ(run.manager.closed, 1);
        // Skipping lets the machine finish its course and go idle, even with no image; stopping
        // leaves it in the stopped state.
        EXPECT_EQ(run.window->stateMachine()->threadState(), c.skip ? MachineIdle : MachineStopped);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(run.dialogs.messages().isEmpty());
        } else {
            ASSERT_EQ(run.dialogs.messages().size(), 1);
            EXPECT_EQ(run.dialogs.messages()[0].title, productName());
            EXPECT_EQ(run.dialogs.messages()[0].text, c.message);
        }
    }
}

// The user ticks "Horizontal Flip" during one run's activation; the next
// run of the same window starts unticked and its result is not mirrored.
TEST(ProtocolWindow, AFlipTickedInOneRunDoesNotMirrorTheNext)
{
    RunFixture run(1);
    run.window->protocolSettings()->setExposureMode(0);
    std::atomic<bool> entered{false};
    // Holds the run in activation, which gives the test time to tick the box before imaging
    // starts.
    run.imager.activation = [&](FakeImager&, ImagerRunState& state) {
        waitForStopOrSkip(state, entered);
        return false;
    };
    // A result whose first column alone is bright.
    run.imager.acquisition = [](FakeImager&, ImagerRunState& state) {
        auto* update = new StateProgressUpdate;
        update->result.reset(ScanImage::newScanImage(64, 48, 4095, true));
        OstrelNative::RawImageClaim claim(update->result->rawImage());
        // One bright column at the edge shows a mirror plainly: column x moves to 63 - x in an
        // image 64 wide, so the bright one goes from 0 to 63.
        for (int y = 0; y < claim.height(); ++y)
            for (int x = 0; x < claim.width(); ++x)
                claim.setPixel(x, y, x == 0 ? 4000 : 100);
        state.emitUpdateProgress(update);
        return false;
    };
    // Fetched once and used for both runs, as the window and its status line stay the same.
    QCheckBox* flip = run.window->runStatus()->statusLine()->flipCheckBox();
    // Pictures of the run panel for a look by eye, when asked for.
    const QString shots = qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        run.window->resize(1366, 768);
        run.window->show();
    }
    // Looks along row 10 alone, which is enough because the rows are alike. Gives -1 when no pixel
    // has exactly 4000, so an image that was rescaled would not pass for either position.
    auto brightColumn = [](ScanDataItem* document) {
        OstrelNative::RawImageConstClaim claim(document->channelImage(0)->rawImage());
        for (int x = 0; x < claim.width(); ++x)
            if (claim.pixel(x, 10) == 4000)
                return x;
        return -1;
    };
    struct Case
    {
        const char* name;
        bool tick;
        int brightColumn;
    };
    const Case cases[] = {{"ticked", true, 63}, {"the next run", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Still true from the run before; without the reset the wait below would end at once,
        // before the new run reached activation.
        entered = false;
        run.window->onRunClicked();
        ASSERT_TRUE(processUntil([&] { return entered.load(); }));
        // Shown for the activation, and unticked whatever the last run left.
        EXPECT_TRUE(flip->isVisibleTo(run.window));
        EXPECT_FALSE(flip->isChecked());
        if (c.tick)
            flip->setChecked(true);
        if (!shots.isEmpty())
            run.window->grab().save(QDir(shots).filePath(QStringLiteral("flip-%1.png").arg(c.tick ? 1 : 2)));
        // Ends the activation wait, and imaging follows. The tick must be made before this.
        run.window->onSkipAndContinue();
        ASSERT_TRUE(processUntil([&] { return run.ended(); }));
        // The first run's document stays in the list, so for the second run this alone proves
        // little; the count after the loop shows that both runs opened one.
        ASSERT_FALSE(run.main.opened.isEmpty());
        EXPECT_EQ(brightColumn(run.main.opened.last()), c.brightColumn);
    }
    EXPECT_EQ(run.main.opened.size(), 2);
}

TEST(ProtocolWindow, ButtonUtilities)
{
    QPushButton button;
    applyButtonStyleSheet(&button, QColor(0, 255, 0), QColor(0x9f, 0xff, 0x9f));
    const QString sheet = button.styleSheet();
    EXPECT_TRUE(sheet.startsWith(QStringLiteral("QPushButton {\tborder: 2px solid #8f8f91;")));
    // The first color belongs at the start of the gradient and the second at its end.
    EXPECT_TRUE(sheet.contains(QStringLiteral("stop: 0 #00ff00, stop: 1 #9fff9f);")));
    // Pressed, the gradient runs the other way.
    EXPECT_TRUE(sheet.contains(QStringLiteral("y2: 1,stop: 0 #9fff9f, stop: 1 #00ff00);")));

    QPixmap picture(20, 10);
    picture.fill(Qt::red);
    ImagePushButton image(picture);
    // Painting the original blue after the button was made shows that the button keeps its own
    // picture and stays red.
    picture.fill(Qt::blue);
    // The button is larger than the 20 by 10 picture, which is drawn unscaled at the top left.
    // Point (5, 5) lies inside it and (30, 20) outside; a stretched picture would cover both, and
    // a centered one would miss the first.
    image.resize(40, 30);
    const QImage shot = image.grab().toImage();
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_NE(shot.pixelColor(30, 20), QColor(Qt::red));
}

TEST(ProtocolWindow, DefaultProtocolModeAndModalEditing)
{
    ScriptedDialogs dialogs;
    RecordingApplicationWindow main;
    FakeImagerManager manager;
    {
        // The default-protocol title stays until the first change.
        ProtocolWindow window(ProtocolSettings(1), QStringLiteral("Protocol7"), QString(), false, false, &main);
        EXPECT_TRUE(window.setDefaultProtocolMode(true, 0));
        // Asking for the mode that is already set changes nothing and returns false.
        EXPECT_FALSE(window.setDefaultProtocolMode(true, 0));
        EXPECT_EQ(window.windowTitle(), QStringLiteral("* Default Protocol - Vostrin Nimbra%1 Imager *").arg(kTM));
        window.protocolSettings()->setGelId(5);
        // The change is taken up through the event loop, so the mode and title are not expected to
        // switch at once.
        ASSERT_TRUE(processUntil([&] { return !window.isDefaultProtocolMode(); }));
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Protocol7 - Vostrin Nimbra%1 Imager").arg(kTM));
    }
    // The tray imager's title names the tray asked for; "any tray" (4) names
    // the tray of the protocol's application.
    struct TrayTitle
    {
        int tray;
        // -1 leaves the protocol as type 4 starts out, with no application.
        int applicationTray;
        const char* trayName;
    };
    // The row with tray 3 and application tray 1 shows that a tray asked for by number wins over
    // the application's. With 4 and no application there is no tray to name, and the title ends in
    // an empty name.
    for (const TrayTitle& t : {TrayTitle{0, -1, "UV Tray"}, TrayTitle{1, -1, "White Tray"},
                               TrayTitle{2, -1, "Blue Tray"}, TrayTitle{3, -1, "Nimbra Tray"},
                               TrayTitle{3, 1, "Nimbra Tray"}, TrayTitle{4, 2, "Blue Tray"}, TrayTitle{4, -1, ""}}) {
        SCOPED_TRACE(t.tray);
        ProtocolSettings protocol(4);
        if (t.applicationTray >= 0)
            protocol.setApplication(new PendrelApplication(1, t.applicationTray));
        ProtocolWindow window(protocol, QStringLiteral("Tray"), QString(), false, true, &main);
        EXPECT_TRUE(window.setDefaultProtocolMode(true, t.tray));
        EXPECT_EQ(window.windowTitle(),
                  QStringLiteral("* Default Protocol - Tolvar%1 VM - %2 *").arg(kTM).arg(QLatin1String(t.trayName)));
    }
    struct Case
    {
        const char* name;
        int type;
        bool modify;
        // NoButton queues no answer, for the row where no question may come up.
        QMessageBox::StandardButton answer;
        bool closes;
        // The message titles in the order they appear. In the last row Yes leads on to a second
        // message about the missing application, and the window stays open with the protocol not
        // accepted.
        QStringList titles;
    };
    const Case cases[] = {
        {"unchanged", 1, false, QMessageBox::NoButton, true, {}},
        {"changed, kept", 1, true, QMessageBox::Yes, true, {QStringLiteral("Save Protocol")}},
        {"changed, thrown away", 1, true, QMessageBox::No, true, {QStringLiteral("Save Protocol")}},
        {"changed, cancelled", 1, true, QMessageBox::Cancel, false, {QStringLiteral("Save Protocol")}},
        {"changed hood protocol without an application", 2, true, QMessageBox::Yes, false,
         {QStringLiteral("Save Protocol"), QStringLiteral("No Application Selected")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The dialogs are shared by the rows, so messages left from one would be counted in the
        // next.
        dialogs.clear();
        ProtocolWindow window(ProtocolSettings(c.type), QString(), QString(), false, true, &main);
        if (c.modify)
            window.protocolSettings()->setBandSensitivity(12);
        if (c.answer != QMessageBox::NoButton)
            dialogs.answer(c.answer);
        EXPECT_EQ(window.closeDefaultProtocol(), c.closes);
        QStringList titles;
        // Comparing the whole list catches an extra message as well as a missing one.
        for (const auto& message : dialogs.messages())
            titles << message.title;
        EXPECT_EQ(titles, c.titles);
    }
}
