/*
 * Builds whole reports with ReportMaker on synthetic gels and checks the preview, the printed
 * document, the PDF file and the errors. Options travel through the settings store: a test saves
 * them with storeSettings() first and then constructs or rebuilds the report, so that order
 * matters. ReportFixture supplies the surroundings, with scripted dialogs and a window that owns
 * the printer. OnePrinterSystem is added only where the state of a print queue matters.
 */
#include "output/ReportDialog.h"
#include "output/ReportElement_PageBreak.h"
#include "output/ReportElement_ImageFmt.h"
#include "output/ReportElement_PageStart.h"
#include "output/ReportElement_Text.h"
#include "output/ReportMaker.h"
#include "output/PdfSaveFile.h"

#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"
#include "controllers/VolumeController.h"
#include "model/LaneFrame.h"
#include "protocols/ProtocolSettings.h"
#include "settings/FKSettings.h"
#include "settings/ReportSettings.h"
#include "system/OsServices.h"

#include "../document/DocumentFixtures.h"
#include "../results/TableFixtures.h"
#include "OutsideReaders.h"
#include "FakeApplicationWindow.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include <QFileInfo>
#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// A printing system of one default printer whose state a test sets.
class OnePrinterSystem : public OstrelNative::PrinterSystem
{
public:
    class Handle : public OstrelNative::PrinterHandle
    {
    public:
        explicit Handle(uint32_t status) : mStatus(status) {}
        // The read itself succeeds and the job list is left untouched, so the outcome of a print
        // depends on the status value alone.
        bool readStatus(uint32_t& status, std::vector<OstrelNative::PrinterJob>&) override
        {
            status = mStatus;
            return true;
        }

    private:
        uint32_t mStatus;
    };

    // Installs itself as the printer system for the whole process and is removed again by the
    // destructor. Two at once would get in each other's way, since the first one destroyed clears
    // the setting for both.
    OnePrinterSystem() { OstrelNative::setPrinterSystem(this); }
    ~OnePrinterSystem() override { OstrelNative::setPrinterSystem(nullptr); }
    std::wstring defaultPrinterName() override { return defaultName; }
    // The handle copies the status at the moment of opening, so a change made by a test reaches
    // only handles opened later. The requested name is ignored.
    std::unique_ptr<OstrelNative::PrinterHandle> openPrinter(const std::wstring&) override
    {
        return std::make_unique<Handle>(status);
    }
    uint32_t status = 0;
    // Clearing the name stands for a machine with no default printer.
    std::wstring defaultName = L"lab";
};

// A main window with a printer of its own that writes PDF, as on a machine
// without a printing system.
class ReportWindow : public LumistoTest::FakeApplicationWindow
{
public:
    ReportWindow() { mPrinter.setOutputFormat(QPrinter::PdfFormat); }
    // The same printer is returned on every call and stays owned by the window. That lets a test
    // set a document name or output file on it and later see whether the report put it back.
    QPrinter* printer() override { return &mPrinter; }

private:
    QPrinter mPrinter{QPrinter::HighResolution};
};

// Spreads the lanes evenly, with centres at (i + 0.5) / lanes of the width: two lanes stand at
// 0.25 and 0.75. The rectangle is chosen to fit the 200 x 150 gel of plainGel().
OstrelNative::LaneFrame frameOf(int32_t id, int lanes)
{
    OstrelNative::LaneFrame frame(OstrelNative::RectF(10, 10, 190, 140));
    frame.setId(id);
    for (int i = 0; i < lanes; ++i)
        frame.addLane(100 + i, (i + 0.5) / lanes, (i + 0.5) / lanes, 8);
    // Numbers are given from 1 once the lanes are in the frame. They are the numbers that the
    // report headings and the lane list refer to, unlike the ids, which start at 100.
    for (int i = 0; i < lanes; ++i)
        frame.lanes()[i]->setNumber(i + 1);
    return frame;
}

// The angle brackets in the name would vanish from the report if it were read as markup, so they
// must come through to the title unchanged.
std::unique_ptr<ScanDataItem> plainGel()
{
    LumistoTest::SyntheticGelOptions options;
    options.width = 200;
    options.height = 150;
    auto document = LumistoTest::documentOnGel(options);
    document->setName(QStringLiteral("Gel <1>"));
    return document;
}

// Applies the change to a newly constructed ReportSettings and saves the whole object. Callers
// that want the gel image off say so again in their own change instead of counting on an earlier
// call. A report that already exists needs rebuild() to follow.
void storeSettings(const std::function<void(ReportSettings&)>& change)
{
    ReportSettings settings;
    change(settings);
    FKSettings store;
    settings.save(store);
}

