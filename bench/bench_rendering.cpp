// Publication rendering: a 4096 x 4096 scan taken at 300 pixels per inch with
// a frame of 30 lanes, rendered with its overlays at 300 dpi (the picture the
// file export writes) and as the scene of the whole image at 1:1 (what every
// print view and the exporter's measurement build). Reported in pixels of the
// picture per second.
#include "output/DocImageParamHelper.h"
#include "output/PublicationExporter.h"
#include "output/SceneRendering.h"

#include "controllers/LaneAndBandController.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "settings/FKSettings.h"

#include "SyntheticGel.h"
#include "TemporaryHome.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>

namespace {

// At 300 pixels per inch this side measures 4096 * 25.4 / 300, about 346.8 mm.
constexpr int kSide = 4096;
constexpr int kLanes = 30;

QApplication& application()
{
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these must
    // be static like the application itself.
    static int argc = 1;
    static char name[] = "bench_rendering";
    static char* argv[] = {name, nullptr};
    // Qt picks its platform plugin while the application is constructed, so the variable has to be
    // set before that. A value already in the environment wins, which lets the benchmark run on a
    // real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

struct Fixture
{
    // Members are constructed in the order they are declared, so the application exists before
    // anything else here, and both it and the home exist before the constructor's body touches the
    // settings. In reverse, params is destroyed before the document it was given a pointer to.
    QApplication& app = application();
    TemporaryHome home;
    std::unique_ptr<ScanDataItem> document;
    std::unique_ptr<DocImageParamHelper> params;

    Fixture()
    {
        FKSettings().initDefaults();
        LumistoTest::SyntheticGelOptions options;
        options.width = kSide;
        options.height = kSide;
        options.laneCount = kLanes;
        options.laneWidth = 80.0f;
        // Thirty spacings of 130 pixels come to 3900, within the width of 4096.
        options.laneSpacing = 130.0f;
        LumistoTest::SyntheticGel gel = LumistoTest::makeSyntheticGel(options);
        document = std::make_unique<ScanDataItem>(QStringLiteral("bench"));
        ScanImage* image = ScanImage::newScanImage(kSide, kSide, 65535, false);
        // release() ends the gel's ownership, so gel.image is null from here on and must not be
        // used again.
        image->setRawImage(gel.image.release());
        // 300 pixels per inch.
        image->setSizeMm(kSide * 25.4f / 300.0f, kSide * 25.4f / 300.0f);
        document->addChannel(image);
        document->laneAndBandController()->createLanesManually(kLanes, 0.1f);
        params = std::make_unique<DocImageParamHelper>(document.get(), nullptr);
    }
};

// Built on the first call and shared by both benchmarks. They call it ahead of their loops, so
// making the gel is not timed.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_PublicationAt300Dpi(benchmark::State& state)
{
    Fixture& f = fixture();
    PublicationExporter exporter(f.params.get(), f.document.get(), nullptr);
    // validate() runs only if the resolution was accepted. After SkipWithError the loop below runs
    // no iterations, so no early return is needed.
    if (exporter.setDpi(300) != PublicationExporter::Success || exporter.validate() != PublicationExporter::Success)
        state.SkipWithError("the export settings were refused");
    int64_t pixels = 0;
    for (auto _ : state) {
        const QImage picture = exporter.renderImage();
        if (picture.isNull()) {
            state.SkipWithError("no picture");
            // SkipWithError does not leave a running loop by itself; the break does.
            break;
        }
        pixels += int64_t(picture.width()) * picture.height();
        benchmark::DoNotOptimize(picture.constBits());
    }
    // kIsRate divides the sum by the measured time, which turns it into pixels per second.
    state.counters["pixels"] = benchmark::Counter(double(pixels), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PublicationAt300Dpi)->Unit(benchmark::kMillisecond);

void BM_WholeImageScene(benchmark::State& state)
{
    Fixture& f = fixture();
    int64_t pixels = 0;
    for (auto _ : state) {
        // The scene is made anew in each iteration because building it is part of the cost being
        // measured.
        SceneRendering scene(f.params.get(), f.document.get());
        // The picture covers the bounding rectangle of the scene's items, which need not equal the
        // scan's size, so the pixels are counted from the picture itself.
        const QImage picture = scene.renderImage(1.0, 1.0, scene.itemsBoundingRect());
        pixels += int64_t(picture.width()) * picture.height();
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.counters["pixels"] = benchmark::Counter(double(pixels), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeImageScene)->Unit(benchmark::kMillisecond);

} // namespace
