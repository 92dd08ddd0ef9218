/*
 * Drives ImagerManager from start to destruction with fakes for the instruments, the set-up
 * dialogs and the keep-awake request, so no hardware or user is needed. Tests script the user's
 * answer first, call the manager, then read the outcome from the status records, the emitted
 * signals, the dialog texts, the set-up log and the hold and release counts. Settings live in a
 * temporary home, which has to exist before the manager starts, because start() picks the default
 * imager from them. In the records, status 0 stands for no connected instrument, 1 for one that is
 * connected and closed, and 2 for one in use.
 */
#include "ImagerFakes.h"
#include "ReportedFailures.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"
#include "TestMounts.h"

#include "imagers/ImagerManager.h"
#include "settings/DeveloperMode.h"
#include "settings/FKSettings.h"
#include "settings/StoredSettings.h"
#include "widgets/StatusBar.h"

#include <QDir>
#include <QFile>
#include <QPair>
#include <QRadioButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The trademark sign, put in through %1 so that the expected texts can stay plain ASCII in the
// source.
const QString kTM = QString(QChar(0x2122));

// A started manager with its fakes. Member order matters: the manager is declared last and so
// destroyed first, while the home, the dialogs, the log and the counters it may still use are
// alive.
struct ManagerFixture
{
    // The set lists the types the factory can simulate. Leaving one out makes openImager refuse
    // that type when no instrument is connected.
    explicit ManagerFixture(std::set<int> simulatedTypes = {1, 2, 3, 4})
    {
        auto setupDialogs = std::make_unique<RecordingSetup>(log);
        // The plain pointer is taken before the move, since the manager owns the set-up object
        // afterwards. It is valid only as long as the manager is.
        setup = setupDialogs.get();
        manager = std::make_unique<ImagerManager>(std::make_unique<FakeImagerFactory>(std::move(simulatedTypes)),
                                                  std::move(setupDialogs),
                                                  std::make_unique<CountingKeepAwake>(awake));
        manager->start();
    }

    // A real instrument of the type, connected and registered.
    FakeImager* connect(int type)
    {
        auto* imager = new FakeImager(type, false);
        manager->registerImager(imager);
        // Registering alone does not report a status; this call moves the type's record from 0 to
        // closed.
        manager->onSetImagerStatus(type, ImagerManagerIF::StatusClosed);
        return imager;
    }

    TemporaryHome home;
    ScriptedDialogs dialogs;
    QStringList log;
    KeepAwakeCounts awake;
    RecordingSetup* setup = nullptr;
    std::unique_ptr<ImagerManager> manager;
};

