// The image view drawing a 4096 x 4096 16-bit scan into a 1600 x 1000 viewport
// at fit zoom, at 1:1 and at 4:1, through the view's own paint path (off
// screen): every frame pans a few pixels, so the visible part is rendered
// anew, as it is while the user drags. Beside each figure stands the bare cost
// of the same region: resampled nearest-neighbour and put through the display
// table, nothing else. "fps" is frames per second on one core; "x_bare" is a
// frame's time over the bare cost's.
#include "SyntheticGel.h"

#include "image/ImageTransform.h"
#include "image/RawImage.h"
#include "image/ViewMapper.h"
#include "views/ImageZoomViewWidget.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace OstrelNative;

namespace {

constexpr int32_t kSide = 4096;
const QSize kViewport(1600, 1000);
enum Level { Fit = 0, OneToOne = 1, FourToOne = 2 };

QApplication& application()
{
    static int argc = 1;
    static char name[] = "bench_zoom_view";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

const RawImage& scan()
{
    static const LumistoTest::SyntheticGel gel = [] {
        LumistoTest::SyntheticGelOptions options;
        options.width = kSide;
        options.height = kSide;
        options.laneCount = 16;
        return LumistoTest::makeSyntheticGel(options);
    }();
    return *gel.image;
}

// A view of the scan at one zoom level, its viewport exactly 1600 x 1000.
struct ViewBench
{
    explicit ViewBench(int zoomLevel) : level(zoomLevel), frame(kViewport, QImage::Format_RGB32)
    {
        application();
        const QSize bars(view.verticalScrollBar()->sizeHint().width(), view.horizontalScrollBar()->sizeHint().height());
        view.resize(kViewport + bars);
        view.show();
        QApplication::processEvents();
        view.resize(view.size() - (view.viewport()->size() - kViewport));
        QApplication::processEvents();
        view.setImage(const_cast<RawImage*>(&scan()), 0.0f, 0.0f, true);
        if (level == OneToOne)
            view.setZoom(1.0);
        else if (level == FourToOne)
            view.setZoom(4.0);
        view.centerOnPoint(QPointF(kSide * 0.5, kSide * 0.5), false);
    }

    // One pan step back or forth (at fit zoom, where nothing pans, a zoom step
    // of one per cent), then one paint of the whole viewport.
    void paintFrame(int i)
    {
        if (level == Fit)
            view.setZoom(view.fitZoom() * ((i & 1) ? 0.99 : 1.0));
        else
            view.scrollBy((i & 1) ? 7 : -7, (i & 1) ? 3 : -3);
        view.viewport()->render(&frame);
    }

    int level;
    ImageZoomViewWidget view;
    QImage frame;
};

// The same regions the view renders, resampled and mapped, best of several runs.
double bareSeconds(int level)
{
    static double seconds[3] = {0, 0, 0};
    if (seconds[level] > 0)
        return seconds[level];
    ViewBench bench(level);
    bench.paintFrame(0);
    const ViewMapper& shown = *bench.view.viewMapper();
    const ImageTransform transform(scan());
    std::vector<uint16_t> values(static_cast<std::size_t>(kViewport.width()) * kViewport.height());
    std::vector<uint8_t> levels(values.size());
    ViewResampler resampler(scan());
    double best = 1e9;
    for (int i = 0; i < 40; ++i) {
        ViewMapper mapper(shown);
        if (level == Fit) {
            mapper.setZoom(shown.zoom() * ((i & 1) ? 0.99 : 1.0));
        } else {
            const float step = static_cast<float>((i & 1) ? 7 : -7) / static_cast<float>(shown.zoom());
            mapper.setCenter(shown.center().x + step, shown.center().y);
        }
        const PixelRect view = mapper.viewRect();
        const int32_t w = view.width(), h = view.height();
        const auto start = std::chrono::steady_clock::now();
        resampler.resample(values.data(), static_cast<int64_t>(values.size()), mapper);
        transform.apply(values.data(), w, h, levels.data(), w, h);
        benchmark::ClobberMemory();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    seconds[level] = best;
    return best;
}

void BM_ZoomView(benchmark::State& state)
{
    const int level = static_cast<int>(state.range(0));
    const double bare = bareSeconds(level);
    ViewBench bench(level);
    bench.paintFrame(0);
    const int rendersBefore = bench.view.renderCount();
    int i = 1;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        bench.paintFrame(i++);
        benchmark::DoNotOptimize(bench.frame.constBits());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double frames = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["fps"] = frames / seconds;
    state.counters["bare_fps"] = 1.0 / bare;
    state.counters["x_bare"] = seconds / frames / bare;
    // Every frame must have rendered, or the figure would measure the cache.
    state.counters["renders"] = bench.view.renderCount() - rendersBefore;
    state.SetLabel(level == Fit ? "fit zoom" : level == OneToOne ? "1:1" : "4:1");
}

} // namespace

BENCHMARK(BM_ZoomView)->Arg(Fit)->Arg(OneToOne)->Arg(FourToOne)->Unit(benchmark::kMillisecond);
