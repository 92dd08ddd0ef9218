// A settings file the program could not read whole, the lab's machine-wide
// one or the user's own, for whatever cause: a colleague's save stalled with
// the turn and the file's lock held, or with the lock only; a file too large
// to read; a file torn by a write cut short. A start writes no default into
// it or over it, the imager manager takes nothing from it, and a change the
// user makes meanwhile (the default imager, a preference, a custom
// application, whose file meets the same fate) is held in effect without the
// window waiting, written once the file can be (the imager that made it
// unplugged meanwhile included), or told when it cannot. What the program
// shows in place of a value not known is no change: OK in a dialog left as
// shown writes nothing, and the window's place kept meanwhile never goes
// over the member's own.
// Afterwards every value the lab and the user had is in the files.
#include "HeldInPlaceWrite.h"
#include "ImagerFakes.h"
#include "ReportedFailures.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include "imagers/DefaultImagerDialog.h"
#include "imagers/ImagerManager.h"
#include "imagers/InstrumentSetupStandIn.h"
#include "imagers/PendrelImager.h"
#include "imagers/PendrelTraySettingsIF.h"
#include "imagers/TolvarImager.h"
#include "protocols/Application.h"
#include "protocols/ApplicationGroup.h"
#include "saving/SaveSteps.h"
#include "settings/ColorSettings.h"
#include "settings/DataFolders.h"
#include "settings/DeveloperMode.h"
#include "settings/FKSettings.h"
#include "settings/HeldSettingsRetry.h"
#include "settings/ProtocolPrefSettings.h"
#include "settings/Settings.h"
#include "settings/SettingsTurn.h"
#include "settings/StoredSettings.h"
#include "widgets/UnsavedSettings.h"
#include "wizards/PendrelTraySettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <atomic>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lab's machine-wide file: its own imager values, and a user-level value
// the lab set for every member (a user default in a member's own file would
// hide it).
QByteArray labFile()
{
    return "[Imager]\nDefault%20Imager=4\nBrannocBusyWaitDuringReadout=true\nBrannocReadoutTimeout=1500\n\n"
           "[Main]\nDeveloperCode=4242\nManualLaneDetectionCount=12\n\n[Colors]\nBand%20Default=4278255360\n\n"
           "[lab]\nfirst=one\nsecond=two\n";
}

// The user's own file; a member who ran the program before has the main
// window's place in it.
QByteArray userFile(bool returning)
{
    QByteArray text = "[Main]\nShowQuickGuidePage=false\nLogTransformDistribution=true\n";
    if (returning)
        text += "Geometry=@Rect(10 20 800 600)\n";
    return text + "\n[Annotations]\nPointSize=31\n\n[ProtocolPrefSettings]\nResultAddPrefix=true\n";
}

// What the other process's save during its held turn adds to the file.
const QByteArray kTheirs = "\n[colleague]\nsaved=during the turn\n";

// How a file comes to be not known, and how the spell ends (where it does).
// LockAfterStart: a colleague's save into the file (it has another member's
// owner, or a second name, so it is written into, not replaced) takes the
// file's lock after this program read it whole, and holds it while it makes
// its backup: the content is as read, the lock alone is held.
// CommentLine: the file is whole, but an administrator put a note in it by
// hand, a line the program's writes would drop: the file is known, and
// stays as it is while the line stands.
enum class Cause { TurnHeld, LockOnly, TooLarge, Torn, LockAfterStart, CommentLine };

struct Spell
{
    std::vector<UniqueFd> turns;
    std::vector<std::unique_ptr<HeldInPlaceWrite>> saves;
    std::vector<UniqueFd> locks;

    // Whether the cause passes (a save ends); a file too large or torn stays so.
    static bool ends(Cause cause)
    {
        return cause == Cause::TurnHeld || cause == Cause::LockOnly || cause == Cause::LockAfterStart;
    }

