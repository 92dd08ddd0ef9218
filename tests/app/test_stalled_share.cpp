// A share that stops answering holds only what waits on it, the open or save
// of a file there: the Start Page and the Recent Images menu list a recent
// file on it without waiting for it (a file that is gone stays off the lists),
// and Save As of a document from it opens its dialog in a folder that answers,
// so the user can save elsewhere. The window's thread must come back to its
// events while the share still stalls: the share stalls far longer than the
// busiest machine takes for the whole test, so a window that waits for it is
// still held when the watchdog lets it go, and a slow machine fails nothing.
//
// Nor do the toolkit's file dialogs wait for it where the toolkit remembers
// the share (its last folder, its history, a sidebar place), the print
// dialog's file chooser among them: every dialog of the program starts where
// the program says (never at a place that did not answer because the folder
// above it did, as the folder above a mount point always does), and a file
// dragged from the share over the window is judged by its name where it does
// not answer. A dialog that shows the folder the share is mounted in lists the
// folder's other entries and closes at once; what the toolkit still looks at
// on the share goes once the share answers.
//
// A share that left (unmounted, its mount point an empty folder of the disk
// below) is not where any dialog starts: the folders remembered on it are
// kept with their medium and not taken for the empty mount point.
#include "FileIO.h"
#include "FileManager.h"
#include "ImageExport.h"
#include "ScanFiles.h"
#include "ShownMainWindow.h"
#include "StalledShare.h"
#include "app/DocumentWindow.h"
#include "app/StartupGuideDialog.h"
#include "output/ToolkitPrintDialog.h"
#include "output/CsvFileChoice.h"
#include "output/ExportTable.h"
#include "output/ImagePrintPreview.h"
#include "results/PlotDialog.h"
#include "tools/ToolSupport.h"
#include "widgets/LinkedTextLabel.h"
#include "widgets/ToolkitFileDialog.h"
#include "widgets/ToolkitFileModels.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPrinter>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace {

// How long the window's thread is held: from the act to the first turn of its
// event loop after it.
qint64 heldFor(const std::function<void()>& act)
{
    QElapsedTimer timer;
    timer.start();
    bool turned = false;
    QTimer::singleShot(0, [&turned] { turned = true; });
    act();
    waitFor([&turned] { return turned; });
    return timer.elapsed();
}

// How long the share stalls: far longer than the whole test takes on the
// busiest machine, so whatever waits for the share is still held when the
// watchdog lets it go, and only that fails a test, never a slow machine.
constexpr std::chrono::minutes kStall{10};

// Runs `act` on the window's thread while the share stalls: the window must
// come back to its events before the watchdog lets the share go.
::testing::AssertionResult answersWhileStalled(const StalledShare& share, const std::function<void()>& act)
{
    const qint64 held = heldFor(act);
    if (share.wasReleasedByWatchdog())
        return ::testing::AssertionFailure() << "the window waited for the share (held " << held << " ms)";
    return ::testing::AssertionSuccess() << "held " << held << " ms";
}

