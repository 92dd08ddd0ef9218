// Each start of the program is a new process. A start that finds every
// default in place (the empty lists among them, which the toolkit stores as
// no value) writes no settings file, and so reports nothing where the
// settings folders are read-only.
#include "settings/FKSettings.h"
#include "settings/Settings.h"

#include "HelperTest.h"
#include "ReportedFailures.h"
#include "TestMounts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

#include <sys/stat.h>

namespace {

constexpr char kStartVariable[] = "LUMISTO_TEST_SETTINGS_START";

// A settings file as it lies: which file and when it was last written.
struct Version
{
    ino_t inode = 0;
    struct timespec modified {};

    bool operator==(const Version& other) const
    {
        return inode == other.inode && modified.tv_sec == other.modified.tv_sec
            && modified.tv_nsec == other.modified.tv_nsec;
    }
};

Version versionOf(const QString& file)
{
    struct stat info;
    Version version;
    if (::stat(QFile::encodeName(file).constData(), &info) == 0)
        version = {info.st_ino, info.st_mtim};
    return version;
}

struct Start
{
    int exitCode = -1;
    QByteArray writes;
    QByteArray reported;
    QByteArray output;
};

// A start in a new process, with the settings folders in config and data.
Start startWith(const QString& config, const QString& data, const QString& home)
{
    const HelperRun run = runHelperTest("SettingsStartsHelper.Starts",
                                        {{QLatin1String(kStartVariable), "1"}, {"XDG_CONFIG_HOME", config},
                                         {"LUMISTO_DATA_DIR", data}, {"HOME", home},
                                         {"XDG_CACHE_HOME", home + "/.cache"}});
    Start start;
    start.exitCode = run.exitCode;
    start.output = run.output;
    const auto field = [&run](const QByteArray& name) {
        const int at = run.output.indexOf(name);
        return at < 0 ? QByteArray("?") : run.output.mid(at + name.size(), run.output.indexOf('\n', at) - at - name.size());
    };
    start.writes = field("WRITES: ");
    start.reported = field("REPORTED: ");
    return start;
}

} // namespace

// The helper half of the test below: the settings part of a start.
TEST(SettingsStartsHelper, Starts)
{
    if (!qEnvironmentVariableIsSet(kStartVariable))
        GTEST_SKIP() << "runs only as the helper of SettingsStarts.AStartWithEveryDefaultInPlaceWritesNothing";
    ReportedFailures reported;
    const quint64 before = Settings::fileWriteCount();
    FKSettings().initDefaults();
    FKSettings().developerCode();
    std::printf("WRITES: %llu\nREPORTED: %s\n", static_cast<unsigned long long>(Settings::fileWriteCount() - before),
                qPrintable(reported.messages.join(QLatin1String(" | "))));
    std::fflush(stdout);
}

TEST(SettingsStarts, AStartWithEveryDefaultInPlaceWritesNothing)
{
    if (qEnvironmentVariableIsSet(kStartVariable))
        GTEST_SKIP();
    ReadOnlyMount readOnly;
    QTemporaryDir scratch;
    QTemporaryDir home;
    ASSERT_TRUE(scratch.isValid() && home.isValid());
    // The folders lie where the read-only view of them can be had later.
    const QString config = readOnly.isMounted() ? readOnly.source("config") : scratch.filePath("config");
    const QString data = readOnly.isMounted() ? readOnly.source("data") : scratch.filePath("data");
    const QString userIni = config + "/Varnel/Lumisto.ini";
    const QString machineIni = data + "/Varnel/Lumisto.ini";

    const Start first = startWith(config, data, home.path());
    ASSERT_EQ(first.exitCode, 0) << first.output.constData();
    EXPECT_EQ(first.reported.toStdString(), "") << first.output.constData();
    const Version user = versionOf(userIni);
    const Version machine = versionOf(machineIni);
    ASSERT_NE(user.inode, 0u);
    ASSERT_NE(machine.inode, 0u);

    const Start second = startWith(config, data, home.path());
    ASSERT_EQ(second.exitCode, 0) << second.output.constData();
    EXPECT_EQ(second.writes.toStdString(), "0") << second.output.constData();
    EXPECT_EQ(second.reported.toStdString(), "") << second.output.constData();
    EXPECT_TRUE(versionOf(userIni) == user);
    EXPECT_TRUE(versionOf(machineIni) == machine);

    if (!readOnly.isMounted())
        GTEST_SKIP() << "the read-only start: " << qPrintable(readOnly.whyNotMounted());
    const Start third = startWith(readOnly.path("config"), readOnly.path("data"), home.path());
    ASSERT_EQ(third.exitCode, 0) << third.output.constData();
    EXPECT_EQ(third.writes.toStdString(), "0") << third.output.constData();
    EXPECT_EQ(third.reported.toStdString(), "") << third.output.constData();
}

// A key spoiled by hand (stored as no value) gets its default back at the
// next start, and a key gone from the file is written again, an empty list
// among them; the start after that, with every default in place, writes
// nothing.
TEST(SettingsStarts, ASpoiledKeyGetsItsDefaultBack)
{
    if (qEnvironmentVariableIsSet(kStartVariable))
        GTEST_SKIP();
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString config = scratch.filePath("config");
    const QString data = scratch.filePath("data");
    const QString home = scratch.filePath("home");
    ASSERT_TRUE(QDir().mkpath(home));
    const QString userIni = config + "/Varnel/Lumisto.ini";

    const Start first = startWith(config, data, home);
    ASSERT_EQ(first.exitCode, 0) << first.output.constData();
    QFile file(userIni);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    ASSERT_TRUE(text.contains("\nManualLaneDetectionCount=18\n")) << text.constData();
    ASSERT_TRUE(text.contains("\nRecentFileList=@Invalid()\n")) << text.constData();
    text.replace("\nManualLaneDetectionCount=18\n", "\nManualLaneDetectionCount=@Invalid()\n");
    text.replace("\nRecentFileList=@Invalid()\n", "\n");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(text), text.size());
    file.close();

    const Start mended = startWith(config, data, home);
    ASSERT_EQ(mended.exitCode, 0) << mended.output.constData();
    EXPECT_NE(mended.writes.toStdString(), "0") << mended.output.constData();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    text = file.readAll();
    file.close();
    EXPECT_TRUE(text.contains("\nManualLaneDetectionCount=18\n")) << text.constData();
    EXPECT_TRUE(text.contains("\nRecentFileList=@Invalid()\n")) << text.constData();

    const Version before = versionOf(userIni);
    const Start clean = startWith(config, data, home);
    ASSERT_EQ(clean.exitCode, 0) << clean.output.constData();
    EXPECT_EQ(clean.writes.toStdString(), "0") << clean.output.constData();
    EXPECT_TRUE(versionOf(userIni) == before);
}
