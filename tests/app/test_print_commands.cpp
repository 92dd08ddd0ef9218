// Printing from a document window: the preview's PDF output on a machine
// without a printer, a PDF that cannot be written, pictures of bounded size
// however far the overlays reach, and the 3-D page drawn off screen and
// printed.
#include "ScanFiles.h"
#include "ShownMainWindow.h"

#include "app/DocumentWindow.h"
#include "controllers/AnnotationController.h"
#include "document/AnnotationData.h"
#include "document/ScanDataItem.h"
#include "output/ImagePrintView.h"
#include "output/PrintPreview.h"
#include "output/SceneRendering.h"
#include "output/ToolkitPrintDialog.h"
#include "output/View3DPrintView.h"
#include "system/OsServices.h"
#include "views/View3DWidget.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QElapsedTimer>
#include <QImage>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Prints through a whole main window while a substitute printing system and scripted dialogs stand
// in for the desktop, then reads the resulting PDF files back with command line tools. A test
// picks the printer state, queues what the next dialog is to do, and triggers the command. The
// command has finished when the trigger returns, so dialog counts, messages and files are checked
// straight after. This helper gives a tool's standard output, or an empty string when the tool
// cannot start, takes over 60 seconds or exits with an error.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Takes the number from pdfinfo's "Pages:" line. A file that is missing or unreadable gives -1,
// which fails the tests' checks for exactly one page as well as for at least one.
int pdfPages(const QString& pdf)
{
    const QRegularExpressionMatch pages =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run(QStringLiteral("pdfinfo"), {pdf}));
    return pages.hasMatch() ? pages.captured(1).toInt() : -1;
}

// Writes a picture only when the environment variable names a folder. The result of saving is not
// looked at, so a screenshot cannot decide a test.
void keepScreenshot(QWidget& widget, const QString& name)
{
    if (!qEnvironmentVariableIsEmpty("LUMISTO_SCREENSHOT_DIR"))
        widget.grab().save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath(name));
}

// Opens the scan the way a path on the command line would be opened. The window returned is the
// last in the main window's list, or null when the list is empty, so callers assert on it before
// going on.
DocumentWindow* openGel(ShownMainWindow& f, const QString& name)
{
    f.window.processCommandLineParameters(writeGelScan(f.dir.path(), name));
    return f.window.documentWindows().isEmpty() ? nullptr : f.window.documentWindows().last();
}

// A printing system whose one printer is ready or in error, or that has no
// printer at all (the common Linux desktop).
class OnePrinterSystem : public OstrelNative::PrinterSystem
{
public:
    enum State { Ready, InError, NoPrinter };
    struct Handle : OstrelNative::PrinterHandle
    {
        explicit Handle(bool error) : mError(error) {}
        // Reading the status succeeds even for the printer in error: the trouble is carried in the
        // status value, not in the return value. The job list is left as it came.
        bool readStatus(uint32_t& status, std::vector<OstrelNative::PrinterJob>&) override
        {
            status = mError ? OstrelNative::PrinterStatusError : 0;
            return true;
        }
        bool mError;
    };
    // The object registers itself for the whole program, so it takes effect from its declaration
    // to the end of its scope.
    explicit OnePrinterSystem(State state) : mState(state) { OstrelNative::setPrinterSystem(this); }
    // This clears the registration and does not bring back an earlier one. Two of these objects
    // must therefore not overlap in one test, or the end of one would also switch off the other.
    ~OnePrinterSystem() override { OstrelNative::setPrinterSystem(nullptr); }
    std::wstring defaultPrinterName() override { return mState == NoPrinter ? L"" : L"lab"; }
    // The requested name is ignored: the state alone decides whether there is a handle, and
    // whether that handle reports an error.
    std::unique_ptr<OstrelNative::PrinterHandle> openPrinter(const std::wstring&) override
    {
        if (mState == NoPrinter)
            return nullptr;
        return std::make_unique<Handle>(mState == InError);
    }

private:
    State mState;
};

