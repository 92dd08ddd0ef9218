/*
 * Drives the report feature through a real main window. The first test builds a synthetic gel
 * scan, detects and sizes its bands, adds volumes and a description, then lets a scripted handler
 * save the report as PDF from the preview dialog. The PDF is read back with the command line tools
 * pdftotext and pdfinfo and compared with the values the document's own managers give. The second
 * test replaces the printer system with an empty one and opens the page set-up and the report
 * settings with no document loaded. In both, a dialog's handler must be registered before the
 * action that opens the dialog is triggered.
 */
#include "ScanFiles.h"
#include "ShownMainWindow.h"

#include "app/DocumentWindow.h"
#include "controllers/LaneAndBandController.h"
#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"
#include "controllers/VolumeController.h"
#include "document/VolumeManager.h"
#include "model/Band.h"
#include "model/LaneFrame.h"
#include "model/Standard.h"
#include "output/ReportDialog.h"
#include "protocols/ProtocolSettings.h"
#include "results/BandAttributes.h"
#include "results/VolumeAttributes.h"
#include "settings/FKSettings.h"
#include "settings/Settings.h"
#include "system/OsServices.h"
#include "volumes/Volume.h"

#include <QAction>
#include <QApplication>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTextEdit>
#include <QToolBar>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The same sizes place the bands in the scan and fill the standard used for the analysis, so the
// two must stay in step.
const std::vector<float>& ladderSizes()
{
    static const std::vector<float> sizes{200.0f, 116.25f, 97.4f, 66.2f, 45.0f};
    return sizes;
}

// Eight lanes whose bands sit where the ladder's sizes fall.
QString writeLadderGel(const QString& folder, const QString& name)
{
    LumistoTest::SyntheticGelOptions options;
    options.seed = 7;
    // Rows are linear in the logarithm of the size: 200 lands on row 100 and 45 on row 450. For
    // 97.4 the share is (2.301 - 1.989) / 0.648 = 0.482, which gives row 268.8.
    const double top = std::log10(200.0), span = std::log10(200.0) - std::log10(45.0);
    for (float size : ladderSizes())
        options.bandRows.push_back(float(100.0 + 350.0 * (top - std::log10(double(size))) / span));
    return writeGelScan(folder, name, options, 160.0f, 120.0f);
}

