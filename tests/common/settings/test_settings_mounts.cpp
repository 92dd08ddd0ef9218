// Settings on the storage lab machines have: a home folder on NFS, whose
// client carries a whole-file lock out as a POSIX lock (an exclusive lock
// needs a descriptor open for writing) or keeps no locks at all, and a mount
// that shows one owner for every file. The settings are saved where locks
// can be had, refused with the cause where they cannot, and no folder of
// working copies is left behind either way.
#include "settings/Settings.h"
#include "saving/FileLock.h"

#include "HelperTest.h"
#include "ReportedFailures.h"
#include "ScopedVariable.h"
#include "TemporaryHome.h"
#include "TestMounts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString nameOf(int fd)
{
    char target[4096];
    const ssize_t length = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), target,
                                      sizeof target - 1);
    return length > 0 ? QFile::decodeName(QByteArray(target, int(length))) : QString();
}

// Locks as an NFS client takes them: an exclusive lock on a descriptor not
// open for writing fails with "Bad file descriptor", as the POSIX lock it
// becomes does. Below noLocksUnder (every file, for "/") the mount keeps no
// locks at all: "No locks available".
class NfsLikeLocks
{
public:
    explicit NfsLikeLocks(const QString& noLocksUnder)
    {
        sNoLocksUnder = QFile::encodeName(noLocksUnder).toStdString();
        setLockFunctionForTests(&NfsLikeLocks::lock);
    }
    ~NfsLikeLocks() { setLockFunctionForTests(nullptr); }
    NfsLikeLocks(const NfsLikeLocks&) = delete;
    NfsLikeLocks& operator=(const NfsLikeLocks&) = delete;

private:
    static int lock(int fd, int operation)
    {
        if (!sNoLocksUnder.empty() && QFile::encodeName(nameOf(fd)).toStdString().rfind(sNoLocksUnder, 0) == 0) {
            errno = ENOLCK;
            return -1;
        }
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0)
            return -1;
        if ((operation & LOCK_EX) && ((flags & O_ACCMODE) == O_RDONLY || (flags & O_PATH))) {
            errno = EBADF;
            return -1;
        }
        return ::flock(fd, operation);
    }

    static std::string sNoLocksUnder;
};
std::string NfsLikeLocks::sNoLocksUnder;

// Takes away the folder of working copies this process holds, so that the
// next settings object makes its folder afresh, under the locks of the test.
void dropOwnCopiesFolder()
{
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString name = nameOf(fd.toInt());
        if (name.contains(QStringLiteral("/lumisto-settings/")) && name.endsWith(QStringLiteral("/.lock")))
            QDir(name.left(name.lastIndexOf(QLatin1Char('/')))).removeRecursively();
    }
}

QStringList foldersIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

QVariant storedValue(const QString& file, const QString& key)
{
    return TemporaryHome::storedValue(file, key);
}

constexpr char kOneOwnerVariable[] = "LUMISTO_TEST_SETTINGS_ONE_OWNER";

} // namespace

