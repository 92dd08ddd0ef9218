/*
 * Plays instruments, device arrivals and sleep to a real ImagerManager and checks which imagers it
 * registers, the status it gives them, the set-up it starts and what it tells the user. A test
 * first scripts the fakes held by the Discovery fixture, then calls start(), which runs the
 * manager's first scan and drains the event queue. What followed is read from the imager status
 * list, the order in which types were asked for, the set-up log, the tray reports and the scripted
 * dialogs. Scans after an arrival or a wake-up are queued, so settle() has to run before their
 * results are checked.
 */
#include "DiscoveryFakes.h"
#include "FakeHidBackend.h"
#include "ReportedFailures.h"
#include "ScriptedDialogs.h"
#include "TestMounts.h"

#include "imagers/DefaultImagerDialog.h"
#include "imagers/ImagerManager.h"
#include "settings/DeveloperMode.h"
#include "settings/FKSettings.h"
#include "settings/StoredSettings.h"
#include "widgets/StatusBar.h"


#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <tuple>

namespace {

const QString kTM = QString(QChar(0x2122));
const QString kNoCamera = QStringLiteral("Could not see a camera associated with this imager. The camera driver may "
                                         "not be installed or you may be plugged into a USB 1 Hub.");
// What the set-up log holds after a hood was set up, %1 being the imager type: type 3 gives
// "calibration 0,1,2,3,7,4,5,6:3". The order of the numbers is part of the comparison.
const QString kHoodSetUp = QStringLiteral("calibration 0,1,2,3,7,4,5,6:%1");

using TrayReport = std::tuple<bool, int, QString>;

// A manager whose instruments, arrivals and sleep the test plays. The hood
// controller answers from the simulated hood whenever the test connects it.
struct Discovery
{
    Discovery()
    {
        // The lambda keeps this, as does the one for the tray reports below, so a Discovery has to
        // stay at the address where it was built.
        hid.script->responder = [this](const OstrelNative::HidReport& command) {
            return FakeHidStep::respond(hood.answer(command));
        };
        // The manager takes ownership of the instruments and both monitors. Their plain pointers
        // are taken before the moves, because the unique pointers are null afterwards and a test
        // still has to steer the fakes.
        auto made = std::make_unique<ConnectedInstruments>();
        instruments = made.get();
        instruments->hood = &hood;
        auto deviceMonitor = std::make_unique<FakeDeviceMonitor>();
        devices = deviceMonitor.get();
        auto powerMonitor = std::make_unique<FakePowerMonitor>(power);
        sleep = powerMonitor.get();
        manager = std::make_unique<ImagerManager>(std::move(made), std::make_unique<RecordingSetup>(log),
                                                  std::make_unique<CountingKeepAwake>(awake), std::move(deviceMonitor),
                                                  std::move(powerMonitor));
        QObject::connect(manager.get(), &ImagerManager::deviceTrayStatusChanged,
                         [this](bool present, PendrelApplication::ETrayType tray, const QString& text) {
                             trays.append(TrayReport{present, tray, text});
                         });
    }

    // Whatever instruments the first scan should find must be scripted before this call. On return
    // the scan is over and its dialogs have been answered.
    void start()
    {
        manager->start();
        settle();
    }