// Walks one simulation through refusal, acceptance, a second request and closing. Type 2 is the
// default imager, so each change of its status must also be signalled.
TEST(ImagerManager, ReservesASimulationOnlyWhenTheUserAgrees)
{
    ManagerFixture f;
    ASSERT_EQ(f.manager->defaultImagerType(), 2);
    QList<int> statusChanged;
    QObject::connect(f.manager.get(), &ImagerManager::defaultImagerStatusChanged,
                     [&](ImagerManagerIF::EImagerStatus status) { statusChanged << status; });

    // The answer is set before the call, because openImager asks its question while it runs.
    f.dialogs.answer(QMessageBox::No);
    EXPECT_EQ(f.manager->openImager(2), nullptr);
    ASSERT_EQ(f.dialogs.messages().size(), 1);
    const ScriptedDialogs::Message question = f.dialogs.messages().first();
    EXPECT_EQ(question.kind, DialogHandler::MessageKind::Question);
    EXPECT_EQ(question.title, QStringLiteral("Lumisto"));
    EXPECT_EQ(question.text, QStringLiteral("<p>A Tolvar%1 KQ+ was not found.<p>Do you wish to run the Tolvar%1 KQ+ "
                                            "simulation?")
                                 .arg(kTM));
    EXPECT_EQ(question.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(question.defaultButton, QMessageBox::NoButton);
    EXPECT_EQ(question.parent, nullptr);
    // Index 0 is type 2: outside developer mode type 1 has no record, so the list holds types 2, 3
    // and 4 in that order. A refusal leaves the status at 0 and sends no signal.
    EXPECT_EQ(f.manager->imagerStatusList().at(0).status, 0);
    EXPECT_EQ(statusChanged.count(), 0);

    f.dialogs.answer(QMessageBox::Yes);
    Imager* simulated = f.manager->openImager(2);
    ASSERT_NE(simulated, nullptr);
    EXPECT_TRUE(simulated->isSimulated());
    EXPECT_EQ(f.manager->imagerStatusList().at(0).status, 2);
    EXPECT_EQ(statusChanged, QList<int>{2});
    EXPECT_TRUE(f.manager->isImagerOpen(2));

    // A second user of the same simulation is turned away.
    f.dialogs.clear();
    // The first message after the clear is already the warning, so the manager does not offer the
    // simulation again before it refuses.
    EXPECT_EQ(f.manager->openImager(2), nullptr);
    EXPECT_EQ(f.dialogs.lastText(), QStringLiteral("Device is currently in use"));
    EXPECT_EQ(f.dialogs.messages().first().kind, DialogHandler::MessageKind::Warning);

    f.manager->closeImager(simulated);
    // A closed simulation goes back to 0 and not to 1, because no instrument is connected.
    EXPECT_EQ(f.manager->imagerStatusList().at(0).status, 0);
    EXPECT_FALSE(f.manager->isImagerOpen(2));
    EXPECT_EQ(statusChanged, (QList<int>{2, 0}));
}

TEST(ImagerManager, RefusesWhatCannotBeOpened)
{
    // Types 1 to 3 exist, the compact tray imager has no simulation in this program.
    ManagerFixture f({1, 2, 3});
    struct Case
    {
        int type;
        QString text;
    };
    // None of the three types is in the set given to the factory, and a known type without a
    // simulation gets the same text as an unknown one.
    const Case cases[] = {
        {5, QStringLiteral("Device is not implemented.")},
        {0, QStringLiteral("Device is not implemented.")},
        {4, QStringLiteral("Device is not implemented.")},
    };
    for (const Case& c : cases) {
        f.dialogs.clear();
        EXPECT_EQ(f.manager->openImager(c.type), nullptr) << c.type;
        EXPECT_EQ(f.dialogs.lastText(), c.text) << c.type;
    }
    // An unknown type counts as open although it has neither imager nor settings, so a true result
    // here does not promise a usable pointer.
    EXPECT_TRUE(f.manager->isImagerOpen(7));
    EXPECT_EQ(f.manager->imager(7), nullptr);
    EXPECT_EQ(f.manager->imagerSettings(7), nullptr);

    // An instrument that another program holds: the device's own text is not shown.
    FakeImager* real = f.connect(3);
    real->heldElsewhere = true;
    // Status 2 is reported without this program opening the imager. The failed open must leave it
    // at 2, since the other program still holds the instrument.
    f.manager->onSetImagerStatus(3, 2);
    f.dialogs.clear();
    EXPECT_EQ(f.manager->openImager(3), nullptr);
    EXPECT_EQ(f.dialogs.lastText(), QStringLiteral("Device is currently in use"));
    EXPECT_EQ(f.manager->imagerStatusList().at(1).status, 2);
}

// The fixture's factory can simulate type 1, so the missing record comes from developer mode being
// off and not from the factory.
TEST(ImagerManager, StatusOfATypeWithoutARecordChangesNothing)
{
    ManagerFixture f;
    int statusChanged = 0;
    QObject::connect(f.manager.get(), &ImagerManager::defaultImagerStatusChanged, [&] { ++statusChanged; });
    // A copy taken before the call, to compare the records one by one afterwards.
    const QList<ImagerStatusRecord> before = f.manager->imagerStatusList();
    f.manager->onSetImagerStatus(1, 2); // type 1 is not supported outside developer mode
    EXPECT_EQ(statusChanged, 0);
    for (int i = 0; i < before.size(); ++i)
        EXPECT_EQ(f.manager->imagerStatusList().at(i).status, before.at(i).status);
}

// The hold follows real instruments only: a simulation neither takes it nor lets it go, and each
// hold is matched by one release, even when the manager is destroyed first.
TEST(ImagerManager, KeepsTheComputerAwakeWhileARealImagerIsOpen)
{
    ManagerFixture f;
    // A simulation alone takes no keep-awake request.
    f.dialogs.answer(QMessageBox::Yes);
    Imager* simulated = f.manager->openImager(2);
    ASSERT_NE(simulated, nullptr);
    EXPECT_EQ(f.awake.holds, 0);

    FakeImager* real = f.connect(4);
    // With an instrument connected, openImager returns that very object and has no simulation to
    // ask about.
    ASSERT_EQ(f.manager->openImager(4), real);
    EXPECT_EQ(f.manager->imager(4), real);
    EXPECT_EQ(f.awake.holds, 1);
    EXPECT_FALSE(f.manager->allImagersClosed());

    // Closing the simulation while the real imager is still open must not release the hold.
    f.manager->closeImager(simulated);
    EXPECT_EQ(f.awake.releases, 0);
    f.manager->closeImager(real);
    EXPECT_FALSE(real->opened);
    EXPECT_EQ(f.awake.releases, 1);
    // Index 2 is type 4. The instrument is still connected after closing, so its status is 1,
    // where a simulation would go to 0.
    EXPECT_EQ(f.manager->imagerStatusList().at(2).status, 1);

    // Open again, and the manager goes while the imager is still open.
    ASSERT_EQ(f.manager->openImager(4), real);
    EXPECT_EQ(f.awake.holds, 2);
    // Destroying the manager must release the second hold and clear the static instance. The
    // counts can still be read because they belong to the fixture.
    f.manager.reset();
    EXPECT_EQ(f.awake.releases, 2);
    EXPECT_EQ(ImagerManagerIF::instance(), nullptr);
}

// Checks which stored default survives the start. Type 1 counts only with the developer option,
// and a type that cannot be used is replaced by 2.
TEST(ImagerManager, DefaultImagerTypeAtStart)
{
    struct Case
    {
        const char* name;
        int stored;
        bool vnm;
        int expected;
        int records;
    };
    // For example, a stored 1 without the option gives type 2 and three records; with the option
    // it stays 1 and there are four.
    const Case cases[] = {
        {"Nimbra without the developer option", 1, false, 2, 3},
        {"Nimbra with the developer option", 1, true, 1, 4},
        {"an unknown type", 9, false, 2, 3},
        {"the tray imager", 4, false, 4, 3},
    };
    // The developer state is set through free functions and outlasts each case, so it is kept here
    // and put back after the loop.
    const DeveloperState saved = developerState();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeveloperState state;
        state.mode = c.vnm;
        if (c.vnm)
            state.settings["ENABLE_VNM"] = "1";
        setDeveloperState(state);
        // Each case gets its own home, so a default stored by one case cannot reach the next. The
        // value must be stored before start() reads it.
        TemporaryHome home;
        FKSettings().setDefaultImager(c.stored);
        KeepAwakeCounts counts;
        ImagerManager manager(std::make_unique<FakeImagerFactory>(), std::make_unique<InstrumentSetupStandIn>(),
                              std::make_unique<CountingKeepAwake>(counts));
        QList<QPair<int, int>> changed;
        // Connected between construction and start(), because the one signal expected here is sent
        // by start() itself.
        QObject::connect(&manager, &ImagerManager::defaultImagerChanged,
                         [&](ImagerManagerIF::EImagerType type, ImagerManagerIF::EImagerStatus status) {
                             changed.append({type, status});
                         });
        manager.start();
        EXPECT_EQ(manager.defaultImagerType(), c.expected);
        // The replacement is also written back: after the start the settings hold 2 where they
        // held 1 or 9.
        EXPECT_EQ(FKSettings().defaultImager(), c.expected);
        EXPECT_EQ(changed, (QList<QPair<int, int>>{{c.expected, 0}}));
        const QList<ImagerStatusRecord> records = manager.imagerStatusList();
        ASSERT_EQ(records.size(), c.records);
        QStringList names;
        for (const ImagerStatusRecord& record : records)
            names << record.name;
        QStringList expected{QStringLiteral("Tolvar%1 KQ+").arg(kTM), QStringLiteral("Brannoc%1 KQT+").arg(kTM),
                             QStringLiteral("Tolvar%1 VM").arg(kTM)};
        // The record of type 1 comes first and moves the others down by one, so a fixed index into
        // the list holds only for one developer state.
        if (c.records == 4)
            expected.prepend(QStringLiteral("Vostrin Nimbra%1 Imager").arg(kTM));
        EXPECT_EQ(names, expected);
    }
    setDeveloperState(saved);
}