// Chooses "Print to File (PDF)" with the file in the toolkit's print dialog
// and presses its OK button, as a user would.
int printToFileIn(QDialog& dialog, const QString& file)
{
    // The toolkit's own object names are the only way to these widgets. If one of them is not
    // found the dialog counts as rejected, and the caller's check of the file then fails instead
    // of a null pointer being used.
    auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printers"));
    auto* fileName = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    if (!printers || !fileName || !buttons)
        return QDialog::Rejected;
    // The entry is looked up through the dialog's own translation, so it is found in whatever
    // language the toolkit shows it.
    printers->setCurrentIndex(printers->findText(QPrintDialog::tr("Print to File (PDF)")));
    fileName->setText(file);
    // The click runs the dialog's own OK handling before it returns, so the result read next is
    // the one that handling set.
    buttons->button(QDialogButtonBox::Ok)->click();
    return dialog.result();
}

} // namespace

// The print dialog's "..." button opens the program's one dialog, and the
// file chosen there prints into that file through the toolkit's PDF entry,
// even where a printer is listed after it.
TEST(PrintCommands, ThePrintDialogsFileButtonOpensOneDialogAndPrintsToFile)
{
    ShownMainWindow f;
    QPrinter printer;
    // With a file name set the printer is on PDF output before the dialog is built, so the entry
    // found current after showing can be taken as the PDF entry.
    printer.setOutputFileName(f.dir.filePath(QStringLiteral("before.pdf")));
    ToolkitPrintDialog dialog(&printer, &f.window);
    // The toolkit lists its printers when the dialog is shown.
    dialog.show();
    auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printers"));
    auto* button = dialog.findChild<QToolButton*>(QStringLiteral("fileBrowser"));
    auto* fileName = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
    ASSERT_TRUE(printers && button && fileName);
    const QString toFile = printers->currentText();
    ASSERT_FALSE(toFile.isEmpty());
    printers->addItem(QStringLiteral("Lab printer"));
    // The printer listed after the PDF entry is the current one: the file
    // chosen must take the PDF entry back.
    printers->setCurrentIndex(printers->count() - 1);
    ASSERT_EQ(printers->currentText(), QStringLiteral("Lab printer"));
    ASSERT_TRUE(button->isEnabled());
    const QString chosen = f.dir.filePath(QStringLiteral("chosen.pdf"));
    // The answer has to be queued before the click, because the click runs the file dialog to its
    // end.
    f.dialogs.choose(chosen);
    button->click();
    // One click must ask for one file. A second handler still connected to the button would show
    // up here as a second proposal.
    EXPECT_EQ(f.dialogs.fileProposals().size(), 1);
    EXPECT_EQ(fileName->text(), chosen);
    EXPECT_EQ(printers->currentText().toStdString(), toFile.toStdString());
}

// A default printer in error stops the command with a message before any dialog. A ready printer
// and no printer at all both lead to the preview.
TEST(PrintCommands, FilePrintAsksOnlyARealPrinterQueue)
{
    ShownMainWindow f;
    ASSERT_NE(openGel(f, QStringLiteral("Gel 1")), nullptr);
    QAction* print = f.window.findChild<QAction*>(QStringLiteral("actionPrint"));
    ASSERT_NE(print, nullptr);
    ASSERT_TRUE(print->isEnabled());
    {
        // The inner scope removes this printing system before the loop below registers its own.
        OnePrinterSystem broken(OnePrinterSystem::InError);
        print->trigger();
    }
    EXPECT_EQ(f.dialogs.dialogRunCount(), 0);
    ASSERT_EQ(f.dialogs.messages().size(), 1);
    EXPECT_EQ(f.dialogs.messages().first().title, QStringLiteral("Print Error"));
    EXPECT_EQ(f.dialogs.lastText(), QStringLiteral("Unable to connect to printer []"));

    // A ready printer, or none at all: the preview opens (without a printer
    // it still writes PDF files).
    for (OnePrinterSystem::State state : {OnePrinterSystem::Ready, OnePrinterSystem::NoPrinter}) {
        // A fresh title for each state keeps the second pass from succeeding on the title left by
        // the first.
        QString title;
        f.dialogs.work([&title](QDialog& dialog) {
            title = dialog.windowTitle();
            return int(QDialog::Rejected);
        });
        OnePrinterSystem printers(state);
        print->trigger();
        EXPECT_EQ(title, QStringLiteral("Image Print Preview: Gel 1")) << state;
    }
    // Both dialogs come from the loop, one for each state, and the single message is still the one
    // from the printer in error.
    EXPECT_EQ(f.dialogs.dialogRunCount(), 2);
    EXPECT_EQ(f.dialogs.messages().size(), 1);
}

