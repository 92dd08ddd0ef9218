// A save that wrote into a file and did not finish left the file torn and its
// old content in a backup beside it (or in the saver's own folder), with a
// record of what it was writing. The next open of the file tells who saved
// and when, says where the old content is kept and offers to open it instead,
// in a window whose Save puts it back into the file; the saver's next start
// tells of a backup in her own folder. A file that is whole again is not told,
// and the put-back takes the leftover away.
#include "FakeApplicationWindow.h"
#include "FileBytes.h"
#include "FileIO.h"
#include "FileManager.h"
#include "ProtocolIO.h"
#include "ScanDataItemIO.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"
#include "JournalFixture.h"

#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "document/UndoStack.h"
#include "protocols/ProtocolSettings.h"
#include "saving/FileVersion.h"
#include "saving/UnfinishedSaves.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// A main window that keeps what it was asked to show of a protocol.
class Window : public LumistoTest::FakeApplicationWindow
{
public:
    ProtocolWindow* createProtocolWindow(const ProtocolSettings& settings, const QString& name, const QString& path,
                                         int, bool) override
    {
        protocolName = name;
        protocolPath = path;
        bandSensitivity = settings.bandSensitivity();
        return nullptr;
    }
    QString protocolName;
    QString protocolPath = QStringLiteral("(none)");
    int bandSensitivity = -1;
};

struct Program
{
    Program() : io(&main, &manager) {}
    Window main;
    FileManager manager;
    FileIO io;
};

// A scan saved as name in folder, with a description and a size of its own.
QByteArray scanOf(const QString& folder, const QString& name, const QString& description, int width)
{
    ScanDataItem document(name);
    document.addChannel(ScanImage::newScanImage(width, 20, 16383, true));
    document.setDescription(description);
    writeScanFileAs(&document, folder, false);
    return bytesOf(folder + "/" + name + ".scn");
}

QByteArray digestOf(const QByteArray& bytes)
{
    ContentDigest digest;
    digest.add(bytes.constData(), bytes.size());
    return digest.result();
}

// What a save stopped halfway leaves: the new content's first half over the
// old content, and the old content whole in a backup (beside the file, or in
// the folder given) with the record of what the save was writing.
QString leaveUnfinishedSave(const QString& path, const QByteArray& before, const QByteArray& after,
                            const QString& folder = QString())
{
    const QString backup = (folder.isEmpty() ? path : folder + "/" + QFileInfo(path).fileName())
        + QStringLiteral(".lumisto-backup-Ab3dE9");
    putBytes(path, JournalFixture::tornBetween(before, after));
    putBytes(backup, before);
    putBytes(backup + ".original", JournalFixture::recordTextOf(path, before, after));
    return backup;
}

QString nameOf(uid_t user)
{
    const struct passwd* entry = ::getpwuid(user);
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(user);
}

QString dateOf(const QString& file)
{
    return QFileInfo(file).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// A path or date as the words show it: kept on one line, no break at a space,
// after a hyphen or at a slash.
QString unbroken(const QString& path)
{
    QString shown = path;
    shown.replace(QLatin1Char(' '), QChar(0x00A0));
    shown.replace(QLatin1Char('-'), QStringLiteral("-\u2060"));
    shown.replace(QLatin1Char('/'), QStringLiteral("/\u2060"));
    return shown;
}

// The words that tell of it: who saved and when, and where the backup lies.
QString toldOf(const QString& path, const QString& backup)
{
    return QStringLiteral("A save of %1 by %2 on %3 did not finish. What the file held before that save is kept in %4.")
        .arg(unbroken(path), nameOf(::geteuid()), unbroken(dateOf(backup)), unbroken(backup));
}

// The owner's and the saver's own folder of a temporary home.
QString ownFolderIn(TemporaryHome& home)
{
    const QString own = home.path("home/.local/share/Lumisto backups");
    EXPECT_TRUE(QDir().mkpath(own));
    EXPECT_EQ(::chmod(QFile::encodeName(own).constData(), 0700), 0);
    return own;
}

// A scan saved twice in a temporary home: the content before a save and the
// content it was writing, each several pieces long, so that a save stopped
// halfway tears it.
struct Gel
{
    TemporaryHome home;
    QString folder = home.path("home");
    QString path = folder + "/gel.scn";
    QByteArray before = scanOf(folder, "gel", "before", 640);
    QByteArray after = scanOf(folder, "gel", "after", 320);
};

} // namespace

