// A save that wrote into a file and did not finish left the file torn and its
// old content in a backup beside it (or in the saver's own folder). The next
// open of the file tells so, says where the old content is kept and offers to
// open it instead, as a new document that is saved only under a name the user
// chooses; the saver's next start tells of a backup in her own folder. Nothing
// is deleted or written over on the way.
#include "FakeApplicationWindow.h"
#include "FileIO.h"
#include "FileManager.h"
#include "ProtocolIO.h"
#include "ScanDataItemIO.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "document/UndoStack.h"
#include "protocols/ProtocolSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void putBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A scan saved as name in folder, with a description and a size of its own.
QByteArray scanOf(const QString& folder, const QString& name, const QString& description, int width)
{
    ScanDataItem document(name);
    document.addChannel(ScanImage::newScanImage(width, 20, 16383, true));
    document.setDescription(description);
    writeScanFileAs(&document, folder, false);
    return bytesOf(folder + "/" + name + ".scn");
}

// What a save stopped halfway leaves: the new content's first half over the
// old content, and the old content whole in a backup beside the file.
QString leaveUnfinishedSave(const QString& path, const QByteArray& before, const QByteArray& after)
{
    const QString backup = path + QStringLiteral(".lumisto-backup-Ab3dE9");
    putBytes(backup, before);
    putBytes(path, after.left(after.size() / 2) + before.mid(after.size() / 2));
    return backup;
}

} // namespace

TEST(UnfinishedSaves, TheOpenTellsAndOffersTheKeptVersion)
{
    TemporaryHome home;
    const QString folder = home.path("home");
    const QString path = folder + "/gel.scn";
    const QByteArray before = scanOf(folder, "gel", "before", 64);
    const QByteArray after = scanOf(folder, "gel", "after", 32);
    const QString backup = leaveUnfinishedSave(path, before, after);
    const QByteArray torn = bytesOf(path);
    const QString told = QStringLiteral("A save of %1 did not finish. What the file held before that save is kept "
                                        "in %2.")
                             .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(backup));

    {
        // No: the file itself, which is told as damaged.
        ScriptedDialogs dialogs;
        Program program;
        dialogs.answer(QMessageBox::No);
        EXPECT_FALSE(program.io.openFile(path));
        ASSERT_EQ(dialogs.messages().size(), 2);
        EXPECT_EQ(dialogs.messages()[0].kind, DialogHandler::MessageKind::Question);
        EXPECT_TRUE(dialogs.messages()[0].text.startsWith(told)) << dialogs.messages()[0].text.toStdString();
        EXPECT_EQ(dialogs.messages()[0].defaultButton, QMessageBox::Yes);
        EXPECT_TRUE(dialogs.messages()[1].text.startsWith(
            QStringLiteral("Unable to open '%1'.\nDamaged file: %1\n").arg(QDir::toNativeSeparators(path))))
            << dialogs.messages()[1].text.toStdString();
    }
    {
        // Yes: the kept version, as a new document; its Save asks for a name.
        ScriptedDialogs dialogs;
        Program program;
        dialogs.answer(QMessageBox::Yes);
        EXPECT_TRUE(program.io.openFile(path));
        ASSERT_EQ(dialogs.messages().size(), 1) << dialogs.lastText().toStdString();
        ScanDataItem* kept = program.manager.findDocument(backup);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->description(), QStringLiteral("before"));
        EXPECT_EQ(kept->name(), QStringLiteral("gel (kept version)"));
        EXPECT_TRUE(kept->isNew());
        EXPECT_TRUE(kept->undoStack()->baseUnsaved());
        EXPECT_EQ(program.manager.findDocument(path), nullptr);
        const QString saved = folder + "/restored.scn";
        dialogs.choose(saved);
        EXPECT_TRUE(program.io.saveDocument(kept));
        EXPECT_EQ(dialogs.fileDialogCount(), 1);
        std::unique_ptr<ScanDataItem> restored(readScanFile(saved));
        EXPECT_EQ(restored->description(), QStringLiteral("before"));
    }
    EXPECT_EQ(bytesOf(backup), before);
    EXPECT_EQ(bytesOf(path), torn);

    {
        // A save that holds the backup is still at work with it.
        ScriptedDialogs dialogs;
        Program program;
        const int held = ::open(QFile::encodeName(backup).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        EXPECT_FALSE(program.io.openFile(path));
        ::close(held);
        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_TRUE(dialogs.messages()[0].text.contains(QStringLiteral("Damaged file:")))
            << dialogs.lastText().toStdString();
    }
}

TEST(UnfinishedSaves, AProtocolsKeptVersionOpensWithoutAFile)
{
    TemporaryHome home;
    const QString path = home.path("home/run.ptl");
    ProtocolSettings settings(2);
    settings.setBandSensitivity(20);
    saveProtocolFile(&settings, path);
    const QByteArray before = bytesOf(path);
    settings.setBandSensitivity(71);
    saveProtocolFile(&settings, path);
    const QByteArray after = bytesOf(path);
    const QString backup = leaveUnfinishedSave(path, before, after);

    ScriptedDialogs dialogs;
    Program program;
    dialogs.answer(QMessageBox::Yes);
    program.io.openFile(path);
    ASSERT_GE(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].text.contains(QDir::toNativeSeparators(backup)))
        << dialogs.messages()[0].text.toStdString();
    EXPECT_EQ(program.main.protocolName, QStringLiteral("run (kept version)"));
    EXPECT_EQ(program.main.protocolPath, QString());
    EXPECT_EQ(program.main.bandSensitivity, 20);
    EXPECT_EQ(bytesOf(backup), before);
}

// A backup in the saver's own folder carries a record of its file: her start
// tells of it, and her open of that file finds it too.
TEST(UnfinishedSaves, TheStartTellsOfABackupInTheSaversOwnFolder)
{
    TemporaryHome home;
    const QString folder = home.path("home");
    const QString path = folder + "/gel.scn";
    const QByteArray before = scanOf(folder, "gel", "before", 64);
    const QString own = home.path("home/.local/share/Lumisto backups");
    ASSERT_TRUE(QDir().mkpath(own));
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0700), 0);
    const QString backup = own + "/gel.scn.lumisto-backup-Zz9yX1";
    putBytes(backup, before);
    putBytes(backup + ".original", QFile::encodeName(path) + "\n");
    const QString told = QStringLiteral("A save of %1 did not finish. What the file held before that save is kept "
                                        "in %2.")
                             .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(backup));
    {
        ScriptedDialogs dialogs;
        Program program;
        dialogs.answer(QMessageBox::Yes);
        program.io.tellUnfinishedSaves();
        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_TRUE(dialogs.messages()[0].text.startsWith(told)) << dialogs.lastText().toStdString();
        ScanDataItem* kept = program.manager.findDocument(backup);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->description(), QStringLiteral("before"));
    }
    {
        ScriptedDialogs dialogs;
        Program program;
        dialogs.answer(QMessageBox::No);
        EXPECT_TRUE(program.io.openFile(path));
        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_TRUE(dialogs.messages()[0].text.startsWith(told)) << dialogs.lastText().toStdString();
    }
    EXPECT_EQ(bytesOf(backup), before);
}
