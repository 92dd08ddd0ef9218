/*
 * Drives the export commands through a real main window and checks what reaches the disk, the
 * clipboard and the spreadsheet opener. Each test works in a GelWindow with its own home and
 * folder, queues scripted dialog answers, then triggers an action or calls the exporter; an answer
 * has to be queued before the call that asks for it. The results are read back from the files,
 * some of them by outside programs. The counts of dialogs shown add up over a test, so later
 * expectations rest on the steps before them.
 */
#include "OpenRecorder.h"
#include "OutsideReaders.h"
#include "ScanFiles.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include "../common/results/TableFixtures.h"

#include "app/DocumentWindow.h"
#include "app/MainWindow.h"
#include "FileIO.h"
#include "ImageExport.h"
#include "document/ScanDataItem.h"
#include "controllers/VolumeController.h"
#include "output/ExportVerificationDialog.h"
#include "output/ImagePrintPreview.h"
#include "results/DataTableWidget.h"
#include "settings/FKSettings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using LumistoTest::OpenRecorder;

// A file that cannot be opened gives an empty string, so a missing export fails the caller's
// comparison. Trimming takes off the line ending.
QString firstLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readLine()).trimmed();
}

// Presses the toolbar button that stands for the action, so the button has to exist and be enabled
// as for a user. The ASSERTs end only this helper: the calling test goes on after a failure here.
void click(DataTableWidget* panel, QAction* action)
{
    QWidget* button = panel->findChild<QToolBar*>()->widgetForAction(action);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(action->isEnabled()) << action->text().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

// Describes the file in the words of an outside TIFF reader, so the check does not lean on the
// code that wrote it.
QByteArray tiffinfo(const QString& path)
{
    return LumistoTest::runOutside(QStringLiteral("tiffinfo"), {path}).out;
}

// A shown main window with one gel open.
struct GelWindow
{
    // Members are built in this order and destroyed in reverse: the home and the scripted dialogs
    // are there before the window is made, and the window goes while they and the folder still
    // exist.
    TemporaryHome home;
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    MainWindow window;
    // Stays null when the scan does not open, so a test that uses it asserts it first.
    ScanDataItem* gel = nullptr;

    explicit GelWindow(const QString& name = QStringLiteral("Gel"))
    {
        FKSettings().initDefaults();
        window.resize(1200, 800);
        window.show();
        window.processCommandLineParameters(writeGelScan(dir.path(), name));
        if (!window.documentWindows().isEmpty())
            gel = window.documentWindows().first()->document();
    }
    // Null for a name the window does not have; the callers use the result unchecked, so a renamed
    // action crashes the test.
    QAction* action(const char* name) { return window.findChild<QAction*>(QString::fromLatin1(name)); }
};

} // namespace