// One preview is used three times in a row: a PDF that succeeds, a PDF that fails, and the print
// dialog. The last step also shows that the preview still prints after a failure.
TEST(PrintCommands, WithoutAnyPrinterThePreviewWritesPdfFilesAndReportsOneItCannotWrite)
{
    ShownMainWindow f;
    OnePrinterSystem none(OnePrinterSystem::NoPrinter);
    ASSERT_NE(openGel(f, QStringLiteral("Gel 1")), nullptr);
    QPrinter* printer = f.window.printer();
    // Noted before anything is printed, to compare with the format after the failed file.
    const QPrinter::OutputFormat format = printer->outputFormat();

    const QString pdf = f.dir.filePath(QStringLiteral("Gel 1.pdf"));
    const QString printed = f.dir.filePath(QStringLiteral("printed.pdf"));
    const QString unwritable = f.dir.filePath(QStringLiteral("no such folder/Gel 1.pdf"));
    QString title;
    f.dialogs.work([&](QDialog& dialog) {
        // The cast is unchecked and relies on File Print opening the image preview. The events
        // processed next let the preview paint before it is grabbed.
        auto& preview = static_cast<PrintPreview&>(dialog);
        title = preview.windowTitle();
        QApplication::processEvents();
        keepScreenshot(preview, QStringLiteral("image-print-preview.png"));
        for (const QString& file : {pdf, unwritable}) {
            f.dialogs.choose(file);
            preview.action(QStringLiteral("Print to PDF..."))->trigger();
        }
        // The print dialog's file choice writes the file too.
        f.dialogs.work([&](QDialog& printDialog) {
            EXPECT_EQ(printDialog.windowTitle(), QStringLiteral("Print Image"));
            return printToFileIn(printDialog, printed);
        });
        preview.action(QStringLiteral("&Print..."))->trigger();
        return int(QDialog::Rejected);
    });
    f.window.findChild<QAction*>(QStringLiteral("actionPrint"))->trigger();
    EXPECT_EQ(title, QStringLiteral("Image Print Preview: Gel 1"));

    ASSERT_TRUE(QFileInfo::exists(pdf)) << f.dialogs.lastText().toStdString();
    const QString text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Gel 1"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Printed: ")));
    EXPECT_TRUE(text.contains(QStringLiteral("Page 1 of 1")));
    EXPECT_TRUE(text.contains(QStringLiteral("Location: ")));
    EXPECT_EQ(pdfPages(pdf), 1);
    EXPECT_EQ(pdfPages(printed), 1);
    // No half-written file is left beside them.
    EXPECT_EQ(QDir(f.dir.path()).entryList({QStringLiteral("*.pdf*")}, QDir::Files | QDir::Hidden).size(), 2);

    // The folder that does not exist: reported, and the printer is back on its output.
    ASSERT_EQ(f.dialogs.messages().size(), 1);
    EXPECT_EQ(f.dialogs.messages().last().title, QStringLiteral("Print Error"));
    EXPECT_EQ(f.dialogs.lastText(), QStringLiteral("Unable to save '%1'.\nNo such file or directory").arg(unwritable));
    EXPECT_EQ(printer->outputFormat(), format);
    EXPECT_TRUE(printer->outputFileName().isEmpty());
}

