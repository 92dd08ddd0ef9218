// Exporting the lane-and-band table of 30 lanes with 40 bands each, lanes
// side by side, as a CSV file and as a spreadsheet workbook: the lines are
// built from the document, written and (for the workbook) parsed into cells.
// Both should stay well under the time a user waits for a save (100 ms).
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

#include "SyntheticGel.h"
#include "TemporaryHome.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kLanes = 30;
constexpr int kBands = 40;

QApplication& application()
{
    static int argc = 1;
    static char name[] = "bench_export";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

struct Fixture
{
    QApplication& app = application();
    TemporaryHome home;
    QTemporaryDir dir;
    std::unique_ptr<ScanDataItem> document;

    Fixture()
    {
        LumistoTest::SyntheticGelOptions options;
        options.width = 1392;
        options.height = 1040;
        options.laneCount = 12;
        document = std::make_unique<ScanDataItem>(QStringLiteral("bench"));
        LumistoTest::SyntheticGel gel = LumistoTest::makeSyntheticGel(options);
        ScanImage* image = ScanImage::newScanImage(options.width, options.height, 65535, false);
        image->setRawImage(gel.image.release());
        image->setSizeMm(200.0f, 150.0f);
        document->addChannel(image);

        LaneAndBandManager* manager = document->laneAndBandManager();
        const int32_t frameId = document->laneAndBandController()->createLanesManually(kLanes, 0.1f);
        auto* copy = new OstrelNative::LaneFrame(*manager->findLaneFrame(frameId));
        for (auto& lane : copy->lanes()) {
            for (int b = 0; b < kBands; ++b) {
                const double peak = (b + 1.0) / (kBands + 1.0);
                lane->addBand(OstrelNative::Band(manager->nextBandId(), peak - 0.01, peak, peak + 0.01, *lane));
            }
        }
        document->laneAndBandController()->viewModifiedLaneFrame(copy, LaneAndBandUndo::AddBand);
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
