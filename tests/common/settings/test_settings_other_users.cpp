// The settings store of a user among other users of the machine: another
// user can neither stall nor steer its writes, nor make it read through a
// link of theirs, and a user with a strict umask saves settings all the same.
// The scenes give files to other users, which takes the superuser; the
// settings are written by helper processes that give it up.
#include "settings/FKSettings.h"
#include "settings/Settings.h"
#include "settings/SettingsCopies.h"

#include "HelperTest.h"
#include "ReportedFailures.h"
#include "ScopedVariable.h"
#include "SharedFolder.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kWriterVariable[] = "LUMISTO_TEST_SETTINGS_WRITER";
constexpr char kKeysVariable[] = "LUMISTO_TEST_SETTINGS_KEYS";
constexpr char kUmaskVariable[] = "LUMISTO_TEST_SETTINGS_UMASK";
constexpr char kLockerVariable[] = "LUMISTO_TEST_SETTINGS_LOCKER";
constexpr char kNoThreadsVariable[] = "LUMISTO_TEST_SETTINGS_NO_THREADS";

// How long a write waits for the turn before it gives up on it.
constexpr qint64 kTurnTimeoutMs = 10000;

QByteArray bytesOf(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// The user's folders below the scene's home; the data root as given.
class SceneHome
{
public:
    SceneHome(const SharedFolder& scene, const QString& dataRoot)
        : mHome("HOME", QFile::encodeName(scene.home())),
          mConfig("XDG_CONFIG_HOME", QFile::encodeName(scene.home(".config"))),
          mData("XDG_DATA_HOME", QFile::encodeName(scene.home(".local/share"))),
          mCache("XDG_CACHE_HOME", QFile::encodeName(scene.home(".cache"))),
          mRuntime("XDG_RUNTIME_DIR", QByteArray()),
          mRoot("LUMISTO_DATA_DIR", QFile::encodeName(dataRoot))
    {
    }

private:
    ScopedVariable mHome, mConfig, mData, mCache, mRuntime, mRoot;
};

std::unique_ptr<QProcess> startHelper(const char* test, const QHash<QString, QString>& variables)
{
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        environment.insert(it.key(), it.value());
    child->setProcessEnvironment(environment);
    child->setProcessChannelMode(QProcess::MergedChannels);
    child->start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                 {QStringLiteral("--gtest_filter=%1").arg(QLatin1String(test))});
    return child;
}

QHash<QString, QString> writer(int id, int keys, const QString& umask = QString())
{
    QHash<QString, QString> variables{{QLatin1String(kWriterVariable), QString::number(id)},
                                      {QLatin1String(kKeysVariable), QString::number(keys)}};
    if (!umask.isEmpty())
        variables.insert(QLatin1String(kUmaskVariable), umask);
    return variables;
}

int keysIn(const QString& file, const QString& prefix)
{
    QSettings ini(file, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Test"));
    int count = 0;
    for (const QString& key : ini.childKeys())
        count += key.startsWith(prefix) ? 1 : 0;
    return count;
}

} // namespace