// Runs the event loop until `condition` holds or the watchdog let the share go.
bool waitWhileStalled(const StalledShare& share, const std::function<bool()>& condition)
{
    while (!condition() && !share.wasReleasedByWatchdog())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// The names a file dialog's list shows in the folder it shows.
QStringList listedIn(const QFileDialog& dialog)
{
    QStringList listed;
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (!model)
        return listed;
    const QModelIndex folder = model->index(model->rootPath());
    for (int row = 0; row < model->rowCount(folder); ++row)
        listed.append(model->index(row, 0, folder).data().toString());
    return listed;
}

// The folder HOME names while the object lives.
class HomeAt
{
public:
    explicit HomeAt(const QString& folder) : mBefore(qgetenv("HOME")) { qputenv("HOME", QFile::encodeName(folder)); }
    ~HomeAt() { qputenv("HOME", mBefore); }
    HomeAt(const HomeAt&) = delete;
    HomeAt& operator=(const HomeAt&) = delete;

private:
    QByteArray mBefore;
};

QStringList shownEntries(QMenu* menu)
{
    QStringList shown;
    for (QAction* action : menu->actions()) {
        if (action->isVisible() && action->data().isValid())
            shown.append(action->data().toString());
    }
    return shown;
}

// The toolkit's file dialogs as the program makes them: each is shown and,
// once up (and, when a name is awaited, once its list shows that name),
// cancelled, recording what it showed and whether it closed while the share
// still stalled. Every other box goes to the fixture's script.
class ToolkitFileDialogs final : public DialogHandler
{
public:
    struct Shown
    {
        QString folder;
        QList<QUrl> sidebar;
        QStringList history;
        QStringList listed;
        bool closedWhileStalled = false;
    };

    explicit ToolkitFileDialogs(const StalledShare& share) : mShare(share) { mScript = Dialogs::setHandler(this); }
    ~ToolkitFileDialogs() override { Dialogs::setHandler(mScript); }
    ToolkitFileDialogs(const ToolkitFileDialogs&) = delete;
    ToolkitFileDialogs& operator=(const ToolkitFileDialogs&) = delete;

    const QList<Shown>& shown() const { return mShown; }
    void awaitListed(const QString& name) { mAwaited = name; }

    QMessageBox::StandardButton message(MessageKind kind, QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override
    {
        return mScript->message(kind, parent, title, text, buttons, defaultButton);
    }
    int run(QDialog& dialog) override { return mScript->run(dialog); }

    QStringList files(FileKind kind, QWidget* parent, const QString& caption, const QString& directory,
                      const QString& filter, QString* selectedFilter) override
    {
        auto made = std::make_unique<ToolkitFileDialog>(kind, parent, caption, directory, filter,
                                                        selectedFilter ? *selectedFilter : QString());
        QFileDialog& dialog = made->dialog();
        dialog.show();
        waitFor([&dialog] { return dialog.isVisible(); });
        QApplication::processEvents();
        if (!mAwaited.isEmpty())
            waitWhileStalled(mShare, [&] { return listedIn(dialog).contains(mAwaited); });
        Shown shown{dialog.directory().absolutePath(), dialog.sidebarUrls(), dialog.history(), listedIn(dialog)};
        dialog.reject();
        made.reset();
        shown.closedWhileStalled = !mShare.wasReleasedByWatchdog();
        mShown.append(shown);
        return QStringList();
    }

private:
    const StalledShare& mShare;
    DialogHandler* mScript = nullptr;
    QList<Shown> mShown;
    QString mAwaited;
};

QStringList toolkitRemembered(const QString& key)
{
    return QSettings(QSettings::UserScope, QStringLiteral("QtProject")).value(QStringLiteral("FileDialog/") + key).toStringList();
}

struct Case
{
    const char* what;
    std::function<void()> act;
};

// Every command that asks where to open or write a file of the document, each
// starting from what the program remembers: the last save folder, the last
// open folder and the document's own folder, all of them on the share.
std::vector<Case> fileChoices(ShownMainWindow& f, ScanDataItem* document)
{
    FKSettings().setShowExportAnalysisWarning(false);
    const QImage picture(64, 48, QImage::Format_RGB32);
    return {
        {"File › Open", [&f] { f.window.fileIO()->showOpenDialog(FileKindScan); }},
        {"Save As", [&f] { f.window.fileIO()->saveAs(); }},
        {"Export for Analysis", [&f] { f.window.fileIO()->exportForAnalysis(); }},
        {"Export for PulseNet", [&f] { f.window.fileIO()->exportForPulseNet(); }},
        {"Export for Publication", [&f, document, picture] { exportImageFile(picture, document, &f.window); }},
        {"Lane and Band Table To File", [document] { chooseCsvFile(document, document->name()); }},
        {"print preview's PDF",
         [&f] {
             ImagePrintPreview preview(&f.window, false);
             preview.printPDF();
         }},
        {"report's PDF",
         [&f] {
             f.dialogs.work([](QDialog& report) {
                 for (QAction* action : report.findChildren<QAction*>()) {
                     if (action->text() == QStringLiteral("Print PDF"))
                         action->trigger();
                 }
                 return int(QDialog::Rejected);
             });
             f.window.activeDocumentWindow()->showReport();
         }},
        {"protocol run's Save File", [&f, document] { f.window.fileIO()->saveSamImage(document); }},
        {"protocol run's Save All", [&f, document] { f.window.fileIO()->saveAllSamImages({document}); }},
        {"workbook",
         [&f, document] {
             f.dialogs.answer(QMessageBox::Save);
             ExportTable().exportToExcel([](const QString&, bool&) { return QStringList{QStringLiteral("\"Gel\"")}; },
                                         false, document->name());
         }},
        {"plot's Export", [&f] { PlotDialog(&f.window).onExport(); }},
        {"tool's Export", [&f] { ToolSupport::appendTextExport(&f.window, {QStringLiteral("1\t2")}); }},
    };
}

} // namespace

TEST(StalledShare, TheWindowAnswersAndOnlyTheShareWaits)
{
    StalledShare share;
    if (!share.isMounted())
        GTEST_SKIP() << qPrintable(share.whyNotMounted());
    ShownMainWindow f;
    const QString onShare = writeGelScan(share.path(), QStringLiteral("shared gel"));
    const QString local = writeGelScan(f.dir.path(), QStringLiteral("local gel"));
    const QString gone = f.dir.filePath(QStringLiteral("gone.scn"));
    // Deleted behind the share's back while it stalls.
    const QString goneFromShare = writeGelScan(share.path(), QStringLiteral("deleted gel"));
    ASSERT_TRUE(f.window.fileIO()->openFile(onShare));
    FKSettings().setRecentFileList({onShare, goneFromShare, gone, local});
    int listChanges = 0;
    QObject::connect(f.window.fileIO(), &FileIO::recentFilesChanged, [&listChanges] { ++listChanges; });

    share.stall(kStall);
    ASSERT_TRUE(QFile::remove(share.source(QStringLiteral("deleted gel.scn"))));
    QPointer<StartupGuideDialog> page;
    EXPECT_TRUE(answersWhileStalled(share, [&] {
        f.window.on_actionQuickStart_triggered();
        page = f.window.startPage();
    }));
    ASSERT_TRUE(page);
    const QStringList links = {"result1Label", "result2Label", "result3Label", "result4Label"};
    QStringList shown;
    for (const QString& name : links) {
        auto* label = page->findChild<LinkedTextLabel*>(name);
        ASSERT_NE(label, nullptr) << qPrintable(name);
        shown.append(label->isEnabled() ? label->toolTip() : QString());
    }
    EXPECT_EQ(shown, (QStringList{onShare, goneFromShare, local, QString()}));
    page->close();

    QMenu* recent = f.window.findChild<QMenu*>(QStringLiteral("menuRecent_Files"));
    ASSERT_NE(recent, nullptr);
    EXPECT_TRUE(answersWhileStalled(share, [&] { recent->popup(f.window.mapToGlobal(QPoint(20, 20))); }));
    EXPECT_TRUE(recent->isVisible());
    EXPECT_EQ(shownEntries(recent), (QStringList{onShare, goneFromShare, local}));
    recent->close();

    // File › Open after a file was opened from the share: its dialog starts
    // in a folder that answers (nothing is chosen).
    EXPECT_TRUE(answersWhileStalled(share, [&] { f.window.fileIO()->showOpenDialog(FileKindScan); }));
    ASSERT_EQ(f.dialogs.fileProposals().size(), 1);
    EXPECT_FALSE(f.dialogs.fileProposals().first().startsWith(share.path()))
        << qPrintable(f.dialogs.fileProposals().first());

    // Save As of the document from the share: its dialog starts in a folder
    // that answers, and the copy saved elsewhere is written.
    const QString copy = f.dir.filePath(QStringLiteral("copy.scn"));
    f.dialogs.choose(copy);
    EXPECT_TRUE(answersWhileStalled(share, [&] { f.window.fileIO()->saveAs(); }));
    ASSERT_EQ(f.dialogs.fileProposals().size(), 2);
    EXPECT_FALSE(f.dialogs.fileProposals().last().startsWith(share.path()))
        << qPrintable(f.dialogs.fileProposals().last());
    EXPECT_TRUE(QFileInfo(copy).isFile());
    EXPECT_TRUE(f.dialogs.messages().isEmpty()) << qPrintable(f.dialogs.lastText());

    EXPECT_FALSE(share.wasReleasedByWatchdog());
    // Once the share answers, its late answers are told, and the file
    // deleted meanwhile leaves the lists.
    listChanges = 0;
    share.resume();
    EXPECT_TRUE(waitFor([&] { return listChanges > 0; }));
    EXPECT_EQ(f.window.fileIO()->recentFileList(), (QStringList{copy, onShare, local}));
}

TEST(StalledShare, FileDialogsAndDragsDoNotWaitForTheShareTheToolkitRemembers)
{
    StalledShare share;
    if (!share.isMounted())
        GTEST_SKIP() << qPrintable(share.whyNotMounted());
    ShownMainWindow f;
    const QString onShare = writeGelScan(share.path(), QStringLiteral("shared gel"));
    ASSERT_TRUE(f.window.fileIO()->openFile(onShare));
    ScanDataItem* document = f.window.documentOf(f.window.activeDocumentWindow());
    ASSERT_NE(document, nullptr);
    FKSettings().setDiskLastSaveDir(share.path());
    const QString shareUrl = QUrl::fromLocalFile(share.path()).toString();
    {
        // The toolkit's own dialog visits the share and remembers it (its
        // last folder and its history); the user put it in the sidebar too.
        ToolkitFileDialog visit(DialogHandler::FileKind::OpenFiles, &f.window, QStringLiteral("Open"), share.path(),
                                QString(), QString());
        visit.dialog().setDirectory(share.path());
        visit.dialog().setSidebarUrls({QUrl::fromLocalFile(QDir::homePath()), QUrl::fromLocalFile(share.path())});
    }
    ASSERT_TRUE(toolkitRemembered(QStringLiteral("shortcuts")).contains(shareUrl));
    ASSERT_TRUE(toolkitRemembered(QStringLiteral("history")).contains(shareUrl));
    ToolkitFileDialogs dialogs(share);

    std::vector<Case> cases = fileChoices(f, document);
    cases.insert(cases.end(), {
        // The toolkit's print dialog, its file last printed into on the share
        // and the share mounted in the home folder, whose file model its
        // completion keeps: its "..." button, and the print dialog closed.
        {"print dialog's file button",
         [&] {
             const HomeAt home(QFileInfo(share.path()).absolutePath());
             QPrinter* printer = f.window.printer();
             const QString printedBefore = printer->outputFileName();
             printer->setOutputFileName(share.path(QStringLiteral("gel.pdf")));
             f.dialogs.work([](QDialog& print) {
                 EXPECT_NE(qobject_cast<ToolkitPrintDialog*>(&print), nullptr);
                 if (auto* button = print.findChild<QToolButton*>(QStringLiteral("fileBrowser")))
                     button->click();
                 return int(QDialog::Rejected);
             });
             f.window.activeDocumentWindow()->printImage(false, true);
             printer->setOutputFileName(printedBefore);
         }},
        {"a start at the share's own root (open)",
         [&] { Dialogs::getOpenFileName(&f.window, QStringLiteral("Open"), share.path()); }},
        {"a start at the share's own root (save)",
         [&] { Dialogs::getSaveFileName(&f.window, QStringLiteral("Save"), share.path()); }},
    });
    share.stall(kStall);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = dialogs.shown().size();
        EXPECT_TRUE(answersWhileStalled(share, c.act));
        ASSERT_EQ(dialogs.shown().size(), before + 1);
        const ToolkitFileDialogs::Shown& shown = dialogs.shown().last();
        EXPECT_FALSE(shown.folder.startsWith(share.path())) << qPrintable(shown.folder);
        for (const QUrl& place : shown.sidebar)
            EXPECT_FALSE(place.toLocalFile().startsWith(share.path())) << qPrintable(place.toString());
        for (const QString& place : shown.history)
            EXPECT_FALSE(place.startsWith(share.path())) << qPrintable(place);
    }

    // A file dragged from the share over the window: judged by its name.
    QMimeData dragged;
    dragged.setUrls({QUrl::fromLocalFile(share.path() + QStringLiteral("/another gel.scn"))});
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(answersWhileStalled(share, [&] { QCoreApplication::sendEvent(&f.window, &enter); }));
    EXPECT_TRUE(enter.isAccepted());

    EXPECT_FALSE(share.wasReleasedByWatchdog());
    share.resume();
    // What the toolkit remembered of the share is still there for when it answers.
    EXPECT_TRUE(toolkitRemembered(QStringLiteral("shortcuts")).contains(shareUrl));
    EXPECT_TRUE(toolkitRemembered(QStringLiteral("history")).contains(shareUrl));
    // Nothing was told to have gone wrong (the workbook may ask whether to keep it).
    for (const ScriptedDialogs::Message& message : f.dialogs.messages())
        EXPECT_EQ(message.kind, DialogHandler::MessageKind::Question) << qPrintable(message.text);
}

