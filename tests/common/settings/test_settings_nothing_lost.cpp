// Nothing outside the store loses a stored value: the copies going at any
// instant, a clean-up of the runtime folder or the cache (by age as well), a
// process in another process namespace, a full runtime folder, a missing
// /proc, or another instance that keeps the file's turn too long. A write the
// store cannot make is reported, never passed off as done.
#include "settings/HeldSettingsRetry.h"
#include "settings/Settings.h"
#include "settings/SettingsCopies.h"
#include "settings/SettingsTestHooks.h"

#include "HelperTest.h"
#include "ReportedFailures.h"
#include "ScopedVariable.h"
#include "TemporaryHome.h"
#include "TestMounts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QSettings>
#include <QStandardPaths>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::unique_ptr<Settings> newSettings()
{
    return std::make_unique<Settings>(kSettingsOrganizationName, kSettingsApplicationName);
}

void setUserValue(const QString& key, int value)
{
    newSettings()->setUserValue(QStringLiteral("Test"), key, value);
}

QVariant storedUserValue(const TemporaryHome& home, const QString& key)
{
    return TemporaryHome::storedValue(home.userIni(), QStringLiteral("Test/") + key);
}

// A user file of many keys, as a long-used installation has.
void writeEarlierKeys(const TemporaryHome& home, int count)
{
    QByteArray text = "[Test]\n";
    for (int i = 0; i < count; ++i)
        text += "earlier" + QByteArray::number(i) + '=' + QByteArray::number(i) + '\n';
    TemporaryHome::writeFile(home.userIni(), text);
}

int earlierKeysKept(const TemporaryHome& home, int count)
{
    TemporaryHome::expireCachedCopy(home.userIni());
    QSettings file(home.userIni(), QSettings::IniFormat);
    int kept = 0;
    for (int i = 0; i < count; ++i)
        kept += file.value(QStringLiteral("Test/earlier%1").arg(i)).toInt() == i ? 1 : 0;
    return kept;
}

// Counts every reported failure, not only the first of the run.
class CountedFailures
{
public:
    CountedFailures() { arm(); }
    ~CountedFailures() { Settings::setWriteFailureReporter(nullptr); }
    // Each write looks once: a failure it reported is counted.
    int takeCount()
    {
        const int n = mCount.exchange(0);
        if (n > 0)
            arm();
        return n;
    }
    QString last;

private:
    void arm()
    {
        Settings::setWriteFailureReporter([this](const QString& message) {
            last = message;
            ++mCount;
        });
    }
    std::atomic<int> mCount{0};
};

class ToolkitWriteHook
{
public:
    explicit ToolkitWriteHook(std::function<void(const QString&)> hook)
    {
        SettingsTestHooks::setBeforeToolkitWrite(std::move(hook));
    }
    ~ToolkitWriteHook() { SettingsTestHooks::setBeforeToolkitWrite(nullptr); }
};

QString copiesRoot(const TemporaryHome& home)
{
    return home.path("home/.cache/lumisto-settings");
}

} // namespace

// The copy, or the whole folder of copies, goes at the very instant between
// the store's check and the toolkit's write; once, or at every try.
TEST(SettingsNothingLost, ACopyThatGoesJustBeforeTheWriteLosesNoKey)
{
    const ScopedVariable noRuntime("XDG_RUNTIME_DIR", QByteArray());
    struct Case
    {
        const char* what;
        bool wholeFolder;
        int times; // how many writes of the toolkit lose their copy
    };
    for (const Case& c : {Case{"the copy, once", false, 1}, Case{"the folder of copies, once", true, 1},
                          Case{"the copy, at every try", false, 1000}}) {
        SCOPED_TRACE(c.what);
        TemporaryHome home;
        writeEarlierKeys(home, 50);
        CountedFailures failures;
        int left = c.times;
        const ToolkitWriteHook hook([&](const QString& copy) {
            if (left-- <= 0)
                return;
            if (c.wholeFolder)
                QDir(copiesRoot(home)).removeRecursively();
            else
                QFile::remove(copy);
        });
        setUserValue("new", 7);
        const int reported = failures.takeCount();
        EXPECT_EQ(earlierKeysKept(home, 50), 50);
        if (c.times == 1) {
            EXPECT_EQ(reported, 0) << qPrintable(failures.last);
            EXPECT_EQ(storedUserValue(home, "new").toInt(), 7);
        } else {
            EXPECT_EQ(reported, 1);
            EXPECT_FALSE(storedUserValue(home, "new").isValid());
            EXPECT_TRUE(failures.last.contains(copiesRoot(home))) << qPrintable(failures.last);
        }
    }
}