// The helper that writes: as the saving user, one settings object per key,
// then tells how long the writes took, what was reported and how many keys of
// writers it reads back.
TEST(SettingsOtherUsersHelper, WritesKeys)
{
    bool number = false;
    const int id = qEnvironmentVariableIntValue(kWriterVariable, &number);
    if (!number)
        GTEST_SKIP() << "runs only as a helper of the SettingsOtherUsers tests";
    if (qEnvironmentVariableIsSet(kUmaskVariable))
        ::umask(mode_t(qEnvironmentVariable(kUmaskVariable).toUInt(nullptr, 8)));
    ASSERT_TRUE(SharedFolder::becomeSavingUser());
    // The user may start no further thread while it writes (this process's
    // are all the user's); the leak checker at the end takes one.
    rlimit threadLimit;
    ASSERT_EQ(::getrlimit(RLIMIT_NPROC, &threadLimit), 0);
    if (qEnvironmentVariableIsSet(kNoThreadsVariable)) {
        rlimit none = threadLimit;
        none.rlim_cur = rlim_t(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
        ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &none), 0);
    }
    Settings::setWriteFailureReporter([](const QString& message) {
        std::printf("REPORTED: %s\n", qPrintable(message));
        std::fflush(stdout);
    });
    const int keys = qEnvironmentVariableIntValue(kKeysVariable);
    // The slowest single write, not the whole run: a write that waited for
    // another user's lock waits out the turn, while thirty writes of four
    // processes on a loaded machine may together take longer than that.
    qint64 slowest = 0;
    for (int i = 0; i < keys; ++i) {
        QElapsedTimer clock;
        clock.start();
        Settings settings(kSettingsOrganizationName, kSettingsApplicationName);
        settings.setUserValue(QStringLiteral("Test"), QStringLiteral("w%1k%2").arg(id).arg(i), i);
        slowest = std::max(slowest, clock.elapsed());
    }
    std::printf("SLOWEST WRITE: %lld\n", static_cast<long long>(slowest));
    ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &threadLimit), 0);
    // As the program does every few seconds until its end: what another
    // writer's turn held back is written once the turn is free.
    for (int tries = 0; !Settings::writeHeldChanges() && tries < 600; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Settings settings(kSettingsOrganizationName, kSettingsApplicationName);
    int read = 0;
    for (int w = 0; w <= id; ++w) {
        for (int i = 0; i < keys; ++i)
            read += settings.userValue(QStringLiteral("Test"), QStringLiteral("w%1k%2").arg(w).arg(i)).isValid() ? 1 : 0;
    }
    std::printf("READ BACK: %d\n", read);
    std::fflush(stdout);
}

// The helper that holds locks: as another user, a lock on every file and
// folder below the scene it can open, until it is ended.
TEST(SettingsOtherUsersHelper, HoldsLocks)
{
    if (!qEnvironmentVariableIsSet(kLockerVariable))
        GTEST_SKIP() << "runs only as a helper of the SettingsOtherUsers tests";
    const uid_t other = SharedFolder::kOtherUser;
    ASSERT_TRUE(::setgroups(0, nullptr) == 0 && ::setgid(other) == 0 && ::setuid(other) == 0);
    std::vector<int> held;
    QStringList names{qEnvironmentVariable(kLockerVariable)};
    QDirIterator it(names[0], QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(it.next());
    for (const QString& name : names) {
        const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::printf("HELD: %s\n", qPrintable(name));
            held.push_back(fd);
        }
    }
    std::printf("LOCKED\n");
    std::fflush(stdout);
    QThread::sleep(120);
}

// Another user holds a lock on every file and folder of the user's settings
// it can open. The user's four processes writing at once wait for none of
// them, and every key of each reaches the file.
TEST(SettingsOtherUsers, AnotherUsersLocksNeitherStallNorLoseWrites)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "locking as another user takes the superuser";
    if (qEnvironmentVariableIsSet(kWriterVariable) || qEnvironmentVariableIsSet(kLockerVariable))
        GTEST_SKIP();
    SharedFolder scene(SharedFolder::kSavingUser);
    const SceneHome home(scene, scene.home("data"));
    const QString ini = scene.home(".config/Varnel/Lumisto.ini");
    // The user's first write makes the folders, the file and its lock.
    const HelperRun first = runHelperTest("SettingsOtherUsersHelper.WritesKeys", writer(0, 1));
    ASSERT_EQ(first.exitCode, 0) << first.output.constData();
    const QString turn = scene.home(".config/Varnel/.Lumisto.ini.turn");
    struct stat lock;
    ASSERT_EQ(::stat(QFile::encodeName(turn).constData(), &lock), 0);
    EXPECT_EQ(lock.st_mode & 0777, 0600u);
    EXPECT_EQ(lock.st_uid, SharedFolder::kSavingUser);

    const std::unique_ptr<QProcess> locker =
        startHelper("SettingsOtherUsersHelper.HoldsLocks", {{QLatin1String(kLockerVariable), scene.base()}});
    QByteArray locks;
    while (!locks.contains("LOCKED") && locker->waitForReadyRead(30000))
        locks += locker->readAll();
    ASSERT_TRUE(locks.contains("LOCKED")) << locks.constData();
    // What the settings took turns at before, and the file itself.
    EXPECT_TRUE(locks.contains("HELD: " + QFile::encodeName(scene.home(".config/Varnel")) + "\n")) << locks.constData();
    EXPECT_TRUE(locks.contains("HELD: " + QFile::encodeName(ini) + "\n")) << locks.constData();
    EXPECT_FALSE(locks.contains(QFile::encodeName(turn))) << locks.constData();

    constexpr int kWriters = 4;
    constexpr int kKeys = 30;
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int w = 1; w <= kWriters; ++w)
        writers.push_back(startHelper("SettingsOtherUsersHelper.WritesKeys", writer(w, kKeys)));
    for (const auto& child : writers) {
        ASSERT_TRUE(child->waitForFinished(120000));
        const QByteArray output = child->readAll();
        EXPECT_EQ(child->exitCode(), 0) << output.constData();
        EXPECT_FALSE(output.contains("REPORTED")) << output.constData();
        // No write waited out the turn for the other user's locks.
        const QByteArray label = "SLOWEST WRITE: ";
        const int at = output.indexOf(label);
        ASSERT_GE(at, 0) << output.constData();
        const int from = at + label.size();
        EXPECT_LT(output.mid(from, output.indexOf('\n', at) - from).toLongLong(), kTurnTimeoutMs) << output.constData();
    }
    locker->kill();
    locker->waitForFinished();
    for (int w = 1; w <= kWriters; ++w)
        EXPECT_EQ(keysIn(ini, QStringLiteral("w%1k").arg(w)), kKeys) << "writer " << w;
}

