// The File commands as the user meets them: several files opened behind a
// progress dialog whose Cancel leaves the rest; a path that holds nothing the
// program reads; Save As in the last save folder, which it then remembers for
// every later save and export dialog; Save of a read-only scan under another
// name; the recent lists without the files that are gone; a picture export
// that fails.
#include "ProtocolRunFixtures.h"
#include "ShownMainWindow.h"

#include "FileIO.h"
#include "FileManager.h"
#include "ImageExport.h"
#include "app/DocumentWindow.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "protocols/ui/ProtocolWindow.h"
#include "saving/SaveTexts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace {

QAction* action(MainWindow& window, const char* name)
{
    QAction* found = window.findChild<QAction*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// What the progress dialog of several opens showed each time a file had
// opened, and its Cancel, pressed as a user presses it.
struct OpenProgress
{
    struct Seen
    {
        QString label;
        int minimum = 0;
        int maximum = 0;
        int value = 0;
        int minimumWidth = 0;
        bool visible = false;
        QWidget* parent = nullptr;
        QString cancelText;
    };
    QList<Seen> seen;
    int filesOpened = 0;

    void look(MainWindow& window, bool cancel)
    {
        ++filesOpened;
        const QList<QProgressDialog*> dialogs = window.findChildren<QProgressDialog*>();
        if (dialogs.size() != 1)
            return;
        QProgressDialog* dialog = dialogs.first();
        QPushButton* button = dialog->findChild<QPushButton*>();
        seen.append({dialog->labelText(), dialog->minimum(), dialog->maximum(), dialog->value(),
                     dialog->minimumWidth(), dialog->isVisible(), dialog->parentWidget(),
                     button ? button->text() : QString()});
        if (cancel && button)
            QTest::mouseClick(button, Qt::LeftButton);
    }
};

} // namespace

TEST(FileCommands, SeveralFilesOpenBehindAProgressDialogWhoseCancelLeavesTheRest)
{
    ShownMainWindow f;
    // The label names each file without its last suffix only.
    const QStringList scans = {writeGelScan(f.dir.path(), QStringLiteral("run.1")),
                               writeGelScan(f.dir.path(), QStringLiteral("run.2")),
                               writeGelScan(f.dir.path(), QStringLiteral("run.3"))};
    OpenProgress progress;
    bool cancel = false;
    QObject::connect(f.window.fileIO(), &FileIO::recentFilesChanged, [&] { progress.look(f.window, cancel); });

    // All three through File › Open.
    f.dialogs.choose(scans);
    action(f.window, "actionOpen")->trigger();
    EXPECT_EQ(f.dialogs.fileCaptions().value(0), QStringLiteral("Open"));
    EXPECT_EQ(f.window.documentWindows().size(), 3);
    ASSERT_EQ(progress.seen.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const OpenProgress::Seen& seen = progress.seen.at(i);
        EXPECT_EQ(seen.label, QStringLiteral("Opening run.%1").arg(i + 1));
        EXPECT_EQ(seen.value, i);
        EXPECT_EQ(seen.minimum, 0);
        EXPECT_EQ(seen.maximum, 3);
        EXPECT_EQ(seen.minimumWidth, 400);
        EXPECT_TRUE(seen.visible);
        EXPECT_EQ(seen.parent, &f.window);
        EXPECT_EQ(seen.cancelText, QStringLiteral("Cancel"));
    }
    EXPECT_TRUE(f.window.findChildren<QProgressDialog*>().isEmpty());
    f.window.closeAllWindows();
    ASSERT_TRUE(f.window.documentWindows().isEmpty());

    // Cancel while the first file opens: the other two stay unopened, and
    // the open answers that not every file opened.
    progress = OpenProgress();
    cancel = true;
    EXPECT_FALSE(f.window.fileIO()->openFiles(scans));
    EXPECT_EQ(progress.filesOpened, 1);
    ASSERT_EQ(f.window.documentWindows().size(), 1);
    EXPECT_EQ(f.window.documentOf(f.window.documentWindows().first())->filePath(), scans.first());
    EXPECT_TRUE(f.window.findChildren<QProgressDialog*>().isEmpty());
    EXPECT_TRUE(f.dialogs.messages().isEmpty()) << qPrintable(f.dialogs.lastText());

    // One file opens without a progress dialog.
    progress = OpenProgress();
    cancel = false;
    EXPECT_TRUE(f.window.fileIO()->openFiles({scans.at(1)}));
    EXPECT_EQ(progress.filesOpened, 1);
    EXPECT_TRUE(progress.seen.isEmpty());
}