// Counts tables directly under the root frame; one nested inside another table would not add to
// the result.
int tableCount(QTextDocument* document)
{
    int tables = 0;
    for (QTextFrame* frame : document->rootFrame()->childFrames())
        tables += qobject_cast<QTextTable*>(frame) ? 1 : 0;
    return tables;
}

// Counts the blocks that ask for a page break after themselves. The policy is a set of flags, so
// the bit is tested instead of comparing the whole value.
int pageBreaks(QTextDocument* document)
{
    int breaks = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        breaks += (block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter) ? 1 : 0;
    return breaks;
}

// Members are constructed in the order written and destroyed in reverse, so the temporary home
// exists before the dialogs, window and document and outlasts them. Keep it first.
struct ReportFixture
{
    TemporaryHome home;
    ScriptedDialogs dialogs;
    ReportWindow window;
    std::unique_ptr<ScanDataItem> document = plainGel();

    ReportFixture()
    {
        // The defaults are written before the change below, so that the disabled gel image is
        // stored on top of them.
        FKSettings().initDefaults();
        // The gel image needs a document window; these tests look at the rest.
        storeSettings([](ReportSettings& s) { s.showGelImage = false; });
    }
};

} // namespace

TEST(ReportMaker, TitleIsTheProtocolsOrTheDocumentNameAsText)
{
    ReportFixture f;
    {
        // Without a protocol the title is made from the document name, and the report owns a
        // protocol itself. The inner scope ends this report before another is built on the same
        // document.
        ReportMaker report(f.document.get(), nullptr, nullptr, nullptr);
        const QString text = report.previewDocument(nullptr)->toPlainText();
        EXPECT_TRUE(text.contains(QStringLiteral("Image Report: Gel <1>\n"))) << text.toStdString();
        EXPECT_TRUE(report.ownsProtocol());
    }
    // Declared before the report that points to it, so it is destroyed after the report.
    ProtocolSettings protocol(2);
    protocol.setReportTitle(QStringLiteral("Blot & <i>run</i>"));
    ReportMaker report(f.document.get(), nullptr, &protocol, nullptr);
    const QString text = report.previewDocument(nullptr)->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Blot & <i>run</i>\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("Image Report")));
}

TEST(ReportMaker, ProgressStepsCountTheLanes)
{
    ReportFixture f;
    struct Case
    {
        QList<int> frames;
        int steps;
    };
    // The total is 19 fixed steps plus one for each lane of all frames: none gives 19, 5 + 9 gives
    // 19 + 14 = 33, and 12 + 10 gives 19 + 22 = 41. A new fixed step in the report changes all
    // three numbers.
    const Case cases[] = {{{}, 19}, {{5, 9}, 33}, {{12, 10}, 41}};
    for (const Case& c : cases) {
        auto document = plainGel();
        for (int i = 0; i < c.frames.size(); ++i)
            document->laneAndBandManager()->mAddLaneFrame(frameOf(i, c.frames[i]));
        ReportMaker report(document.get(), nullptr, nullptr, nullptr);
        EXPECT_DOUBLE_EQ(report.progressIncrement(), 1.0 / c.steps) << c.steps;
    }
}

TEST(ReportMaker, NotesAndVolumesAloneAreNothingToPrint)
{
    ReportFixture f;
    storeSettings([](ReportSettings& s) {
        s.showGelImage = s.showAcquisitionInfo = s.showImageInfo = s.showAnalysisSettings = false;
        s.showAnalysisTable = false;
        s.showNotes = s.showVolumeTable = true;
    });
    // The document has notes, but the test adds no volumes although their table is switched on.
    // Notes by themselves must not count as content for a print.
    f.document->setDescription(QStringLiteral("Stained <b>overnight</b>"));
    ReportMaker report(f.document.get(), nullptr, nullptr, nullptr);
    QString error;
    EXPECT_FALSE(report.print(false, error, nullptr, nullptr));
    EXPECT_EQ(error, QStringLiteral("Nothing to print. Please check report options."));
    // The preview still shows the notes, as typed.
    EXPECT_TRUE(report.previewDocument(nullptr)->toPlainText().contains(QStringLiteral("Stained <b>overnight</b>")));
}