// A new user whose umask leaves only the owner's read on what is made:
// settings written in one process are saved, read back and saved again in the
// next, and every folder made on the way is the owner's to write.
TEST(SettingsOtherUsers, AStrictUmaskStillSavesTheSettings)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "a user without the superuser's access takes the superuser to become";
    if (qEnvironmentVariableIsSet(kWriterVariable) || qEnvironmentVariableIsSet(kLockerVariable))
        GTEST_SKIP();
    SharedFolder scene(SharedFolder::kSavingUser);
    const SceneHome home(scene, scene.home("data"));
    for (int w = 0; w < 2; ++w) {
        const HelperRun run = runHelperTest("SettingsOtherUsersHelper.WritesKeys", writer(w, 1, QStringLiteral("0277")));
        EXPECT_EQ(run.exitCode, 0) << run.output.constData();
        EXPECT_FALSE(run.output.contains("REPORTED")) << run.output.constData();
        EXPECT_TRUE(run.output.contains(QByteArray("READ BACK: ") + QByteArray::number(w + 1))) << run.output.constData();
    }
    const QString ini = scene.home(".config/Varnel/Lumisto.ini");
    EXPECT_EQ(keysIn(ini, QStringLiteral("w")), 2);
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(ini).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0600, 0600u);
    int folders = 0;
    QDirIterator it(scene.home(), QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString folder = it.next();
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0700, 0700u) << folder.toStdString();
        ++folders;
    }
    EXPECT_GE(folders, 4) << ".config, .config/Varnel, .cache, .cache/lumisto-settings";
}