    void begin(Cause cause, const QString& path)
    {
        const QByteArray content = bytesOf(path);
        if (ends(cause))
            ASSERT_NO_FATAL_FAILURE(leaveTurnFile(path));
        switch (cause) {
        case Cause::TurnHeld:
            // Another process (another instance, the user's own: a slow disk
            // keeps its sync long) holds the turn and saves a key of its own.
            ASSERT_NO_FATAL_FAILURE(holdTurn(path));
            saves.push_back(std::make_unique<HeldInPlaceWrite>(
                path, path.endsWith(QLatin1String(".ini")) ? content + kTheirs : content));
            break;
        case Cause::LockOnly: saves.push_back(std::make_unique<HeldInPlaceWrite>(path, content)); break;
        case Cause::TooLarge:
            TemporaryHome::writeFile(path, content + "; " + QByteArray(5 * 1024 * 1024, 'x') + "\n");
            break;
        case Cause::Torn:
            // A write cut off inside a line: zeros where its end should be.
            TemporaryHome::writeFile(path, content.left(content.size() - 5) + QByteArray(64, '\0'));
            break;
        case Cause::CommentLine: {
            const int firstLineEnd = content.indexOf('\n') + 1;
            TemporaryHome::writeFile(path, content.left(firstLineEnd) + "# kept as the lab set it\n"
                                               + content.mid(firstLineEnd));
            break;
        }
        case Cause::LockAfterStart:
            locks.emplace_back(::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC));
            ASSERT_TRUE(locks.back().valid());
            ASSERT_EQ(::flock(locks.back().get(), LOCK_EX), 0);
            break;
        }
    }
    // A second name for the file, so that a save writes into it (as into a
    // file of another member's), given before the program reads it.
    static void secondName(const QString& path)
    {
        ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(path + ".second").constData()), 0);
    }
    // The turn an earlier write of the program left beside the file.
    static void leaveTurnFile(const QString& path)
    {
        SettingsTurn earlier;
        ASSERT_EQ(earlier.takeFor(path, SettingsTurn::Scope::Shared, 1000), SettingsTurn::Outcome::Taken);
    }
    // The turn held by another program (its own descriptor of the turn
    // file), which has yet to take the file's lock.
    void holdTurn(const QString& path)
    {
        const QFileInfo file(path);
        const QString turn = file.absolutePath() + QStringLiteral("/.") + file.fileName() + QStringLiteral(".turn");
        turns.emplace_back(::open(QFile::encodeName(turn).constData(), O_RDWR | O_CLOEXEC));
        ASSERT_TRUE(turns.back().valid());
        ASSERT_EQ(::flock(turns.back().get(), LOCK_EX), 0);
    }
    void end()
    {
        saves.clear();
        turns.clear();
        locks.clear();
    }
};

// OK: the Default Imager dialog and the preferences accepted as shown.
enum class Scenario { FirstStart, ReturningStart, ChangeDuringSpell, OkAtFirstStart, OkAtReturningStart };

bool returning(Scenario scenario)
{
    return scenario == Scenario::ReturningStart || scenario == Scenario::OkAtReturningStart;
}

bool pressesOk(Scenario scenario)
{
    return scenario == Scenario::OkAtFirstStart || scenario == Scenario::OkAtReturningStart;
}

struct Row
{
    bool machineWide; // which store's file is not known
    Cause cause;
    Scenario scenario;
};

std::string describe(const Row& row)
{
    const char* causes[] = {"the turn held", "the lock only", "too large", "torn", "the lock taken after the start",
                            "a line that is no setting"};
    const char* scenarios[] = {"a first start", "a returning member's start", "a change during the spell",
                               "OK without a change at a first start", "OK without a change at a returning start"};
    return std::string(row.machineWide ? "machine-wide" : "user's own") + ", " + causes[int(row.cause)] + ", "
        + scenarios[int(row.scenario)];
}

struct Outcome
{
    QByteArray unknownBytes; // the file not known, as the spell began
    int imagerDuringSpell = 0;
    int imagerAfter = 0;
    qint64 longestStepMs = 0;
    QStringList told; // boxes and reported failures
    int lockWaits = 0; // saves that waited for a file's lock during the spell
    QStringList heldAsTheUsers; // files with the user's changes held during the spell
};

std::atomic<int> gLockWaits{0};

void countLockWaits(SaveStep step)
{
    if (step == SaveStep::AwaitingLock)
        ++gLockWaits;
}

// The main window's place as the program stores it while it runs.
const QRect kPlaceShown(50, 60, 700, 500);

