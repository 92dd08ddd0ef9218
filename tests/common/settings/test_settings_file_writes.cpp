// When and how often the settings files reach the disk: objects that only read
// write nothing, a transaction writes the changes of a whole command once, a
// flush leaves nothing beside the file, not even what a killed one left, and
// every write looks at the file's name again.
#include "settings/FKSettings.h"
#include "settings/Settings.h"
#include "settings/SettingsTransaction.h"

#include "HelperTest.h"
#include "ScopedVariable.h"
#include "SharedFolder.h"
#include "ReportedFailures.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray bytesOf(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

QStringList filesBeside(const QString& file)
{
    return QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The number of a process that has ended.
qint64 endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// The warnings Qt's message output gets, for one test.
class LoggedWarnings
{
public:
    LoggedWarnings() { sLogged = &messages; mPrevious = qInstallMessageHandler(&LoggedWarnings::log); }
    ~LoggedWarnings()
    {
        qInstallMessageHandler(mPrevious);
        sLogged = nullptr;
    }
    QStringList messages;

private:
    static void log(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtWarningMsg && sLogged)
            sLogged->append(message);
    }
    static QStringList* sLogged;
    QtMessageHandler mPrevious = nullptr;
};
QStringList* LoggedWarnings::sLogged = nullptr;

// Temporary folders made while it lives go to a memory file system where there
// is one: writes there are fast enough that two land within one millisecond.
class FastTemporaryFolders
{
public:
    FastTemporaryFolders() : mSaved(qgetenv("TMPDIR")), mWasSet(qEnvironmentVariableIsSet("TMPDIR"))
    {
        if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
            qputenv("TMPDIR", "/dev/shm");
    }
    ~FastTemporaryFolders()
    {
        if (mWasSet)
            qputenv("TMPDIR", mSaved);
        else
            qunsetenv("TMPDIR");
    }

private:
    QByteArray mSaved;
    bool mWasSet;
};

} // namespace

TEST(SettingsFileWrites, ReadersWriteNothingAndATransactionWritesACommandOnce)
{
    TemporaryHome home;
    FKSettings().initDefaults();
    const QByteArray machine = bytesOf(home.machineIni());

    // Reading, the precision tables included, leaves both files alone.
    quint64 before = Settings::fileWriteCount();
    {
        FKSettings settings;
        EXPECT_EQ(settings.laneBandTablePrecision().size(), 9);
        EXPECT_EQ(settings.defaultImager(), 2);
        EXPECT_FALSE(settings.diskLastSaveDir().isEmpty());
    }
    EXPECT_EQ(Settings::fileWriteCount(), before);

    // Without a transaction every object writes its own change.
    FKSettings().setExportDelimiter(";");
    FKSettings().setManualLaneDetectionCount(7);
    EXPECT_EQ(Settings::fileWriteCount(), before + 2);
    EXPECT_EQ(TemporaryHome::storedValue(home.userIni(), "Main/ManualLaneDetectionCount").toInt(), 7);

    before = Settings::fileWriteCount();
    const QByteArray user = bytesOf(home.userIni());
    {
        const SettingsTransaction command;
        FKSettings().setDiskLastSaveDir("/data/out");
        {
            // A nested command, as a dialog's OK inside an export.
            const SettingsTransaction inner;
            FKSettings().setManualLaneDetectionCount(9);
            FKSettings settings;
            settings.setLaneBandTablePrecision({2, 2});
        }
        // Later objects of the command see what earlier ones set.
        EXPECT_EQ(FKSettings().manualLaneDetectionCount(), 9);
        EXPECT_EQ(FKSettings().laneBandTablePrecision(), (QList<int>{2, 2}));
        EXPECT_EQ(Settings::fileWriteCount(), before);
        // (Read as bytes: a reader through the toolkit would see the changes
        // held in memory.)
        EXPECT_EQ(bytesOf(home.userIni()), user) << "not before the end";
    }
    EXPECT_EQ(Settings::fileWriteCount(), before + 1) << "the user file once; the machine-wide one untouched";
    EXPECT_EQ(TemporaryHome::storedValue(home.userIni(), "Main/DiskLastSaveDir").toString(), "/data/out");
    EXPECT_EQ(TemporaryHome::storedValue(home.userIni(), "Main/ManualLaneDetectionCount").toInt(), 9);
    EXPECT_EQ(bytesOf(home.machineIni()), machine);

    // An object that outlives its transaction writes its later changes itself.
    before = Settings::fileWriteCount();
    {
        std::unique_ptr<FKSettings> survivor;
        {
            const SettingsTransaction command;
            survivor = std::make_unique<FKSettings>();
            survivor->setManualLaneDetectionCount(11);
        }
        EXPECT_EQ(TemporaryHome::storedValue(home.userIni(), "Main/ManualLaneDetectionCount").toInt(), 11);
        survivor->setManualLaneDetectionCount(12);
    }
    EXPECT_EQ(Settings::fileWriteCount(), before + 2);
    EXPECT_EQ(TemporaryHome::storedValue(home.userIni(), "Main/ManualLaneDetectionCount").toInt(), 12);
}