TEST(ExportCommands, AnalysisTableCopiesExportsAndOpensSpreadsheetsOnBothPages)
{
    GelWindow w;
    ASSERT_NE(w.gel, nullptr);
    OpenRecorder desktop;
    // The first page gets its rows from these lanes and the second from the volume added next;
    // each page needs content for its expected text to be found.
    LumistoTest::addLanesWithBands(*w.gel, {2, 1});
    w.gel->volumeController()->addVolume(LumistoTest::squareVolume(20, 20, 30), VolumeUndo::AddRectangle);
    w.action("actionDataTable")->trigger();
    DataTableWidget* panel = w.window.analysisTable();
    ASSERT_TRUE(panel->isVisible());

    struct Page
    {
        int tab;
        QString expected;
    };
    for (const Page& page : {Page{0, "Lane 1"}, Page{1, "Unknown"}}) {
        panel->tabBar()->setCurrentIndex(page.tab);
        // Emptied for each page, so that the second page cannot pass on what the first one copied.
        QApplication::clipboard()->clear();
        click(panel, panel->copyAction());
        const QMimeData* data = QApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->formats(), QStringList({"text/html", "text/plain"}));
        EXPECT_TRUE(QString::fromUtf8(data->data("text/plain")).contains(page.expected)) << page.tab;

        const QString path = w.dir.filePath(QStringLiteral("table%1.csv").arg(page.tab));
        w.dialogs.choose(path);
        click(panel, panel->exportAction());
        // The document's name in quotes, followed by two separators with nothing between them.
        EXPECT_TRUE(firstLine(path).startsWith("\"Gel\",,")) << firstLine(path).toStdString();
        EXPECT_EQ(FKSettings().diskLastSaveDir(), QDir(w.dir.path()).absolutePath());

        click(panel, panel->spreadsheetAction());
        // The recorder keeps what earlier pages opened: one workbook after page 0, two after page
        // 1, the last being this page's.
        ASSERT_EQ(desktop.opened.size(), page.tab + 1);
        const QStringList cells = LumistoTest::readWorkbookWithPython(desktop.opened.last());
        EXPECT_TRUE(cells.contains("A1=s:Gel")) << cells.join(' ').toStdString();
        EXPECT_FALSE(cells.filter("=n:").isEmpty()) << cells.join(' ').toStdString();
        EXPECT_TRUE(cells.filter(page.expected).size() > 0) << cells.join(' ').toStdString();
    }
    EXPECT_TRUE(w.dialogs.messages().isEmpty());
}

TEST(ExportCommands, ExportMenuFollowsTheActiveDocument)
{
    GelWindow w;
    ASSERT_NE(w.gel, nullptr);
    const char* const names[] = {"actionExport_Analysis",  "actionExport_for_PulseNet", "actionExportLBToExcel",
                                 "actionExportLBToCSV",    "actionExportVolToExcel",    "actionExportVolToCSV"};
    // Reads the six states in the order of the names above, which the expected lists below follow.
    auto enabled = [&] {
        QList<bool> states;
        for (const char* name : names)
            states << w.action(name)->isEnabled();
        return states;
    };
    QMenu* menu = w.window.findChild<QMenu*>(QStringLiteral("menuExport"));
    ASSERT_NE(menu, nullptr);
    // Emitting the signal stands in for opening the menu. It is repeated before each reading, as
    // the states are brought up to date when the menu is about to show.
    emit menu->aboutToShow();
    // A scan alone allows the two image exports; lanes then add the lane-and-band pair, and a
    // volume the volume pair.
    EXPECT_EQ(enabled(), QList<bool>({true, true, false, false, false, false}));
    LumistoTest::addLanesWithBands(*w.gel, {1});
    emit menu->aboutToShow();
    EXPECT_EQ(enabled(), QList<bool>({true, true, true, true, false, false}));
    w.gel->volumeController()->addVolume(LumistoTest::squareVolume(20, 20, 30), VolumeUndo::AddRectangle);
    emit menu->aboutToShow();
    EXPECT_EQ(enabled(), QList<bool>({true, true, true, true, true, true}));

    // The file commands write through the dialog facade.
    const QString lanes = w.dir.filePath("lanes.csv");
    w.dialogs.choose(lanes);
    // Taken after the earlier settings work and just before the trigger, so the difference counts
    // this export's writes alone.
    const quint64 settingsWrites = Settings::fileWriteCount();
    w.action("actionExportLBToCSV")->trigger();
    // Five characters: the three of the name and its two quotes.
    EXPECT_EQ(firstLine(lanes).left(5), "\"Gel\"");
    // What the export stored (the folder) reaches the settings file in one write.
    EXPECT_EQ(Settings::fileWriteCount() - settingsWrites, 1u);
    EXPECT_EQ(FKSettings().diskLastSaveDir(), w.dir.path());
    const QString volumes = w.dir.filePath("volumes.csv");
    w.dialogs.choose(volumes);
    w.action("actionExportVolToCSV")->trigger();
    EXPECT_EQ(firstLine(volumes).left(5), "\"Gel\"");
    // Cancelled: nothing written.
    w.dialogs.choose(QStringList());
    w.action("actionExportLBToCSV")->trigger();
    // The two are lanes.csv and volumes.csv from the exports above.
    EXPECT_EQ(QDir(w.dir.path()).entryList({"*.csv"}).size(), 2);

    // Queued ahead of closing, since the added lanes and volume changed the document and closing
    // may ask about it.
    w.dialogs.answer(QMessageBox::No);
    w.window.closeAllWindows();
    emit menu->aboutToShow();
    EXPECT_EQ(enabled(), QList<bool>({false, false, false, false, false, false}));
}