// Another instance holds the user's turn while the user may start no more
// threads: the write waits for no turn, so it needs no thread either; it is
// held back as any write without its turn is, and nothing is told or
// written meanwhile.
TEST(SettingsOtherUsers, AWriteWithoutThreadsOrItsTurnIsHeld)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "a limit on the user's threads takes a user without the superuser's";
    if (qEnvironmentVariableIsSet(kWriterVariable) || qEnvironmentVariableIsSet(kLockerVariable))
        GTEST_SKIP();
    SharedFolder scene(SharedFolder::kSavingUser);
    const SceneHome home(scene, scene.home("data"));
    const HelperRun first = runHelperTest("SettingsOtherUsersHelper.WritesKeys", writer(0, 1));
    ASSERT_EQ(first.exitCode, 0) << first.output.constData();
    const QString ini = scene.home(".config/Varnel/Lumisto.ini");
    const QByteArray before = bytesOf(ini);
    const int held = ::open(QFile::encodeName(scene.home(".config/Varnel/.Lumisto.ini.turn")).constData(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    QHash<QString, QString> variables = writer(1, 1);
    variables.insert(QLatin1String(kNoThreadsVariable), QStringLiteral("1"));
    const HelperRun run = runHelperTest("SettingsOtherUsersHelper.WritesKeys", variables);
    ::close(held);
    EXPECT_EQ(run.exitCode, 0) << run.output.constData();
    EXPECT_FALSE(run.output.contains("REPORTED: ")) << run.output.constData();
    EXPECT_EQ(bytesOf(ini), before);
}

// A settings file the user may write but not read (its owner's read taken
// away by hand): what it holds cannot be merged, so it is not replaced by a
// file of the new value alone; the write is refused and reported.
TEST(SettingsOtherUsers, AFileThatCannotBeReadIsNotReplaced)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "a user without the superuser's access takes the superuser to become";
    if (qEnvironmentVariableIsSet(kWriterVariable) || qEnvironmentVariableIsSet(kLockerVariable))
        GTEST_SKIP();
    SharedFolder scene(SharedFolder::kSavingUser);
    const SceneHome home(scene, scene.home("data"));
    scene.makeFolder(scene.home(".config/Varnel"), SharedFolder::kSavingUser, 0700);
    const QString ini = scene.home(".config/Varnel/Lumisto.ini");
    const QByteArray earlier("[Test]\nearlier=1\n");
    scene.putFile(ini, earlier, 0200);
    const HelperRun run = runHelperTest("SettingsOtherUsersHelper.WritesKeys", writer(0, 1));
    EXPECT_EQ(run.exitCode, 0) << run.output.constData();
    EXPECT_TRUE(run.output.contains("REPORTED: ")) << run.output.constData();
    EXPECT_EQ(bytesOf(ini), earlier);
}

namespace {

constexpr char kMachineWideVariable[] = "LUMISTO_TEST_SETTINGS_MACHINE_WIDE";

} // namespace

// The helper that writes a machine-wide value as the saving user, and tells
// whether it read values that are no machine-wide ones.
TEST(SettingsOtherUsersHelper, WritesMachineWide)
{
    if (!qEnvironmentVariableIsSet(kMachineWideVariable))
        GTEST_SKIP() << "runs only as a helper of SettingsOtherUsers.AnotherUsersFoldersInTheDataRootAreNotFollowed";
    ASSERT_TRUE(SharedFolder::becomeSavingUser());
    Settings::setWriteFailureReporter([](const QString& message) {
        std::printf("REPORTED: %s\n", qPrintable(message));
        std::fflush(stdout);
    });
    {
        Settings settings(kSettingsOrganizationName, kSettingsApplicationName);
        for (const char* key : {"note", "own"}) {
            if (settings.containsSystemValue(QStringLiteral("Test"), QLatin1String(key)))
                std::printf("READ THROUGH: %s\n", key);
        }
        settings.setSystemValue(QStringLiteral("Test"), QStringLiteral("machine"), 1);
    }
    if (Settings(kSettingsOrganizationName, kSettingsApplicationName).containsSystemValue(QStringLiteral("Test"), QStringLiteral("machine")))
        std::printf("READ BACK: machine\n");
    std::fflush(stdout);
}