TEST(FileCommands, APathThatHoldsNoFileOfAKnownKindCannotBeRead)
{
    ShownMainWindow f;
    const QString text = f.dir.filePath(QStringLiteral("notes.scn"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a scan\n");
    }
    const QString folder = f.dir.filePath(QStringLiteral("a folder.scn"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const struct
    {
        const char* what;
        QString path;
    } cases[] = {
        {"no file at all", f.dir.filePath(QStringLiteral("missing.scn"))},
        {"a folder", folder},
        {"a file of no known kind", text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        f.dialogs.clear();
        EXPECT_FALSE(f.window.fileIO()->openFile(c.path));
        ASSERT_EQ(f.dialogs.messages().size(), 1);
        EXPECT_EQ(f.dialogs.messages().first().kind, DialogHandler::MessageKind::Warning);
        EXPECT_EQ(f.dialogs.messages().first().title, QStringLiteral("Error"));
        EXPECT_EQ(f.dialogs.lastText(), QStringLiteral("Unable to read file.\n\n%1").arg(c.path));
        EXPECT_TRUE(f.window.documentWindows().isEmpty());
    }
}

// Save As starts in the document's folder, or for a document without a file
// in the last save folder; the folder it saves to is the last save folder
// from then on, in this run and the next, for every save and export dialog.
TEST(FileCommands, SaveAsAsksInTheLastSaveFolderAndRemembersTheFolderItSavesTo)
{
    ShownMainWindow f;
    const QString saves = f.home.path(QStringLiteral("lab/saves"));
    const QString elsewhere = f.home.path(QStringLiteral("lab/elsewhere"));
    ASSERT_TRUE(QDir().mkpath(saves));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    FKSettings().setDiskLastSaveDir(saves);

    // A document made in memory, as a protocol run makes one.
    {
        LumistoTest::SyntheticGelOptions options;
        options.width = 120;
        options.height = 90;
        const LumistoTest::SyntheticGel gel = LumistoTest::makeSyntheticGel(options);
        ScanImage* image = ScanImage::newScanImage(gel.image->width(), gel.image->height(), gel.image->maxValue(), true);
        image->rawImage()->copyPixels(*gel.image);
        auto* document = new ScanDataItem(QStringLiteral("Fresh gel"));
        document->addChannel(image);
        f.window.createDocumentWindow(document, false, true);
    }
    ASSERT_TRUE(f.window.documentOf(f.window.activeDocumentWindow())->isNew());

    const QString saved = QDir(elsewhere).filePath(QStringLiteral("Saved gel.scn"));
    f.dialogs.choose(saved);
    action(f.window, "actionSaveAs")->trigger();
    ASSERT_EQ(f.dialogs.fileDialogCount(), 1);
    EXPECT_EQ(f.dialogs.fileCaptions().last(), QStringLiteral("Save File"));
    EXPECT_EQ(f.dialogs.fileFilters().last(), QStringLiteral("Lumisto Image (*.scn)"));
    EXPECT_EQ(f.dialogs.fileProposals().last(), QDir(saves).filePath(QStringLiteral("Fresh gel.scn")));
    EXPECT_TRUE(f.dialogs.messages().isEmpty()) << qPrintable(f.dialogs.lastText());
    EXPECT_TRUE(QFileInfo(saved).isFile());
    EXPECT_EQ(FKSettings().diskLastSaveDir(), elsewhere);
    EXPECT_EQ(QSettings(f.home.userIni(), QSettings::IniFormat).value(QStringLiteral("Main/DiskLastSaveDir")).toString(),
              elsewhere);

    // A document with a file starts in its own folder.
    f.dialogs.choose(QStringList());
    action(f.window, "actionSaveAs")->trigger();
    EXPECT_EQ(f.dialogs.fileProposals().last(), saved);

    // The next export asks there too.
    FKSettings().setShowExportAnalysisWarning(false);
    f.dialogs.choose(QStringList());
    f.window.fileIO()->exportForPulseNet();
    EXPECT_EQ(f.dialogs.fileProposals().last(), QDir(elsewhere).filePath(QStringLiteral("Saved gel")));
}

// A new protocol, without a file, is proposed by its name in the last save
// folder; saving it leaves that folder as it was.
TEST(FileCommands, ANewProtocolIsProposedInTheLastSaveFolder)
{
    NimbraOffered offered;
    ShownMainWindow f;
    const QString saves = f.home.path(QStringLiteral("lab/saves"));
    ASSERT_TRUE(QDir().mkpath(saves));
    FKSettings().setDiskLastSaveDir(saves);
    FKSettings().setDefaultImager(1);
    f.window.createImagerManager();
    ProtocolWindow* protocol = newProtocol(f);
    ASSERT_NE(protocol, nullptr);

    f.dialogs.choose(QStringList());
    action(f.window, "actionSaveAs")->trigger();
    ASSERT_EQ(f.dialogs.fileDialogCount(), 1);
    EXPECT_EQ(f.dialogs.fileCaptions().last(), QStringLiteral("Save As"));
    EXPECT_EQ(f.dialogs.fileFilters().last(), QStringLiteral("Protocols (*.ptl)"));
    const QString proposed = QDir(saves).filePath(protocol->fileName() + QStringLiteral(".ptl"));
    EXPECT_EQ(f.dialogs.fileProposals().last(), proposed);

    const QString elsewhere = f.dir.filePath(QStringLiteral("Monday.ptl"));
    f.dialogs.choose(elsewhere);
    EXPECT_TRUE(f.window.fileIO()->saveProtocolAs(protocol));
    EXPECT_TRUE(QFileInfo(elsewhere).isFile());
    EXPECT_EQ(FKSettings().diskLastSaveDir(), saves);
    EXPECT_TRUE(f.dialogs.messages().isEmpty()) << qPrintable(f.dialogs.lastText());
    f.window.releaseImagerManager();
}

// A scan whose owner's write permission is clear is not written over: Save
// asks for a name, as Save As does, and writes there.
TEST(FileCommands, SaveOfAReadOnlyScanAsksForAName)
{
    ShownMainWindow f;
    const QString gel = writeGelScan(f.dir.path(), QStringLiteral("Locked gel"));
    ASSERT_EQ(::chmod(QFile::encodeName(gel).constData(), 0444), 0);
    QFile original(gel);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();
    ASSERT_TRUE(f.window.fileIO()->openFile(gel));

    f.dialogs.choose(QStringList());
    action(f.window, "actionSave")->trigger();
    ASSERT_EQ(f.dialogs.fileDialogCount(), 1);
    EXPECT_EQ(f.dialogs.fileCaptions().last(), QStringLiteral("Save File"));
    EXPECT_EQ(f.dialogs.fileProposals().last(), gel);
    EXPECT_TRUE(f.dialogs.messages().isEmpty()) << qPrintable(f.dialogs.lastText());

    const QString copy = f.dir.filePath(QStringLiteral("Unlocked gel.scn"));
    f.dialogs.choose(copy);
    action(f.window, "actionSave")->trigger();
    EXPECT_TRUE(QFileInfo(copy).isFile());
    EXPECT_EQ(f.window.documentOf(f.window.activeDocumentWindow())->filePath(), copy);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), before);
    EXPECT_TRUE(f.dialogs.messages().isEmpty()) << qPrintable(f.dialogs.lastText());
}

// Files that are gone leave the stored lists when the lists are read or
// added to, so that they no longer take a place among the ten.
TEST(FileCommands, FilesThatAreGoneLeaveTheRecentLists)
{
    ShownMainWindow f;
    FileIO* files = f.window.fileIO();
    const struct
    {
        const char* what;
        const char* extension;
        void (FileIO::*add)(const QString&);
        QStringList (FileIO::*list)() const;
        QStringList (FKSettings::*stored)() const;
    } lists[] = {
        {"scans", "scn", &FileIO::addRecentFile, &FileIO::recentFileList, &FKSettings::recentFileList},
        {"protocols", "ptl", &FileIO::addRecentProtocol, &FileIO::recentProtocolList, &FKSettings::recentProtocolList},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(l.what);
        QStringList added;
        for (int i = 1; i <= 11; ++i) {
            const QString path = f.dir.filePath(QStringLiteral("%1 %2.%3").arg(QLatin1String(l.what)).arg(i).arg(QLatin1String(l.extension)));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            added.prepend(path);
        }
        // Ten files, of which the third newest is then deleted.
        for (int i = 10; i >= 1; --i)
            (files->*l.add)(added.at(i));
        ASSERT_EQ((FKSettings().*l.stored)().size(), 10);
        ASSERT_TRUE(QFile::remove(added.at(3)));

        // The eleventh takes the place of the one gone, not of the oldest.
        (files->*l.add)(added.at(0));
        QStringList expected = added;
        expected.removeAt(3);
        EXPECT_EQ((FKSettings().*l.stored)(), expected);

        // Read, the list leaves out one gone since, and so does the store.
        ASSERT_TRUE(QFile::remove(added.at(10)));
        expected.removeLast();
        EXPECT_EQ((files->*l.list)(), expected);
        EXPECT_EQ((FKSettings().*l.stored)(), expected);
    }
}

// A picture that cannot be written is told with its file and the cause,
// under the busy cursor, which goes once the box has been answered.
TEST(FileCommands, AFailedPictureExportIsToldBeforeTheBusyCursorGoes)
{
    ShownMainWindow f;
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QString unwritable = f.dir.filePath(QStringLiteral("gone/picture.png"));
    f.dialogs.choose(unwritable);
    bool busyDuringBox = false;
    f.dialogs.whileNextMessageOpen([&] { busyDuringBox = QApplication::overrideCursor() != nullptr; });
    EXPECT_FALSE(exportImageFile(picture, nullptr, &f.window));
    ASSERT_EQ(f.dialogs.messages().size(), 1);
    EXPECT_EQ(f.dialogs.messages().first().title, QStringLiteral("Error"));
    EXPECT_TRUE(f.dialogs.lastText().startsWith(QStringLiteral("Unable to save '%1'\n").arg(unwritable)))
        << qPrintable(f.dialogs.lastText());
    EXPECT_GT(f.dialogs.lastText().size(), QStringLiteral("Unable to save '%1'\n").arg(unwritable).size());
    EXPECT_TRUE(busyDuringBox);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