// Each set-up action opens the imager it needs, runs its dialog and closes the imager again. In
// the log the number after the colon is the type of the imager the dialog worked on.
TEST(ImagerManager, SetUpActionsOpenAndAlwaysCloseTheImager)
{
    ManagerFixture f;
    // Hood calibration, then the bias calibration, each on the accepted simulation.
    f.dialogs.answer(QMessageBox::Yes);
    f.manager->runImagerSetup(3, nullptr);
    f.dialogs.answer(QMessageBox::Yes);
    EXPECT_TRUE(f.manager->runBiasCalibration(2, nullptr));
    f.dialogs.answer(QMessageBox::No);
    // Declining the simulation gives false and adds no log entry, which is why two entries are
    // expected after three calls.
    EXPECT_FALSE(f.manager->runBiasCalibration(2, nullptr));
    EXPECT_EQ(f.log, (QStringList{QStringLiteral("calibration 0,1,2,3,7,4,5,6:3"), QStringLiteral("calibration 9,7:2")}));
    EXPECT_FALSE(f.manager->isImagerOpen(2));
    EXPECT_FALSE(f.manager->isImagerOpen(3));

    // Instrument Setup of an uncalibrated tray imager opens nothing.
    f.log.clear();
    FakeImager* tray = f.connect(4);
    // runInstrumentSetup takes no type and works on the default imager, so the tray imager has to
    // be made the default first.
    f.manager->setDefaultImager(4);
    tray->calibrated = false;
    f.manager->runInstrumentSetup(nullptr);
    EXPECT_TRUE(f.log.isEmpty());
    tray->calibrated = true;
    f.manager->runInstrumentSetup(nullptr);
    EXPECT_EQ(f.log, QStringList(QStringLiteral("tray dialog:4")));
    EXPECT_FALSE(tray->opened);

    // A new tray: the wizard, then the default protocols when the user chose them.
    f.log.clear();
    // Set before the call, because the wizard runs inside onNewPNVTrayFound and its result decides
    // whether the default protocols follow.
    f.setup->wizardResult = {true, true};
    f.manager->onNewPNVTrayFound(2);
    EXPECT_EQ(f.log, (QStringList{QStringLiteral("new tray 2:4"), QStringLiteral("default protocols:4")}));
    EXPECT_FALSE(tray->opened);

    // With the tray imager open, a new tray does nothing.
    f.log.clear();
    // An imager in use must not be taken over by a set-up action, so all three calls below return
    // without a log entry or a message.
    ASSERT_EQ(f.manager->openImager(4), tray);
    f.dialogs.clear();
    f.manager->onNewPNVTrayFound(1);
    f.manager->onNewPNVTrayFoundByUser(1);
    f.manager->runImagerSetup(4, nullptr);
    EXPECT_TRUE(f.log.isEmpty());
    EXPECT_TRUE(f.dialogs.messages().isEmpty());
    f.manager->closeImager(tray);
}

