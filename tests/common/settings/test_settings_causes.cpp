// A settings write that fails says why, on a line of its own below the first:
// a settings folder the user may not write to and a full disk in the
// system's words, a read-only file system as the save layer tells it.
#include "settings/Settings.h"
#include "saving/SafeSave.h"

#include "HelperTest.h"
#include "ReportedFailures.h"
#include "SharedFolder.h"
#include "TemporaryHome.h"
#include "TestMounts.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kReadOnlyFolderVariable[] = "LUMISTO_TEST_SETTINGS_READ_ONLY_FOLDER";

QString systemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray bytesOf(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// The user's settings file on the disk, "old=1" in it, beside its turn file,
// and the store set to look for its files there; the file's path.
QString settingsFileOn(const SmallDisk& disk)
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(disk.path()));
    const QString ini = disk.path("Varnel/Lumisto.ini");
    TemporaryHome::writeFile(ini, "[Test]\nold=1\n");
    TemporaryHome::writeFile(disk.path("Varnel/.Lumisto.ini.turn"), QByteArray());
    return ini;
}

void setUserValue()
{
    Settings(kSettingsOrganizationName, kSettingsApplicationName).setUserValue("Test", "new", 2);
}

// The message's lines: what failed, then why.
void expectCause(const QStringList& messages, const QString& file, const QString& cause)
{
    ASSERT_EQ(messages.size(), 1) << qPrintable(messages.join('\n'));
    const QStringList lines = messages[0].split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2) << qPrintable(messages[0]);
    EXPECT_TRUE(lines[0].contains(file)) << qPrintable(messages[0]);
    EXPECT_TRUE(lines[1].contains(cause)) << qPrintable(messages[0]);
}

} // namespace

// The helper half of the first test: as a user without the superuser's
// reach, a write into a settings folder the user made read-only.
TEST(SettingsCausesHelper, WritesIntoAReadOnlyFolder)
{
    if (!qEnvironmentVariableIsSet(kReadOnlyFolderVariable))
        GTEST_SKIP() << "runs only as a helper of SettingsCauses.EachFailureNamesItsCause";
    ASSERT_TRUE(SharedFolder::becomeSavingUser());
    ReportedFailures reported;
    setUserValue();
    std::printf("REPORTED: %s\n", qPrintable(reported.messages.join(QLatin1String("\nREPORTED: "))));
    std::fflush(stdout);
}