TEST(SettingsFileWrites, AMissingFolderFailsAtOnceIsReportedOnceAndLoggedEachTime)
{
    TemporaryHome home;
    // The data root's parent is a plain file: the machine-wide folder cannot be made.
    TemporaryHome::writeFile(home.path("blocked"), "not a folder");
    qputenv("LUMISTO_DATA_DIR", QFile::encodeName(home.path("blocked/data")));
    ReportedFailures reported;
    const LoggedWarnings logged;
    const quint64 before = Settings::fileWriteCount();
    {
        FKSettings settings;
        settings.setDefaultImager(1);
        settings.setManualLaneDetectionCount(4);
    }
    EXPECT_EQ(Settings::fileWriteCount(), before + 2);
    ASSERT_EQ(reported.messages.size(), 1);
    EXPECT_TRUE(reported.messages[0].contains(home.path("blocked/data"))) << qPrintable(reported.messages[0]);
    // The user's own file is written all the same.
    EXPECT_EQ(TemporaryHome::storedValue(home.userIni(), "Main/ManualLaneDetectionCount").toInt(), 4);
    EXPECT_EQ(bytesOf(home.path("blocked")), "not a folder");

    // A second failure reaches the user no more, but the log still.
    FKSettings().setDefaultImager(2);
    EXPECT_EQ(reported.messages.size(), 1);
    ASSERT_EQ(logged.messages.size(), 2) << qPrintable(logged.messages.join('\n'));
    for (const QString& message : logged.messages)
        EXPECT_EQ(message, reported.messages[0]);
}

TEST(SettingsFileWrites, BackToBackWritesOfOneSizeAreAllKept)
{
    const FastTemporaryFolders fast;
    TemporaryHome home;
    FKSettings().initDefaults();
    ReportedFailures reported;
    // Two writes within one millisecond give files of one size and one time
    // stamp. A slow build seldom writes that fast, so the time stamp is held
    // still from beside, as the writes go.
    std::atomic<bool> stop{false};
    const QByteArray machine = QFile::encodeName(home.machineIni());
    std::thread stillClock([&] {
        const struct timespec fixed[2] = {{1600000000, 0}, {1600000000, 0}};
        while (!stop)
            ::utimensat(AT_FDCWD, machine.constData(), fixed, 0);
    });
    int lost = 0;
    for (int round = 0; round < 300; ++round) {
        FKSettings().setDefaultImager(1);
        FKSettings().setDefaultImager(2);
        if (!bytesOf(home.machineIni()).contains("Default%20Imager=2"))
            ++lost;
    }
    stop = true;
    stillClock.join();
    EXPECT_EQ(lost, 0);
    EXPECT_TRUE(reported.messages.isEmpty()) << qPrintable(reported.messages.value(0));
    EXPECT_EQ(filesBeside(home.machineIni()), (QStringList{".Lumisto.ini.turn", "Lumisto.ini"}));
}