TEST(ImagerManager, DefaultProtocolSetUpAsksToCloseOpenDefaultProtocols)
{
    ManagerFixture f;
    FakeImager* tray = f.connect(4);
    QWidget window;
    // One window in this list is enough to make the manager ask before it goes on.
    f.setup->windows = {&window};

    // "No" closes no window and opens nothing.
    f.dialogs.answer(QMessageBox::No);
    f.manager->setupDefaultProtocols();
    ASSERT_EQ(f.dialogs.messages().size(), 1);
    EXPECT_EQ(f.dialogs.messages().first().title, QStringLiteral("Confirm"));
    EXPECT_EQ(f.dialogs.lastText(),
              QStringLiteral("All default protocols must be closed to proceed.\nWould you like to close them and proceed?"));
    EXPECT_TRUE(f.log.isEmpty());
    EXPECT_FALSE(tray->opened);

    // A new calibrated tray asks first, with Yes as the default answer.
    f.setup->windows.clear();
    f.dialogs.clear();
    // Unlike onNewPNVTrayFound, this path starts with a question and logs no wizard, only the
    // default protocols. Tray 2 is the one the text calls the Blue Tray.
    f.manager->onNewPNVTrayFoundByUser(2);
    ASSERT_EQ(f.dialogs.messages().size(), 1);
    EXPECT_EQ(f.dialogs.messages().first().title, QStringLiteral("New Tray"));
    EXPECT_EQ(f.dialogs.lastText(), QStringLiteral("It's the first time you've inserted the Blue Tray.\nWould you like "
                                                   "to setup a default protocol for the tray?"));
    EXPECT_EQ(f.dialogs.messages().first().defaultButton, QMessageBox::Yes);
    EXPECT_EQ(f.log, QStringList(QStringLiteral("default protocols:4")));
    EXPECT_FALSE(tray->opened);
}

