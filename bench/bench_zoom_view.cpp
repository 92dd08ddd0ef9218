// The image view drawing a 4096 x 4096 16-bit scan into a 1600 x 1000 viewport
// at fit zoom, at 1:1 and at 4:1, through the view's own paint path (off
// screen): every frame pans a few pixels, so the visible part is rendered
// anew, as it is while the user drags. Beside each figure stands the bare cost
// of the same region: resampled nearest-neighbour and put through the display
// table, nothing else. "fps" is frames per second on one core (the mean);
// "x_bare" is the best frame's time over the bare cost's best, so that a busy
// machine weighs on both sides alike.
#include "SyntheticGel.h"

#include "image/ImageTransform.h"
#include "image/RawImage.h"
#include "image/ViewMapper.h"
#include "settings/DeveloperMode.h"
#include "views/ImageZoomViewWidget.h"

#include "BenchDocument.h"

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
// At 4:1 the view interpolates a magnified copy of the visible part by
// default; the last level shows the same zoom with that copy switched off, so
// the view's own cost can be set against the bare one at every zoom.
enum Level { Fit = 0, OneToOne = 1, FourToOne = 2, FourToOneReplicated = 3 };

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
        const QSize bars(view.verticalScrollBar()->sizeHint().width(), view.horizontalScrollBar()->sizeHint().height());
        view.resize(kViewport + bars);
        view.show();
        QApplication::processEvents();
        view.resize(view.size() - (view.viewport()->size() - kViewport));
        QApplication::processEvents();
        view.setImage(const_cast<RawImage*>(&scan()), 0.0f, 0.0f, true);
        if (level == OneToOne)
            view.setZoom(1.0);
        else if (level == FourToOne || level == FourToOneReplicated)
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

    // The application comes before the first widget.
    QApplication& app = LumistoBench::application();
    int level;
    ImageZoomViewWidget view;
    QImage frame;
};

// The same regions the view renders, resampled and mapped, best of several runs.
double bareSeconds(int level)
{
    static double seconds[4] = {0, 0, 0, 0};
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

// The rescaler's developer switch for the life of the object.
class Replication
{
public:
    explicit Replication(bool on) : mSaved(developerState())
    {
        DeveloperState state;
        if (on)
            state.settings["HIRES_DISABLED"] = "1";
        setDeveloperState(state);
    }
    ~Replication() { setDeveloperState(mSaved); }

private:
    DeveloperState mSaved;
};

void BM_ZoomView(benchmark::State& state)
{
    const int level = static_cast<int>(state.range(0));
    const Replication replication(level == FourToOneReplicated);
    const double bare = bareSeconds(level);
    ViewBench bench(level);
    bench.paintFrame(0);
    const int rendersBefore = bench.view.renderCount();
    int i = 1;
    double best = 1e9;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto frameStart = std::chrono::steady_clock::now();
        bench.paintFrame(i++);
        benchmark::DoNotOptimize(bench.frame.constBits());
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - frameStart).count());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double frames = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["fps"] = frames / seconds;
    state.counters["bare_fps"] = 1.0 / bare;
    state.counters["x_bare"] = best / bare;
    // Every frame must have rendered, or the figure would measure the cache.
    state.counters["renders"] = bench.view.renderCount() - rendersBefore;
    static const char* const labels[] = {"fit zoom", "1:1", "4:1 interpolated", "4:1 replicated"};
    state.SetLabel(labels[level]);
}

} // namespace

BENCHMARK(BM_ZoomView)
    ->Arg(Fit)
    ->Arg(OneToOne)
    ->Arg(FourToOne)
    ->Arg(FourToOneReplicated)
    ->Unit(benchmark::kMillisecond);
