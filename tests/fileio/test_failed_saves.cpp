// A save that fails reports its real cause and leaves nothing behind, and
// what a save creates is never writable by others.
#include "ScanDataItemIO.h"
#include "ScanFileFixtures.h"

#include "FileSizeLimitChild.h"
#include "TestMounts.h"
#include "saving/SafeSave.h"
#include "saving/SaveTexts.h"
#include "settings/DataFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

// The helper half of the test below: a save that runs into the file-size limit.
TEST(FailedSaves, HelperSavesPastTheLimit)
{
    if (!enterFileSizeLimit())
        GTEST_SKIP() << "runs only as the helper of FailedSaves.ReportTheRealCause";
    auto document = oneChannelDocument(256, 256);
    const QString message = messageOf([&] { writeScanFileAs(document.get(), qEnvironmentVariable("LUMISTO_TEST_SAVE_DIR"), false); });
    std::printf("MESSAGE: %s\n", qPrintable(message));
}

TEST(FailedSaves, ReportTheRealCause)
{
    if (qEnvironmentVariableIsSet(kFileSizeLimitVariable))
        GTEST_SKIP();
    QTemporaryDir dir;
    qputenv("LUMISTO_TEST_SAVE_DIR", dir.path().toUtf8());
    const FileSizeLimitRun run = runUnderFileSizeLimit("FailedSaves.HelperSavesPastTheLimit", 4096);
    qunsetenv("LUMISTO_TEST_SAVE_DIR");
    EXPECT_EQ(run.exitCode, 0) << run.output.constData();
    EXPECT_TRUE(run.output.contains("MESSAGE: Write error.")) << run.output.constData();
    EXPECT_TRUE(run.output.contains("File too large")) << run.output.constData();
    EXPECT_FALSE(run.output.contains("No error occurred")) << run.output.constData();
    EXPECT_FALSE(run.output.contains("Unknown error")) << run.output.constData();
    // Nothing half-written is left in the folder.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST(FailedSaves, DocumentsAndTheirFoldersAreNeverWorldWritable)
{
    QTemporaryDir dir;
    const mode_t previous = ::umask(0);
    auto document = oneChannelDocument();
    // The writer makes no folders; the program makes its own data folders.
    const QString folder = dir.filePath(QStringLiteral("new/folder"));
    ASSERT_TRUE(createDataFolder(folder));
    writeScanFileAs(document.get(), folder, false);
    ::umask(previous);
    const QFileInfo file(document->filePath());
    EXPECT_EQ(file.permissions() & (QFileDevice::WriteOther | QFileDevice::ExeOther | QFileDevice::ExeGroup | QFileDevice::ExeUser), 0)
        << std::oct << int(file.permissions());
    for (const QString& level : {folder, dir.filePath(QStringLiteral("new"))})
        EXPECT_FALSE(QFileInfo(level).permissions() & QFileDevice::WriteOther) << level.toStdString();
}

namespace {

int backupCannotBeWritten(SaveCall call)
{
    return call == SaveCall::BackupWrite ? EIO : 0;
}

} // namespace

// A scan whose save meets a full medium, or is refused before a byte of the
// file changed, is told by the cause alone below the box's "Unable to save":
// no generic lines of the toolkit before it.
TEST(FailedSaves, AFullMediumOrARefusalIsToldByItsCauseAlone)
{
    SmallDisk disk(64);
    if (!disk.isMounted())
        GTEST_SKIP() << disk.whyNotMounted().toStdString();
    auto large = oneChannelDocument(256, 256);
    EXPECT_EQ(messageOf([&] { writeScanFileAs(large.get(), disk.path(), false); }).toStdString(),
              causeOf(ENOSPC).toStdString());
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    // A file with a second name is written into, after a backup copy of its
    // old content that cannot be written here: nothing of it changes.
    QTemporaryDir dir;
    auto document = oneChannelDocument();
    writeScanFileAs(document.get(), dir.path(), false);
    const QString path = document->filePath();
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(dir.filePath("linked")).constData()), 0);
    const QByteArray before = fileBytes(path);
    setSaveFaultForTests(&backupCannotBeWritten);
    const QString message = messageOf([&] { writeScanFile(document.get(), false); });
    setSaveFaultForTests(nullptr);
    EXPECT_EQ(message.toStdString(), noBackupCopy(path, causeOf(EIO)).toStdString());
    EXPECT_EQ(fileBytes(path), before);
}