// What OK in the preferences does with pages left as shown.
void preferencesOkAsShown()
{
    ColorSettings colors;
    ProtocolPrefSettings protocol;
    {
        const FKSettings shown;
        colors.load(shown);
        protocol.load(shown);
    }
    const ColorSettings shownColors = colors;
    const ProtocolPrefSettings shownProtocol = protocol;
    FKSettings settings;
    protocol.save(settings, &shownProtocol);
    colors.save(settings, &shownColors);
    commitUserChange(settings, nullptr, QStringLiteral("The preferences"));
}

// One row: the files written, the spell begun, the start, the change
// where the scenario makes one, the spell ended and what was held written.
Outcome run(const Row& row, const TemporaryHome& home, bool hold)
{
    Outcome outcome;
    TemporaryHome::writeFile(home.machineIni(), labFile());
    TemporaryHome::writeFile(home.userIni(), userFile(returning(row.scenario)));
    const QString applications = PendrelImager::customApplicationsPath();
    PendrelTraySettingsIF traySettings(true);
    auto tray = std::make_unique<PendrelImager>(&traySettings);
    {
        // The custom applications of the tray imager as the lab has them.
        ApplicationGroup lab(QStringLiteral("Custom"));
        lab.append(new PendrelApplication(QStringLiteral("theirs"), 0));
        EXPECT_TRUE(tray->writeCustomApplications(lab));
    }
    ScriptedDialogs dialogs;
    ReportedFailures reported;
    HeldSettingsRetry retry;
    Spell spell;
    const bool change = row.scenario == Scenario::ChangeDuringSpell;
    const QString unknownFile = row.machineWide ? home.machineIni() : home.userIni();
    const bool afterStart = row.cause == Cause::LockAfterStart;
    const auto beginSpell = [&] {
        spell.begin(row.cause, unknownFile);
        outcome.unknownBytes = bytesOf(unknownFile);
        if (change && row.cause != Cause::TooLarge && row.cause != Cause::CommentLine)
            spell.begin(row.cause, applications);
    };
    if (hold && !afterStart)
        beginSpell();
    if (hold && afterStart) {
        Spell::secondName(unknownFile);
        if (change)
            Spell::secondName(applications);
    }
    const auto timed = [&outcome](const std::function<void()>& step) {
        QElapsedTimer timer;
        timer.start();
        step();
        outcome.longestStepMs = std::max(outcome.longestStepMs, timer.elapsed());
    };

    KeepAwakeCounts counts;
    ImagerManager manager(std::make_unique<FakeImagerFactory>(), std::make_unique<InstrumentSetupStandIn>(),
                          std::make_unique<CountingKeepAwake>(counts));
    timed([&] {
        FKSettings().initDefaults();
        manager.start();
    });
    if (hold && afterStart)
        beginSpell();
    gLockWaits = 0;
    setSaveStepForTests(countLockWaits);
    // The program keeps the main window's place as it runs.
    timed([&] { FKSettings().setMainGeometry(kPlaceShown); });
    if (change) {
        // The choice in the dialog, as the user makes it.
        dialogs.work([](QDialog& dialog) {
            static_cast<DefaultImagerDialog&>(dialog).button(3)->setChecked(true);
            return int(QDialog::Accepted);
        });
        timed([&] { manager.chooseDefaultImager(nullptr); });
        timed([&] { FKSettings().setManualLaneDetectionCount(5); });
        timed([&] { tray->addCustomApp(new PendrelApplication(QStringLiteral("mine"), 0)); });
        // The imager is unplugged while its change is held: the change stays.
        tray.reset();
    }
    if (pressesOk(row.scenario)) {
        dialogs.work([&row, hold](QDialog& dialog) {
            if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR") && hold) {
                dialog.show();
                dialog.grab().save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR"))
                                       .filePath(QString::fromStdString("default-imager-" + describe(row) + ".png")));
            }
            return int(QDialog::Accepted);
        });
        timed([&] { manager.chooseDefaultImager(nullptr); });
        timed([&] { preferencesOkAsShown(); });
    }
    setSaveStepForTests(nullptr);
    outcome.lockWaits = gLockWaits;
    outcome.heldAsTheUsers = Settings::filesWithUnwrittenChanges();
    outcome.imagerDuringSpell = manager.defaultImagerType();

    spell.end();
    retry.tryNow();
    outcome.imagerAfter = manager.defaultImagerType();
    for (const auto& message : dialogs.messages())
        outcome.told.append(message.text);
    outcome.told.append(reported.messages);
    return outcome;
}

