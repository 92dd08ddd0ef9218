// Exporting the lane-and-band table of 30 lanes with 40 bands each, lanes
// side by side, as a CSV file and as a spreadsheet workbook: the lines are
// built from the document, written and (for the workbook) parsed into cells.
// Both should stay well under the time a user waits for a save (100 ms).
// "command" exports as File > Export does: the file chosen in the save dialog,
// the folder stored in the settings, the table written.
#include "output/LaneBandExport.h"
#include "output/LaneBandExporter.h"
#include "output/SpreadsheetWriter.h"

#include "results/BandAttributes.h"

#include "controllers/LaneAndBandController.h"
#include "document/LaneAndBandManager.h"
#include "document/LaneAndBandUndo.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"

#include "model/Band.h"
#include "model/LaneFrame.h"
#include "widgets/Dialogs.h"
#if __has_include("settings/SettingsTransaction.h")
#include "settings/SettingsTransaction.h"
#define LUMISTO_BENCH_SETTINGS_TRANSACTION 1
#endif

#include "BenchDocument.h"
#include "TemporaryHome.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kLanes = 30;
constexpr int kBands = 40;

struct Fixture
{
    QApplication& app = LumistoBench::application();
    TemporaryHome home;
    QTemporaryDir dir;
    std::unique_ptr<ScanDataItem> document;

    Fixture()
    {
        LumistoTest::SyntheticGelOptions options;
        options.width = 1392;
        options.height = 1040;
        options.laneCount = 12;
        document = LumistoBench::makeGelDocument(options, 200.0f, 150.0f, kLanes, kBands);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_LaneAndBandCsv(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString path = f.dir.filePath(QStringLiteral("table.csv"));
    for (auto _ : state) {
        LaneBandExport table(QStringLiteral("bench"), true, f.document->laneAndBandManager());
        table.selectFileName(path);
        table.exportToCsv();
    }
    state.SetItemsProcessed(state.iterations() * kLanes * kBands);
}
BENCHMARK(BM_LaneAndBandCsv)->Unit(benchmark::kMillisecond);

// A save dialog that always picks the same file.
class ChosenFile : public DialogHandler
{
public:
    explicit ChosenFile(const QString& path) : mPath(path) { mPrevious = Dialogs::setHandler(this); }
    ~ChosenFile() override { Dialogs::setHandler(mPrevious); }
    QMessageBox::StandardButton message(MessageKind, QWidget*, const QString&, const QString&,
                                        QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        return QMessageBox::Ok;
    }
    QStringList files(FileKind, QWidget*, const QString&, const QString&, const QString&, QString*) override
    {
        return {mPath};
    }

private:
    QString mPath;
    DialogHandler* mPrevious = nullptr;
};

void BM_LaneAndBandCsvCommand(benchmark::State& state)
{
    Fixture& f = fixture();
    ChosenFile chosen(f.dir.filePath(QStringLiteral("command.csv")));
    for (auto _ : state) {
#ifdef LUMISTO_BENCH_SETTINGS_TRANSACTION
        const SettingsTransaction command;
#endif
        LaneBandExport table(QStringLiteral("bench"), true, f.document->laneAndBandManager());
        if (!table.selectFileName(QString()))
            state.SkipWithError("no file chosen");
        table.exportToCsv();
    }
    state.SetItemsProcessed(state.iterations() * kLanes * kBands);
}
BENCHMARK(BM_LaneAndBandCsvCommand)->Unit(benchmark::kMillisecond);

void BM_LaneAndBandWorkbook(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString path = f.dir.filePath(QStringLiteral("table.xlsx"));
    LaneAndBandManager* manager = f.document->laneAndBandManager();
    // Set up as the spreadsheet command does; the desktop is not asked to open it.
    LaneBandExporter exporter(QStringLiteral("bench"));
    exporter.setHeaderLists(LaneBandExport(QStringLiteral("bench"), true, manager).laneHeaders(), QStringList());
    std::vector<const OstrelNative::Lane*> lanes;
    for (const auto& lane : manager->laneFrame(0)->lanes())
        lanes.push_back(lane.get());
    exporter.configure(BandAttributes(manager).columnTitles(), true, lanes);
    for (auto _ : state) {
        bool header = false;
        if (SpreadsheetWriter::writeWorkbook(exporter.rows(QStringLiteral(","), header), path) != 0)
            state.SkipWithError("workbook not written");
    }
    state.SetItemsProcessed(state.iterations() * kLanes * kBands);
}
BENCHMARK(BM_LaneAndBandWorkbook)->Unit(benchmark::kMillisecond);

} // namespace