// A settings folder the user made read-only: the settings file, which the
// user may still write, is written into (no new file can be made beside it),
// its new content first made in the user's own data folder. Where no such
// folder can be had either, the write is refused and its cause named.
TEST(SettingsCauses, AFileInAReadOnlySettingsFolderIsWrittenInto)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "a user the folder's mode stops takes the superuser to become";
    if (qEnvironmentVariableIsSet(kReadOnlyFolderVariable))
        GTEST_SKIP();
    for (const bool ownFolder : {true, false}) {
        SCOPED_TRACE(ownFolder ? "with a data folder of the user's own" : "without one");
        SharedFolder scene(SharedFolder::kSavingUser);
        scene.makeFolder(scene.home(".config"), SharedFolder::kSavingUser, 0755);
        scene.makeFolder(scene.home(".config/Varnel"), SharedFolder::kSavingUser, 0755);
        const QString ini = scene.home(".config/Varnel/Lumisto.ini");
        scene.putFile(ini, "[Test]\nold=1\n");
        // The turn is there already, from an earlier write.
        scene.putFile(scene.home(".config/Varnel/.Lumisto.ini.turn"), QByteArray(), 0600);
        ASSERT_EQ(::chmod(QFile::encodeName(scene.home(".config/Varnel")).constData(), 0555), 0);
        struct stat before;
        ASSERT_EQ(::stat(QFile::encodeName(ini).constData(), &before), 0);
        const HelperRun run = runHelperTest(
            "SettingsCausesHelper.WritesIntoAReadOnlyFolder",
            {{QLatin1String(kReadOnlyFolderVariable), "1"}, {"HOME", scene.home()},
             {"XDG_CONFIG_HOME", scene.home(".config")}, {"XDG_CACHE_HOME", scene.home(".cache")},
             {"XDG_DATA_HOME", ownFolder ? scene.home(".local/share") : scene.home(".config/Varnel/share")},
             {"XDG_RUNTIME_DIR", QString()}, {"LUMISTO_DATA_DIR", scene.home("data")}});
        EXPECT_EQ(run.exitCode, 0) << run.output.constData();
        const int at = run.output.indexOf("REPORTED: ");
        ASSERT_GE(at, 0) << run.output.constData();
        // What was reported, up to the test program's own next line.
        const int end = run.output.indexOf("\n[", at);
        const QString reported = QString::fromLocal8Bit(run.output.mid(at + 10, end < 0 ? -1 : end - at - 10)).trimmed();
        struct stat after;
        ASSERT_EQ(::stat(QFile::encodeName(ini).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        if (ownFolder) {
            EXPECT_EQ(reported, QString());
            EXPECT_TRUE(bytesOf(ini).contains("new=2")) << bytesOf(ini).constData();
        } else {
            EXPECT_TRUE(reported.startsWith("The settings could not be saved to '" + ini)) << qPrintable(reported);
            EXPECT_TRUE(reported.endsWith(systemWords(EACCES))) << qPrintable(reported);
            EXPECT_EQ(bytesOf(ini), "[Test]\nold=1\n");
        }
    }
}

// A full disk and a read-only file system under the settings folder.
TEST(SettingsCauses, AFullDiskAndAReadOnlyFileSystemAreNamed)
{
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "a read-only file system" : "a full disk");
        SmallDisk disk(64);
        if (!disk.isMounted())
            GTEST_SKIP() << qPrintable(disk.whyNotMounted());
        TemporaryHome home;
        const QString ini = settingsFileOn(disk);
        if (readOnly) {
            ASSERT_EQ(::mount(nullptr, QFile::encodeName(disk.path()).constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                              nullptr),
                      0)
                << std::strerror(errno);
        } else {
            QFile filler(disk.path("filler"));
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
            const QByteArray block(1024, 'x');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        }
        // The save layer's own words for a file system it cannot write to.
        QString refusal = systemWords(ENOSPC);
        if (readOnly) {
            SafeSave probe(ini);
            ASSERT_FALSE(probe.open());
            refusal = probe.errorString();
        }
        ReportedFailures reported;
        setUserValue();
        expectCause(reported.messages, ini, refusal);
        EXPECT_EQ(bytesOf(ini), "[Test]\nold=1\n");
    }
}