QVariant stored(const QString& file, const char* key)
{
    return TemporaryHome::storedValue(file, QLatin1String(key));
}

} // namespace

TEST(UnknownSettingsFiles, NothingIsWrittenOverOrDecidedFromAFileNotReadWhole)
{
    const DeveloperState saved = developerState();
    setDeveloperState(DeveloperState());
    std::vector<Row> rows;
    for (const bool machineWide : {true, false}) {
        for (const Cause cause :
             {Cause::TurnHeld, Cause::LockOnly, Cause::TooLarge, Cause::Torn, Cause::LockAfterStart, Cause::CommentLine}) {
            for (const Scenario scenario : {Scenario::FirstStart, Scenario::ReturningStart, Scenario::ChangeDuringSpell,
                                            Scenario::OkAtFirstStart, Scenario::OkAtReturningStart})
                rows.push_back({machineWide, cause, scenario});
        }
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(describe(row));
        const bool change = row.scenario == Scenario::ChangeDuringSpell;
        // The same steps with every file answering: what a held file may add.
        qint64 answering = 0;
        {
            TemporaryHome home;
            answering = run(row, home, false).longestStepMs;
        }
        TemporaryHome home;
        const Outcome outcome = run(row, home, true);
        const QString unknownFile = row.machineWide ? home.machineIni() : home.userIni();

        // No step waits for another program: a wait for the turn (ten
        // seconds) is far past this bound, a reader's wait of a second well
        // within it.
        EXPECT_LT(outcome.longestStepMs - answering, 6000) << "answering: " << answering << " ms";
        // Nor does any save wait for another program's lock on its file.
        EXPECT_EQ(outcome.lockWaits, 0);
        // Only the user's own choices are held as his; what the program
        // keeps of its own, the window's place, never is. (A file of the
        // user's own with the lock only is renamed over: no lock stalls that.)
        const bool heldBack = row.cause == Cause::TurnHeld || row.cause == Cause::LockAfterStart;
        EXPECT_EQ(outcome.heldAsTheUsers.isEmpty(), !change || !heldBack)
            << qPrintable(outcome.heldAsTheUsers.join('\n'));

        // The imager manager takes nothing from a machine-wide file it could
        // not read: the start's default for the session (the gel imager for a
        // returning member cannot be used here, so the hood's), and the
        // file's own once it reads whole, unless the user chose meanwhile.
        const bool imagerKnownAtStart =
            !row.machineWide || row.cause == Cause::LockAfterStart || row.cause == Cause::CommentLine;
        EXPECT_EQ(outcome.imagerDuringSpell, change ? 3 : imagerKnownAtStart ? 4 : 2);
        const bool knownAfter = imagerKnownAtStart || Spell::ends(row.cause);
        EXPECT_EQ(outcome.imagerAfter, change ? 3 : knownAfter ? 4 : 2);

        // What stays not known is left byte for byte; what the spell left is
        // the lab's and the user's, with the user's own changes on it.
        const QString machine = home.machineIni();
        const QString user = home.userIni();
        if (!Spell::ends(row.cause)) {
            EXPECT_TRUE(bytesOf(unknownFile) == outcome.unknownBytes) << "the file was written";
        }
        // What the other process saved under its turn stays, under what was
        // held meanwhile.
        if (row.cause == Cause::TurnHeld) {
            EXPECT_EQ(stored(unknownFile, "colleague/saved").toString(), "during the turn");
        }
        if (!row.machineWide || Spell::ends(row.cause)) {
            EXPECT_EQ(stored(machine, "Imager/Default Imager").toInt(), change ? 3 : 4);
            EXPECT_EQ(stored(machine, "Imager/BrannocReadoutTimeout").toInt(), 1500);
            EXPECT_EQ(stored(machine, "Imager/BrannocBusyWaitDuringReadout").toString(), "true");
            EXPECT_EQ(stored(machine, "Main/DeveloperCode").toInt(), 4242);
            EXPECT_EQ(stored(machine, "Main/ManualLaneDetectionCount").toInt(), 12);
            EXPECT_EQ(stored(machine, "lab/second").toString(), "two");
        }
        if (row.machineWide || Spell::ends(row.cause)) {
            EXPECT_EQ(stored(user, "Main/ShowQuickGuidePage").toString(), "false");
            EXPECT_EQ(stored(user, "Main/LogTransformDistribution").toString(), "true");
            EXPECT_EQ(stored(user, "Annotations/PointSize").toInt(), 31);
            EXPECT_EQ(stored(user, "ProtocolPrefSettings/ResultAddPrefix").toString(), "true");
            // The lab's value shows through, unless the user changed it.
            EXPECT_EQ(stored(user, "Main/ManualLaneDetectionCount").toString(), change ? "5" : "")
                << "a default over the lab's value hides it";
            EXPECT_FALSE(stored(user, "Colors/Band Default").isValid()) << "a stand-in over the lab's colour";
            // The window's place: the program's own, but never over the
            // member's where his file was not known when it was kept.
            const bool placeKept = !returning(row.scenario) || row.machineWide || row.cause == Cause::LockAfterStart;
            EXPECT_EQ(stored(user, "Main/Geometry").toRect(), placeKept ? kPlaceShown : QRect(10, 20, 800, 600));
        }
        if (!row.machineWide || Spell::ends(row.cause)) {
            EXPECT_EQ(stored(machine, "Colors/Band Default").toLongLong(), 4278255360LL);
        }
        // The lab's applications stay; the user's, held while their file was
        // busy, join them once it is free, and are refused over a torn file.
        const QByteArray applications = bytesOf(PendrelImager::customApplicationsPath());
        const auto named = [&applications](const char* name) {
            return applications.contains(QByteArray("<application_name>") + name + "</application_name>");
        };
        EXPECT_TRUE(named("theirs")) << applications.constData();
        EXPECT_EQ(named("mine"), change && row.cause != Cause::Torn) << applications.constData();

        // What the user was told: of the start, only that a file is too
        // large to read; of his changes, the custom application refused in
        // words over its torn file, and a change into a file that stays
        // unknown (once: a file already told too large is not told again),
        // nothing of what was held and then written.
        int oversized = 0;
        int refused = 0;
        for (const QString& text : outcome.told) {
            oversized += text.contains(QLatin1String("so its settings were not read")) ? 1 : 0;
            refused += text.contains(QLatin1String("custom applications could not be saved")) ? 1 : 0;
        }
        EXPECT_EQ(oversized, row.cause == Cause::TooLarge ? 1 : 0) << qPrintable(outcome.told.join('\n'));
        EXPECT_EQ(refused, change && row.cause == Cause::Torn ? 1 : 0) << qPrintable(outcome.told.join('\n'));
        // A line that is no setting is told once, with its file and line,
        // by the first write it stops: the start's defaults into the user's
        // own file, or the user's choice into the lab's.
        const bool toldUnwritten =
            change && !Spell::ends(row.cause) && (row.machineWide || row.cause != Cause::TooLarge);
        const bool toldLine = row.cause == Cause::CommentLine && (change || !row.machineWide);
        EXPECT_EQ(outcome.told.size() - oversized - refused, toldUnwritten || toldLine ? 1 : 0)
            << qPrintable(outcome.told.join('\n'));
        if (toldLine) {
            EXPECT_TRUE(outcome.told.join('\n').contains(QLatin1String("Line 2 of the file is no setting")))
                << qPrintable(outcome.told.join('\n'));
        }
        EXPECT_FALSE(Settings::holdsChanges());
    }
    setDeveloperState(saved);
}