// A link another user puts at the machine-wide file's name in a shared data
// folder after the settings object looked (the name was free then) is looked
// for again at the write and not followed, and the refused change is not read
// back as stored later. The user's own link is written through and stays a link.
TEST(SettingsFileWrites, ALinkPutAtTheNameAfterTheStoreLookedIsFollowedOnlyWhereTheKernelWould)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "giving links to other users takes the superuser";
    struct Case
    {
        const char* what;
        uid_t planter;
        bool inCommand;
        bool followed;
    };
    const Case cases[] = {
        {"another user's link, one object", SharedFolder::kOtherUser, false, false},
        {"another user's link, during a command", SharedFolder::kOtherUser, true, false},
        {"the user's own link", ::geteuid(), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryHome home;
        SharedFolder scene;
        // Settings text: a file at a settings name that does not read as
        // settings is not written over at all.
        const QByteArray thesis("[thesis]\nonly=the only copy\n");
        scene.putFile(scene.home("thesis.txt"), thesis);
        const QString machineIni = scene.sharedMachineSettings();
        qputenv("LUMISTO_DATA_DIR", QFile::encodeName(scene.base() + "/data"));
        ReportedFailures reported;
        {
            std::unique_ptr<SettingsTransaction> command;
            if (c.inCommand)
                command = std::make_unique<SettingsTransaction>();
            FKSettings settings;
            SharedFolder::putLink(machineIni, scene.home("thesis.txt"), c.planter);
            settings.setDefaultImager(2);
            if (c.inCommand)
                FKSettings().setManualLaneDetectionCount(5);
        }
        EXPECT_TRUE(QFileInfo(machineIni).isSymLink());
        EXPECT_EQ(QDir(scene.home()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList("thesis.txt"));
        if (c.followed) {
            EXPECT_TRUE(reported.messages.isEmpty()) << qPrintable(reported.messages.value(0));
            EXPECT_TRUE(bytesOf(scene.home("thesis.txt")).contains("Default%20Imager=2"));
            continue;
        }
        ASSERT_EQ(reported.messages.size(), 1);
        EXPECT_TRUE(reported.messages[0].contains(machineIni)) << qPrintable(reported.messages[0]);
        EXPECT_EQ(bytesOf(scene.home("thesis.txt")), thesis);
        EXPECT_FALSE(FKSettings().containsSystemValue("Imager", "Default Imager"));
        ASSERT_EQ(::unlink(QFile::encodeName(machineIni).constData()), 0);
        EXPECT_FALSE(FKSettings().containsSystemValue("Imager", "Default Imager"));
        if (c.inCommand) {
            // The user's file takes its part of the command all the same.
            EXPECT_EQ(TemporaryHome::storedValue(home.userIni(), "Main/ManualLaneDetectionCount").toInt(), 5);
        }
    }
}

namespace {

constexpr char kCopiesHelperVariable[] = "LUMISTO_TEST_SETTINGS_COPIES";

} // namespace

// The helper half of the test below: a new process reads its settings.
TEST(SettingsCopiesHelper, ReadsSettings)
{
    if (!qEnvironmentVariableIsSet(kCopiesHelperVariable))
        GTEST_SKIP() << "runs only as the helper of SettingsFileWrites.CopiesAKilledProcessLeftAreTakenAwayByTheNext";
    // The first settings object of a process makes its folder of copies.
    EXPECT_EQ(FKSettings().defaultImager(), 0);
}

// The stores' private copies lie in a folder of the process's own, below one
// of the user's alone, which the process holds locked while it lives. A
// process that was killed cannot take its folder away, so the next one
// does; a folder still held is left, whatever its name says, and so is one
// held by a process in another process namespace, which sees none of the
// writer's processes.
TEST(SettingsFileWrites, CopiesAKilledProcessLeftAreTakenAwayByTheNext)
{
    if (qEnvironmentVariableIsSet(kCopiesHelperVariable))
        GTEST_SKIP();
    TemporaryHome home;
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const ScopedVariable runtimeFolder("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QDir copies(runtime.path() + "/lumisto-settings");
    const QString killed = "host-" + QString::number(endedProcess()) + "-AbC123";
    const QString held = "host-" + QString::number(endedProcess()) + "-XyZ789";
    for (const QString& folder : {killed, held}) {
        ASSERT_TRUE(copies.mkpath(folder + "/1/Varnel"));
        TemporaryHome::writeFile(copies.filePath(folder + "/1/Varnel/Lumisto.ini"), "[Imager]\n");
    }
    // A live process holds its folder by the lock file in it.
    const int lock = ::open(QFile::encodeName(copies.filePath(held + "/.lock")).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    const HelperRun run = runHelperTest("SettingsCopiesHelper.ReadsSettings", {{QLatin1String(kCopiesHelperVariable), "1"}});
    EXPECT_EQ(run.exitCode, 0) << run.output.constData();
    EXPECT_FALSE(copies.exists(killed));
    EXPECT_TRUE(copies.exists(held + "/1/Varnel/Lumisto.ini"));
    // The helper's own went when it ended.
    EXPECT_EQ(copies.entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList(held));
    ::close(lock);
}