TEST(ExportCommands, AcceptedProposalsOfTheCsvAndTheReportsPdfAreTwoFiles)
{
    // A run by the user "j.smith" names its image after the user.
    for (const QString name : {QStringLiteral("Gel"), QStringLiteral("j.smith 2026-12-16 08hr 06min")}) {
        // A new window, home and folder for each name, so neither pass finds the other's files.
        GelWindow w(name);
        ASSERT_NE(w.gel, nullptr);
        // A name cut at its first dot would come out as "j" here and make the paths below wrong.
        ASSERT_EQ(w.gel->name(), name);
        LumistoTest::addLanesWithBands(*w.gel, {1});
        const QString quoted = QLatin1Char('"') + name + QLatin1Char('"');
        // Both propose the document's bare name in its folder.
        w.dialogs.acceptProposal();
        w.action("actionExportLBToCSV")->trigger();
        // The proposal carries no extension, so the export has to add one. The dot in "j.smith
        // ..." must not count as the start of a suffix.
        const QString csv = w.dir.filePath(name + QStringLiteral(".csv"));
        EXPECT_EQ(firstLine(csv).left(quoted.size()), quoted);

        // Only queued here: the function runs when showReport() below brings up its dialog. It
        // accepts the coming file proposal, then triggers the PDF action and closes the report as
        // rejected.
        w.dialogs.work([&](QDialog& dialog) {
            w.dialogs.acceptProposal();
            for (QAction* action : dialog.findChildren<QAction*>()) {
                if (action->text() == QStringLiteral("Print PDF"))
                    action->trigger();
            }
            return int(QDialog::Rejected);
        });
        w.window.documentWindows().first()->showReport();
        // The same bare path twice, once for the CSV and once for the PDF; only the added
        // extensions keep the two files apart.
        EXPECT_EQ(w.dialogs.fileProposals(), QStringList({w.dir.filePath(name), w.dir.filePath(name)}));
        EXPECT_TRUE(w.dialogs.messages().isEmpty()) << w.dialogs.lastText().toStdString();
        // Read again after the PDF was written: the CSV still begins with the name, so it was not
        // replaced.
        EXPECT_EQ(firstLine(csv).left(quoted.size()), quoted);
        QFile pdf(w.dir.filePath(name + QStringLiteral(".pdf")));
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
        EXPECT_TRUE(pdf.read(5) == "%PDF-");
        EXPECT_FALSE(QFileInfo::exists(w.dir.filePath(name)));
    }
}