// A default imager the lab's file holds that this program cannot use (0, a
// type it does not know, text) becomes the hood imager and is stored there,
// once the file is known: at the start, or when the spell that hid it ends.
TEST(UnknownSettingsFiles, AStoredImagerThatIsNoSupportedTypeBecomesTheHoodOnceKnown)
{
    const DeveloperState saved = developerState();
    setDeveloperState(DeveloperState());
    for (const QByteArray& stored : {QByteArray("0"), QByteArray("9"), QByteArray("none")}) {
        for (const bool spellAtStart : {false, true}) {
            SCOPED_TRACE(stored.toStdString() + (spellAtStart ? ", the file busy at the start" : ""));
            TemporaryHome home;
            const QByteArray lab = "[Imager]\nDefault%20Imager=" + stored + "\n";
            TemporaryHome::writeFile(home.machineIni(), lab);
            ScriptedDialogs dialogs;
            HeldSettingsRetry retry;
            Spell spell;
            if (spellAtStart) {
                ASSERT_NO_FATAL_FAILURE(spell.begin(Cause::LockOnly, home.machineIni()));
            }
            KeepAwakeCounts counts;
            ImagerManager manager(std::make_unique<FakeImagerFactory>(), std::make_unique<InstrumentSetupStandIn>(),
                                  std::make_unique<CountingKeepAwake>(counts));
            manager.start();
            EXPECT_EQ(manager.defaultImagerType(), 2);
            if (spellAtStart) {
                spell.end();
                EXPECT_EQ(bytesOf(home.machineIni()), lab) << "written while not known";
                retry.tryNow();
            }
            EXPECT_EQ(TemporaryHome::storedValue(home.machineIni(), QStringLiteral("Imager/Default Imager")).toString(),
                      QStringLiteral("2"));
            EXPECT_EQ(manager.defaultImagerType(), 2);
            EXPECT_TRUE(dialogs.messages().isEmpty()) << qPrintable(dialogs.lastText());
        }
    }
    setDeveloperState(saved);
}