    // The queued scans and reports, and whatever they queue in turn.
    static void settle()
    {
        // One queued step may post the next, so the queue is emptied several times rather than
        // once. The number of rounds is fixed, so the loop ends even if something keeps posting
        // events.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }

    // Gives -1 when the list has no record of the type at all, so a missing record cannot pass for
    // 0, which the tests expect of an imager that is not connected.
    int status(int type) const
    {
        for (const ImagerStatusRecord& record : manager->imagerStatusList())
            if (record.type == type)
                return record.status;
        return -1;
    }

    // The registered imager of the type; null while only its simulation exists.
    Imager* registered(int type) const
    {
        Imager* imager = manager->imager(type);
        return imager && !imager->isSimulated() ? imager : nullptr;
    }

    // Members are destroyed from the last to the first. The manager stands at the end so that it
    // goes first, while the simulated hood, the counters, the log and the list of tray reports
    // that it or its fakes refer to still exist.
    TemporaryHome home;
    ScopedDeviceClock clock;
    OstrelNative::SimulatedHood hood{testHoodSettings()};
    FakeUsbHidFactory hid;
    ScriptedDialogs dialogs;
    QStringList log;
    KeepAwakeCounts awake;
    PowerCounts power;
    QList<TrayReport> trays;
    // These three pointers own nothing: the objects went into the manager and are not to be used
    // once it is gone.
    ConnectedInstruments* instruments = nullptr;
    FakeDeviceMonitor* devices = nullptr;
    FakePowerMonitor* sleep = nullptr;
    std::unique_ptr<ImagerManager> manager;
};

// An instrument connected at every start makes itself the default; where the
// machine-wide settings cannot take that, the program uses it all the same
// and says nothing: no choice of the user's was lost.
TEST(ImagerDiscovery, AnInstrumentFoundWhereTheMachineFileCannotBeWrittenBringsNoWarning)
{
    ReadOnlyMount root;
    if (!root.isMounted())
        GTEST_SKIP() << qPrintable(root.whyNotMounted());
    Discovery d;
    // The file is written through source() because root.path(), the folder the program is given,
    // refuses writes. It names type 2, so the tray imager found at the start, type 4, would have
    // to overwrite it to become the stored default.
    TemporaryHome::writeFile(root.source(QStringLiteral("Varnel/Lumisto.ini")), "[Imager]\nDefault Imager=2\n");
    qputenv("LUMISTO_DATA_DIR", QFile::encodeName(root.path()));
    ReportedFailures reported;
    d.instruments->trayConnected = true;
    d.start();
    EXPECT_EQ(d.manager->defaultImagerType(), 4);
    EXPECT_EQ(ImagerManagerIF::defaultImagerInEffect(), 4);
    EXPECT_EQ(storedDefaultImager(), 2) << "the file keeps what it held";
    EXPECT_TRUE(d.dialogs.messages().isEmpty()) << qPrintable(d.dialogs.lastText());
    EXPECT_TRUE(reported.messages.isEmpty()) << qPrintable(reported.messages.join('\n'));
}

TEST(ImagerDiscovery, ATrayControllerIsRegisteredOnceAndSetUpFirst)
{
    Discovery d;
    d.instruments->trayConnected = true;
    d.start();
    EXPECT_TRUE(d.devices->started);

    Imager* tray = d.registered(4);
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(d.status(4), 1);
    EXPECT_EQ(d.manager->defaultImagerType(), 4);
    // Never calibrated (no dark image in its folder): the first set-up.
    EXPECT_EQ(d.log, QStringList(QStringLiteral("tray wizard:4")));
    // The 4 in a tray report is a tray value, not imager type 4. Here it comes with no tray
    // present and an empty text.
    EXPECT_EQ(d.trays.last(), (TrayReport{false, 4, QString()}));
    EXPECT_TRUE(d.power.held);

    // Another arrival leaves the registered imager alone.
    d.instruments->asked.clear();
    // The list of asked types was just cleared, so it shows this arrival's scan alone. The tray
    // type must be missing from it, since asking again could make a second imager for the same
    // controller.
    d.devices->event(QStringLiteral("add"), QStringLiteral("1209"));
    d.settle();
    EXPECT_FALSE(d.instruments->asked.contains(4));
    EXPECT_EQ(d.registered(4), tray);
}

TEST(ImagerDiscovery, HoodScanTriesTheChemiImagerFirst)
{
    struct Case
    {
        const char* name;
        std::set<int> cameras;
        QList<int> asked;
        // 0 stands for no hood registered. It equals neither 2 nor 3, so the loop below then
        // expects both types to be absent.
        int registered;
        QStringList log;
        QString warning;
    };
    // The tray type 4 is asked for first, then 3, then 2, and the scan ends at the first hood that
    // has its camera. With only camera 2, type 3 is tried in vain and 2 is registered. With no
    // camera both fail, yet the user gets a single warning.
    const Case cases[] = {
        {"a KQT+ camera", {3}, {4, 3}, 3, {kHoodSetUp.arg(3)}, QString()},
        {"only a KQ+ camera", {2}, {4, 3, 2}, 2, {kHoodSetUp.arg(2)}, QString()},
        {"no camera", {}, {4, 3, 2}, 0, {}, kNoCamera},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Discovery d;
        d.instruments->hoodConnected = true;
        d.instruments->hoodCameras = c.cameras;
        d.start();
        EXPECT_EQ(d.instruments->asked, c.asked);
        EXPECT_EQ(d.log, c.log);
        for (int type : {2, 3}) {
            EXPECT_EQ(d.registered(type) != nullptr, type == c.registered) << type;
            EXPECT_EQ(d.status(type), type == c.registered ? 1 : 0) << type;
        }
        if (c.registered) {
            EXPECT_EQ(d.manager->defaultImagerType(), c.registered);
        }
        if (c.warning.isEmpty()) {
            EXPECT_TRUE(d.dialogs.messages().isEmpty());
        } else {
            ASSERT_EQ(d.dialogs.messages().size(), 1);
            EXPECT_EQ(d.dialogs.messages().first().text, c.warning);
            EXPECT_EQ(d.dialogs.messages().first().title, QStringLiteral("Lumisto"));
            EXPECT_EQ(d.dialogs.messages().first().parent, nullptr);
        }
    }
}

TEST(ImagerDiscovery, AHoodControllerTheUserMayNotOpenIsPresentButNotUsable)
{
    // The hood's own controller class over the program's transport, whose
    // device node the user may not open. The node outlives the manager that
    // opens it.
    FakeHidBackend backend;
    Discovery d;
    FakeHidDevice& node = backend.add("/dev/hidraw4", OstrelNative::kOmbrionProductId);
    // Every attempt to open the node fails with EACCES until the test sets this back to 0. The
    // answers scripted below matter only from then on.
    node.openError = EACCES;
    node.answer = [&](const FakeHidDevice::Report& written) {
        return withoutReportId(d.hood.answer(asCommand(written)));
    };
    FakeBackendHidFactory transports(backend);
    d.instruments->hoodConnected = true;
    d.instruments->hoodCameras = {3};
    d.start();

    const QString kq = QStringLiteral("Tolvar%1 KQ+").arg(kTM);
    const QString kqt = QStringLiteral("Brannoc%1 KQT+").arg(kTM);
    // A controller that cannot be opened marks both hood types as not usable, although the only
    // camera scripted is that of type 3. Once it opens, further down, the camera decides: 3 is
    // closed and 2 is not connected.
    for (int type : {2, 3}) {
        EXPECT_EQ(d.registered(type), nullptr) << type;
        EXPECT_EQ(d.status(type), ImagerManagerIF::StatusNotUsable) << type;
    }
    QStringList entries;
    for (const StatusBarImagers::Entry& entry : d.manager->statusBarImagers()->imagerEntries())
        entries << entry.name;
    EXPECT_TRUE(entries.contains(kq + QStringLiteral(" (no access)")));
    EXPECT_TRUE(entries.contains(kqt + QStringLiteral(" (no access)")));
    EXPECT_TRUE(d.dialogs.messages().isEmpty());

    // Opening it tells the cause first, then offers the simulation.
    d.dialogs.answer(QMessageBox::Ok);
    d.dialogs.answer(QMessageBox::No);
    EXPECT_EQ(d.manager->openImager(2), nullptr);
    ASSERT_EQ(d.dialogs.messages().size(), 2);
    const ScriptedDialogs::Message told = d.dialogs.messages().first();
    EXPECT_EQ(told.kind, DialogHandler::MessageKind::Warning);
    const QStringList lines = told.text.split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("Permission denied."));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("70-lumisto-instruments.rules")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("seat")));
    const ScriptedDialogs::Message offered = d.dialogs.messages().last();
    EXPECT_EQ(offered.kind, DialogHandler::MessageKind::Question);
    EXPECT_EQ(offered.text, QStringLiteral("<p>A %1 was not found.<p>Do you wish to run the %1 simulation?").arg(kq));
    EXPECT_EQ(offered.parent, nullptr);
    EXPECT_EQ(d.status(2), ImagerManagerIF::StatusNotUsable);

    // Yes runs the simulation; closing it leaves the controller unusable again.
    d.dialogs.clear();
    // Clearing the earlier messages lets the count below cover this attempt alone: again one
    // warning and one question.
    d.dialogs.answer(QMessageBox::Ok);
    d.dialogs.answer(QMessageBox::Yes);
    Imager* simulation = d.manager->openImager(2);
    ASSERT_NE(simulation, nullptr);
    EXPECT_TRUE(simulation->isSimulated());
    EXPECT_EQ(d.dialogs.messages().size(), 2);
    EXPECT_EQ(d.status(2), ImagerManagerIF::StatusOpen);
    d.manager->closeImager(simulation);
    EXPECT_EQ(d.status(2), ImagerManagerIF::StatusNotUsable);

    // The rule is installed and the controller plugged in again: it is found.
    node.openError = 0;
    d.devices->event(QStringLiteral("add"), QStringLiteral("1209"));
    d.settle();
    ASSERT_NE(d.registered(3), nullptr);
    EXPECT_EQ(d.status(3), ImagerManagerIF::StatusClosed);
    EXPECT_EQ(d.status(2), ImagerManagerIF::StatusNotConnected);
    entries.clear();
    for (const StatusBarImagers::Entry& entry : d.manager->statusBarImagers()->imagerEntries())
        entries << entry.name;
    // QStringList::contains compares whole entries, so finding the bare name proves that the " (no
    // access)" ending is gone.
    EXPECT_TRUE(entries.contains(kq));
    EXPECT_TRUE(entries.contains(kqt));
}