// The folder of an open document was deleted: the lane-and-band CSV, the
// preview's PDF and the report's PDF start in the nearest folder above it
// that is there, not in the last save folder.
TEST(ExportCommands, WithTheDocumentsFolderDeletedTheCsvAndThePdfsStartAboveIt)
{
    GelWindow w;
    const QString project = w.dir.filePath(QStringLiteral("project"));
    const QString run = project + QStringLiteral("/run 3");
    ASSERT_TRUE(QDir().mkpath(run));
    // Opened beside the window's first gel, which stays in a folder that is not deleted; hence two
    // document windows, with the new one active.
    w.window.processCommandLineParameters(writeGelScan(run, QStringLiteral("Run")));
    ASSERT_EQ(w.window.documentWindows().size(), 2);
    DocumentWindow* window = w.window.activeDocumentWindow();
    ASSERT_EQ(window->document()->name(), QStringLiteral("Run"));
    LumistoTest::addLanesWithBands(*window->document(), {1});
    const QString exports = w.dir.filePath(QStringLiteral("exports"));
    ASSERT_TRUE(QDir().mkpath(exports));
    // An existing folder that would be a plausible start, so that falling back to it shows up in
    // the proposals.
    FKSettings().setDiskLastSaveDir(exports);
    // Only "run 3" goes. Its parent "project" stays and is the nearest folder left.
    ASSERT_TRUE(QDir(run).removeRecursively());

    emit w.window.findChild<QMenu*>(QStringLiteral("menuExport"))->aboutToShow();
    w.action("actionExportLBToCSV")->trigger();
    ImagePrintPreview(&w.window, false).printPDF();
    w.dialogs.work([](QDialog& report) {
        for (QAction* action : report.findChildren<QAction*>()) {
            if (action->text() == QStringLiteral("Print PDF"))
                action->trigger();
        }
        return int(QDialog::Rejected);
    });
    window->showReport();
    const QString above = QDir(project).filePath(QStringLiteral("Run"));
    // One proposal each from the CSV, the preview and the report, in the order they were called.
    EXPECT_EQ(w.dialogs.fileProposals(), (QStringList{above, above, above}));
    EXPECT_TRUE(w.dialogs.messages().isEmpty()) << w.dialogs.lastText().toStdString();
}