namespace {

// The imagers whose custom applications the held-change tests change, with
// the retry that writes what was held.
struct HeldChangeStores
{
    TemporaryHome home;
    ScriptedDialogs dialogs;
    HeldSettingsRetry retry;
    PendrelTraySettingsIF traySettings{true};
    PendrelImager tray{&traySettings};
    TolvarImager hood{nullptr, true};
};

} // namespace

// A change of a custom application by its index, made while another program
// holds the file's turn, is held and made later on the file as it then reads:
// on the application the user saw at that index, wherever the colleague's
// write put it meanwhile.
TEST(UnknownSettingsFiles, AHeldChangeByIndexMeetsTheApplicationTheUserSaw)
{
    HeldChangeStores f;
    ScriptedDialogs& dialogs = f.dialogs;
    PendrelImager& tray = f.tray;
    TolvarImager& hood = f.hood;
    struct Imager
    {
        const char* name;
        QString path;
        std::function<void(const QStringList&)> write;
        std::function<QStringList()> names;
        std::function<bool()> removeFirst;
        std::function<bool()> replaceFirst;
    };
    const auto groupOf = [](const QStringList& names, const std::function<Application*(const QString&)>& make) {
        auto group = std::make_unique<ApplicationGroup>(QStringLiteral("Custom"));
        for (const QString& name : names)
            group->append(make(name));
        return group;
    };
    const auto trayApplication = [](const QString& name) { return new PendrelApplication(name, 0); };
    const auto hoodApplication = [](const QString& name) { return new OmbrionApplication(name, 1, 1); };
    const Imager imagers[] = {
        {"the tray imager", PendrelImager::customApplicationsPath(),
         [&](const QStringList& names) { ASSERT_TRUE(tray.writeCustomApplications(*groupOf(names, trayApplication))); },
         [&] { return tray.customAppNames(4); }, [&] { return tray.deleteCustomApp(0); },
         [&] { return tray.replaceCustomApp(0, trayApplication(QStringLiteral("edited"))); }},
        {"the hood", hood.customApplicationsPath(),
         [&](const QStringList& names) { ASSERT_TRUE(hood.writeCustomApplications(*groupOf(names, hoodApplication))); },
         [&] {
             QStringList names;
             const std::unique_ptr<ApplicationGroup> group(hood.readCustomApplications());
             for (int i = 0; group && i < group->count(); ++i)
                 names << group->at(i)->name();
             return names;
         },
         [&] { return hood.deleteCustomApplication(0); },
         [&] { return hood.replaceCustomApplication(0, hoodApplication(QStringLiteral("edited"))); }},
    };
    for (const Imager& imager : imagers) {
        struct Change
        {
            const char* name;
            std::function<bool()> make;
            QStringList shown;
            QStringList after;
        };
        const Change changes[] = {
            {"a deletion", imager.removeFirst, {"second"}, {"second"}},
            {"a replacement", imager.replaceFirst, {"edited", "second"}, {"second", "edited"}},
        };
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(imager.name) + ", " + change.name);
            ASSERT_NO_FATAL_FAILURE(imager.write({"second", "first"}));
            const QByteArray reordered = bytesOf(imager.path);
            ASSERT_NO_FATAL_FAILURE(imager.write({"first", "second"}));
            Spell spell;
            ASSERT_NO_FATAL_FAILURE(Spell::leaveTurnFile(imager.path));
            ASSERT_NO_FATAL_FAILURE(spell.holdTurn(imager.path));

            EXPECT_TRUE(change.make()) << "held, in effect";
            EXPECT_EQ(imager.names(), change.shown);
            // The colleague's write, under the turn it holds.
            TemporaryHome::writeFile(imager.path, reordered);
            spell.end();
            f.retry.tryNow();

            EXPECT_EQ(imager.names(), change.after);
            EXPECT_TRUE(dialogs.messages().isEmpty()) << qPrintable(dialogs.lastText());
            EXPECT_TRUE(HeldSettingsRetry::unwrittenElsewhere().empty());
        }
    }
}