TEST(ReportMaker, PreviewIsFormattedOnceUntilRebuilt)
{
    ReportFixture f;
    ReportMaker report(f.document.get(), nullptr, nullptr, nullptr);
    QTextDocument* preview = report.previewDocument(nullptr);
    // The revision of a QTextDocument grows with each edit, so an unchanged number shows that the
    // second call returned the finished preview without writing it again.
    const int revision = preview->revision();
    EXPECT_EQ(report.previewDocument(nullptr), preview);
    EXPECT_EQ(preview->revision(), revision);
    storeSettings([](ReportSettings& s) {
        s.showGelImage = false;
        s.showImageInfo = false;
    });
    // The stored settings take effect here. The test goes on using the old preview pointer
    // afterwards, so rebuild() has to refill the same document and not replace it.
    report.rebuild(nullptr);
    EXPECT_NE(report.previewDocument(nullptr)->revision(), revision);
    EXPECT_FALSE(preview->toPlainText().contains(QStringLiteral("Image Information")));
    // About 20 mm of screen pixels around the page.
    const qreal dpi = f.window.logicalDpiY();
    // At 96 dots per inch this is 96 * 0.7874029 = 75.59, rounded to 76 pixels.
    EXPECT_EQ(preview->rootFrame()->frameFormat().margin(), std::lround(float(dpi) * 0.7874029f));
    EXPECT_FALSE(preview->isUndoRedoEnabled());
}

TEST(ReportMaker, PageBreaksOnlyWhenEachLaneHasItsPage)
{
    ReportFixture f;
    // Both values run through the same steps, so the differences below come from this setting
    // alone.
    for (bool perPage : {false, true}) {
        storeSettings([perPage](ReportSettings& s) {
            s.showGelImage = false;
            s.showOneLanePerPage = perPage;
        });
        ReportMaker report(f.document.get(), nullptr, nullptr, nullptr);
        QTextDocument document;
        QTextCursor cursor(&document);
        // Taken from the document as created, since an empty QTextDocument already has one block.
        const int before = document.blockCount();
        // The two page elements are given the report and follow its per-page setting. When it is
        // off they add no block, leaving only the text's; when it is on they add two between them,
        // making three with the text.
        ReportElement_PageBreak(&report).render(cursor, nullptr);
        ReportElement_PageStart(&report).render(cursor, nullptr);
        ReportElement_Text(QStringLiteral("next"), 10, false, false).render(cursor, nullptr);
        EXPECT_EQ(pageBreaks(&document), perPage ? 1 : 0);
        EXPECT_EQ(document.blockCount(), before + (perPage ? 3 : 1));
    }
}

TEST(ReportMaker, PdfNeedsNoPrinterAndLeavesThePrinterAsItWas)
{
    ReportFixture f;
    QTemporaryDir dir;
    QPrinter* printer = f.window.printer();
    // Puts the printer in a known state, with no output file and a recognisable document name, so
    // that any value left over from the PDF run can be told apart.
    printer->setOutputFileName(QString());
    printer->setDocName(QStringLiteral("before"));
    const QPrinter::OutputFormat format = printer->outputFormat();
    ReportMaker report(f.document.get(), nullptr, nullptr, nullptr);

    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    QString error;
    EXPECT_TRUE(report.printPdf(path, nullptr, 0.5, &error)) << error.toStdString();
    // A size above 1000 bytes rules out an empty file or a bare header. The folder listing further
    // down includes hidden files, so a temporary file left beside the report would be found too.
    EXPECT_GT(QFileInfo(path).size(), 1000);
    EXPECT_EQ(printer->outputFormat(), format);
    EXPECT_TRUE(printer->outputFileName().isEmpty());
    EXPECT_EQ(printer->docName(), QStringLiteral("before"));
    // Only the report is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("report.pdf")});

    // A folder that cannot take the file: an error, no file, the printer as it was.
    const QString missing = dir.filePath(QStringLiteral("gone/report.pdf"));
    // The folder named gone is never created, so the file cannot be opened. The error has to name
    // the full path and give the system's reason.
    EXPECT_FALSE(report.printPdf(missing, nullptr, 0.5, &error));
    EXPECT_EQ(error, QStringLiteral("Unable to save '%1'.\nNo such file or directory").arg(missing));
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_TRUE(printer->outputFileName().isEmpty());
}