// A failure is told once however often it repeats, and again after a write
// succeeded in between: a full disk, space freed and the setting saved, the
// disk full again.
TEST(SettingsCauses, EachSpellOfFailuresIsTold)
{
    SmallDisk disk(64);
    if (!disk.isMounted())
        GTEST_SKIP() << qPrintable(disk.whyNotMounted());
    TemporaryHome home;
    const QString ini = settingsFileOn(disk);
    const auto fill = [&disk] {
        QFile filler(disk.path("filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(1024, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    };
    const auto set = [](int value) {
        Settings(kSettingsOrganizationName, kSettingsApplicationName).setUserValue("Test", "new", value);
    };
    ReportedFailures reported;
    fill();
    set(2);
    set(3);
    EXPECT_EQ(reported.messages.size(), 1) << qPrintable(reported.messages.join('\n'));
    ASSERT_TRUE(QFile::remove(disk.path("filler")));
    set(4);
    EXPECT_EQ(TemporaryHome::storedValue(ini, "Test/new").toInt(), 4);
    fill();
    set(5);
    set(6);
    ASSERT_EQ(reported.messages.size(), 2) << qPrintable(reported.messages.join('\n'));
    for (const QString& message : reported.messages)
        expectCause({message}, ini, systemWords(ENOSPC));
    EXPECT_EQ(TemporaryHome::storedValue(ini, "Test/new").toInt(), 4);
}

// Each settings file has a spell of its own: a machine-wide file that can
// never be written (a read-only data root) keeps its spell open, and a later
// failure of the user's own file is told all the same, once.
TEST(SettingsCauses, EachFileHasASpellOfItsOwn)
{
    ReadOnlyMount root;
    if (!root.isMounted())
        GTEST_SKIP() << qPrintable(root.whyNotMounted());
    SmallDisk disk(64);
    if (!disk.isMounted())
        GTEST_SKIP() << qPrintable(disk.whyNotMounted());
    TemporaryHome home;
    TemporaryHome::writeFile(root.source("Varnel/Lumisto.ini"), "[Test]\nold=1\n");
    qputenv("LUMISTO_DATA_DIR", QFile::encodeName(root.path()));
    const QString userIni = settingsFileOn(disk);
    const auto setBoth = [](int value) {
        Settings settings(kSettingsOrganizationName, kSettingsApplicationName);
        settings.setSystemValue("Test", "new", value);
        settings.setUserValue("Test", "new", value);
    };

    ReportedFailures reported;
    setBoth(1);
    setBoth(2);
    ASSERT_EQ(reported.messages.size(), 1) << qPrintable(reported.messages.join('\n'));
    EXPECT_TRUE(reported.messages[0].contains(root.path("Varnel/Lumisto.ini"))) << qPrintable(reported.messages[0]);
    EXPECT_EQ(TemporaryHome::storedValue(userIni, "Test/new").toInt(), 2);

    QFile filler(disk.path("filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(1024, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    setBoth(3);
    setBoth(4);
    ASSERT_EQ(reported.messages.size(), 2) << qPrintable(reported.messages.join('\n'));
    expectCause({reported.messages[1]}, userIni, systemWords(ENOSPC));
}

// A change the user makes in a dialog is written through commit(): its
// failure goes to the dialog, which tells it (once, with its cause) in place
// of the store's own report, even after the one report at start; and the
// change holds for the rest of the run where a background value that never
// reached the file does not. It ends when the file takes the key or the key
// is set back to what the file holds.
TEST(SettingsCauses, AChangeTheCallerCommitsIsToldByItAndHoldsForTheRun)
{
    SmallDisk disk(64);
    if (!disk.isMounted())
        GTEST_SKIP() << qPrintable(disk.whyNotMounted());
    TemporaryHome home;
    const QString ini = settingsFileOn(disk);
    QFile filler(disk.path("filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(1024, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    const auto value = [](const char* key) {
        return Settings(kSettingsOrganizationName, kSettingsApplicationName).userValue("Test", key);
    };
    const auto commit = [](const char* key, int value) {
        Settings settings(kSettingsOrganizationName, kSettingsApplicationName);
        settings.setUserValue("Test", key, value);
        return settings.commit();
    };

    ReportedFailures reported;
    setUserValue(); // the one report at start
    ASSERT_EQ(reported.messages.size(), 1);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::vector<Settings::WriteFailure> failures = commit("old", 2);
        ASSERT_EQ(failures.size(), 1u) << attempt;
        EXPECT_EQ(failures[0].file, ini);
        EXPECT_EQ(failures[0].cause, systemWords(ENOSPC));
    }
    EXPECT_EQ(reported.messages.size(), 1) << qPrintable(reported.messages.join('\n'));
    EXPECT_EQ(bytesOf(ini), "[Test]\nold=1\n");
    EXPECT_EQ(value("old").toInt(), 2);
    EXPECT_FALSE(value("new").isValid()) << "a background value that never reached the file is not read back";

    EXPECT_TRUE(commit("old", 1).empty()) << "what the file holds is no change";
    EXPECT_EQ(value("old").toInt(), 1);

    ASSERT_EQ(commit("old", 3).size(), 1u);
    filler.close();
    ASSERT_TRUE(QFile::remove(disk.path("filler")));
    EXPECT_TRUE(commit("other", 5).empty());
    EXPECT_EQ(value("old").toInt(), 3) << "a write of another key leaves it in effect";
    EXPECT_EQ(TemporaryHome::storedValue(ini, "Test/old").toInt(), 1);
    EXPECT_TRUE(commit("old", 3).empty());
    EXPECT_EQ(TemporaryHome::storedValue(ini, "Test/old").toInt(), 3);
    EXPECT_EQ(reported.messages.size(), 1);
}