TEST(ImagerManager, SettingsAccessorIsMadeOnceAndKeptByTheImager)
{
    ManagerFixture f;
    ImagerSettingsAccessor* accessor = f.manager->imagerSettings(2);
    ASSERT_NE(accessor, nullptr);
    EXPECT_EQ(accessor->imager(), f.manager->imager(2));
    EXPECT_EQ(f.manager->imagerSettings(2), accessor);
    // A connected instrument takes the place of the simulation.
    FakeImager* real = f.connect(2);
    // The accessor is fetched again, because the one taken earlier belongs to the simulation that
    // was just replaced.
    EXPECT_EQ(f.manager->imagerSettings(2)->imager(), real);
}

// First a default that can be stored, chosen through the status bar, then one that cannot, chosen
// in the dialog. Both must reach the manager, the bar and the signal.
TEST(ImagerManager, StatusBarFollowsTheDefaultImager)
{
    ManagerFixture f;
    StatusBarImagers* bar = f.manager->statusBarImagers();
    EXPECT_EQ(bar->defaultImagerType(), 2);
    EXPECT_EQ(bar->imagerTypeName(4), QStringLiteral("Tolvar%1 VM").arg(kTM));
    EXPECT_EQ(bar->trayTypeName(3), QStringLiteral("Nimbra Tray"));
    // Gives type 3 a status other than 0, so the signal below shows that it carries the status of
    // the newly chosen type.
    f.manager->onSetImagerStatus(3, 1);
    QList<QPair<int, int>> changed;
    QObject::connect(f.manager.get(), &ImagerManager::defaultImagerChanged,
                     [&](ImagerManagerIF::EImagerType type, ImagerManagerIF::EImagerStatus status) {
                         changed.append({type, status});
                     });
    bar->setDefaultImager(3);
    EXPECT_EQ(FKSettings().defaultImager(), 3);
    EXPECT_EQ(changed, (QList<QPair<int, int>>{{3, 1}}));
    EXPECT_EQ(bar->imagerEntries().size(), 3);

    // A choice in the Default Imager dialog that the machine-wide settings
    // could not store (the data folder is a share mounted read-only): it is
    // in use, and the user hears it lasts only as long as the program.
    ReadOnlyMount readOnly;
    if (!readOnly.isMounted())
        GTEST_SKIP() << qPrintable(readOnly.whyNotMounted());
    // The files are prepared through the writable source, as the mounted path refuses writes. The
    // copied settings still name type 3, which gives the failed store an old value to keep.
    ASSERT_TRUE(QDir().mkpath(readOnly.source("Varnel")));
    ASSERT_TRUE(QFile::copy(f.home.path("data/Varnel/Lumisto.ini"), readOnly.source("Varnel/Lumisto.ini")));
    // From here on settings go to the read-only mount, until the last line of the test points the
    // variable back to the fixture's home.
    qputenv("LUMISTO_DATA_DIR", QFile::encodeName(readOnly.path()));
    f.dialogs.clear();
    f.dialogs.work([](QDialog& dialog) {
        // The button is found by an object name made of the type's name without the trademark
        // sign.
        dialog.findChild<QRadioButton*>(QStringLiteral("Tolvar KQ+Button"))->setChecked(true);
        return int(QDialog::Accepted);
    });
    ReportedFailures reported;
    EXPECT_EQ(f.manager->chooseDefaultImager(nullptr), 2);
    // Stored and effective default now differ: 3 stays in the file while 2 is in use everywhere in
    // the program.
    EXPECT_EQ(storedDefaultImager(), 3);
    EXPECT_EQ(f.manager->defaultImagerType(), 2);
    EXPECT_EQ(bar->defaultImagerType(), 2);
    EXPECT_EQ(ImagerManagerIF::defaultImagerInEffect(), 2);
    EXPECT_EQ(changed.last(), (QPair<int, int>{2, 0}));
    // One failure, one box: the store's own report is the manager's.
    ASSERT_EQ(f.dialogs.messages().size(), 1);
    EXPECT_TRUE(reported.messages.isEmpty()) << qPrintable(reported.messages.join('\n'));
    EXPECT_EQ(f.dialogs.messages()[0].kind, DialogHandler::MessageKind::Warning);
    const QStringList lines = f.dialogs.lastText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << qPrintable(f.dialogs.lastText());
    EXPECT_EQ(lines[0], QStringLiteral("The default imager could not be saved to '%1'; the change holds only until "
                                       "the program ends.")
                            .arg(readOnly.path("Varnel/Lumisto.ini")));
    // The wording of the cause depends on the system, so only its presence is checked.
    EXPECT_FALSE(lines[1].isEmpty()) << "the cause";
    qputenv("LUMISTO_DATA_DIR", QFile::encodeName(f.home.path("data")));
}

} // namespace
