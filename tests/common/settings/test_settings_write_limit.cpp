// A settings write that ends short (a full disk, a file-size limit) leaves the
// old file byte for byte and is reported once, with its cause.
#include "settings/Settings.h"

#include "FileSizeLimitChild.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

QByteArray bytesOf(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

void writePastTheLimit(int valueSize, bool checkReadBack)
{
    Settings::setWriteFailureReporter([](const QString& message) {
        std::printf("REPORTED: %s\n", qPrintable(message));
        std::fflush(stdout);
    });
    for (const char* key : {"First", "Second"}) {
        Settings settings(kSettingsOrganizationName, kSettingsApplicationName);
        settings.setUserValue(QStringLiteral("Test"), QLatin1String(key), QString(valueSize, QLatin1Char('x')));
    }
    // What never reached the file is not read back as stored.
    if (checkReadBack
        && Settings(kSettingsOrganizationName, kSettingsApplicationName).containsUserValue(QStringLiteral("Test"), QStringLiteral("First"))) {
        std::printf("READ BACK: First\n");
        std::fflush(stdout);
    }
}

} // namespace

// The helper halves of the test below.
TEST(SettingsWriteLimit, HelperWritesPastTheLimit)
{
    if (!enterFileSizeLimit())
        GTEST_SKIP() << "runs only as a helper of SettingsWriteLimit.AShortWriteKeepsTheOldFileAndIsReportedOnce";
    // Less than the toolkit's write buffer, so the whole file goes out in the
    // last flush, whose failure the toolkit does not see: its file comes out
    // short, and that must be caught before anything replaces the old one.
    writePastTheLimit(8000, true);
}

TEST(SettingsWriteLimit, HelperWritesFarPastTheLimit)
{
    if (!enterFileSizeLimit())
        GTEST_SKIP() << "runs only as a helper of SettingsWriteLimit.AShortWriteKeepsTheOldFileAndIsReportedOnce";
    // More than the write buffer: the toolkit sees the failure itself and never
    // replaces the file. (It keeps the failed change in memory then, and in
    // its cache of parsed files, so this process still reads it.)
    writePastTheLimit(40000, false);
}

TEST(SettingsWriteLimit, AShortWriteKeepsTheOldFileAndIsReportedOnce)
{
    if (qEnvironmentVariableIsSet(kFileSizeLimitVariable))
        GTEST_SKIP();
    TemporaryHome home;
    {
        Settings settings(kSettingsOrganizationName, kSettingsApplicationName);
        settings.setUserValue(QStringLiteral("Test"), QStringLiteral("Kept"), QStringLiteral("old value"));
    }
    const QByteArray before = bytesOf(home.userIni());
    ASSERT_FALSE(before.isEmpty());

    for (const char* helper :
         {"SettingsWriteLimit.HelperWritesPastTheLimit", "SettingsWriteLimit.HelperWritesFarPastTheLimit"}) {
        SCOPED_TRACE(helper);
        const FileSizeLimitRun run = runUnderFileSizeLimit(helper, before.size() + 512);
        EXPECT_EQ(run.exitCode, 0) << run.output.constData();
        EXPECT_EQ(run.output.count("REPORTED:"), 1) << run.output.constData();
        EXPECT_FALSE(run.output.contains("READ BACK:")) << run.output.constData();
        EXPECT_TRUE(run.output.contains(home.userIni().toUtf8())) << run.output.constData();
        // The cause is the limit, in the system's words.
        EXPECT_TRUE(run.output.contains(QString::fromLocal8Bit(std::strerror(EFBIG)).toLocal8Bit()))
            << run.output.constData();
        EXPECT_EQ(bytesOf(home.userIni()), before);
        // No copy of the old file, no second name of it, is left beside it:
        // only the lock the writes take turns at.
        EXPECT_EQ(QDir(QFileInfo(home.userIni()).absolutePath()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                  (QStringList{".Lumisto.ini.turn", "Lumisto.ini"}));
    }

    // Without a limit the same write goes through.
    {
        Settings settings(kSettingsOrganizationName, kSettingsApplicationName);
        settings.setUserValue(QStringLiteral("Test"), QStringLiteral("First"), QString(8000, QLatin1Char('x')));
    }
    TemporaryHome::expireCachedCopy(home.userIni());
    QSettings ini(home.userIni(), QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("Test/First")).toString().size(), 8000);
    EXPECT_EQ(ini.value(QStringLiteral("Test/Kept")).toString(), QStringLiteral("old value"));
}