TEST(ReportMaker, LaneListChoosesTheLaneTables)
{
    ReportFixture f;
    f.document->laneAndBandManager()->mAddLaneFrame(frameOf(0, 6));
    storeSettings([](ReportSettings& s) {
        // With the other sections off, the tables left in the preview are those of the lanes,
        // which is what lets the count of two at the end stand for lanes 3 and 4.
        s.showGelImage = s.showAcquisitionInfo = s.showImageInfo = s.showAnalysisSettings = false;
        s.showLaneProfile = s.showLaneAnalysisSettings = false;
        // The list of lane numbers, separated by spaces, counts only while the option for all lane
        // tables is off.
        s.showAllLaneTables = false;
        s.laneTables = QStringLiteral("3 4");
    });
    ReportMaker report(f.document.get(), nullptr, nullptr, nullptr);
    QTextDocument* preview = report.previewDocument(nullptr);
    const QString text = preview->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Lane 3\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Lane 4\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("Lane 2\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("Lane 5\n")));
    EXPECT_EQ(tableCount(preview), 2);
}

TEST(ReportMaker, GelImageIsPrintedAtFullResolutionOnItsLongerSide)
{
    ReportFixture f;
    storeSettings([](ReportSettings& s) { s.showGelImage = true; });
    struct Case
    {
        int width, height;
        QSizeF printed;
    };
    // The longer side is brought to 600 and the other follows in proportion: 1200 x 300 is halved
    // to 600 x 150, while 240 x 240 is enlarged to 600 x 600.
    const Case cases[] = {{1200, 300, {600, 150}}, {300, 1200, {150, 600}}, {240, 240, {600, 600}}};
    for (const Case& c : cases) {
        LumistoTest::SyntheticGelOptions options;
        options.width = c.width;
        options.height = c.height;
        options.laneCount = 2;
        auto document = LumistoTest::documentOnGel(options);
        ProtocolSettings protocol(2);
        ReportMaker report(document.get(), nullptr, &protocol, nullptr);
        // These point at elements held by the report and are used only while it exists. If a list
        // had several images, the loops would keep the last one.
        const ReportElement_ImageFmt* printed = nullptr;
        const ReportElement_ImageFmt* preview = nullptr;
        for (ReportElementIF* element : report.printElements()) {
            if (auto* image = dynamic_cast<ReportElement_ImageFmt*>(element))
                printed = image;
        }
        for (ReportElementIF* element : report.previewElements()) {
            if (auto* image = dynamic_cast<ReportElement_ImageFmt*>(element))
                preview = image;
        }
        ASSERT_NE(printed, nullptr);
        ASSERT_NE(preview, nullptr);
        // Print and preview use different resource names, which keeps their differently sized
        // versions of the gel image apart.
        EXPECT_EQ(printed->resourceName(), QUrl(QStringLiteral("ImgReportPrn_MainImageResource")));
        EXPECT_EQ(preview->resourceName(), QUrl(QStringLiteral("ImgReportPrv_MainImageResource")));
        // This is the size at which the image is laid out. The check of the image's own width
        // further down makes sure that its pixels were not reduced to match.
        EXPECT_NEAR(printed->imageFormat().width(), c.printed.width(), 1.0) << c.width;
        EXPECT_NEAR(printed->imageFormat().height(), c.printed.height(), 1.0) << c.width;
        EXPECT_EQ(printed->sectionId(), 1);
        // The preview fits 600 pixels, enlarged when smaller.
        const QSize shown = preview->image().size();
        EXPECT_NEAR(std::max(shown.width(), shown.height()), 600, 3) << c.width;
        EXPECT_GE(printed->image().width(), c.width);
        // A document never saved has no path: its caption is an empty line.
        EXPECT_TRUE(report.previewDocument(nullptr)->toPlainText().contains(QStringLiteral("\n\n")));
    }
}

TEST(ReportMaker, OnlyAPrintToAPrinterQueueAsksThePrinterAndAFileIsAlwaysWritten)
{
    ReportFixture f;
    // Replaces the printer system until the end of the test; its status and name are changed
    // between the prints below.
    OnePrinterSystem printers;
    QTemporaryDir dir;
    QPrinter* printer = f.window.printer();
    printer->setOutputFileName(QString());
    printer->setDocName(QStringLiteral("before"));
    ReportMaker report(f.document.get(), nullptr, nullptr, nullptr);
    QString error;

    // A cancelled print dialog is no fault and prints nothing.
    EXPECT_TRUE(report.print(true, error, nullptr, nullptr));
    EXPECT_EQ(f.dialogs.dialogRunCount(), 1);

    // To paper: the queue in trouble stops the print; no queue at all says so.
    printers.status = OstrelNative::PrinterStatusOffline;
    EXPECT_FALSE(report.print(false, error, nullptr, nullptr));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Unable to print to printer ["))) << error.toStdString();
    printers.defaultName.clear();
    // The queue is still marked offline here, but without a default name there is no queue to ask,
    // so the message about a missing printer comes instead.
    EXPECT_FALSE(report.print(false, error, nullptr, nullptr));
    EXPECT_EQ(error, QStringLiteral("No printer is configured."));

    // A file chosen in the print dialog is written whatever the printers,
    // whole, and only for this print.
    const QString output = dir.filePath(QStringLiteral("chosen.pdf"));
    // Plays the part of the user, who picks an output file and accepts. The cast relies on the
    // print dialog being the next one to run.
    f.dialogs.work([&](QDialog& dialog) {
        static_cast<QPrintDialog&>(dialog).printer()->setOutputFileName(output);
        return int(QDialog::Accepted);
    });
    // Drops the message of the failed print, so that text shown for a failure below belongs to
    // this print.
    error.clear();
    // The default printer name is still empty and the status still offline, so success shows that
    // neither is consulted when the output goes to a file.
    EXPECT_TRUE(report.print(true, error, nullptr, nullptr)) << error.toStdString();
    EXPECT_TRUE(PdfSaveFile::isCompletePdf(output));
    EXPECT_EQ(printer->docName(), QStringLiteral("before"));
    // If the chosen name stayed on the shared printer, a later print meant for paper would go into
    // this file.
    EXPECT_TRUE(printer->outputFileName().isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("chosen.pdf")});
}

TEST(ReportMaker, EveryVolumeValueStandsWholeInThePrintedTable)
{
    ReportFixture f;
    // A default-constructed QLocale takes on the default in force at that moment, so this keeps
    // the earlier setting before it is changed.
    const QLocale locale;
    // Group separators make the longest numbers, as a lab in many countries sees them.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    LumistoTest::SyntheticGelOptions options = LumistoTest::tableGel();
    auto document = LumistoTest::documentOnGel(options, 150.0f, 100.0f);
    document->setName(QStringLiteral("Volumes"));
    // The arguments grow with i, from 20, 40, 40 to 470, 140, 165, so the six volumes differ and
    // give numbers of different lengths.
    for (int i = 0; i < 6; ++i)
        document->volumeController()->addVolume(LumistoTest::squareVolume(20 + 90 * i, 40 + 20 * i, 40 + 25 * i),
                                                VolumeUndo::AddRectangle);
    storeSettings([](ReportSettings& s) {
        s.showGelImage = false;
        s.showVolumeTable = true;
    });
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("volumes.pdf"));
    ReportMaker report(document.get(), nullptr, nullptr, nullptr);
    QString error;
    ASSERT_TRUE(report.printPdf(pdf, nullptr, 0.5, &error)) << error.toStdString();
    QLocale::setDefault(locale);
    // Keeps a copy for viewing when the environment variable names a folder. The result of the
    // copy is not checked, so it has no effect on the test.
    if (!qEnvironmentVariableIsEmpty("LUMISTO_SCREENSHOT_DIR"))
        QFile::copy(pdf, QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath(QStringLiteral("volume-report.pdf")));

    // The values as the report's tables hold them (every table of the volume
    // section starts with the number column).
    QStringList values;
    int volumeTables = 0;
    for (QTextFrame* frame : report.printDocument()->rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        if (!table || table->cellAt(0, 0).firstCursorPosition().block().text() != QStringLiteral("No."))
            continue;
        ++volumeTables;
        // One heading row and six volumes.
        EXPECT_EQ(table->rows(), 7);
        for (int row = 1; row < table->rows(); ++row) {
            // Column 0 is the number that each of these tables starts with. Leaving it out keeps
            // the count right even if the columns are divided over several tables.
            for (int column = 1; column < table->columns(); ++column)
                values << table->cellAt(row, column).firstCursorPosition().block().text();
        }
    }
    ASSERT_GE(volumeTables, 1);
    // Fourteen columns less the number column leave 13 values for each of the six volumes, 78 in
    // all.
    ASSERT_EQ(values.size(), 6 * 13) << "all 14 columns are shown";
    int longest = 0;
    for (const QString& value : values)
        longest = std::max(longest, int(value.size()));
    // Nine characters is the length of a number such as 1,234,567. Without values of that size the
    // search below would say little about narrow columns.
    EXPECT_GE(longest, 9) << "the table holds long numbers";

    // The PDF is read by a separate program, so the check covers what was really written. The
    // layout option keeps the text of a row together and the final dash sends it to standard
    // output. A value wrapped within its cell or cut off would not be found whole.
    const LumistoTest::OutsideResult text =
        LumistoTest::runOutside(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_EQ(text.exitCode, 0) << text.err.constData();
    const QString printed = QString::fromUtf8(text.out);
    for (const QString& value : values)
        EXPECT_TRUE(printed.contains(value)) << value.toStdString() << "\n" << text.out.constData();
}
