#include "FatMount.h"
#include "ScanFiles.h"
#include "ScriptedDialogs.h"
#include "SharedFolder.h"
#include "SyntheticGel.h"
#include "TemporaryHome.h"
#include "TestMounts.h"

#include "LegacyFileWriter.h"

#include "FileIO.h"
#include "FileManager.h"
#include "ScanDataItemIO.h"
#include "DisplayChange.h"
#include "app/DisplayOptionsDialog.h"
#include "app/DocumentWindow.h"
#include "app/MainWindow.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "document/StandardsManager.h"
#include "image/RawImage.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/ui/ProtocolWindow.h"
#include "settings/DeveloperMode.h"
#include "views/ImageViewHandler.h"
#include "views/ImageZoomViewWidget.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMimeData>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include "document/UndoCommand.h"
#include "document/UndoStack.h"

#include <QUndoStack>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace F = LegacyFixture;

namespace {

QString writeGel(const QString& folder, const QString& name)
{
    return writeGelScan(folder, name);
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A change of the document that its history records and its file keeps.
void changeDisplay(DocumentWindow* window)
{
    DisplaySettings after = window->document()->displaySettings();
    after.showLanes = !after.showLanes;
    window->undoStack()->push(new DisplayChange(window->document(), window->document()->displaySettings(), after));
}

QAction* action(MainWindow& window, const char* name)
{
    return window.findChild<QAction*>(QLatin1String(name));
}

struct Fixture
{
    TemporaryHome home;
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    MainWindow window;
    Fixture() { window.resize(1000, 700); window.show(); }
    ~Fixture()
    {
        // Whatever is still open closes without questions.
        dialogs.answer(QMessageBox::No);
        dialogs.answer(QMessageBox::No);
        window.mdiArea()->closeAllSubWindows();
    }
};

} // namespace

// A document edit that fails is told over the main window, which stays
// when the document's window goes; the commands it pushes carry that parent too.
TEST(DocumentWindows, AFailingEditIsToldOverTheMainWindow)
{
    struct FailingEdit : UndoCommand
    {
        FailingEdit() { setText(QStringLiteral("Failing Edit")); }
        void redo() override { throw std::runtime_error("no room"); }
    };
    Fixture f;
    f.window.processCommandLineParameters(writeGel(f.dir.path(), QStringLiteral("Gel")));
    ASSERT_EQ(f.window.documentWindows().size(), 1);
    UndoStack* stack = f.window.documentWindows().first()->undoStack();
    EXPECT_EQ(stack->parentWidget(), &f.window);
    stack->push(new FailingEdit);
    ASSERT_EQ(f.dialogs.messages().size(), 1);
    EXPECT_EQ(f.dialogs.messages().first().title, QStringLiteral("Error"));
    EXPECT_EQ(f.dialogs.messages().first().text, QStringLiteral("Failing Edit"));
    EXPECT_EQ(f.dialogs.messages().first().parent, &f.window);
    EXPECT_EQ(stack->count(), 0);
}

TEST(DocumentWindows, CommandLineOpensOneTitledWindowShowingTheImage)
{
    Fixture f;
    const QString first = writeGel(f.dir.path(), QStringLiteral("Gel 1"));
    const QString second = writeGel(f.dir.path(), QStringLiteral("Gel 2"));

    f.window.processCommandLineParameters(first);
    ASSERT_EQ(f.window.documentWindows().size(), 1);
    DocumentWindow* one = f.window.documentWindows().first();
    EXPECT_EQ(one->windowTitle(), QStringLiteral("Gel 1[*]"));
    EXPECT_FALSE(one->isWindowModified());
    ASSERT_NE(one->zoomView(), nullptr);
    EXPECT_TRUE(one->zoomView()->hasImage());
    EXPECT_EQ(f.window.mdiArea()->subWindowList().first()->objectName(), QStringLiteral("DocumentWindow"));

    // The same file again only brings its window forward, with the warning
    // that it is open: its pixels are read once.
    f.window.processCommandLineParameters(first + QLatin1Char(';') + second);
    ASSERT_EQ(f.window.documentWindows().size(), 2);
    EXPECT_EQ(f.window.fileManager()->documentCount(), 2);
    ASSERT_EQ(f.dialogs.messages().size(), 1);
    EXPECT_EQ(f.dialogs.lastText(), QStringLiteral("File already open.\n\n%1").arg(first));
    DocumentWindow* two = f.window.documentWindows().at(1);

    // The active document follows window activation.
    QSignalSpy changes(&f.window, &ApplicationWindow::activeDocumentChanged);
    f.window.mdiArea()->setActiveSubWindow(f.window.mdiArea()->subWindowList().first());
    EXPECT_EQ(f.window.activeDocumentWindow(), one);
    EXPECT_EQ(f.window.findDocumentWindow(two->document()), two);
    EXPECT_EQ(f.window.activeDocumentWindow(), two);
    EXPECT_GE(changes.count(), 2);

    // A file that is not a scan is refused with a message and no window.
    const QString text = f.dir.filePath(QStringLiteral("notes.scn"));
    TemporaryHome::writeFile(text, "not a scan");
    f.window.processCommandLineParameters(text);
    EXPECT_EQ(f.window.documentWindows().size(), 2);
    EXPECT_EQ(f.dialogs.messages().size(), 2);
    // Opened files are offered again in the recent list, newest first.
    EXPECT_EQ(f.window.fileIO()->recentFileList().first(), QFileInfo(second).absoluteFilePath());
}

TEST(DocumentWindows, ActionStatesFollowTheActiveDocument)
{
    Fixture f;
    const QString path = writeGel(f.dir.path(), QStringLiteral("Gel"));
    struct Row
    {
        const char* state;
        bool save, undo, redo;
    };
    const Row rows[] = {
        {"no document", false, false, false},
        {"a document", true, false, false},
        {"a modified document", true, true, false},
        {"after undo", true, false, true},
    };
    for (const Row& row : rows) {
        const QString state = QLatin1String(row.state);
        if (state == QLatin1String("a document"))
            f.window.processCommandLineParameters(path);
        else if (state == QLatin1String("a modified document"))
            changeDisplay(f.window.documentWindows().first());
        else if (state == QLatin1String("after undo"))
            action(f.window, "actionMenuUndo")->trigger();
        for (const char* name : {"actionSave", "actionSaveAs", "actionClose", "actionClose_All"})
            EXPECT_EQ(action(f.window, name)->isEnabled(), row.save) << row.state << " " << name;
        EXPECT_EQ(action(f.window, "actionMenuUndo")->isEnabled(), row.undo) << row.state;
        EXPECT_EQ(action(f.window, "actionUndo")->isEnabled(), row.undo) << row.state;
        EXPECT_EQ(action(f.window, "actionMenuRedo")->isEnabled(), row.redo) << row.state;
    }
}

// Whatever closes the windows, the commands that need one follow what is
// left: a document, a protocol only, or nothing at all.
TEST(DocumentWindows, ActionStatesFollowTheWindowsAsTheyClose)
{
    const char* const anyWindow[] = {"actionSave", "actionSaveAs", "actionClose", "actionClose_All"};
    const char* const aDocument[] = {"actionImage_Info", "actionPrint", "actionCapture_Screen", "actionReport"};
    for (const bool oneByOne : {false, true}) {
        Fixture f;
        f.window.createProtocolWindow(ProtocolSettings(1), QStringLiteral("Protocol"), QString(), 0, true);
        f.window.processCommandLineParameters(writeGel(f.dir.path(), QStringLiteral("Gel 1")) + QLatin1Char(';')
                                              + writeGel(f.dir.path(), QStringLiteral("Gel 2")));
        ASSERT_EQ(f.window.mdiArea()->subWindowList().size(), 3);
        auto check = [&](const std::string& when) {
            // What the user sees once the event loop has run.
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QMdiSubWindow* active = f.window.mdiArea()->activeSubWindow();
            const bool any = !f.window.mdiArea()->subWindowList().isEmpty();
            const bool document = active && qobject_cast<DocumentWindow*>(active->widget());
            for (const char* name : anyWindow)
                EXPECT_EQ(action(f.window, name)->isEnabled(), any) << when << " " << name;
            for (const char* name : aDocument)
                EXPECT_EQ(action(f.window, name)->isEnabled(), document) << when << " " << name;
        };
        check("all open");
        if (oneByOne) {
            for (int left = 3; left > 0; --left) {
                f.window.mdiArea()->setActiveSubWindow(f.window.mdiArea()->subWindowList().last());
                action(f.window, "actionClose")->trigger();
                check("closed one, " + std::to_string(left - 1) + " left");
            }
        } else {
            action(f.window, "actionClose_All")->trigger();
            check("after Close All");
        }
        EXPECT_TRUE(f.window.mdiArea()->subWindowList().isEmpty());
    }
}

// What a document shows is no edit of it: the Display Gel Options dialog
// applies every change at once and records no undo step, whichever way it
// closes, so the document stays unmodified. OK and Escape keep the change;
// Cancel puts the opening settings back.
TEST(DocumentWindows, DisplayOptionsRecordNoStepAndLeaveTheDocumentUnmodified)
{
    Fixture f;
    f.window.processCommandLineParameters(writeGel(f.dir.path(), QStringLiteral("Gel")));
    DocumentWindow* window = f.window.documentWindows().first();
    ScanDataItem* document = window->document();
    const QString undoText = action(f.window, "actionMenuUndo")->text();

    enum Exit { Ok, Cancel, Escape };
    for (Exit exit : {Ok, Cancel, Escape}) {
        SCOPED_TRACE(exit);
        const DisplaySettings before = document->displaySettings();
        DisplaySettings shown;
        f.dialogs.work([&](QDialog& d) {
            auto* dialog = qobject_cast<DisplayOptionsDialog*>(&d);
            if (!dialog) {
                ADD_FAILURE() << "not the display options";
                return int(QDialog::Rejected);
            }
            if (exit == Ok && qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
                dialog->grab().save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR"))
                                        .filePath(QStringLiteral("display-options.png")));
            dialog->findChild<QPushButton*>(QStringLiteral("showAllButton"))->click();
            // Applied at once, while the dialog is open.
            shown = document->displaySettings();
            if (exit == Ok) {
                dialog->on_buttonBox_accepted();
            } else if (exit == Cancel) {
                dialog->on_buttonBox_rejected();
            } else {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(dialog, &escape);
            }
            return dialog->result();
        });
        window->showOptions();
        EXPECT_NE(shown, before);
        EXPECT_EQ(document->displaySettings(), exit == Cancel ? before : shown);
        EXPECT_EQ(window->undoStack()->count(), 0);
        EXPECT_FALSE(window->isWindowModified());
        EXPECT_FALSE(action(f.window, "actionMenuUndo")->isEnabled());
        EXPECT_EQ(action(f.window, "actionMenuUndo")->text(), undoText);
    }
    EXPECT_EQ(f.dialogs.dialogRunCount(), 3);

    // Nothing to save: closing asks no question.
    QPointer<DocumentWindow> closing = window;
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(f.dialogs.messages().isEmpty());
    EXPECT_TRUE(closing.isNull());
}

TEST(DocumentWindows, SaveWritesTheFileAndClearsTheMarker)
{
    Fixture f;
    const QString path = writeGel(f.dir.path(), QStringLiteral("Gel"));
    f.window.processCommandLineParameters(path);
    DocumentWindow* window = f.window.documentWindows().first();
    changeDisplay(window);
    ASSERT_TRUE(window->isWindowModified());

    action(f.window, "actionSave")->trigger();
    EXPECT_TRUE(f.dialogs.messages().isEmpty());
    EXPECT_FALSE(window->isWindowModified());
    std::unique_ptr<ScanDataItem> reread(readScanFile(path));
    EXPECT_FALSE(reread->displaySettings().showLanes);
}

// The document's folder is gone (a share no longer mounted, a folder
// deleted): Save says so, makes no folder and leaves the document unsaved.
TEST(DocumentWindows, SaveIntoAFolderThatIsGoneIsRefusedInWords)
{
    Fixture f;
    const QString folder = f.dir.filePath(QStringLiteral("project"));
    ASSERT_TRUE(QDir().mkdir(folder));
    f.window.processCommandLineParameters(writeGel(folder, QStringLiteral("Gel")));
    DocumentWindow* window = f.window.documentWindows().first();
    changeDisplay(window);
    ASSERT_TRUE(QDir(folder).removeRecursively());

    action(f.window, "actionSave")->trigger();
    ASSERT_EQ(f.dialogs.messages().size(), 1);
    EXPECT_EQ(f.dialogs.lastText(), QStringLiteral("Unable to save 'Gel'.\nThe folder '%1' no longer exists.").arg(folder));
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// A document at the top of a share (a memory disk, a FUSE mount) whose share
// is then unmounted: the mount point stays, an empty folder of the disk below.
// Save says the share is gone, puts nothing into that folder and leaves the
// document unsaved; Save As then proposes a folder that is there, never that
// empty mount point; with the same share mounted again, Save puts it there.
TEST(DocumentWindows, SaveOfADocumentWhoseShareWasUnmountedIsRefusedInWords)
{
    SmallDisk disk(4096);
    BindMount share({});
    struct Case
    {
        const char* what;
        TestMount* mount;
        std::function<bool()> mountAgain;
    };
    const Case cases[] = {{"memory disk", &disk, [&] { return disk.mountAgain(); }},
                          {"FUSE share", &share, [&] { return share.mountAgain(); }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.mount->isMounted())
            GTEST_SKIP() << c.mount->whyNotMounted().toStdString();
        Fixture f;
        const QString path = writeGel(c.mount->path(), QStringLiteral("Gel"));
        f.window.processCommandLineParameters(path);
        ASSERT_EQ(f.window.documentWindows().size(), 1);
        DocumentWindow* window = f.window.documentWindows().first();
        changeDisplay(window);
        ASSERT_TRUE(c.mount->unmount());

        action(f.window, "actionSave")->trigger();
        ASSERT_EQ(f.dialogs.messages().size(), 1);
        EXPECT_EQ(f.dialogs.lastText(),
                  QStringLiteral("Unable to save 'Gel'.\nThe disk, card or network share that held '%1' is no longer there.")
                      .arg(path));
        EXPECT_TRUE(window->isWindowModified());
        EXPECT_TRUE(QDir(c.mount->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

        // Cancelled: only where it starts matters.
        action(f.window, "actionSaveAs")->trigger();
        ASSERT_FALSE(f.dialogs.fileProposals().isEmpty());
        const QString proposed = QFileInfo(f.dialogs.fileProposals().last()).absolutePath();
        EXPECT_TRUE(QFileInfo(proposed).isDir()) << proposed.toStdString();
        EXPECT_NE(QDir::cleanPath(proposed), QDir::cleanPath(c.mount->path()));
        EXPECT_FALSE(proposed.startsWith(c.mount->path() + QLatin1Char('/'))) << proposed.toStdString();

        ASSERT_TRUE(c.mountAgain()) << c.mount->whyNotMounted().toStdString();
        f.dialogs.clear();
        // The same file under the new mount's device numbers may be taken
        // for one changed on disk; replacing it is what this Save means.
        f.dialogs.answer(QMessageBox::Yes);
        action(f.window, "actionSave")->trigger();
        for (const auto& message : f.dialogs.messages())
            EXPECT_NE(message.kind, DialogHandler::MessageKind::Warning) << message.text.toStdString();
        EXPECT_FALSE(window->isWindowModified());
        std::unique_ptr<ScanDataItem> reread(readScanFile(path));
        EXPECT_EQ(reread->displaySettings().showLanes, window->document()->displaySettings().showLanes);
    }
}

namespace {

// This thread's file access is checked as another user's, as the kernel
// checks a user who is not the superuser (who may read anything).
class FileAccessAs
{
public:
    explicit FileAccessAs(uid_t user) { ::syscall(SYS_setfsuid, user); }
    ~FileAccessAs() { ::syscall(SYS_setfsuid, 0); }
    FileAccessAs(const FileAccessAs&) = delete;
    FileAccessAs& operator=(const FileAccessAs&) = delete;
};

} // namespace

// A scan the user may not read (whatever its name), or one in a folder the
// user may not search, is told as such in both modes, in the system's words,
// not as a file that is missing or of no kind the program reads: opened (a
// name typed in File › Open) or dropped on the window alike.
TEST(DocumentWindows, AFileTheUserMayNotReadIsToldAsSuch)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user takes the superuser";
    Fixture f;
    ASSERT_EQ(::chmod(QFile::encodeName(f.dir.path()).constData(), 0755), 0);
    const QString unreadable = writeGel(f.dir.path(), QStringLiteral("Gel"));
    ASSERT_EQ(::chmod(QFile::encodeName(unreadable).constData(), 0), 0);
    const QString closed = f.dir.filePath(QStringLiteral("closed"));
    ASSERT_TRUE(QDir().mkdir(closed));
    ASSERT_EQ(::chmod(QFile::encodeName(closed).constData(), 0700), 0);
    const QString unsearchable = writeGel(closed, QStringLiteral("Hidden gel"));
    const QString renamed = f.dir.filePath(QStringLiteral("Gel.bak"));
    ASSERT_TRUE(QFile::copy(writeGel(f.dir.path(), QStringLiteral("Renamed")), renamed));
    ASSERT_EQ(::chmod(QFile::encodeName(renamed).constData(), 0), 0);
    const DeveloperState saved = developerState();
    for (const QString& path : {unreadable, unsearchable, renamed}) {
        for (const bool developer : {false, true}) {
            DeveloperState state;
            state.mode = developer;
            setDeveloperState(state);
            for (const bool dropped : {false, true}) {
                SCOPED_TRACE(path.toStdString() + (developer ? ", developer mode, " : ", normal mode, ")
                             + (dropped ? "dropped" : "opened"));
                f.dialogs.clear();
                QMimeData drop;
                drop.setUrls({QUrl::fromLocalFile(path)});
                {
                    const FileAccessAs other(SharedFolder::kOtherUser);
                    if (dropped) {
                        // Taken on the way in, so that its drop can tell why.
                        EXPECT_TRUE(f.window.fileIO()->openDroppedFiles(&drop, true));
                        EXPECT_TRUE(f.window.fileIO()->openDroppedFiles(&drop, false));
                    } else {
                        f.window.fileIO()->openFile(path);
                    }
                }
                ASSERT_EQ(f.dialogs.messages().size(), 1);
                EXPECT_EQ(f.dialogs.lastText(),
                          QStringLiteral("Unable to open '%1'.\n%2").arg(path, QString::fromLocal8Bit(std::strerror(EACCES))));
                EXPECT_TRUE(f.window.documentWindows().isEmpty());
            }
        }
    }
    setDeveloperState(saved);
}

// A scan saved onto a card that is then pulled is still drawn at every zoom
// and saved elsewhere with every pixel.
TEST(DocumentWindows, ADocumentSavedToAPulledCardIsShownAndSavedElsewhere)
{
    FatMount card;
    if (!card.isMounted())
        GTEST_SKIP() << card.whyNotMounted().toStdString();
    Fixture f;
    const QString path = writeGel(f.dir.path(), QStringLiteral("Gel"));
    const std::unique_ptr<ScanDataItem> original(readScanFile(path));
    f.window.processCommandLineParameters(path);
    DocumentWindow* window = f.window.documentWindows().first();
    f.dialogs.choose(card.path(QStringLiteral("Gel.scn")));
    action(f.window, "actionSaveAs")->trigger();
    ASSERT_EQ(window->document()->filePath(), card.path(QStringLiteral("Gel.scn")));

    card.pull();
    window->zoomView()->zoomIn();
    window->zoomView()->grab();
    const QString saved = f.dir.filePath(QStringLiteral("Elsewhere.scn"));
    f.dialogs.choose(saved);
    action(f.window, "actionSaveAs")->trigger();
    EXPECT_TRUE(f.dialogs.messages().isEmpty()) << f.dialogs.lastText().toStdString();
    EXPECT_EQ(window->document()->filePath(), saved);
    const std::unique_ptr<ScanDataItem> back(readScanFile(saved));
    OstrelNative::RawImageConstClaim before(*original->channelImage(0)->rawImage());
    OstrelNative::RawImageConstClaim after(*back->channelImage(0)->rawImage());
    ASSERT_EQ(after.pixelCount(), before.pixelCount());
    EXPECT_TRUE(std::equal(before.data(), before.data() + before.pixelCount(), after.data()));
}

TEST(DocumentWindows, SaveAsRefusesOpenFilesAndAsksBeforeReplacing)
{
    Fixture f;
    const QString a = writeGel(f.dir.path(), QStringLiteral("A"));
    const QString b = writeGel(f.dir.path(), QStringLiteral("B"));
    const QString c = writeGel(f.dir.path(), QStringLiteral("C"));
    f.window.processCommandLineParameters(a + QLatin1Char(';') + b);
    DocumentWindow* first = f.window.documentWindows().first();
    f.window.mdiArea()->setActiveSubWindow(f.window.mdiArea()->subWindowList().first());
    const QByteArray bBefore = contents(b);
    const QByteArray cBefore = contents(c);

    // Another open document maps its pixels from B: refused, B untouched.
    f.dialogs.choose(b);
    action(f.window, "actionSaveAs")->trigger();
    ASSERT_EQ(f.dialogs.messages().size(), 1);
    EXPECT_EQ(f.dialogs.messages().last().kind, DialogHandler::MessageKind::Warning);
    EXPECT_EQ(contents(b), bBefore);

    // "C.SCN" keeps its extension in the dialog, which asked about that name;
    // the scan is written as C.scn, so the question names C.scn. No keeps it.
    f.dialogs.clear();
    f.dialogs.choose(f.dir.filePath(QStringLiteral("C.SCN")));
    f.dialogs.answer(QMessageBox::No);
    action(f.window, "actionSaveAs")->trigger();
    ASSERT_EQ(f.dialogs.messages().size(), 1);
    EXPECT_TRUE(f.dialogs.lastText().contains(QStringLiteral("C.scn")));
    EXPECT_EQ(contents(c), cBefore);
    EXPECT_EQ(first->document()->filePath(), a);

    // Without its suffix the name is C.scn from the dialog, which asked about
    // it; nothing is asked again, and the document is now C, titled so, and A
    // is free again.
    f.dialogs.clear();
    f.dialogs.choose(f.dir.filePath(QStringLiteral("C")));
    action(f.window, "actionSaveAs")->trigger();
    EXPECT_TRUE(f.dialogs.messages().isEmpty()) << f.dialogs.lastText().toStdString();
    EXPECT_EQ(QFileInfo(first->document()->filePath()).fileName(), QStringLiteral("C.scn"));
    EXPECT_EQ(first->windowTitle(), QStringLiteral("C[*]"));
    EXPECT_NE(contents(c), cBefore);
    EXPECT_FALSE(isPathOpen(a));
    EXPECT_TRUE(isPathOpen(c));
}

TEST(DocumentWindows, ClosingAModifiedDocumentAsksSaveDiscardOrCancel)
{
    struct Case
    {
        QMessageBox::StandardButton answer;
        bool closed;
        bool written;
    } cases[] = {
        {QMessageBox::Yes, true, true},
        {QMessageBox::No, true, false},
        {QMessageBox::Cancel, false, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        const QString path = writeGel(f.dir.path(), QStringLiteral("Gel"));
        const QByteArray before = contents(path);
        f.window.processCommandLineParameters(path);
        QPointer<DocumentWindow> window = f.window.documentWindows().first();
        changeDisplay(window);

        f.dialogs.answer(c.answer);
        action(f.window, "actionClose")->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(f.dialogs.messages().size(), 1) << c.answer;
        EXPECT_EQ(f.dialogs.messages().first().title, QStringLiteral("Save File"));
        EXPECT_EQ(f.dialogs.lastText(), QStringLiteral("Do you want to save changes in Gel?"));
        EXPECT_EQ(window.isNull(), c.closed) << c.answer;
        EXPECT_EQ(f.window.fileManager()->documentCount(), c.closed ? 0 : 1);
        EXPECT_EQ(contents(path) != before, c.written) << c.answer;
        EXPECT_EQ(isPathOpen(path), !c.closed);
        if (!c.closed) {
            // The next close asks again with Yes, No and Cancel.
            f.dialogs.clear();
            f.dialogs.answer(QMessageBox::No);
            action(f.window, "actionClose")->trigger();
            EXPECT_EQ(f.dialogs.messages().size(), 1);
        }
    }
}

TEST(DocumentWindows, CloseAllWithSeveralModifiedOffersYesToAll)
{
    Fixture f;
    QStringList paths;
    for (const char* name : {"A", "B", "C"})
        paths << writeGel(f.dir.path(), QLatin1String(name));
    f.window.processCommandLineParameters(paths.join(QLatin1Char(';')));
    for (DocumentWindow* window : f.window.documentWindows())
        changeDisplay(window);

    // Cancel at the first question keeps all three, and the main window.
    f.dialogs.answer(QMessageBox::Cancel);
    EXPECT_FALSE(f.window.close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.dialogs.messages().size(), 1);
    EXPECT_EQ(f.window.documentWindows().size(), 3);
    EXPECT_TRUE(f.window.isVisible());

    // Yes to All saves the three without asking again.
    f.dialogs.clear();
    f.dialogs.answer(QMessageBox::YesToAll);
    action(f.window, "actionClose_All")->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.dialogs.messages().size(), 1);
    EXPECT_TRUE(f.window.documentWindows().isEmpty());
    for (const QString& path : paths) {
        std::unique_ptr<ScanDataItem> reread(readScanFile(path));
        EXPECT_FALSE(reread->displaySettings().showLanes) << path.toStdString();
    }
}

TEST(MainWindowGeometry, StoredGeometryIsKeptOnAnAvailableScreen)
{
    const QRect primary(0, 0, 1280, 1024);
    const QRect right(1280, 0, 1920, 1080);
    struct Case
    {
        QRect stored;
        QRect expected;
    } cases[] = {
        {QRect(), QRect(50, 50, 1180, 924)},
        {QRect(100, 100, 800, 600), QRect(100, 100, 800, 600)},
        // On the second screen, beyond its right edge: the right edges meet.
        {QRect(3000, 100, 400, 300), QRect(2800, 100, 400, 300)},
        {QRect(1500, 100, 2000, 300), QRect(1280, 100, 1920, 300)},
        // A screen that is gone: back on the primary one.
        {QRect(5000, 2000, 800, 600), QRect(480, 424, 800, 600)},
        {QRect(-900, -50, 800, 600), QRect(0, 0, 800, 600)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MainWindow::placedGeometry(c.stored, {primary, right}, primary), c.expected) << c.stored.x();
    EXPECT_EQ(MainWindow::placedGeometry(QRect(), {}, QRect(0, 0, 1280, 800)), QRect(50, 10, 1180, 700));
}

// Files of other kinds open as new documents through their import; a damaged
// scan is told, never thrown past the window.
TEST(DocumentWindows, ImportsOpenAsUnsavedDocumentsAndFailuresAreTold)
{
    Fixture f;
    F::LegacyScanWriter older(40, 30);
    const QString drs = f.dir.filePath(QStringLiteral("older.drs"));
    F::writeFile(drs.toStdString(), older.build().bytes);

    f.window.processCommandLineParameters(drs);
    ASSERT_EQ(f.window.documentWindows().size(), 1);
    DocumentWindow* window = f.window.documentWindows().first();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("older[*]"));
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_TRUE(f.dialogs.messages().isEmpty());

    // A second import of the same file is refused; it is not read twice.
    f.window.fileIO()->openFile(drs);
    ASSERT_EQ(f.dialogs.messages().size(), 1);
    EXPECT_EQ(f.dialogs.messages().last().title, QStringLiteral("Warning"));
    EXPECT_EQ(f.dialogs.messages().last().text,
              QStringLiteral("File already open.\n\n%1").arg(QDir::toNativeSeparators(drs)));
    EXPECT_EQ(f.window.documentWindows().size(), 1);

    // A scan file cut short after its header.
    const QString gel = writeGel(f.dir.path(), QStringLiteral("Cut"));
    const QByteArray bytes = contents(gel);
    QFile cut(gel);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
    cut.write(bytes.left(bytes.size() / 3));
    cut.close();
    ASSERT_EQ(sniffFileKind(gel), FileKindScan);
    f.window.fileIO()->openFile(gel);
    ASSERT_EQ(f.dialogs.messages().size(), 2);
    EXPECT_EQ(f.dialogs.messages().last().title, QStringLiteral("Error"));
    EXPECT_TRUE(f.dialogs.messages().last().text.startsWith(
        QStringLiteral("Unable to open '%1'.\n").arg(QDir::toNativeSeparators(gel))))
        << f.dialogs.messages().last().text.toStdString();
    EXPECT_EQ(f.window.documentWindows().size(), 1);
    EXPECT_FALSE(isPathOpen(gel));
}

TEST(DocumentWindows, OpenDialogFiltersFollowTheKindsAsked)
{
    const int all = FileKindScan | FileKindProtocol | FileKindLegacyScan;
    EXPECT_EQ(FileIO::openFileFilter(all, false),
              QStringLiteral("Supported Files (*.scn *.ptl *.drs *.drg);;Lumisto Documents (*.scn *.ptl);;"
                             "Image Files (*.scn);;Protocol (*.ptl);;Dovra Files (*.drs *.drg);;All Files (*.*)"));
    EXPECT_EQ(FileIO::openFileFilter(FileKindProtocol, false), QStringLiteral("Protocol (*.ptl);;All Files (*.*)"));
    EXPECT_EQ(FileIO::openFileFilter(FileKindScan, false), QStringLiteral("Image Files (*.scn);;All Files (*.*)"));
    // The developer kinds appear only in developer mode.
    EXPECT_EQ(FileIO::openFileFilter(all | FileKindTiff | FileKindFlatFieldDat, false), FileIO::openFileFilter(all, false));
    const QString developer = FileIO::openFileFilter(all | FileKindTiff | FileKindFlatFieldDat, true);
    EXPECT_TRUE(developer.startsWith(QStringLiteral("Supported Files (*.scn *.ptl *.drs *.drg *.tif *.DAT);;")));
    EXPECT_TRUE(developer.contains(QStringLiteral(";;Tiff Files (*.tif);;Flat Files (*.DAT);;All Files (*.*)")));
}

// Files dropped on the main window are judged by their content, as File ›
// Open judges them (a scan named "gel.bak" is a scan, a text named "x.scn"
// is not), and open as File › Open opens them; a drag of nothing the program
// opens is not accepted, nor is a file that is not there.
TEST(DocumentWindows, DroppedFilesOpenByTheirKind)
{
    Fixture f;
    const QString gel = writeGel(f.dir.path(), QStringLiteral("Dropped"));
    const QString text = f.dir.filePath(QStringLiteral("notes.txt"));
    TemporaryHome::writeFile(text, "not a scan");
    const QString textAsScan = f.dir.filePath(QStringLiteral("notes.scn"));
    TemporaryHome::writeFile(textAsScan, "not a scan either");
    const QString gone = f.dir.filePath(QStringLiteral("gone.scn"));
    const QString renamed = f.dir.filePath(QStringLiteral("gel.bak"));
    ASSERT_TRUE(QFile::copy(writeGel(f.dir.path(), QStringLiteral("Renamed")), renamed));

    const auto dropOf = [](const QStringList& paths) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(QUrl::fromLocalFile(path));
        data->setUrls(urls);
        return data;
    };
    for (const QString& refused : {text, textAsScan, gone}) {
        const auto drop = dropOf({refused});
        EXPECT_FALSE(f.window.fileIO()->openDroppedFiles(drop.get(), true)) << refused.toStdString();
    }
    EXPECT_TRUE(f.window.fileIO()->openDroppedFiles(dropOf({gone}).get(), false));
    EXPECT_TRUE(f.dialogs.messages().isEmpty()) << f.dialogs.lastText().toStdString();

    const auto both = dropOf({text, gel, renamed});
    EXPECT_EQ(FileIO::droppedFiles(both.get()), (QStringList{gel, renamed}));
    EXPECT_TRUE(f.window.documentWindows().isEmpty());
    EXPECT_TRUE(f.window.fileIO()->openDroppedFiles(both.get(), false));
    ASSERT_EQ(f.window.documentWindows().size(), 2);
    EXPECT_EQ(f.window.documentWindows().first()->document()->name(), QStringLiteral("Dropped"));
    EXPECT_EQ(f.window.documentWindows().last()->document()->filePath(), renamed);
    EXPECT_TRUE(f.dialogs.messages().isEmpty()) << f.dialogs.lastText().toStdString();
    EXPECT_NE(f.window.standardsManager(), nullptr);
}

// A file dropped on a document's image opens as one dropped anywhere else on
// the window: the image view takes no drop of its own.
TEST(DocumentWindows, AFileDroppedOnTheImageOpens)
{
    Fixture f;
    f.window.processCommandLineParameters(writeGel(f.dir.path(), QStringLiteral("Shown")));
    ASSERT_EQ(f.window.documentWindows().size(), 1);
    QWidget* image = f.window.documentWindows().first()->zoomView()->viewport();
    const QString dropped = writeGel(f.dir.path(), QStringLiteral("Dropped"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dropped)});
    const QPoint middle = image->rect().center();

    QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(image, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(image, &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(image, &drop);
    EXPECT_TRUE(drop.isAccepted());
    QElapsedTimer waited;
    waited.start();
    while (f.window.documentWindows().size() < 2 && waited.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(f.window.documentWindows().size(), 2);
    EXPECT_EQ(f.window.documentWindows().last()->document()->name(), QStringLiteral("Dropped"));
    EXPECT_TRUE(f.dialogs.messages().isEmpty()) << f.dialogs.lastText().toStdString();
}

// After the pixels change the window shows the new values where it was.
TEST(DocumentWindows, ChangedPixelsAreShownAtTheSameZoom)
{
    Fixture f;
    f.window.processCommandLineParameters(writeGel(f.dir.path(), QStringLiteral("Filtered")));
    DocumentWindow* window = f.window.documentWindows().first();
    ImageZoomViewWidget* view = window->zoomView();
    view->setZoom(2.0);
    const double zoom = view->currentZoom();
    ScanImage* image = window->document()->channelImage(0);
    QSignalSpy reloads(window, &DocumentWindow::imageChanged);

    {
        // The pixels become one flat value; a new transform follows the new values.
        OstrelNative::RawImageClaim claim(*image->rawImage());
        std::fill(claim.data(), claim.data() + image->rawImage()->pixelCount(), uint16_t(500));
    }
    window->document()->imageDataModified(0, true);
    EXPECT_EQ(reloads.count(), 1);
    EXPECT_TRUE(view->hasImage());
    EXPECT_DOUBLE_EQ(view->currentZoom(), zoom);
    EXPECT_NE(view->imageTransform().highFraction, 0.0f);
}

namespace {
// A mouse tool that takes the edit commands it is given.
class RecordingTool : public ImageViewHandler
{
public:
    RecordingTool() : ImageViewHandler(4711, kDefaultPriority) {}
    bool editAction(int code) override
    {
        codes.append(code);
        return true;
    }
    QList<int> codes;
};
} // namespace

// The Edit menu hands copy to select all to the active window's mouse tools;
// the tools switch the actions on and off.
TEST(DocumentWindows, EditCommandsReachTheActiveWindowsTools)
{
    Fixture f;
    // Without a document the commands do nothing.
    action(f.window, "actionCopy")->setEnabled(true);
    action(f.window, "actionCopy")->trigger();

    f.window.processCommandLineParameters(writeGel(f.dir.path(), QStringLiteral("Edited")));
    DocumentWindow* window = f.window.documentWindows().first();
    auto* tool = new RecordingTool;
    window->zoomView()->addHandler(tool);
    const char* names[] = {"actionCopy", "actionCut", "actionPaste", "actionDelete", "actionSelect_All"};
    for (int kind = EditCopy; kind <= EditSelectAll; ++kind) {
        QAction* edit = action(f.window, names[kind - EditCopy]);
        f.window.setEditActionEnabled(kind, false);
        EXPECT_FALSE(edit->isEnabled()) << names[kind - EditCopy];
        f.window.setEditActionEnabled(kind, true);
        EXPECT_TRUE(edit->isEnabled());
        edit->trigger();
    }
    EXPECT_EQ(tool->codes, QList<int>({EditCopy, EditCut, EditPaste, EditDelete, EditSelectAll}));
    window->zoomView()->removeHandler(4711);
}