// Failing to start, running past 60 seconds and a non-zero exit code all give an empty string, so
// callers detect failure by checking the text they get back.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Looks the action up by its visible text in the tool bar findChild returns; the dialog must have
// one. Gives null when no text matches exactly.
QAction* toolAction(QDialog& dialog, const QString& text)
{
    for (QAction* action : dialog.findChild<QToolBar*>()->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

TEST(ReportWindow, SavedPdfHoldsTheTitleLaneTablesVolumesAndNotes)
{
    ShownMainWindow f;
    f.window.processCommandLineParameters(writeLadderGel(f.dir.path(), QStringLiteral("Ladder Gel")));
    ASSERT_EQ(f.window.documentWindows().size(), 1);
    DocumentWindow* documentWindow = f.window.documentWindows().first();
    ScanDataItem* gel = documentWindow->document();
    LaneAndBandController* controller = gel->laneAndBandController();
    QString error;
    // The id is kept rather than a pointer, because the frame is looked up anew after each edit.
    const int32_t frameId = controller->detectLanes(error, nullptr);
    ASSERT_GE(frameId, 0) << error.toStdString();
    controller->detectBands(ProtocolSettings(), frameId, -1, nullptr);
    OstrelNative::Standard ladder(L"Ladder", OstrelNative::Standard::ProteinStandard, OstrelNative::Standard::UnitsKDa);
    for (float size : ladderSizes())
        ladder.addValue(OstrelNative::StandardValue{L"", size, false});
    // Checked before the next statements dereference the result.
    ASSERT_NE(gel->laneAndBandManager()->findLaneFrame(frameId), nullptr);
    ASSERT_EQ(gel->laneAndBandManager()->findLaneFrame(frameId)->lanes().size(), 8u);
    ASSERT_TRUE(controller->analyzeMolecularWeight(*gel->laneAndBandManager()->findLaneFrame(frameId),
                                                   QStringLiteral("first"), ladder, 0, error))
        << error.toStdString();
    // Every edit replaces the frame.
    const OstrelNative::LaneFrame* frame = gel->laneAndBandManager()->findLaneFrame(frameId);
    QList<OstrelNative::Volume> volumes;
    // The places are 100, 300 and 500, far enough apart that volumes of 60 by 40 do not overlap.
    for (int i = 0; i < 3; ++i) {
        OstrelNative::Volume volume(-1, OstrelNative::Volume::ShapeRectangle, 0);
        volume.moveTo({100 + 200 * i, 520});
        volume.setSize(60, 40);
        volumes << volume;
    }
    gel->volumeController()->pasteVolumes(volumes, QStringLiteral("Paste Volumes"));
    ASSERT_EQ(gel->volumeManager()->volumeCount(), 3);
    // The tags and the comma must reach the PDF literally, which shows that the report treats the
    // description as plain text and not as markup.
    gel->setDescription(QStringLiteral("Stained with <b>dye</b>, 1,5 h"));

    const QString pdf = f.dir.filePath(QStringLiteral("Ladder Gel.pdf"));
    QString title;
    quint64 settingsWrites = 0;
    // Runs only once the report action opens the dialog, so it captures by reference and reads the
    // value settingsWrites has by then. It returns an int, which rules out the ASSERT macros
    // inside; hence EXPECT and the explicit null checks.
    f.dialogs.work([&](QDialog& dialog) {
        title = dialog.windowTitle();
        auto* view = dialog.findChild<QTextEdit*>();
        EXPECT_TRUE(view && view->toPlainText().contains(QStringLiteral("Image Report: Ladder Gel")));
        dialog.resize(900, 700);
        QApplication::processEvents();
        if (!qEnvironmentVariableIsEmpty("LUMISTO_SCREENSHOT_DIR"))
            dialog.grab().save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath("report-preview.png"));
        // The answer to the file question has to be in place before the save action is triggered.
        f.dialogs.choose(pdf);
        QAction* save = toolAction(dialog, QStringLiteral("Print PDF"));
        EXPECT_NE(save, nullptr);
        // Opening the report wrote what its lane profile pictures store, once.
        EXPECT_EQ(Settings::fileWriteCount() - settingsWrites, 1u);
        // A fresh baseline keeps the write made by opening the report out of the PDF's count.
        const quint64 beforePdf = Settings::fileWriteCount();
        if (save)
            save->trigger();
        // The PDF stores the folder it went to, in one write.
        EXPECT_EQ(Settings::fileWriteCount() - beforePdf, 1u);
        return int(QDialog::Rejected);
    });
    QAction* report = f.window.findChild<QAction*>(QStringLiteral("actionReport"));
    ASSERT_NE(report, nullptr);
    ASSERT_TRUE(report->isEnabled());
    // Taken right before the trigger, so that writes made while setting up the document are not
    // counted.
    settingsWrites = Settings::fileWriteCount();
    report->trigger();
    // The title stays empty if the dialog never opened, so this also proves that the handler ran.
    EXPECT_EQ(title, QStringLiteral("Report Print Preview - Ladder Gel"));
    ASSERT_TRUE(QFileInfo::exists(pdf)) << f.dialogs.lastText().toStdString();
    EXPECT_EQ(FKSettings().diskLastSaveDir(), QFileInfo(pdf).absolutePath());

    // The dash makes pdftotext write to standard output, where run() picks the text up.
    const QString text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.contains(QStringLiteral("Image Report: Ladder Gel")));
    EXPECT_TRUE(text.contains(QStringLiteral("Stained with <b>dye</b>, 1,5 h")));
    EXPECT_TRUE(text.contains(QStringLiteral("Lane And Band Analysis")));
    // One lane table per lane, with the texts of the Analysis Table.
    BandAttributes attributes(gel->laneAndBandManager());
    for (const auto& lane : frame->lanes()) {
        // The word boundary keeps a lane number from matching the start of a longer one, such as 1
        // in 12.
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Lane %1\\b").arg(lane->number()))))
            << lane->number();
        ASSERT_FALSE(lane->bands().empty());
        const OstrelNative::Band& band = *lane->bands().back();
        for (int column : {int(BandAttributes::MolecularWeight), int(BandAttributes::RelativeFront)})
            EXPECT_TRUE(text.contains(attributes.valueText(band, column)))
                << lane->number() << " " << attributes.valueText(band, column).toStdString();
    }
    EXPECT_TRUE(text.contains(QStringLiteral("Volume Analysis")));
    // Fourteen columns share the page width, so long numbers wrap inside their
    // cells; the labels are short enough to stay whole.
    QString joined = text;
    // Without white space a heading broken over two lines still matches, so "Band No." is searched
    // for as "BandNo." below.
    joined.remove(QRegularExpression(QStringLiteral("\\s")));
    VolumeAttributes volumeColumns(gel->volumeManager());
    for (const OstrelNative::Volume& volume : gel->volumeManager()->volumes()) {
        const QString label = volumeColumns.valueText(gel->volumeManager(), volume, VolumeAttributes::VolumeLabel);
        // An empty label would leave a pattern of bare word boundaries, which matches any text
        // with a word in it.
        ASSERT_FALSE(label.isEmpty());
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(label)))) << label.toStdString();
    }
    // One table per lane, each under its titles.
    EXPECT_EQ(joined.count(QStringLiteral("BandNo.")), 8);

    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    // Also fails when pdfinfo itself failed, since the text is then empty.
    ASSERT_TRUE(pages.hasMatch()) << info.toStdString();
    EXPECT_GE(pages.captured(1).toInt(), 2);
}