// In a shared data root another user made the organisation's folder, open to
// all, with the settings file a link to the user's notes; or made the folder
// a link to the user's own settings folder. A machine-wide write changes
// neither of the user's files and is reported, and nothing is read through
// the links.
TEST(SettingsOtherUsers, AnotherUsersFoldersInTheDataRootAreNotFollowed)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "giving folders and links to other users takes the superuser";
    if (qEnvironmentVariableIsSet(kMachineWideVariable))
        GTEST_SKIP();
    for (const bool folderLink : {false, true}) {
        SCOPED_TRACE(folderLink ? "a link at the organisation's folder" : "a link in a folder open to all");
        SharedFolder scene(SharedFolder::kSavingUser);
        const QString data = scene.base() + "/data";
        scene.makeFolder(data, SharedFolder::kFolderOwner, 01777);
        const SceneHome home(scene, data);
        scene.makeFolder(scene.home(".config"), SharedFolder::kSavingUser, 0755);
        scene.makeFolder(scene.home(".config/Varnel"), SharedFolder::kSavingUser, 0755);
        const QString own = scene.home(".config/Varnel/Lumisto.ini");
        const QString notes = scene.home("notes.txt");
        scene.putFile(own, "[Test]\nown=1\n");
        scene.putFile(notes, "[Test]\nnote=1\n");
        if (folderLink) {
            SharedFolder::putLink(data + "/Varnel", scene.home(".config/Varnel"), SharedFolder::kOtherUser);
        } else {
            scene.makeFolder(data + "/Varnel", SharedFolder::kOtherUser, 0777);
            SharedFolder::putLink(data + "/Varnel/Lumisto.ini", notes, SharedFolder::kOtherUser);
        }
        const QStringList homeBefore =
            QDir(scene.home(".config/Varnel")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        const HelperRun run =
            runHelperTest("SettingsOtherUsersHelper.WritesMachineWide", {{QLatin1String(kMachineWideVariable), "1"}});
        EXPECT_EQ(run.exitCode, 0) << run.output.constData();
        EXPECT_EQ(run.output.count("REPORTED: "), 1) << run.output.constData();
        EXPECT_TRUE(run.output.contains(QFile::encodeName(data + "/Varnel/Lumisto.ini"))) << run.output.constData();
        EXPECT_FALSE(run.output.contains("READ THROUGH")) << run.output.constData();
        EXPECT_FALSE(run.output.contains("READ BACK")) << run.output.constData();
        EXPECT_EQ(bytesOf(own), "[Test]\nown=1\n");
        EXPECT_EQ(bytesOf(notes), "[Test]\nnote=1\n");
        EXPECT_EQ(QDir(scene.home(".config/Varnel")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  homeBefore);
    }
}

namespace {

constexpr char kMachineKeysVariable[] = "LUMISTO_TEST_SETTINGS_MACHINE_KEYS";
constexpr char kUserVariable[] = "LUMISTO_TEST_SETTINGS_USER";

// A folder of its own for one user of a scene.
QString userFolder(const SharedFolder& scene, uid_t user)
{
    const QString folder = scene.base() + QStringLiteral("/home-%1").arg(user);
    scene.makeFolder(folder, user, 0700);
    return folder;
}

// The shared data root of a group both users are in: group-writable, as a
// lab's shared data folder.
QString groupDataRoot(const SharedFolder& scene)
{
    const QString data = scene.base() + QStringLiteral("/groupdata");
    scene.makeFolder(data, SharedFolder::kFolderOwner, 02775);
    EXPECT_EQ(::chown(QFile::encodeName(data).constData(), SharedFolder::kFolderOwner, SharedFolder::kSavingUser), 0);
    scene.makeFolder(data + QStringLiteral("/Varnel"), SharedFolder::kFolderOwner, 02775);
    EXPECT_EQ(::chown(QFile::encodeName(data + QStringLiteral("/Varnel")).constData(), SharedFolder::kFolderOwner,
                      SharedFolder::kSavingUser),
              0);
    return data;
}

QHash<QString, QString> machineWriter(const SharedFolder& scene, uid_t user, int id, int keys, const QString& data)
{
    const QString own = userFolder(scene, user);
    return {{QLatin1String(kMachineKeysVariable), QString::number(keys)},
            {QLatin1String(kWriterVariable), QString::number(id)},
            {QLatin1String(kUserVariable), QString::number(user)},
            {QStringLiteral("HOME"), own},
            {QStringLiteral("XDG_CONFIG_HOME"), own + QStringLiteral("/.config")},
            {QStringLiteral("XDG_CACHE_HOME"), own + QStringLiteral("/.cache")},
            {QStringLiteral("XDG_RUNTIME_DIR"), QString()},
            {QStringLiteral("LUMISTO_DATA_DIR"), data}};
}

} // namespace

// The helper that writes machine-wide values as one of two users of a group,
// one settings object per key, and tells each failure.
TEST(SettingsOtherUsersHelper, WritesMachineWideKeys)
{
    if (!qEnvironmentVariableIsSet(kMachineKeysVariable))
        GTEST_SKIP() << "runs only as a helper of SettingsOtherUsers.TwoUsersWritingMachineWideValuesLoseNone";
    const uid_t user = uid_t(qEnvironmentVariableIntValue(kUserVariable));
    ::umask(qEnvironmentVariableIsSet(kUmaskVariable) ? mode_t(qEnvironmentVariable(kUmaskVariable).toUInt(nullptr, 8))
                                                      : mode_t(002));
    ASSERT_TRUE(::setgroups(0, nullptr) == 0 && ::setgid(SharedFolder::kSavingUser) == 0 && ::setuid(user) == 0);
    const int id = qEnvironmentVariableIntValue(kWriterVariable);
    const int keys = qEnvironmentVariableIntValue(kMachineKeysVariable);
    auto arm = [] {
        Settings::setWriteFailureReporter([](const QString& message) {
            std::printf("REPORTED: %s\n", qPrintable(QString(message).replace(QLatin1Char('\n'), QLatin1Char(' '))));
            std::fflush(stdout);
        });
    };
    for (int i = 0; i < keys; ++i) {
        arm(); // every failure is told
        Settings settings(kSettingsOrganizationName, kSettingsApplicationName);
        settings.setSystemValue(QStringLiteral("Test"), QStringLiteral("w%1k%2").arg(id).arg(i), i);
    }
    // As the program does every few seconds until its end: what another
    // writer's turn held back is written once the turn is free.
    for (int tries = 0; !Settings::writeHeldChanges() && tries < 600; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (Settings::holdsChanges()) {
        std::printf("REPORTED: changes still held at the end\n");
        std::fflush(stdout);
    }
}

// Two users of a group, two processes each, write machine-wide values into
// one file at once: every value is kept or reported.
TEST(SettingsOtherUsers, TwoUsersWritingMachineWideValuesLoseNone)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as two users takes the superuser";
    if (qEnvironmentVariableIsSet(kMachineKeysVariable))
        GTEST_SKIP();
    SharedFolder scene(SharedFolder::kSavingUser);
    const QString data = groupDataRoot(scene);
    constexpr int kKeys = 40;
    std::vector<std::unique_ptr<QProcess>> writers;
    const uid_t users[] = {SharedFolder::kSavingUser, SharedFolder::kOtherUser};
    for (int w = 0; w < 4; ++w)
        writers.push_back(startHelper("SettingsOtherUsersHelper.WritesMachineWideKeys",
                                      machineWriter(scene, users[w % 2], w, kKeys, data)));
    std::vector<int> reported;
    for (const auto& child : writers) {
        ASSERT_TRUE(child->waitForFinished(120000));
        const QByteArray output = child->readAll();
        EXPECT_EQ(child->exitCode(), 0) << output.constData();
        reported.push_back(output.count("REPORTED: "));
        EXPECT_EQ(reported.back(), 0) << output.constData();
    }
    const QString ini = data + QStringLiteral("/Varnel/Lumisto.ini");
    for (int w = 0; w < 4; ++w)
        EXPECT_GE(keysIn(ini, QStringLiteral("w%1k").arg(w)) + reported[w], kKeys) << "writer " << w;
}

// Two members of the group write the machine-wide values in turn under the
// umask most users have (022), each over the file and the turn the other
// made: every write succeeds.
TEST(SettingsOtherUsers, TwoMembersWriteMachineWideValuesInTurnUnderUmask022)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as two users takes the superuser";
    if (qEnvironmentVariableIsSet(kMachineKeysVariable))
        GTEST_SKIP();
    SharedFolder scene(SharedFolder::kSavingUser);
    const QString data = groupDataRoot(scene);
    const uid_t users[] = {SharedFolder::kSavingUser, SharedFolder::kOtherUser};
    constexpr int kRounds = 4;
    constexpr int kKeys = 3;
    for (int round = 0; round < kRounds; ++round) {
        QHash<QString, QString> variables = machineWriter(scene, users[round % 2], round, kKeys, data);
        variables.insert(QLatin1String(kUmaskVariable), QStringLiteral("022"));
        const HelperRun run = runHelperTest("SettingsOtherUsersHelper.WritesMachineWideKeys", variables);
        EXPECT_EQ(run.exitCode, 0) << run.output.constData();
        EXPECT_FALSE(run.output.contains("REPORTED: ")) << "round " << round << ": " << run.output.constData();
    }
    const QString ini = data + QStringLiteral("/Varnel/Lumisto.ini");
    for (int round = 0; round < kRounds; ++round)
        EXPECT_EQ(keysIn(ini, QStringLiteral("w%1k").arg(round)), kKeys) << "round " << round;
}

