// A reader of a file written in place (settings, set-ups, calibration data)
// that meets a tear no journal at hand can put back (its backup damaged, a
// record that cannot tell a tear from a later version, a colleague's save
// whose backup lies in her own folder) knows nothing of the file: it reads
// nothing, is told once, and leaves the file and the journal as they are. A
// journal of a file that holds a later version is stale: never told, never
// put back. A file's unchanged version is looked at for journals once.
#include "FileBytes.h"
#include "JournalFixture.h"
#include "TemporaryHome.h"

#include "saving/FileReadLock.h"
#include "saving/UnfinishedSaves.h"
#include "settings/XmlFileRead.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/xattr.h>

namespace {

// Two versions of a lab's list, several pieces long, that differ all along.
QByteArray listOf(const char* which, int entries)
{
    QByteArray text = "<?xml version=\"1.0\"?>\n<list>\n";
    for (int i = 0; i < entries; ++i)
        text += "  <entry name=\"" + QByteArray(which) + QByteArray::number(i) + "\"/>\n";
    return text + "</list>\n";
}

} // namespace

TEST(JournalReaders, ATearNoJournalAtHandPutsBackIsNotKnownAndToldOnce)
{
    enum class Plant { DamagedBackup, PathOnlyRecord, OlderRecord, ColleaguesMark };
    struct Case
    {
        const char* what;
        Plant plant;
        const char* told;
    };
    const Case cases[] = {
        {"a backup damaged since", Plant::DamagedBackup, "is damaged"},
        {"a one-line record beside a whole backup", Plant::PathOnlyRecord, "does not tell"},
        {"a record that names no pieces", Plant::OlderRecord, "does not tell"},
        {"a colleague's save from her own folder", Plant::ColleaguesMark, "keeps what the file held before"},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        TemporaryHome home;
        const QString path = home.path("data/Varnel/CustomApplications.xml");
        const QByteArray before = listOf("old", 1000);
        const QByteArray after = listOf("new", 800);
        const QByteArray torn = JournalFixture::tornBetween(before, after);
        TemporaryHome::writeFile(path, torn);
        const QString backup = path + QStringLiteral(".lumisto-backup-Ab3dE9");
        switch (one.plant) {
        case Plant::DamagedBackup:
            TemporaryHome::writeFile(backup, QByteArray(before).replace(100, 1, "#"));
            TemporaryHome::writeFile(backup + ".original", JournalFixture::recordTextOf(path, before, after));
            break;
        case Plant::PathOnlyRecord:
            TemporaryHome::writeFile(backup, before.left(before.size() / 2));
            TemporaryHome::writeFile(backup + ".original", QFile::encodeName(path) + '\n');
            break;
        case Plant::OlderRecord:
            TemporaryHome::writeFile(backup, before);
            TemporaryHome::writeFile(backup + ".original",
                                     QFile::encodeName(path) + "\nold " + JournalFixture::digestOf(before).toHex()
                                         + ' ' + QByteArray::number(before.size()) + "\nnew "
                                         + JournalFixture::digestOf(after).toHex() + ' '
                                         + QByteArray::number(after.size()) + '\n');
            break;
        case Plant::ColleaguesMark: {
            const QByteArray mark = saveMarkText(1, QDateTime::currentDateTime(), JournalFixture::digestOf(after),
                                                 after.size(), JournalFixture::digestOf(before), before.size());
            if (::setxattr(QFile::encodeName(path).constData(), kSaveMarkAttribute, mark.constData(),
                           size_t(mark.size()), 0)
                != 0)
                GTEST_SKIP() << "the test's file system keeps no user attributes";
            break;
        }
        }
        const QStringList journal = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden);
        JournalFixture::Told told;
        for (int read = 0; read < 2; ++read) {
            const FileReadLock lock(path);
            EXPECT_TRUE(lock.notKnown());
            QFile file;
            EXPECT_FALSE(lock.open(file)) << "nothing of it is read";
            QDomDocument document;
            EXPECT_EQ(readXmlFile(path, &document).outcome, XmlFileRead::Outcome::NotWhole);
        }
        ASSERT_EQ(told.messages().size(), 1) << told.messages().join("\n").toStdString();
        EXPECT_TRUE(told.messages()[0].contains(QLatin1String(one.told))) << told.messages()[0].toStdString();
        EXPECT_TRUE(bytesOf(path) == torn);
        EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden), journal);
    }
}

// Whatever a save of the file put there since the torn save (a whole version
// of another length, one of a length between, one written over the tear) is
// a later version: the journal is stale, and goes untold.
TEST(JournalReaders, AJournalOfALaterVersionIsNeitherToldNorPutBack)
{
    const QByteArray before = listOf("old", 1000);
    const QByteArray after = listOf("new", 800);
    for (const QByteArray& later : {listOf("later", 20), listOf("later", 850),
                                    QByteArray(JournalFixture::tornBetween(before, after)).replace(9000, 6, "later!")}) {
        TemporaryHome home;
        const QString path = home.path("data/Varnel/CustomApplications.xml");
        TemporaryHome::writeFile(path, later);
        const QString backup = path + QStringLiteral(".lumisto-backup-Ab3dE9");
        TemporaryHome::writeFile(backup, before);
        TemporaryHome::writeFile(backup + ".original", JournalFixture::recordTextOf(path, before, after));
        JournalFixture::Told told;
        const FileReadLock lock(path);
        QFile file;
        ASSERT_TRUE(lock.open(file));
        EXPECT_TRUE(file.readAll() == later);
        EXPECT_EQ(told.messages(), QStringList());
        EXPECT_FALSE(QFileInfo::exists(backup));
        EXPECT_FALSE(QFileInfo::exists(backup + ".original"));
    }
}

// Reading a file again and again lists its folder (and the user's own) once
// for each version of it: a folder of many files costs its first read only.
TEST(JournalReaders, AFoldersJournalsAreLookedForOncePerVersionOfTheFile)
{
    TemporaryHome home;
    const QString path = home.path("data/Varnel/Lumisto.ini");
    TemporaryHome::writeFile(path, "[lab]\nfirst=old\n");
    for (int i = 0; i < 500; ++i)
        TemporaryHome::writeFile(home.path("data/Varnel/run-%1.scn").arg(i), "x");
    const auto looksOfReads = [&](int reads) {
        const int before = journalFolderLooks();
        for (int read = 0; read < reads; ++read) {
            const FileReadLock lock(path);
            QFile file;
            EXPECT_TRUE(lock.open(file));
        }
        return journalFolderLooks() - before;
    };
    const int first = looksOfReads(1);
    EXPECT_GE(first, 1);
    EXPECT_LE(first, 2) << "its folder, and the user's own where it is there";
    EXPECT_EQ(looksOfReads(20), 0);
    // A save into the file changes its version: looked at once more.
    TemporaryHome::writeFile(path, "[lab]\nfirst=new\n");
    EXPECT_EQ(looksOfReads(20), first);
}