TEST(UnfinishedSaves, TheOpenTellsATornFileAndNoLeavesItAsItIs)
{
    Gel gel;
    const QString backup = leaveUnfinishedSave(gel.path, gel.before, gel.after);
    const QByteArray torn = bytesOf(gel.path);
    const QString told = toldOf(gel.path, backup);

    {
        // No: the file itself, which is told as damaged.
        ScriptedDialogs dialogs;
        Program program;
        dialogs.answer(QMessageBox::No);
        EXPECT_FALSE(program.io.openFile(gel.path));
        ASSERT_EQ(dialogs.messages().size(), 2);
        EXPECT_EQ(dialogs.messages()[0].kind, DialogHandler::MessageKind::Question);
        EXPECT_TRUE(dialogs.messages()[0].text.startsWith(told)) << dialogs.messages()[0].text.toStdString();
        EXPECT_EQ(dialogs.messages()[0].defaultButton, QMessageBox::Yes);
        EXPECT_TRUE(dialogs.messages()[1].text.startsWith(
            QStringLiteral("Unable to open '%1'.\ngel.scn is damaged. ").arg(QDir::toNativeSeparators(gel.path))))
            << dialogs.messages()[1].text.toStdString();
    }
    {
        // A save that holds the backup is still at work with it.
        ScriptedDialogs dialogs;
        Program program;
        const int held = ::open(QFile::encodeName(backup).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        EXPECT_FALSE(program.io.openFile(gel.path));
        ::close(held);
        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_TRUE(dialogs.messages()[0].text.contains(QStringLiteral("gel.scn is damaged. ")))
            << dialogs.lastText().toStdString();
    }
    EXPECT_EQ(bytesOf(backup), gel.before);
    EXPECT_EQ(bytesOf(gel.path), torn);
}

// A backup that does not hold what its record says the file held before the
// save is told, but not offered: the file itself is opened (here it is torn,
// and told as damaged).
TEST(UnfinishedSaves, ADamagedBackupIsToldButNotOffered)
{
    Gel gel;
    const QString backup = leaveUnfinishedSave(gel.path, gel.before, gel.after);
    QByteArray damaged = gel.before;
    damaged[damaged.size() / 2] = char(damaged.at(damaged.size() / 2) ^ 0x55);
    putBytes(backup, damaged);
    ScriptedDialogs dialogs;
    Program program;
    EXPECT_FALSE(program.io.openFile(gel.path));
    ASSERT_EQ(dialogs.messages().size(), 2) << dialogs.lastText().toStdString();
    EXPECT_EQ(dialogs.messages()[0].kind, DialogHandler::MessageKind::Warning);
    EXPECT_EQ(dialogs.messages()[0].text, toldOf(gel.path, backup)
                                              + QStringLiteral("\n\nThat copy is damaged too, so it is not offered. "
                                                               "The file itself opens now."));
    EXPECT_TRUE(dialogs.messages()[1].text.contains(QStringLiteral("gel.scn is damaged. ")))
        << dialogs.lastText().toStdString();
    EXPECT_EQ(bytesOf(backup), damaged);
}

// Yes, wherever the kept version is offered (the file's open, the saver's
// start for a backup in her own folder): the kept version opens tied to the
// file, and its Save puts it back into the file after the question about its
// change on disk; the journal goes, and nothing is told again.
TEST(UnfinishedSaves, TheKeptVersionIsPutBackIntoItsFileWhereverItIsOffered)
{
    struct Case
    {
        const char* where;
        bool ownFolder;
        bool (*offer)(FileIO& io, const QString& path);
    };
    const Case cases[] = {
        {"at the file's open", false, [](FileIO& io, const QString& path) { return io.openFile(path); }},
        {"at the saver's start", true, [](FileIO& io, const QString&) { return io.tellUnfinishedSaves(); }},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.where);
        Gel gel;
        const QString backup =
            leaveUnfinishedSave(gel.path, gel.before, gel.after, one.ownFolder ? ownFolderIn(gel.home) : QString());
        {
            ScriptedDialogs dialogs;
            Program program;
            dialogs.answer(QMessageBox::Yes);
            EXPECT_TRUE(one.offer(program.io, gel.path));
            ASSERT_EQ(dialogs.messages().size(), 1) << dialogs.lastText().toStdString();
            EXPECT_TRUE(dialogs.messages()[0].text.startsWith(toldOf(gel.path, backup)))
                << dialogs.messages()[0].text.toStdString();
            ScanDataItem* kept = program.manager.findDocument(gel.path);
            ASSERT_NE(kept, nullptr);
            EXPECT_EQ(kept->description(), QStringLiteral("before"));
            // The name the file gave it, which its Save writes back.
            EXPECT_EQ(kept->name(), QStringLiteral("gel"));
            EXPECT_FALSE(kept->isNew());
            EXPECT_TRUE(kept->undoStack()->baseUnsaved());
            dialogs.answer(QMessageBox::Yes);
            EXPECT_TRUE(program.io.saveDocument(kept));
            EXPECT_EQ(dialogs.fileDialogCount(), 0);
            ASSERT_EQ(dialogs.messages().size(), 2);
            EXPECT_TRUE(dialogs.messages()[1].text.contains(QStringLiteral("was changed on disk")))
                << dialogs.lastText().toStdString();
            std::unique_ptr<ScanDataItem> restored(readScanFile(gel.path));
            EXPECT_EQ(restored->description(), QStringLiteral("before"));
            EXPECT_EQ(restored->name(), QStringLiteral("gel"));
        }
        EXPECT_FALSE(QFileInfo::exists(backup));
        EXPECT_FALSE(QFileInfo::exists(backup + ".original"));
        ScriptedDialogs dialogs;
        Program program;
        EXPECT_TRUE(program.io.openFile(gel.path));
        EXPECT_FALSE(program.io.tellUnfinishedSaves());
        EXPECT_EQ(dialogs.messages().size(), 0) << dialogs.lastText().toStdString();
    }
}