TEST(StalledShare, ADialogBesideTheStalledShareListsTheRestAndClosesAtOnce)
{
    StalledShare share;
    if (!share.isMounted())
        GTEST_SKIP() << qPrintable(share.whyNotMounted());
    ShownMainWindow f;
    // The folder the share is mounted in ("mount"), as a home folder holds a
    // share: the user's own files beside it, and File › Open starting there
    // after one of them was opened.
    const QString holder = QFileInfo(share.path()).absolutePath();
    const QString local = writeGelScan(holder, QStringLiteral("local gel"));
    ASSERT_TRUE(f.window.fileIO()->openFile(local));
    ToolkitFileDialogs dialogs(share);
    dialogs.awaitListed(QFileInfo(local).fileName());

    share.stall(kStall);
    EXPECT_TRUE(answersWhileStalled(share, [&] { f.window.fileIO()->showOpenDialog(FileKindScan); }));
    ASSERT_EQ(dialogs.shown().size(), 1);
    const ToolkitFileDialogs::Shown& shown = dialogs.shown().first();
    EXPECT_EQ(shown.folder, holder);
    // Listed while the share hangs, the share's own entry left out.
    EXPECT_TRUE(shown.listed.contains(QFileInfo(local).fileName())) << qPrintable(shown.listed.join(", "));
    EXPECT_TRUE(shown.listed.contains(QStringLiteral("source"))) << qPrintable(shown.listed.join(", "));
    EXPECT_FALSE(shown.listed.contains(QFileInfo(share.path()).fileName()));
    // Cancel closes it at once; what the toolkit still looks at stays behind.
    EXPECT_TRUE(shown.closedWhileStalled);
    EXPECT_GE(ToolkitFileModels::held(), 1);

    EXPECT_FALSE(share.wasReleasedByWatchdog());
    share.resume();
    // and goes once the share answers.
    EXPECT_TRUE(waitFor([] { return ToolkitFileModels::held() == 0; }));
    EXPECT_TRUE(f.dialogs.messages().isEmpty()) << qPrintable(f.dialogs.lastText());
}