// A colleague's link at the name of the machine-wide file's turn, to a file
// of the user's in the group folder: the user's file keeps its mode and its
// bytes, and the write is refused and reported.
TEST(SettingsOtherUsers, ALinkAtTheTurnsNameChangesNoFile)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "giving links to other users takes the superuser";
    if (qEnvironmentVariableIsSet(kMachineWideVariable))
        GTEST_SKIP();
    SharedFolder scene(SharedFolder::kSavingUser);
    const QString data = groupDataRoot(scene);
    const SceneHome home(scene, data);
    scene.makeFolder(data + "/vres", SharedFolder::kSavingUser, 02775);
    const QString gel = data + "/vres/gel1.csv";
    scene.putFile(gel, "lane,volume\n1,20\n", 0644);
    SharedFolder::putLink(data + "/Varnel/.Lumisto.ini.turn", gel, SharedFolder::kOtherUser);

    const HelperRun run =
        runHelperTest("SettingsOtherUsersHelper.WritesMachineWide", {{QLatin1String(kMachineWideVariable), "1"}});
    EXPECT_EQ(run.exitCode, 0) << run.output.constData();
    EXPECT_EQ(run.output.count("REPORTED: "), 1) << run.output.constData();
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(gel).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(bytesOf(gel), "lane,volume\n1,20\n");
}