TEST(ImagerDiscovery, AnUncalibratedHoodBesideATrayImagerOnlyWarns)
{
    Discovery d;
    d.instruments->trayConnected = true;
    d.instruments->hoodConnected = true;
    d.instruments->hoodCameras = {2};
    d.start();
    ASSERT_EQ(d.dialogs.messages().size(), 1);
    EXPECT_EQ(d.dialogs.messages().first().kind, DialogHandler::MessageKind::Warning);
    // A single arg() call replaces every %1 in the text, so one trade mark sign serves all the
    // names.
    EXPECT_EQ(d.dialogs.lastText(),
              QStringLiteral("You must turn off the Tolvar%1 VM before the Tolvar%1 KQ+ or Brannoc%1 KQT+ can be "
                             "calibrated.\n\nPlease Turn off the Tolvar%1 VM and restart the application. After "
                             "calibration you may use all devices together.")
                  .arg(kTM));
    // The hood stays registered and uncalibrated; only the tray imager was set up.
    EXPECT_NE(d.registered(2), nullptr);
    EXPECT_EQ(d.status(2), 1);
    EXPECT_EQ(d.log, QStringList(QStringLiteral("tray wizard:4")));
}

TEST(ImagerDiscovery, AVanishedTrayImagerIsDeletedAndItsTrayCleared)
{
    Discovery d;
    d.instruments->trayConnected = true;
    d.instruments->traySense = 0x1C; // a UV tray in
    d.start();
    QPointer<Imager> tray = d.registered(4);
    ASSERT_FALSE(tray.isNull());
    // A plain copy of the address, kept because the QPointer turns null with the deletion. After
    // settle() it may be passed on for comparison but not dereferenced.
    Imager* stale = tray.data();

    static_cast<NimbraImager*>(stale)->onDisconnect();
    d.settle();
    EXPECT_TRUE(tray.isNull());
    EXPECT_EQ(d.status(4), 0);
    EXPECT_EQ(d.trays.last(), (TrayReport{false, 4, QString()}));
    EXPECT_TRUE(d.manager->imager(4)->isSimulated());
    EXPECT_FALSE(d.power.held);

    // A second report of the same loss arrives after the imager went: ignored.
    d.trays.clear();
    // The address now belongs to a deleted object, so the manager has to look it up among the
    // imagers it knows before touching it. No tray report may follow, or the loss would be
    // announced twice.
    d.manager->onDisconnect(stale);
    EXPECT_TRUE(d.trays.isEmpty());
    EXPECT_EQ(d.status(4), 0);
}

