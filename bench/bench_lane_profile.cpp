// Redrawing the lane profile after a band drag, for a lane of 2000 rows with
// 30 bands. After the drag the document replaces its lane frame and the
// profile follows: a new frame copy, the straightened lane picture, a new
// scene with its trace and band items, and the axis scales. "redraw" is that
// work alone; "painted" adds painting the plot as the user sees it. Either
// should fit in one frame (16 ms). A band drag leaves the lane picture as it
// was; "newPicture" measures the redraw after new pixels, which makes it again.
#include "results/LPController.h"
#include "results/LPScene.h"
#include "results/LPView.h"
#include "results/LPWidget.h"

#include "controllers/LaneAndBandController.h"
#include "document/LaneAndBandManager.h"
#include "document/LaneAndBandUndo.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"

#include "model/Band.h"
#include "model/LaneFrame.h"

#include "FakeApplicationWindow.h"
#include "SyntheticGel.h"
#include "TemporaryHome.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <memory>
#include <string>

namespace {

constexpr int kRows = 2000;
// Lanes made by hand span about two thirds of the image's height.
constexpr int kImageHeight = 3040;
constexpr int kBands = 30;

QApplication& application()
{
    static int argc = 1;
    static char name[] = "bench_lane_profile";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// A tall scan of a gel: its lanes run over about 2000 rows.
std::unique_ptr<ScanDataItem> gelDocument()
{
    LumistoTest::SyntheticGelOptions options;
    options.width = 1392;
    options.height = kImageHeight;
    options.laneCount = 12;
    options.bandsPerLane = 12;
    auto document = std::make_unique<ScanDataItem>(QStringLiteral("bench"));
    LumistoTest::SyntheticGel gel = LumistoTest::makeSyntheticGel(options);
    ScanImage* image = ScanImage::newScanImage(options.width, options.height, 65535, false);
    image->setRawImage(gel.image.release());
    image->setSizeMm(200.0f, 430.0f);
    document->addChannel(image);
    return document;
}

struct Fixture
{
    QApplication& app = application();
    TemporaryHome home;
    std::unique_ptr<ScanDataItem> document = gelDocument();
    LumistoTest::FakeApplicationWindow window;
    int32_t frameId = -1;
    int32_t laneId = -1;

    Fixture()
    {
        LaneAndBandManager* manager = document->laneAndBandManager();
        frameId = document->laneAndBandController()->createLanesManually(12, 0.1f);
        auto* copy = new OstrelNative::LaneFrame(*manager->findLaneFrame(frameId));
        for (auto& lane : copy->lanes()) {
            for (int b = 0; b < kBands; ++b) {
                const double peak = (b + 1.0) / (kBands + 1.0);
                lane->addBand(OstrelNative::Band(manager->nextBandId(), peak - 0.008, peak, peak + 0.008, *lane));
            }
        }
        document->laneAndBandController()->viewModifiedLaneFrame(copy, LaneAndBandUndo::AddBand);
        laneId = manager->findLaneFrame(frameId)->lanes()[5]->id();
        manager->setSelectedLane(frameId, laneId);
        window.activate(document.get());
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_LaneProfileRedrawAfterBandDrag(benchmark::State& state)
{
    Fixture& f = fixture();
    const bool painted = state.range(0) != 0;
    LPWidget plot(&f.window, nullptr, false);
    plot.resize(1000, 400);
    plot.show();
    QApplication::processEvents();
    LPController* controller = plot.controller();
    const int samples = controller->scene() ? controller->scene()->sampleCount() : 0;
    if (samples < kRows * 9 / 10)
        state.SkipWithError(("the profile was not drawn: " + std::to_string(samples) + " samples").c_str());
    QImage picture(plot.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        if (state.range(1) != 0) {
            // New pixels under the lane: the lane picture is made again.
            controller->onImageDataChanged(f.document.get(), 0, false);
        } else {
            // What the document's change signal brings after the "Adjust Band" step.
            controller->onLaneFrameModified(f.frameId);
        }
        if (painted) {
            QPainter painter(&picture);
            plot.render(&painter);
        }
    }
    state.counters["rows"] = double(controller->scene() ? controller->scene()->sampleCount() : 0);
    state.counters["samples"] = benchmark::Counter(double(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LaneProfileRedrawAfterBandDrag)
    ->ArgNames({"painted", "newPicture"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