// A change held while another program held its file's turn, whose file then
// reads torn (that program's write cut short): the write that meets it tells
// the user once and writes nothing over it; the rounds after it stay quiet.
TEST(UnknownSettingsFiles, AHeldChangeThatMeetsATornFileIsToldOnce)
{
    HeldChangeStores f;
    ScriptedDialogs& dialogs = f.dialogs;
    PendrelImager& tray = f.tray;
    TolvarImager& hood = f.hood;
    std::unique_ptr<PendrelTraySettings> lists;
    struct Store
    {
        const char* name;
        std::function<QString()> path;
        std::function<void()> colleagueWrites;
        std::function<void()> change;
    };
    const Store stores[] = {
        {"the tray lists", [] { return QDir(commonAppDataDir()).filePath(QStringLiteral("PNV/platesettings.xml")); },
         [] { PendrelTraySettings(false).setTrayAvailable(PendrelApplication::UVTray); },
         [&] {
             lists = std::make_unique<PendrelTraySettings>(false);
             lists->setTrayAvailable(PendrelApplication::BlueTray);
         }},
        {"the tray imager's custom applications", [] { return PendrelImager::customApplicationsPath(); },
         [&] { tray.addCustomApp(new PendrelApplication(QStringLiteral("theirs"), 0)); },
         [&] { EXPECT_TRUE(tray.addCustomApp(new PendrelApplication(QStringLiteral("mine"), 0))); }},
        {"the hood's custom applications", [&] { return hood.customApplicationsPath(); },
         [&] { hood.addCustomApplication(new OmbrionApplication(QStringLiteral("theirs"), 1, 1)); },
         [&] { EXPECT_TRUE(hood.addCustomApplication(new OmbrionApplication(QStringLiteral("mine"), 1, 1))); }},
    };
    for (const Store& store : stores) {
        SCOPED_TRACE(store.name);
        const QString path = store.path();
        store.colleagueWrites();
        const QByteArray theirs = bytesOf(path);
        ASSERT_FALSE(theirs.isEmpty());
        Spell spell;
        ASSERT_NO_FATAL_FAILURE(Spell::leaveTurnFile(path));
        ASSERT_NO_FATAL_FAILURE(spell.holdTurn(path));
        dialogs.clear();

        store.change();
        EXPECT_TRUE(dialogs.messages().isEmpty()) << "held without a word: " << qPrintable(dialogs.lastText());
        const QByteArray torn = theirs.left(theirs.size() / 2);
        TemporaryHome::writeFile(path, torn);
        spell.end();
        for (int round = 0; round < 3; ++round)
            f.retry.tryNow();

        EXPECT_EQ(dialogs.messages().size(), 1) << qPrintable(dialogs.lastText());
        EXPECT_EQ(bytesOf(path), torn);
        lists.reset();
    }
}