TEST(ExportCommands, ExportForAnalysisShowsTheNoticeThenWritesTiffFiles)
{
    GelWindow w;
    ASSERT_NE(w.gel, nullptr);
    FileIO* files = w.window.fileIO();
    const QString start = w.dir.filePath("start");
    QDir().mkpath(start);
    FKSettings().setDiskLastSaveDir(start);

    // Closed with Esc after ticking the box: no export, and the choice holds.
    w.dialogs.work([](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Export for Analysis");
        EXPECT_GE(dialog.findChild<QPlainTextEdit*>("plainTextEdit")->width(), 400);
        EXPECT_TRUE(dialog.findChild<QPlainTextEdit*>("plainTextEdit")->toPlainText().contains("16-bit TIFF"));
        EXPECT_FALSE(dialog.grab().isNull());
        QTest::mouseClick(dialog.findChild<QCheckBox*>("dontShowAgainCheckBox"), Qt::LeftButton);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        // Esc has already closed the dialog, so its own result is passed on instead of a chosen
        // one.
        return dialog.result();
    });
    files->exportForAnalysis();
    // The first notice, and no file dialog after it: Esc stopped the export although the ticked
    // box was stored.
    EXPECT_EQ(w.dialogs.dialogRunCount(), 1);
    EXPECT_EQ(w.dialogs.fileDialogCount(), 0);
    EXPECT_FALSE(FKSettings().showExportAnalysisWarning());

    // Ticked and unticked, then OK: the notice stays on; the save dialog is
    // cancelled, which keeps the last save folder.
    FKSettings().setShowExportAnalysisWarning(true);
    w.dialogs.work([](QDialog& dialog) {
        auto* box = dialog.findChild<QCheckBox*>("dontShowAgainCheckBox");
        QTest::mouseClick(box, Qt::LeftButton);
        // The second click undoes the first, so the dialog is accepted with the box clear.
        QTest::mouseClick(box, Qt::LeftButton);
        return int(QDialog::Accepted);
    });
    w.dialogs.choose(QStringList());
    files->exportForAnalysis();
    EXPECT_TRUE(FKSettings().showExportAnalysisWarning());
    EXPECT_EQ(w.dialogs.fileDialogCount(), 1);
    EXPECT_EQ(FKSettings().diskLastSaveDir(), start);

    // Turned off: straight to the save dialog; 16 bits per sample.
    FKSettings().setShowExportAnalysisWarning(false);
    const QString analysis = w.dir.filePath("analysis.tif");
    w.dialogs.choose(analysis);
    files->exportForAnalysis();
    // Still the two notices from the steps above; this export added none.
    EXPECT_EQ(w.dialogs.dialogRunCount(), 2);
    EXPECT_TRUE(tiffinfo(analysis).contains("Bits/Sample: 16")) << tiffinfo(analysis).constData();
    // Moved from "start" to the folder of the file just written, unlike after the cancelled
    // dialog.
    EXPECT_EQ(FKSettings().diskLastSaveDir(), QDir(w.dir.path()).absolutePath());

    // PulseNet never shows the notice and writes 8 bits per sample.
    FKSettings().setShowExportAnalysisWarning(true);
    const QString pulseNet = w.dir.filePath("pulse.tif");
    w.dialogs.choose(pulseNet);
    files->exportForPulseNet();
    EXPECT_EQ(w.dialogs.dialogRunCount(), 2);
    EXPECT_TRUE(tiffinfo(pulseNet).contains("Bits/Sample: 8")) << tiffinfo(pulseNet).constData();

    // A file that cannot be written is told with the document's name.
    w.dialogs.choose(w.dir.filePath("analysis.tif/x.tif"));
    // The chosen path treats analysis.tif, a file written above, as a folder, so nothing can be
    // created there.
    files->exportForPulseNet();
    ASSERT_EQ(w.dialogs.messages().size(), 1);
    EXPECT_TRUE(w.dialogs.lastText().startsWith("Unable to export 'Gel'.")) << w.dialogs.lastText().toStdString();

    // A picture named with the filter's suffix in upper case keeps that name
    // and is written in that format.
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString tif = w.dir.filePath("x.TIF");
    w.dialogs.choose(tif);
    EXPECT_TRUE(exportImageFile(picture, w.gel, &w.window));
    QFile written(tif);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Either byte order is a valid TIFF start. The length is given because the marks contain a
    // zero byte, at which a plain string would end.
    const QByteArray head = written.read(4);
    EXPECT_TRUE(head == QByteArray("II*\0", 4) || head == QByteArray("MM\0*", 4)) << head.toHex().constData();

    // Under the TIFF filter a name ending in another of the dialog's types
    // is written in that type; any other ending gets the filter's extension.
    const struct
    {
        // The name chosen in the dialog, the name expected on disk, and the first bytes that tell
        // the format. For example, "gel.v2" ends in no picture type and becomes "gel.v2.tif".
        const char* typed;
        const char* written;
        QByteArray head;
    } pictures[] = {
        {"gel.png", "gel.png", QByteArray("\x89PNG", 4)},
        {"gel.JPG", "gel.JPG", QByteArray("\xff\xd8\xff", 3)},
        {"gel.tiff", "gel.tiff", QByteArray("II*\0", 4)},
        {"gel.v2", "gel.v2.tif", QByteArray("II*\0", 4)},
    };
    for (const auto& c : pictures) {
        SCOPED_TRACE(c.typed);
        w.dialogs.choose(w.dir.filePath(c.typed));
        EXPECT_TRUE(exportImageFile(picture, w.gel, &w.window));
        QFile file(w.dir.filePath(c.written));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Reads as many bytes as the mark has, three for JPEG and four for the others; hex keeps a
        // failure readable.
        EXPECT_EQ(file.read(c.head.size()).toHex(), c.head.toHex());
    }
    EXPECT_FALSE(QFile::exists(w.dir.filePath("gel.png.tif")));

    // Without a document window neither export shows anything.
    w.window.closeAllWindows();
    // Remembered because the counts run on from the exports above; only a change from here on
    // matters.
    const int runs = w.dialogs.dialogRunCount();
    const int fileDialogs = w.dialogs.fileDialogCount();
    // Drops the "Unable to export" message from above, which would otherwise fail the last check.
    w.dialogs.clear();
    w.action("actionExport_Analysis")->trigger();
    w.action("actionExport_for_PulseNet")->trigger();
    EXPECT_EQ(w.dialogs.dialogRunCount(), runs);
    EXPECT_EQ(w.dialogs.fileDialogCount(), fileDialogs);
    EXPECT_TRUE(w.dialogs.messages().isEmpty());
}