// A leftover beside a file that holds a whole version (the save finished, or
// never began) is not told, and goes at the open.
TEST(UnfinishedSaves, AWholeFileIsNotToldAndItsLeftoverGoes)
{
    Gel gel;
    for (const QByteArray& whole : {gel.before, gel.after}) {
        const QString backup = leaveUnfinishedSave(gel.path, gel.before, gel.after);
        putBytes(gel.path, whole);
        ScriptedDialogs dialogs;
        Program program;
        EXPECT_TRUE(program.io.openFile(gel.path));
        EXPECT_EQ(dialogs.messages().size(), 0) << dialogs.lastText().toStdString();
        EXPECT_FALSE(QFileInfo::exists(backup));
        EXPECT_FALSE(QFileInfo::exists(backup + ".original"));
    }
}

// A file already open shows its window with the warning that it is open:
// nothing is read or asked again.
TEST(UnfinishedSaves, AFileAlreadyOpenShowsItsWindowWithoutAQuestion)
{
    Gel gel;
    ScriptedDialogs dialogs;
    Program program;
    ASSERT_TRUE(program.io.openFile(gel.path));
    ScanDataItem* open = program.manager.findDocument(gel.path);
    leaveUnfinishedSave(gel.path, gel.before, gel.after);
    EXPECT_TRUE(program.io.openFile(gel.path));
    ASSERT_EQ(dialogs.messages().size(), 1) << dialogs.lastText().toStdString();
    EXPECT_EQ(dialogs.messages()[0].kind, DialogHandler::MessageKind::Warning);
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("File already open.\n\n%1").arg(gel.path));
    EXPECT_EQ(program.manager.documentCount(), 1);
    EXPECT_EQ(program.manager.findDocument(gel.path), open);
}

TEST(UnfinishedSaves, AProtocolsKeptVersionIsPutBackIntoItsFile)
{
    TemporaryHome home;
    const QString path = home.path("home/run.ptl");
    ProtocolSettings settings(2);
    // A title long enough that the file is several pieces, which a save
    // stopped halfway tears, and changed with the sensitivity, so that the
    // tear differs from both versions.
    settings.setReportTitle(QString(12000, QLatin1Char('t')));
    settings.setBandSensitivity(20);
    saveProtocolFile(&settings, path);
    const QByteArray before = bytesOf(path);
    settings.setReportTitle(QString(12000, QLatin1Char('u')));
    settings.setBandSensitivity(71);
    saveProtocolFile(&settings, path);
    const QByteArray after = bytesOf(path);
    const QString backup = leaveUnfinishedSave(path, before, after);

    ScriptedDialogs dialogs;
    Program program;
    dialogs.answer(QMessageBox::Yes);
    program.io.openFile(path);
    ASSERT_GE(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].text.startsWith(toldOf(path, backup)))
        << dialogs.messages()[0].text.toStdString();
    EXPECT_EQ(program.main.protocolName, QStringLiteral("run"));
    EXPECT_EQ(program.main.protocolPath, path);
    EXPECT_EQ(program.main.bandSensitivity, 20);
    EXPECT_EQ(bytesOf(backup), before);
}