// A clean-up empties the runtime folder and the cache over and over while
// the program writes a few hundred values, and one by age as well: no
// earlier key goes, and every new value that did not reach the file was
// reported.
TEST(SettingsNothingLost, CleanUpsOfTheRuntimeFolderAndTheCacheLoseNoKey)
{
    TemporaryHome home;
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    const ScopedVariable runtimeFolder("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    writeEarlierKeys(home, 50);
    constexpr int kWrites = 300;
    CountedFailures failures;
    std::atomic<bool> stop{false};
    std::thread cleaner([&] {
        const QStringList folders{runtime.path(), home.path("home/.cache")};
        for (int round = 0; !stop; ++round) {
            for (const QString& folder : folders) {
                if (round % 2 == 0) {
                    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
                    while (it.hasNext()) {
                        const QString entry = it.next();
                        if (!QDir(entry).removeRecursively())
                            QFile::remove(entry);
                    }
                } else {
                    QProcess::execute(QStringLiteral("find"), {folder, QStringLiteral("-mindepth"), QStringLiteral("1"),
                                                               QStringLiteral("-mtime"), QStringLiteral("+1"),
                                                               QStringLiteral("-delete")});
                }
            }
            std::this_thread::yield();
        }
    });
    std::vector<bool> reported(kWrites, false);
    for (int i = 0; i < kWrites; ++i) {
        setUserValue(QStringLiteral("new%1").arg(i), i);
        reported[i] = failures.takeCount() > 0;
    }
    stop = true;
    cleaner.join();
    // As the program does at its next chance: what was held back is written.
    EXPECT_TRUE(Settings::writeHeldChanges());
    EXPECT_EQ(earlierKeysKept(home, 50), 50);
    int lost = 0;
    for (int i = 0; i < kWrites; ++i)
        lost += !reported[i] && storedUserValue(home, QStringLiteral("new%1").arg(i)).toInt() != i ? 1 : 0;
    EXPECT_EQ(lost, 0) << "values lost without a report";
}

// No copy the store hands to the toolkit looks old to an age-based clean-up.
TEST(SettingsNothingLost, CopiesCarryTheTimeTheyWereMade)
{
    const ScopedVariable noRuntime("XDG_RUNTIME_DIR", QByteArray());
    TemporaryHome home;
    writeEarlierKeys(home, 3);
    const std::unique_ptr<Settings> settings = newSettings();
    EXPECT_EQ(settings->userValue("Test", "earlier2").toInt(), 2);
    int copies = 0;
    QDirIterator it(copiesRoot(home), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        struct stat info;
        ASSERT_EQ(::stat(QFile::encodeName(it.next()).constData(), &info), 0);
        EXPECT_LT(std::abs(double(::time(nullptr) - info.st_mtime)), 3600.0) << it.filePath().toStdString();
        ++copies;
    }
    EXPECT_GE(copies, 1);
}

// The runtime folder is full (a memory disk with no room left): the
// settings are saved through the cache.
TEST(SettingsNothingLost, AFullRuntimeFolderSavesThroughTheCache)
{
    SmallDisk disk(64);
    if (!disk.isMounted())
        GTEST_SKIP() << qPrintable(disk.whyNotMounted());
    ASSERT_EQ(::chmod(QFile::encodeName(disk.path()).constData(), 0700), 0);
    TemporaryHome home;
    writeEarlierKeys(home, 200); // a copy of it no longer fits
    {
        QFile filler(disk.path("filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    const ScopedVariable runtime("XDG_RUNTIME_DIR", QFile::encodeName(disk.path()));
    ReportedFailures reported;
    // A folder of copies this process already has elsewhere is given up.
    QDir(home.path("home/.cache")).removeRecursively();
    setUserValue("new", 5);
    EXPECT_TRUE(reported.messages.isEmpty()) << qPrintable(reported.messages.value(0));
    EXPECT_EQ(storedUserValue(home, "new").toInt(), 5);
    EXPECT_EQ(earlierKeysKept(home, 200), 200);
    EXPECT_EQ(newSettings()->userValue("Test", "earlier199").toInt(), 199);
}

namespace {

constexpr char kNoProcVariable[] = "LUMISTO_TEST_SETTINGS_NO_PROC";
constexpr char kWriterVariable[] = "LUMISTO_TEST_SETTINGS_NAMESPACE_WRITER";

} // namespace

// The helper of the test below: with /proc taken away in a mount namespace
// of its own, it reads stored values.
TEST(SettingsNothingLostHelper, ReadsWithoutProc)
{
    if (!qEnvironmentVariableIsSet(kNoProcVariable))
        GTEST_SKIP() << "runs only as a helper of SettingsNothingLost.StoredValuesReadWithoutProc";
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0);
    ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    ASSERT_EQ(::umount2("/proc", MNT_DETACH), 0);
    ASSERT_NE(::access("/proc/self", F_OK), 0);
    const std::unique_ptr<Settings> settings = newSettings();
    std::printf("USER: %d\nMACHINE: %d\n", settings->userValue("Test", "user").toInt(),
                settings->systemValue("Test", "machine").toInt());
    std::fflush(stdout);
    // The sanitizers' own look at the process at its end needs /proc.
    ::_exit(0);
}

TEST(SettingsNothingLost, StoredValuesReadWithoutProc)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a mount namespace without /proc takes the superuser";
    if (qEnvironmentVariableIsSet(kNoProcVariable))
        GTEST_SKIP();
    TemporaryHome home;
    TemporaryHome::writeFile(home.userIni(), "[Test]\nuser=3\n");
    TemporaryHome::writeFile(home.machineIni(), "[Test]\nmachine=4\n");
    const HelperRun run = runHelperTest("SettingsNothingLostHelper.ReadsWithoutProc", {{QLatin1String(kNoProcVariable), "1"}});
    EXPECT_TRUE(run.output.contains("USER: 3\n")) << run.output.constData();
    EXPECT_TRUE(run.output.contains("MACHINE: 4\n")) << run.output.constData();
}

// The helper that writes: one settings object per key, then tells what was
// reported and how many of its keys it reads back.
TEST(SettingsNothingLostHelper, WritesKeys)
{
    if (!qEnvironmentVariableIsSet(kWriterVariable))
        GTEST_SKIP() << "runs only as a helper of SettingsNothingLost";
    const int keys = qEnvironmentVariableIntValue(kWriterVariable);
    Settings::setWriteFailureReporter([](const QString& message) {
        std::printf("REPORTED: %s\n", qPrintable(message));
        std::fflush(stdout);
    });
    for (int i = 0; i < keys; ++i)
        newSettings()->setUserValue("Test", QStringLiteral("k%1").arg(i), i);
    const std::unique_ptr<Settings> settings = newSettings();
    int read = 0;
    for (int i = 0; i < keys; ++i)
        read += settings->userValue("Test", QStringLiteral("k%1").arg(i)).toInt() == i ? 1 : 0;
    std::printf("READ BACK: %d\n", read);
    std::fflush(stdout);
}

// Processes in another process namespace, with the same runtime folder,
// start and end beside a live writer: they see none of its processes, and
// take none of its copies.
TEST(SettingsNothingLost, ProcessesInAnotherProcessNamespaceTakeNoLiveCopies)
{
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        GTEST_SKIP() << "a process namespace takes the superuser and unshare";
    if (qEnvironmentVariableIsSet(kWriterVariable))
        GTEST_SKIP();
    TemporaryHome home;
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    const ScopedVariable runtimeFolder("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    constexpr int kKeys = 300;
    QProcess writer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kWriterVariable), QString::number(kKeys));
    writer.setProcessEnvironment(environment);
    writer.setProcessChannelMode(QProcess::MergedChannels);
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    writer.start(self, {QStringLiteral("--gtest_filter=SettingsNothingLostHelper.WritesKeys")});
    ASSERT_TRUE(writer.waitForStarted());
    QProcessEnvironment starter = QProcessEnvironment::systemEnvironment();
    starter.insert(QLatin1String(kWriterVariable), QStringLiteral("0"));
    int starts = 0;
    while (!writer.waitForFinished(0) && starts < 50) {
        QProcess start;
        start.setProcessEnvironment(starter);
        start.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        start.start(QStringLiteral("unshare"), {QStringLiteral("--pid"), QStringLiteral("--fork"),
                                                QStringLiteral("--mount-proc"), self,
                                                QStringLiteral("--gtest_filter=SettingsNothingLostHelper.WritesKeys")});
        ASSERT_TRUE(start.waitForFinished(60000));
        ++starts;
    }
    ASSERT_TRUE(writer.state() == QProcess::NotRunning || writer.waitForFinished(120000));
    const QByteArray output = writer.readAll();
    EXPECT_GT(starts, 0);
    EXPECT_FALSE(output.contains("REPORTED")) << output.constData();
    EXPECT_TRUE(output.contains("READ BACK: " + QByteArray::number(kKeys))) << output.constData();
}

// Another instance holds the file's turn (stalled in its disk sync): a write
// does not wait for it. The change is held, read as in effect, told to nobody,
// and the file left as it was; once the turn is free, it is written, and
// until then the program's end would name the file to the user.
TEST(SettingsNothingLost, AWriteWithoutItsTurnIsHeldAndWrittenOnceTheTurnIsFree)
{
    const ScopedVariable noRuntime("XDG_RUNTIME_DIR", QByteArray());
    TemporaryHome home;
    writeEarlierKeys(home, 3);
    TemporaryHome::writeFile(home.path("config/Varnel/.Lumisto.ini.turn"), QByteArray());
    const int held = ::open(QFile::encodeName(home.path("config/Varnel/.Lumisto.ini.turn")).constData(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const QByteArray before = [&] {
        QFile in(home.userIni());
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }();
    CountedFailures failures;
    QElapsedTimer clock;
    clock.start();
    setUserValue("new", 1);
    // A wait for the turn would last until it is let go: far past this.
    EXPECT_LT(clock.elapsed(), 5000) << "the write waited for the turn";
    EXPECT_EQ(failures.takeCount(), 0) << qPrintable(failures.last);
    {
        QFile in(home.userIni());
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), before);
    }
    EXPECT_EQ(newSettings()->userValue("Test", "new").toInt(), 1) << "the change is in effect";
    EXPECT_TRUE(Settings::holdsChanges());
    EXPECT_EQ(Settings::filesWithUnwrittenChanges(), QStringList(home.userIni()));
    EXPECT_FALSE(Settings::writeHeldChanges()) << "written without its turn";

    ::close(held);
    EXPECT_TRUE(Settings::writeHeldChanges());
    EXPECT_EQ(failures.takeCount(), 0) << qPrintable(failures.last);
    EXPECT_EQ(storedUserValue(home, "new").toInt(), 1);
    EXPECT_EQ(storedUserValue(home, "earlier2").toInt(), 2);
    EXPECT_TRUE(Settings::filesWithUnwrittenChanges().isEmpty());
}

// A change held back for the turn, whose store's copy went as it ended: the
// toolkit keeps it in memory and puts it into the next store's copy, which
// reads as if the file held it. The next write carries it all the same, and
// where that write fails as well, it is held still and written at the next
// chance.
TEST(SettingsNothingLost, AHeldChangeTheCopyShowsAsStoredIsWrittenAllTheSame)
{
    const ScopedVariable noRuntime("XDG_RUNTIME_DIR", QByteArray());
    TemporaryHome home;
    writeEarlierKeys(home, 3);
    const QString turnFile = home.path("config/Varnel/.Lumisto.ini.turn");
    TemporaryHome::writeFile(turnFile, QByteArray());
    const int turn = ::open(QFile::encodeName(turnFile).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(turn, 0);
    ASSERT_EQ(::flock(turn, LOCK_EX), 0);
    CountedFailures failures;
    {
        const std::unique_ptr<Settings> settings = newSettings();
        settings->setUserValue("Test", "held", 1);
        QDir(copiesRoot(home)).removeRecursively();
    }
    EXPECT_EQ(failures.takeCount(), 0) << qPrintable(failures.last);
    ASSERT_TRUE(Settings::holdsChanges());
    ::close(turn);
    for (const bool nextFails : {true, false}) {
        SCOPED_TRACE(nextFails ? "the next write fails" : "the next write is made");
        int left = nextFails ? 1000 : 0;
        const ToolkitWriteHook hook([&](const QString& copy) {
            if (left-- > 0)
                QFile::remove(copy);
        });
        setUserValue(nextFails ? "failed" : "next", 2);
        EXPECT_EQ(failures.takeCount(), nextFails ? 1 : 0) << qPrintable(failures.last);
        EXPECT_EQ(Settings::holdsChanges(), nextFails);
    }
    EXPECT_EQ(storedUserValue(home, "held").toInt(), 1);
    EXPECT_EQ(storedUserValue(home, "next").toInt(), 2);
    EXPECT_EQ(storedUserValue(home, "earlier2").toInt(), 2);
}

// What the user hears as the program ends names, for each file, the changes
// he made that are still unwritten and the true cause: another instance's
// turn, another program's save holding the file's lock, or what stopped the
// last try (a line that is no setting put in meanwhile). What the program
// kept of its own (the window's place) is never among them, and alone it is
// no news.
TEST(SettingsNothingLost, TheEndNamesEachChangeOfTheUsersStillUnwrittenWithItsCause)
{
    const ScopedVariable noRuntime("XDG_RUNTIME_DIR", QByteArray());
    enum class Spell { Turn, Lock, TurnThenNote, PlaceOnly };
    struct Case
    {
        const char* what;
        Spell spell;
        const char* cause;
    };
    const Case cases[] = {
        {"another instance's turn", Spell::Turn, "Another instance of the program held its turn"},
        {"another program's lock", Spell::Lock, "Another program was saving the file, holding its lock"},
        {"a note put in while the turn was held", Spell::TurnThenNote, "Line 2 of the file is no setting"},
        {"only the window's place", Spell::PlaceOnly, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryHome home;
        writeEarlierKeys(home, 3);
        const QString turnFile = home.path("config/Varnel/.Lumisto.ini.turn");
        TemporaryHome::writeFile(turnFile, QByteArray());
        const bool lock = c.spell == Spell::Lock;
        // A file with a second name is written into, under its lock.
        if (lock)
            ASSERT_EQ(::link(QFile::encodeName(home.userIni()).constData(),
                             QFile::encodeName(home.userIni() + ".second").constData()),
                      0);
        const int held = ::open(QFile::encodeName(lock ? home.userIni() : turnFile).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        ReportedFailures reported;
        {
            const std::unique_ptr<Settings> settings = newSettings();
            if (c.spell != Spell::PlaceOnly)
                settings->setUserValue("Test", "mine", 1);
            settings->setUserNote("Main", "Geometry", QRect(1, 2, 300, 400));
        }
        ASSERT_TRUE(Settings::holdsChanges());
        if (c.spell == Spell::TurnThenNote) {
            ::close(held);
            TemporaryHome::writeFile(home.userIni(), "[Test]\n# the administrator's\nearlier0=0\n");
        }
        const QString told = HeldSettingsRetry::unwrittenAtTheEnd();
        if (c.cause) {
            EXPECT_TRUE(told.contains(QDir::toNativeSeparators(home.userIni()) + " (Test/mine)\n" + c.cause))
                << qPrintable(told);
        } else {
            EXPECT_TRUE(told.isEmpty()) << qPrintable(told);
        }
        EXPECT_FALSE(told.contains("Geometry")) << qPrintable(told);

        // Nothing held goes on to the next case.
        if (c.spell != Spell::TurnThenNote)
            ::close(held);
        writeEarlierKeys(home, 3);
        EXPECT_TRUE(Settings::writeHeldChanges());
        EXPECT_TRUE(HeldSettingsRetry::unwrittenAtTheEnd().isEmpty());
    }
}
