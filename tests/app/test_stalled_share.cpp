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
#include "ScopedVariable.h"
#include "StalledShare.h"
#include "ToolkitFileDialogs.h"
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

QStringList shownEntries(QMenu* menu)
{
    QStringList shown;
    for (QAction* action : menu->actions()) {
        if (action->isVisible() && action->data().isValid())
            shown.append(action->data().toString());
    }
    return shown;
}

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
    // The file that is gone has left the stored list; the one on the share
    // that does not answer stays there.
    EXPECT_EQ(FKSettings().recentFileList(), (QStringList{onShare, goneFromShare, local}));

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
    EXPECT_EQ(FKSettings().recentFileList(), (QStringList{copy, onShare, local}));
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
             const ScopedVariable home("HOME", QFile::encodeName(QFileInfo(share.path()).absolutePath()));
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