// A run holds the hood imager and works with it in its own thread when the
// instrument vanishes: the run is told to stop, and the imager lives until
// the run gave it back.
TEST(ImagerDiscovery, AnImagerThatVanishesUnderARunGoesOnlyOnceGivenBack)
{
    Discovery d;
    d.instruments->hoodConnected = true;
    d.instruments->hoodCameras = {2};
    d.start();
    auto* hood = qobject_cast<TolvarImager*>(d.registered(2));
    ASSERT_NE(hood, nullptr);
    // Opening the imager is what marks it as in use. Without this the manager would be free to
    // delete it at the disconnect, while the thread below still calls it.
    ASSERT_EQ(d.manager->openImager(2), hood);

    std::atomic<bool> stop{false};
    std::thread run([&] {
        while (!stop.load())
            hood->isDoorOpen();
    });
    QList<Imager*> told;
    // The slot runs directly inside the emit, on the test's thread, and joins the run there. When
    // the emit returns, no other thread is using the imager. Emitted from the run's own thread,
    // the join could not succeed.
    QObject::connect(d.manager.get(), &ImagerManager::openImagerDisconnected, [&](Imager* imager) {
        told << imager;
        stop.store(true);
        run.join();
    });

    QPointer<TolvarImager> alive = hood;
    hood->onDisconnect();
    d.settle();
    // Reached with a joinable thread only if the signal never came. Destroying a joinable
    // std::thread ends the whole program, so it is joined here and the missing signal shows up as
    // a failed expectation.
    if (run.joinable()) {
        stop.store(true);
        run.join();
    }
    EXPECT_EQ(told, QList<Imager*>{hood});
    ASSERT_FALSE(alive.isNull());
    EXPECT_EQ(d.status(2), 0);
    // The manager no longer hands out the lost imager, although the object still lives for the run
    // that holds it.
    EXPECT_NE(d.manager->imager(2), hood);

    d.manager->closeImager(hood);
    EXPECT_EQ(d.status(2), 0);
    // processEvents() without a running event loop does not carry out deferred deletions, so they
    // are delivered by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST(ImagerDiscovery, ArrivalsOfTheControllersAskForOneScanOfEachKind)
{
    struct Case
    {
        const char* name;
        QList<QPair<QString, QString>> events;
        QList<int> asked;
    };
    const QPair<QString, QString> arrival{QStringLiteral("add"), QStringLiteral("1209")};
    // The events are action and vendor pairs. Only "add" with vendor 1209 starts a scan. Five of
    // them sent before the queue is drained give one scan, {4, 1, 3}, and not five.
    const Case cases[] = {
        {"a controller arrives", {arrival}, {4, 1, 3}},
        {"a burst of five", {arrival, arrival, arrival, arrival, arrival}, {4, 1, 3}},
        {"another vendor's device", {{QStringLiteral("add"), QStringLiteral("046d")}}, {}},
        {"a controller leaves", {{QStringLiteral("remove"), QStringLiteral("1209")}}, {}},
        {"a device without a vendor", {{QStringLiteral("add"), QString()}}, {}},
    };
    // The developer state outlives each Discovery, so it is saved here and put back at the end.
    // The loop uses only EXPECT checks, because a failing ASSERT would return before the state is
    // restored.
    const DeveloperState saved = developerState();
    DeveloperState state;
    state.mode = true;
    // With this setting type 1 is scanned for as well, giving {4, 1, 3}, where the wake-up scan in
    // the sleep test gives {4, 3}.
    state.settings["ENABLE_VNM"] = "1";
    setDeveloperState(state);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Discovery d;
        d.start();
        EXPECT_EQ(d.instruments->asked, (QList<int>{4, 1, 3}));
        d.instruments->asked.clear();
        for (const auto& event : c.events)
            d.devices->event(event.first, event.second);
        d.settle();
        EXPECT_EQ(d.instruments->asked, c.asked);
    }
    setDeveloperState(saved);
}