namespace {

// A printing system without printers.
class NoPrinters : public OstrelNative::PrinterSystem
{
public:
    // Registers itself for its lifetime and unregisters in the destructor, so no pointer to a
    // destroyed object stays behind. The empty name and the null handle stand for no default
    // printer and none that opens.
    NoPrinters() { OstrelNative::setPrinterSystem(this); }
    ~NoPrinters() override { OstrelNative::setPrinterSystem(nullptr); }
    std::wstring defaultPrinterName() override { return std::wstring(); }
    std::unique_ptr<OstrelNative::PrinterHandle> openPrinter(const std::wstring&) override { return nullptr; }
};

} // namespace

TEST(ReportWindow, PageSetupServesThePdfPaperWithoutAnyPrinterAndReportSettingsOpenWithoutADocument)
{
    ShownMainWindow f;
    NoPrinters printers;
    // With no printer queue at all the page set-up is for the PDF output: it
    // opens, and no printer is asked about.
    f.window.findChild<QAction*>(QStringLiteral("actionPage_Setup"))->trigger();
    EXPECT_TRUE(f.dialogs.messages().isEmpty());
    EXPECT_EQ(f.dialogs.dialogRunCount(), 1);

    // Starts as true so that the check below passes only if the handler ran and found the title
    // field hidden.
    bool titleShown = true;
    f.dialogs.work([&](QDialog& dialog) {
        titleShown = dialog.findChild<QWidget*>(QStringLiteral("editReportTitle"))->isVisible();
        return int(QDialog::Rejected);
    });
    f.window.findChild<QAction*>(QStringLiteral("actionReportPreferences"))->trigger();
    // The count runs on from the page set-up, so the second dialog makes it 2.
    EXPECT_EQ(f.dialogs.dialogRunCount(), 2);
    EXPECT_FALSE(titleShown);
    EXPECT_FALSE(f.window.findChild<QAction*>(QStringLiteral("actionReport"))->isEnabled());
}