// A backup in the saver's own folder whose file is whole again goes at her
// start, untold.
TEST(UnfinishedSaves, TheStartTakesAwayTheBackupOfAWholeFileUntold)
{
    Gel gel;
    const QString own = ownFolderIn(gel.home);
    leaveUnfinishedSave(gel.path, gel.before, gel.after, own);
    putBytes(gel.path, gel.after);
    ScriptedDialogs dialogs;
    Program program;
    EXPECT_FALSE(program.io.tellUnfinishedSaves());
    EXPECT_EQ(dialogs.messages().size(), 0) << dialogs.lastText().toStdString();
    EXPECT_EQ(QDir(own).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// The file's owner cannot reach a backup in another member's own folder: the
// mark that save left on the file tells her whose save it was, and when, and
// the file itself opens all the same where it reads whole (a whole version
// restored over it by a plain copy, which keeps its attributes). Once it
// holds the old or the new content of that save, the mark goes untold.
TEST(UnfinishedSaves, TheOwnerIsToldWhoKeepsTheContentBeforeATornSave)
{
    Gel gel;
    // In a folder whose name has a space and a hyphen: the words keep the
    // path and the date on one line, joined at each.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/UnfinishedXXXXXX"));
    ASSERT_FALSE(dir.path().contains(QLatin1Char(' ')) || dir.path().contains(QLatin1Char('-'))) << qPrintable(dir.path());
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("lab share"))));
    gel.path = dir.filePath(QStringLiteral("lab share/gel-1.scn"));
    const QByteArray other = scanOf(gel.folder, "gel", "other", 48);
    const uid_t saver = 1;
    const QDateTime when(QDate(2026, 3, 4), QTime(9, 30));
    const QByteArray mark =
        saveMarkText(saver, when, digestOf(gel.after), gel.after.size(), digestOf(gel.before), gel.before.size());
    const QByteArray file = QFile::encodeName(gel.path);
    putBytes(gel.path, gel.before);
    // The last whole save's mark is of the content before that save.
    ::removexattr(file.constData(), kWholeSaveAttribute);
    if (::setxattr(file.constData(), kSaveMarkAttribute, mark.constData(), size_t(mark.size()), 0) != 0)
        GTEST_SKIP() << "the test's file system keeps no user attributes";
    // The temporary folder's own slashes each carry a word joiner too.
    const QString folderShown = QString(dir.path()).replace(QLatin1Char('/'), QStringLiteral("/\u2060"));
    const QString told = QStringLiteral("A save of %1/\u2060lab\u00A0share/\u2060gel-\u20601.scn by %2 on "
                                        "2026-\u206003-\u206004\u00A009:30 did not finish. %2 keeps what the file "
                                        "held before that save.")
                             .arg(folderShown, nameOf(saver));
    struct Case
    {
        const char* what;
        QByteArray content;
        bool told;
        bool opens;
    };
    const Case cases[] = {
        {"torn", JournalFixture::tornBetween(gel.before, gel.after), true, false},
        {"another whole version restored by a plain copy", other, true, true},
        {"the content before that save", gel.before, false, true},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        putBytes(gel.path, one.content);
        ScriptedDialogs dialogs;
        Program program;
        EXPECT_EQ(program.io.openFile(gel.path), one.opens);
        ASSERT_EQ(dialogs.messages().size(), (one.told ? 1 : 0) + (one.opens ? 0 : 1))
            << dialogs.lastText().toStdString();
        if (one.told)
            EXPECT_EQ(dialogs.messages()[0].text.toStdString(), told.toStdString());
        if (!one.opens)
            EXPECT_TRUE(dialogs.lastText().startsWith(QStringLiteral("Unable to open '%1'.\n").arg(gel.path)))
                << dialogs.lastText().toStdString();
        EXPECT_EQ(::getxattr(file.constData(), kSaveMarkAttribute, nullptr, 0) > 0, one.told);
    }
}

// A backup in the saver's own folder whose file is gone is asked about at her
// start until she answers No; the backup stays hers, and later starts do not
// ask again.
TEST(UnfinishedSaves, TheStartAsksOnceAboutABackupWhoseFileIsGone)
{
    Gel gel;
    const QString own = ownFolderIn(gel.home);
    const QString backup = leaveUnfinishedSave(gel.path, gel.before, gel.after, own);
    ASSERT_TRUE(QFile::remove(gel.path));
    for (const int asked : {1, 0, 0}) {
        ScriptedDialogs dialogs;
        Program program;
        dialogs.answer(QMessageBox::No);
        EXPECT_FALSE(program.io.tellUnfinishedSaves());
        EXPECT_EQ(dialogs.messages().size(), asked) << dialogs.lastText().toStdString();
        EXPECT_EQ(bytesOf(backup), gel.before);
    }
}