// Another member of the group holds the machine-wide file's turn. A start
// whose settings already hold every default neither waits for it nor writes
// any settings file.
TEST(SettingsOtherUsers, AStartThatChangesNothingNeitherWaitsNorWrites)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "locking as another user takes the superuser";
    if (qEnvironmentVariableIsSet(kLockerVariable))
        GTEST_SKIP();
    SharedFolder scene(SharedFolder::kSavingUser);
    const QString data = groupDataRoot(scene);
    const SceneHome home(scene, data);
    FKSettings().initDefaults();
    const QString machine = data + "/Varnel/Lumisto.ini";
    const QString user = scene.home(".config/Varnel/Lumisto.ini");
    struct stat machineBefore;
    struct stat userBefore;
    ASSERT_EQ(::stat(QFile::encodeName(machine).constData(), &machineBefore), 0);
    ASSERT_EQ(::stat(QFile::encodeName(user).constData(), &userBefore), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(data + "/Varnel/.Lumisto.ini.turn").constData(), 0664), 0);

    const std::unique_ptr<QProcess> locker =
        startHelper("SettingsOtherUsersHelper.HoldsLocks", {{QLatin1String(kLockerVariable), data + "/Varnel"}});
    QByteArray locks;
    while (!locks.contains("LOCKED") && locker->waitForReadyRead(30000))
        locks += locker->readAll();
    ASSERT_TRUE(locks.contains("HELD: " + QFile::encodeName(data + "/Varnel/.Lumisto.ini.turn"))) << locks.constData();

    const quint64 writes = Settings::fileWriteCount();
    QElapsedTimer clock;
    clock.start();
    FKSettings().initDefaults();
    EXPECT_EQ(FKSettings().defaultImager(), 2);
    EXPECT_LT(clock.elapsed(), kTurnTimeoutMs / 2) << "waited for the turn";
    locker->kill();
    locker->waitForFinished();
    EXPECT_EQ(Settings::fileWriteCount(), writes);
    struct stat machineAfter;
    struct stat userAfter;
    ASSERT_EQ(::stat(QFile::encodeName(machine).constData(), &machineAfter), 0);
    ASSERT_EQ(::stat(QFile::encodeName(user).constData(), &userAfter), 0);
    EXPECT_EQ(machineAfter.st_ino, machineBefore.st_ino);
    EXPECT_EQ(userAfter.st_ino, userBefore.st_ino);
}