// Export for Analysis into the root of a share, then the share leaves: every
// export and browse that starts from the last save folder, or from the
// folder of the document opened from the share, proposes a folder that is
// there, never the empty mount point (whatever is accepted there would land
// on the local disk, hidden once the share comes back).
TEST(DepartedShare, NoDialogStartsInItsEmptyMountPoint)
{
    BindMount share({});
    if (!share.isMounted())
        GTEST_SKIP() << qPrintable(share.whyNotMounted());
    ShownMainWindow f;
    ASSERT_TRUE(f.window.fileIO()->openFile(writeGelScan(share.path(), QStringLiteral("shared gel"))));
    ScanDataItem* document = f.window.documentOf(f.window.activeDocumentWindow());
    ASSERT_NE(document, nullptr);
    FKSettings().setShowExportAnalysisWarning(false);
    f.dialogs.choose(share.path(QStringLiteral("shared gel.tif")));
    f.window.fileIO()->exportForAnalysis();
    ASSERT_TRUE(QFileInfo::exists(share.path(QStringLiteral("shared gel.tif"))));
    ASSERT_EQ(FKSettings().diskLastSaveDir(), share.path());
    ASSERT_TRUE(share.unmount());

    for (const Case& c : fileChoices(f, document)) {
        SCOPED_TRACE(c.what);
        const int before = f.dialogs.fileProposals().size();
        c.act();
        ASSERT_EQ(f.dialogs.fileProposals().size(), before + 1);
        const QString proposed = f.dialogs.fileProposals().last();
        EXPECT_NE(QDir::cleanPath(proposed), share.path());
        EXPECT_FALSE(proposed.startsWith(share.path() + QLatin1Char('/'))) << qPrintable(proposed);
    }
    EXPECT_TRUE(QDir(share.path()).isEmpty());
}