TEST(PrintCommands, PicturesOnThePageStayBoundedHoweverFarTheOverlaysReach)
{
    ShownMainWindow f;
    OnePrinterSystem none(OnePrinterSystem::NoPrinter);
    const auto open = [&f](const QString& path) {
        f.window.processCommandLineParameters(path);
        return f.window.documentWindows().isEmpty() ? nullptr : f.window.documentWindows().last();
    };
    struct Case
    {
        const char* name;
        // Opening is put off until the loop reaches the case, so each document is opened just
        // before its own measurements.
        std::function<DocumentWindow*()> open;
    };
    const Case cases[] = {
        {"corpus", [&] {
             // A 16 x 12 image whose lane labels and text reach about ten times past it.
             const QString copy = f.dir.filePath(QStringLiteral("analysed.scn"));
             // The test works on a copy, so the corpus file itself is never opened by the program.
             QFile::copy(QStringLiteral(LUMISTO_CORPUS_DIR "/analysed.scn"), copy);
             return open(copy);
         }},
        {"long text", [&] {
             LumistoTest::SyntheticGelOptions options;
             options.width = 60;
             options.height = 45;
             DocumentWindow* window = open(writeGelScan(f.dir.path(), QStringLiteral("crop"), options, 30.0f, 22.5f));
             if (window) {
                 AnnotationData text(-1);
                 // Two hundred wide letters on an image only 60 pixels across make the overlay
                 // reach far beyond the picture.
                 text.setText(QString(200, QLatin1Char('W')));
                 text.setTextPoint(QPointF(5.0, 30.0));
                 window->document()->annotationController()->createAnnotation(text, false);
             }
             return window;
         }},
        {"gel", [&] {
             LumistoTest::SyntheticGelOptions options;
             options.width = 640;
             options.height = 480;
             options.laneCount = 6;
             return open(writeGelScan(f.dir.path(), QStringLiteral("gel"), options, 160.0f, 120.0f));
         }},
    };
    for (const Case& c : cases) {
        DocumentWindow* window = c.open();
        ASSERT_NE(window, nullptr) << c.name;
        // The record outlives a document, so without the reset a large picture from one case would
        // count in the next. Resetting after the window is open also leaves out anything drawn
        // while opening.
        SceneRendering::resetLargestPicturePixels();
        const QString fromPreview = f.dir.filePath(QStringLiteral("%1 preview.pdf").arg(c.name));
        const QString printed = f.dir.filePath(QStringLiteral("%1 printed.pdf").arg(c.name));
        f.dialogs.work([&](QDialog& dialog) {
            auto& preview = static_cast<PrintPreview&>(dialog);
            auto* view = static_cast<ImagePrintView*>(preview.view());
            EXPECT_FALSE(view->placedImageRect().isEmpty()) << c.name;
            EXPECT_TRUE(view->printerHolder().pageRect().contains(view->placedImageRect())) << c.name;
            f.dialogs.choose(fromPreview);
            preview.action(QStringLiteral("Print to PDF..."))->trigger();
            return int(QDialog::Rejected);
        });
        window->printWithPreview(false);
        // Straight to the print dialog, which chooses a file.
        f.dialogs.work([&](QDialog& dialog) { return printToFileIn(dialog, printed); });
        // The second argument asks for the print dialog; the test of a run without a printer
        // passes false there and expects no dialog.
        window->printImage(false, true);

        const int64_t largest = SceneRendering::largestPicturePixels();
        // Without this check the upper limit below would also hold if no picture had been recorded
        // at all. The value covers both the preview's output and the direct print.
        EXPECT_GT(largest, 0) << c.name;
        EXPECT_LE(largest, SceneRendering::kMaxRenderedPixels) << c.name;
        for (const QString& file : {fromPreview, printed})
            EXPECT_EQ(pdfPages(file), 1) << file.toStdString();
        EXPECT_TRUE(f.dialogs.messages().isEmpty()) << c.name << ": " << f.dialogs.lastText().toStdString();
    }
}

