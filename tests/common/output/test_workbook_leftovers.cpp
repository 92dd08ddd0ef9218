// The workbooks sent to the spreadsheet program lie in folders of their own in
// the temporary folder until the program ends; a program that was killed
// leaves them, and the next start takes away those of this user that no live
// program holds.
#include "SharedFolder.h"

#include "output/SpreadsheetWriter.h"
#include "saving/FileLock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A workbook folder as a program leaves it: its workbook and its lock file.
int makeWorkbookFolder(const QDir& temporary, const QString& name)
{
    EXPECT_TRUE(temporary.mkpath(name));
    QFile workbook(temporary.filePath(name + "/Table.xlsx"));
    EXPECT_TRUE(workbook.open(QIODevice::WriteOnly));
    workbook.write("PK");
    workbook.close();
    return ::open(QFile::encodeName(temporary.filePath(name + "/.lock")).constData(),
                  O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

TEST(WorkbookLeftovers, TheNextStartTakesAwayOnlyUnheldFoldersOfItsOwn)
{
    QTemporaryDir dir;
    const QDir temporary(dir.path());
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(dir.path()));

    // A killed program's folder: nobody holds its lock.
    ::close(makeWorkbookFolder(temporary, "lumisto-xlsx-Dead01"));
    // A running program's folder: its lock is held.
    const int live = makeWorkbookFolder(temporary, "lumisto-xlsx-Live01");
    ASSERT_EQ(lockFile(live, LOCK_EX | LOCK_NB), 0);
    // Folders of other names are no workbook folders, whatever they hold.
    ::close(makeWorkbookFolder(temporary, "lumisto-xlsx-notes"));
    ::close(makeWorkbookFolder(temporary, "lumisto-backup"));
    // Another user's folder is hers to clean.
    const bool otherUser = SharedFolder::canActAsOtherUsers();
    if (otherUser) {
        ::close(makeWorkbookFolder(temporary, "lumisto-xlsx-Hers01"));
        const QByteArray hers = QFile::encodeName(temporary.filePath("lumisto-xlsx-Hers01"));
        ASSERT_EQ(::chown(hers.constData(), SharedFolder::kOtherUser, SharedFolder::kOtherUser), 0);
    }

    SpreadsheetWriter::removeLeftoverFolders();

    EXPECT_FALSE(temporary.exists("lumisto-xlsx-Dead01"));
    EXPECT_TRUE(QFile::exists(temporary.filePath("lumisto-xlsx-Live01/Table.xlsx")));
    EXPECT_TRUE(temporary.exists("lumisto-xlsx-notes"));
    EXPECT_TRUE(temporary.exists("lumisto-backup"));
    if (otherUser)
        EXPECT_TRUE(temporary.exists("lumisto-xlsx-Hers01"));

    // Once its program is gone, the next start takes it away too.
    ::close(live);
    SpreadsheetWriter::removeLeftoverFolders();
    EXPECT_FALSE(temporary.exists("lumisto-xlsx-Live01"));

    if (saved.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", saved);
}

} // namespace