// Machine-wide settings files another user left in a shared data root: a
// value nested far deeper than the program writes, in each form of stream the
// toolkit decodes (the older variant stream and the newer one of time stamps;
// levels of lists by number or by any spelling of their type's name, or
// variants within variants; a key the toolkit reads where a section's name
// seems to begin),
// and a file far larger than any it writes (sparse). The program reads on,
// the deep value reads as absent, the large file's values are not read, the
// file is left as it was, and the user is told of it once, by a reporter
// that reads the settings itself.
TEST(SettingsOtherUsers, HostileMachineWideFilesAreReadSafely)
{
    struct Case
    {
        const char* what;
        QByteArray opening; // the line up to the value's stream
        QByteArray level;   // one level of nesting
        QByteArray leaf;    // the value inside all levels
        bool oversized;
    };
    const QByteArray listLevel = "\\0\\0\\0\\t\\0\\0\\0\\x1";
    const QByteArray intLeaf = "\\0\\0\\0\\x2\\0\\0\\0\\x5";
    const Case cases[] = {
        {"lists nested 30,000 deep", "nested=@Variant(", listLevel, intLeaf, false},
        {"lists nested 30,000 deep in a time stamp's stream", "nested=@DateTime(",
         "\\0\\0\\0\\t\\0\\0\\0\\0\\x1", "\\0\\0\\0\\x2\\0\\0\\0\\0\\x5", false},
        {"lists named by type nested 30,000 deep", "nested=@Variant(",
         "\\0\\0\\x4\\0\\0\\0\\0\\rQVariantList\\0\\0\\0\\0\\x1", intLeaf, false},
        {"lists named by another spelling nested 30,000 deep", "nested=@Variant(",
         "\\0\\0\\x4\\0\\0\\0\\0\\x12QList< QVariant >\\0\\0\\0\\0\\x1", intLeaf, false},
        {"variants within variants 30,000 deep", "nested=@Variant(", "\\0\\0\\0\\x29", intLeaf, false},
        {"lists nested 30,000 deep in a time stamp's stream of raw bytes", "nested=@DateTime(",
         QByteArray("\0\0\0\t\0\0\0\0\x1", 9), QByteArray("\0\0\0\x2\0\0\0\0\x5", 9), false},
        {"lists nested 30,000 deep in a line that only looks like a section's", "\f[nested]=@Variant(", listLevel,
         intLeaf, false},
        {"a sparse file of 3 GB", "nested=@Variant(", listLevel, intLeaf, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryHome home;
        QByteArray text = "[Imager]\nDefault%20Imager=1\n[Test]\n" + c.opening;
        for (int i = 0; i < 30000; ++i)
            text += c.level;
        text += c.leaf + ")\nplain=3\n";
        TemporaryHome::writeFile(home.machineIni(), text);
        if (c.oversized) {
            ASSERT_EQ(::truncate(QFile::encodeName(home.machineIni()).constData(), 3LL << 30), 0);
        }
        struct stat before;
        ASSERT_EQ(::stat(QFile::encodeName(home.machineIni()).constData(), &before), 0);
        ReportedFailures reported;
        // A reporter may read a setting on the thread it is called on. Whether
        // the copies are free is looked at from another thread first, so that
        // a store still holding them shows as a failure, not a hang.
        int readsWhileHeld = 0;
        QVariantList readByReporter;
        Settings::setWriteFailureReporter([&](const QString& message) {
            reported.messages.append(message);
            bool free = false;
            std::thread([&] {
                std::mutex& copies = SettingsCopies::instance().mutex();
                free = copies.try_lock();
                if (free)
                    copies.unlock();
            }).join();
            if (!free)
                ++readsWhileHeld;
            else
                readByReporter.append(FKSettings().systemValue("Test", "plain"));
        });
        for (int start = 0; start < 2; ++start) {
            FKSettings().initDefaults();
            const FKSettings settings;
            EXPECT_FALSE(settings.containsSystemValue("Test", "nested"));
            EXPECT_EQ(settings.systemValue("Test", "plain").isValid(), !c.oversized);
            EXPECT_EQ(settings.defaultImager(), c.oversized ? 0 : 1);
        }
        if (c.oversized) {
            ASSERT_EQ(reported.messages.size(), 1) << qPrintable(reported.messages.join('\n'));
            EXPECT_TRUE(reported.messages[0].contains(home.machineIni()));
            EXPECT_EQ(readsWhileHeld, 0) << "the reporter was called while the settings copies were held";
            ASSERT_EQ(readByReporter.size(), 1);
            EXPECT_FALSE(readByReporter[0].isValid()) << "the large file's values were read";
            struct stat after;
            ASSERT_EQ(::stat(QFile::encodeName(home.machineIni()).constData(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_size, before.st_size);
        } else {
            EXPECT_TRUE(reported.messages.isEmpty()) << qPrintable(reported.messages.value(0));
        }
    }
}
