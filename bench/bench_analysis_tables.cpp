// Rebuilding the analysis tables: the lane-and-band tables of 30 lanes with
// 40 bands each, and the volume table of 500 volumes, as the Analysis Table
// does after every change of a document. Each rebuild should fit in one frame
// (16 ms). "rebuild" is the table code alone; "shown" adds the layout and the
// painting of what is in view, as the user sees it.
#include "results/DataTableWidget.h"
#include "results/MultiLaneTableWidget.h"
#include "results/VolumeTable.h"
#include "results/VolumeTableWidget.h"

#include "controllers/LaneAndBandController.h"
#include "document/LaneAndBandManager.h"
#include "document/LaneAndBandUndo.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "controllers/VolumeController.h"
#include "document/VolumeManager.h"

#include "model/Band.h"
#include "model/LaneFrame.h"
#include "volumes/Volume.h"

#include "FakeApplicationWindow.h"
#include "SyntheticGel.h"
#include "TemporaryHome.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>

namespace {

constexpr int kLanes = 30;
constexpr int kBands = 40;
constexpr int kVolumes = 500;

// Built on the first call; later calls return the same object. argc and argv are static because
// QApplication keeps referring to them for as long as it lives.
QApplication& application()
{
    static int argc = 1;
    static char name[] = "bench_analysis_tables";
    static char* argv[] = {name, nullptr};
    // A platform already chosen in the environment is kept. The default must be set before the
    // QApplication below is constructed, since that is when Qt loads its platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// A cooled-camera frame of a gel.
std::unique_ptr<ScanDataItem> gelDocument()
{
    LumistoTest::SyntheticGelOptions options;
    options.width = 1392;
    options.height = 1040;
    options.laneCount = 12;
    auto document = std::make_unique<ScanDataItem>(QStringLiteral("bench"));
    LumistoTest::SyntheticGel gel = LumistoTest::makeSyntheticGel(options);
    ScanImage* image = ScanImage::newScanImage(options.width, options.height, 65535, false);
    // release() gives up the gel's ownership, so the pixels outlive this local gel.
    image->setRawImage(gel.image.release());
    image->setSizeMm(200.0f, 150.0f);
    document->addChannel(image);
    return document;
}

// Members are built in the order they stand and destroyed in reverse: the application must exist
// before the window, and the window goes before the document it was given.
struct Fixture
{
    QApplication& app = application();
    TemporaryHome home;
    std::unique_ptr<ScanDataItem> document = gelDocument();
    LumistoTest::FakeApplicationWindow window;
    int32_t frameId = -1;

    Fixture()
    {
        LaneAndBandManager* manager = document->laneAndBandManager();
        frameId = document->laneAndBandController()->createLanesManually(kLanes, 0.1f);
        // The bands go on a copy of the frame, and the controller gets all 1200 (30 x 40) as one
        // modification instead of one for each band.
        auto* copy = new OstrelNative::LaneFrame(*manager->findLaneFrame(frameId));
        for (auto& lane : copy->lanes()) {
            for (int b = 0; b < kBands; ++b) {
                // Peaks run from 1/41 (about 0.024) to 40/41 (about 0.976). Their step of 0.024
                // exceeds the band width of 0.02, so neighbouring bands do not overlap.
                const double peak = (b + 1.0) / (kBands + 1.0);
                lane->addBand(OstrelNative::Band(manager->nextBandId(), peak - 0.01, peak, peak + 0.01, *lane));
            }
        }
        document->laneAndBandController()->viewModifiedLaneFrame(copy, LaneAndBandUndo::AddBand);

        QList<OstrelNative::Volume> volumes;
        for (int i = 0; i < kVolumes; ++i) {
            // The first test wins: 70 divides by both 10 and 7 and gets 1. Of the 500 volumes, 50
            // get 1, 64 get 2 and 386 get 0.
            OstrelNative::Volume v(-1, OstrelNative::Volume::ShapeRectangle, i % 10 == 0 ? 1 : i % 7 == 0 ? 2 : 0);
            // Rows of 25, with a step of 50 both ways: volume 499 goes to (1220, 970). Sizes reach
            // at most 40 x 42, less than the step, so no two volumes overlap.
            v.moveTo({20 + (i % 25) * 50, 20 + (i / 25) * 50});
            v.setSize(30 + i % 11, 30 + i % 13);
            volumes << v;
        }
        document->volumeController()->pasteVolumes(volumes, QStringLiteral("Paste Volumes"));
        window.activate(document.get());
    }
};

// Both benchmarks share this one document, built on first use and outside their timed loops.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_LaneAndBandTables(benchmark::State& state)
{
    Fixture& f = fixture();
    const bool shown = state.range(0) != 0;
    DataTableWidget panel(&f.window);
    panel.resize(1600, 400);
    panel.hide();
    panel.show();
    MultiLaneTableWidget* page = panel.laneAndBandTable();
    // An error set before the loop keeps it from running, so a rate for tables that do not hold
    // the expected lanes is never measured.
    if (page->laneCount() != kLanes)
        state.SkipWithError("the tables were not built");
    for (auto _ : state) {
        page->on_dataReload(f.frameId);
        // Layout and paint events wait in Qt's queue after the reload; handling them here puts
        // their cost inside the timed pass.
        if (shown)
            QApplication::processEvents();
    }
    state.counters["bands"] = benchmark::Counter(double(kLanes) * kBands * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LaneAndBandTables)->ArgName("shown")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_VolumeTable(benchmark::State& state)
{
    Fixture& f = fixture();
    const bool shown = state.range(0) != 0;
    DataTableWidget panel(&f.window);
    panel.resize(1600, 400);
    panel.hide();
    panel.show();
    VolumeTableWidget* page = panel.volumeTable();
    VolumeTable* table = page->table();
    if (f.document->volumeManager()->volumeCount() != kVolumes)
        state.SkipWithError("the volumes were not made");
    for (auto _ : state) {
        // The table is reloaded directly, not through its page, so this pass leaves out what the
        // page itself would add.
        table->reload(f.document->volumeManager());
        if (shown)
            QApplication::processEvents();
    }
    state.counters["volumes"] = benchmark::Counter(double(kVolumes) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VolumeTable)->ArgName("shown")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