// Two dialogs are nested here: the handler for the print dialog is queued while the report dialog
// is open, and must be in place before the Print action is triggered.
TEST(PrintCommands, WithoutAnyPrinterTheReportsPrintDialogWritesTheChosenFile)
{
    ShownMainWindow f;
    OnePrinterSystem none(OnePrinterSystem::NoPrinter);
    DocumentWindow* window = openGel(f, QStringLiteral("Gel 1"));
    ASSERT_NE(window, nullptr);
    const QString pdf = f.dir.filePath(QStringLiteral("report.pdf"));
    f.dialogs.work([&](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), QStringLiteral("ReportDialog"));
        f.dialogs.work([&](QDialog& printDialog) {
            EXPECT_EQ(printDialog.windowTitle(), QStringLiteral("Print Report"));
            return printToFileIn(printDialog, pdf);
        });
        for (QAction* action : dialog.findChildren<QAction*>()) {
            if (action->text() == QStringLiteral("&Print"))
                action->trigger();
        }
        return int(QDialog::Rejected);
    });
    window->showReport();
    EXPECT_EQ(f.dialogs.dialogRunCount(), 2);
    EXPECT_TRUE(f.dialogs.messages().isEmpty()) << f.dialogs.lastText().toStdString();
    // The number of pages depends on the report's content, so only a readable file with at least
    // one page is required.
    EXPECT_GE(pdfPages(pdf), 1);
    EXPECT_TRUE(f.window.printer()->outputFileName().isEmpty());
}

TEST(PrintCommands, ARunThatPrintsItsOutputWithoutAnyPrinterSaysSoOnceAndKeepsTheDocument)
{
    ShownMainWindow f;
    OnePrinterSystem none(OnePrinterSystem::NoPrinter);
    DocumentWindow* window = openGel(f, QStringLiteral("Gel 1"));
    ASSERT_NE(window, nullptr);
    // What a protocol run does at its end for the image and for the report.
    window->printImage(false, false);
    window->printReport(true);
    // One message for each of the two calls. Neither may fall back on a dialog or a PDF file, and
    // the document stays open.
    ASSERT_EQ(f.dialogs.messages().size(), 2);
    for (const auto& message : f.dialogs.messages())
        EXPECT_EQ(message.text, QStringLiteral("No printer is configured."));
    EXPECT_EQ(f.dialogs.dialogRunCount(), 0);
    EXPECT_EQ(f.window.documentWindows().size(), 1);
    EXPECT_EQ(QDir(f.dir.path()).entryList({QStringLiteral("*.pdf*")}, QDir::Files | QDir::Hidden).size(), 0);
}