TEST(ImagerDiscovery, SleepStopsRunsAndLetsTheInstrumentsGoWakingUpFindsThemAgain)
{
    Discovery d;
    d.instruments->trayConnected = true;
    d.start();
    QPointer<Imager> tray = d.registered(4);
    ASSERT_FALSE(tray.isNull());
    EXPECT_EQ(d.power.holds, 1);

    // A second instrument, held by a run that ends once told to stop.
    auto* held = new FakeImager(2, false);
    d.manager->registerImager(held);
    ASSERT_EQ(d.manager->openImager(2), held);
    QPointer<Imager> hood = held;
    int cancels = 0;
    QObject::connect(d.manager.get(), &ImagerManager::cancelAllRunningProtocols, [&] {
        ++cancels;
        // The imager is given back only when the event loop next runs, after the signal has
        // returned. The test itself processes no events before its checks, so
        // prepareForSleep(true) has to wait for running work and process events meanwhile.
        QTimer::singleShot(0, d.manager.get(), [&] { d.manager->closeImager(held); });
    });

    d.sleep->prepareForSleep(true);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(tray.isNull());
    EXPECT_TRUE(hood.isNull());
    EXPECT_EQ(d.status(4), 0);
    EXPECT_EQ(d.status(2), 0);
    EXPECT_FALSE(d.power.held);
    // Two instruments were registered, but the one hold taken at the start is released once, not
    // once per instrument.
    EXPECT_EQ(d.power.releases, 1);

    d.instruments->asked.clear();
    d.sleep->prepareForSleep(false);
    // Waking up only queues the scan, so unlike going to sleep it needs settle() before the
    // results can be read.
    d.settle();
    EXPECT_EQ(d.instruments->asked, (QList<int>{4, 3}));
    EXPECT_NE(d.registered(4), nullptr);
    EXPECT_TRUE(d.power.held);
}