// Three writes of each store under each kind of lock; the copies lie in the
// home's cache, as on a machine without a runtime folder.
TEST(SettingsMounts, NfsLocksSaveOrRefuseWithTheCauseAndLeaveNoFolders)
{
    struct Case
    {
        const char* what;
        const char* noLocksUnder; // in the temporary home, or "/" for every file
        bool saved;
    };
    const Case cases[] = {
        {"an NFS client's locks", "", true},
        {"a settings folder that keeps no locks", "config", false},
        {"no locks anywhere", "/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryHome home;
        const ScopedVariable noRuntime("XDG_RUNTIME_DIR", QByteArray());
        dropOwnCopiesFolder();
        const QString under = QLatin1String(c.noLocksUnder);
        const NfsLikeLocks locks(under.isEmpty() || under == "/" ? under : home.path(under));
        ReportedFailures reported;
        for (int i = 1; i <= 3; ++i) {
            Settings settings(kSettingsOrganizationName, kSettingsApplicationName);
            settings.setUserValue("Test", QStringLiteral("user%1").arg(i), i);
            settings.setSystemValue("Test", QStringLiteral("machine%1").arg(i), i);
        }
        const QStringList copies = foldersIn(home.path("home/.cache/lumisto-settings"));
        if (c.saved) {
            EXPECT_TRUE(reported.messages.isEmpty()) << qPrintable(reported.messages.join('\n'));
            EXPECT_EQ(storedValue(home.userIni(), "Test/user3").toInt(), 3);
            EXPECT_EQ(storedValue(home.machineIni(), "Test/machine3").toInt(), 3);
            EXPECT_EQ(copies.size(), 1) << "this process's own: " << qPrintable(copies.join(' '));
            continue;
        }
        // Once for each file that keeps no locks.
        ASSERT_EQ(reported.messages.size(), under == "/" ? 2 : 1) << qPrintable(reported.messages.join('\n'));
        for (const QString& message : reported.messages) {
            const QStringList lines = message.split('\n');
            ASSERT_EQ(lines.size(), 2) << qPrintable(message);
            EXPECT_TRUE(lines[1].endsWith(QString::fromLocal8Bit(std::strerror(ENOLCK)))) << qPrintable(lines[1]);
        }
        EXPECT_FALSE(QFile::exists(home.userIni()));
        // Where no folder of copies can be locked none is kept.
        EXPECT_LE(copies.size(), under == "/" ? 0 : 1) << qPrintable(copies.join(' '));
    }
}

// The helper half of the test below: a new process writes its settings on
// the mount, where the turn files an earlier process made show another owner.
TEST(SettingsMountsHelper, WritesOnAOneOwnerMount)
{
    if (!qEnvironmentVariableIsSet(kOneOwnerVariable))
        GTEST_SKIP() << "runs only as the helper of SettingsMounts.AOneOwnerMountSavesTheSettings";
    ReportedFailures reported;
    {
        Settings settings(kSettingsOrganizationName, kSettingsApplicationName);
        settings.setUserValue("Test", "later", 3);
        settings.setSystemValue("Test", "later", 3);
    }
    EXPECT_TRUE(reported.messages.isEmpty()) << qPrintable(reported.messages.join('\n'));
}

// A mount that shows every file as another user's (bindfs --force-user, as
// NFS with all_squash or CIFS with uid=): the turn files the process makes
// show that owner at once, and those of an earlier process as well.
TEST(SettingsMounts, AOneOwnerMountSavesTheSettings)
{
    if (qEnvironmentVariableIsSet(kOneOwnerVariable))
        GTEST_SKIP();
    BindMount mount({QStringLiteral("--force-user=nobody"), QStringLiteral("--force-group=nogroup")});
    if (!mount.isMounted())
        GTEST_SKIP() << qPrintable(mount.whyNotMounted());
    TemporaryHome home;
    ASSERT_TRUE(QDir().mkpath(mount.path("config")));
    struct stat shown;
    ASSERT_EQ(::stat(QFile::encodeName(mount.path("config")).constData(), &shown), 0);
    ASSERT_NE(shown.st_uid, ::geteuid()) << "the mount shows the user as the owner";
    const ScopedVariable config("XDG_CONFIG_HOME", QFile::encodeName(mount.path("config")));
    const ScopedVariable data("LUMISTO_DATA_DIR", QFile::encodeName(mount.path("data")));
    const QString userIni = mount.path("config/Varnel/Lumisto.ini");
    const QString machineIni = mount.path("data/Varnel/Lumisto.ini");
    {
        ReportedFailures reported;
        for (int i = 1; i <= 2; ++i) {
            Settings settings(kSettingsOrganizationName, kSettingsApplicationName);
            settings.setUserValue("Test", "value", i);
            settings.setSystemValue("Test", "value", i);
        }
        EXPECT_TRUE(reported.messages.isEmpty()) << qPrintable(reported.messages.join('\n'));
    }
    EXPECT_EQ(storedValue(userIni, "Test/value").toInt(), 2);
    EXPECT_EQ(storedValue(machineIni, "Test/value").toInt(), 2);

    const HelperRun run = runHelperTest("SettingsMountsHelper.WritesOnAOneOwnerMount",
                                        {{QLatin1String(kOneOwnerVariable), "1"},
                                         {"XDG_CONFIG_HOME", mount.path("config")},
                                         {"LUMISTO_DATA_DIR", mount.path("data")}});
    EXPECT_EQ(run.exitCode, 0) << run.output.constData();
    EXPECT_EQ(storedValue(userIni, "Test/later").toInt(), 3);
    EXPECT_EQ(storedValue(machineIni, "Test/later").toInt(), 3);
}