TEST(PrintCommands, TheThreeDPageIsDrawnOffScreenAndPrinted)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an OpenGL display (the test script runs the suites under xvfb-run)";
    ShownMainWindow f;
    DocumentWindow* window = openGel(f, QStringLiteral("Gel 1"));
    ASSERT_NE(window, nullptr);
    for (QAction* action : window->toolBar()->actions()) {
        if (action->text() == QStringLiteral("3D"))
            action->trigger();
    }
    View3DWidget* view = window->view3D();
    ASSERT_NE(view, nullptr);
    // The fade must be over and the view must have a size before the test replaces that size and
    // has the page drawn.
    ASSERT_TRUE(waitFor([view] { return !view->isFadingIn() && view->fade() == 1.0 && view->viewportWidth > 0; }));

    // A printable area 7.8 inches wide at 600 dpi.
    QPrinter* printer = f.window.printer();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setPageSize(QPageSize(QSizeF(8.3, 11.7), QPageSize::Inch, QString(), QPageSize::ExactMatch));
    printer->setPageMargins(QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
    printer->setResolution(600);
    // The real size is kept so that it can be put back before the on-screen preview at the end.
    const QSize shown(view->viewportWidth, view->viewportHeight);
    // The size the view last drew at decides the picture's shape.
    view->viewportWidth = 800;
    view->viewportHeight = 600;
    View3DPrintView page(&f.window, view, QStringLiteral("3D Print: Gel 1"), 0);
    // The printable width is 7.8 x 600 = 4680 dots, and the picture is a quarter of that, 1170
    // pixels wide. The 800 x 600 shape then gives 1170 x 600 / 800 = 877.5, cut to 877.
    EXPECT_EQ(page.renderedSize(), QSize(1170, 877));
    // Drawing off screen must leave the view as it was, both its size and its background colour.
    EXPECT_EQ(QSize(view->viewportWidth, view->viewportHeight), QSize(800, 600));
    EXPECT_EQ(view->background, QColor(Qt::gray));
    view->viewportWidth = shown.width();
    view->viewportHeight = shown.height();

    const QString pdf = f.dir.filePath(QStringLiteral("relief.pdf"));
    page.printerHolder().printToFile(pdf);
    ASSERT_EQ(page.print(), PrintView::Printed);
    EXPECT_EQ(pdfPages(pdf), 1);
    const QString prefix = f.dir.filePath(QStringLiteral("relief"));
    // With -singlefile the tool adds no page number, so the picture is the prefix plus ".png". If
    // the tool fails the image stays null and the assertion below stops the test.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-png"),
                                     QStringLiteral("-singlefile"), pdf, prefix});
    const QImage paper(prefix + QStringLiteral(".png"));
    ASSERT_FALSE(paper.isNull());
    // Where the surface lies the page is drawn on; below it the paper is white.
    const QRectF device = page.placedRect().translated(-page.printerHolder().paperRect().topLeft());
    // The paper picture has 30 pixels to the inch against the printer's 600 dots, so 20 dots make
    // one pixel and a width of 4680 dots becomes 234 pixels.
    const QRect surface(QPointF(device.left() * 30 / 600 + 0.25 * 30, device.top() * 30 / 600 + 0.25 * 30).toPoint(),
                        (device.size() * 30 / 600).toSize());
    int drawn = 0, samples = 0;
    // Staying a few pixels inside the edge keeps rounding in the conversion from bringing the
    // white border into the count.
    for (int y = surface.top() + 2; y < surface.bottom() - 2; ++y) {
        for (int x = surface.left() + 2; x < surface.right() - 2; ++x) {
            ++samples;
            // A pixel counts as drawn when its lightness is under 235 of 255, so white paper and
            // very faint shades do not count.
            drawn += QColor(paper.pixel(x, y)).lightness() < 235;
        }
    }
    EXPECT_GT(samples, 0);
    EXPECT_GT(drawn, samples / 10) << drawn << " of " << samples;
    int belowDrawn = 0;
    // One row across the full width is read at nine tenths of the height: on a picture 351 pixels
    // high that is row 315.
    for (int x = 0; x < paper.width(); ++x)
        belowDrawn += QColor(paper.pixel(x, paper.height() * 9 / 10)).lightness() < 235;
    EXPECT_EQ(belowDrawn, 0);

    f.dialogs.work([&](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("3D View Print Preview"));
        QApplication::processEvents();
        keepScreenshot(dialog, QStringLiteral("3d-print-preview.png"));
        return int(QDialog::Rejected);
    });
    // The same call opens the image preview in the test of bounded pictures; with the 3-D view
    // showing it has to open the 3-D one. It is the only dialog of this test, as the page above
    // was printed without asking.
    window->printWithPreview(false);
    EXPECT_EQ(f.dialogs.dialogRunCount(), 1);
}