TEST(DefaultImagerDialog, OffersTheSupportedImagersWithTheDefaultChecked)
{
    Discovery d;
    d.manager->start();
    struct Case
    {
        int stored;
        int checked;
    };
    // Type 1 has no button in this dialog, so a stored 1 leaves nothing checked and the selected
    // type is 0. Each of the other three checks its own button.
    for (const Case& c : {Case{2, 2}, Case{3, 3}, Case{4, 4}, Case{1, 0}}) {
        SCOPED_TRACE(c.stored);
        DefaultImagerDialog dialog(true, ImagerManagerIF::EImagerType(c.stored));
        auto* buttons = dialog.findChild<QVBoxLayout*>(QStringLiteral("imagerVerticalLayout"));
        ASSERT_NE(buttons, nullptr);
        QStringList names;
        for (int i = 0; i < buttons->count(); ++i)
            names << buttons->itemAt(i)->widget()->objectName();
        EXPECT_EQ(names, (QStringList{QStringLiteral("Tolvar KQ+Button"), QStringLiteral("Brannoc KQT+Button"),
                                      QStringLiteral("PNVButton")}));
        EXPECT_EQ(dialog.selectedImagerType(), c.checked);
        // This dialog is never shown, so isVisible() would be false for every label. isHidden()
        // tells whether the label itself was hidden. The dialog made with false below is shown
        // first and can be tested with isVisible().
        EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("introLabel"))->isHidden());
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("noteLabel"))->text(),
                  QStringLiteral("The default imager can also be changed by choosing the imager from the status bar."));
    }
    DefaultImagerDialog first(false, ImagerManagerIF::TolvarImagerType);
    first.show();
    EXPECT_TRUE(first.findChild<QLabel*>(QStringLiteral("introLabel"))->isVisible());
    const QImage picture = first.grab().toImage();
    EXPECT_FALSE(picture.isNull());
    if (!qEnvironmentVariableIsEmpty("LUMISTO_SCREENSHOT_DIR"))
        picture.save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath("default-imager-dialog.png"));
    EXPECT_FALSE(first.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
}

TEST(DefaultImagerDialog, OnlyOKStoresTheChosenImager)
{
    Discovery d;
    d.manager->start();
    ASSERT_EQ(d.manager->defaultImagerType(), 2);
    // Only selects the button and leaves the dialog open. Each caller then closes it its own way
    // and returns the dialog's result, so the 0 given back here goes unused.
    auto choosePNV = [](QDialog& dialog) {
        dialog.findChild<QRadioButton*>(QStringLiteral("PNVButton"))->click();
        return 0;
    };

    d.dialogs.work([&](QDialog& dialog) {
        choosePNV(dialog);
        dialog.reject();
        return dialog.result();
    });
    EXPECT_EQ(d.manager->chooseDefaultImager(nullptr), 2);
    // A fresh FKSettings reads the stored default, so both the value returned and the value kept
    // are checked: still 2 after Cancel, 4 after OK.
    EXPECT_EQ(FKSettings().defaultImager(), 2);

    d.dialogs.work([&](QDialog& dialog) {
        choosePNV(dialog);
        dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        return dialog.result();
    });
    EXPECT_EQ(d.manager->chooseDefaultImager(nullptr), 4);
    EXPECT_EQ(FKSettings().defaultImager(), 4);
}

} // namespace
