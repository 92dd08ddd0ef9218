// The image report of a 4096 x 4096 scan with 30 lanes of 40 bands and a
// profile each, saved as a PDF file: "build" makes the report (its gel image
// renderings included), "pdf" formats the print report and writes the file.
#include "output/ReportMaker.h"

#include "controllers/LaneAndBandController.h"
#include "document/LaneAndBandManager.h"
#include "document/LaneAndBandUndo.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "model/Band.h"
#include "model/LaneFrame.h"
#include "protocols/ProtocolSettings.h"
#include "settings/FKSettings.h"

#include "FakeApplicationWindow.h"
#include "SyntheticGel.h"
#include "TemporaryHome.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPrinter>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kSide = 4096;
constexpr int kLanes = 30;
// With 30 lanes this makes 1200 bands in the report.
constexpr int kBands = 40;

QApplication& application()
{
    // These outlive the function because QApplication goes on using argc and argv after its
    // constructor returns.
    static int argc = 1;
    static char name[] = "bench_report";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// A main window whose printer writes PDF, as on a machine without printers.
class PdfWindow : public LumistoTest::FakeApplicationWindow
{
public:
    // Selecting the PDF format lets printer() hand out a usable printer where none is installed.
    PdfWindow() { mPrinter.setOutputFormat(QPrinter::PdfFormat); }
    QPrinter* printer() override { return &mPrinter; }

private:
    QPrinter mPrinter{QPrinter::HighResolution};
};

struct Fixture
{
    // The order of the members matters: a QPrinter needs the application object, so app must come
    // before window. The document is declared after the window and so is destroyed before it.
    QApplication& app = application();
    TemporaryHome home;
    QTemporaryDir dir;
    PdfWindow window;
    std::unique_ptr<ScanDataItem> document;
    std::unique_ptr<ProtocolSettings> protocol;

    Fixture()
    {
        FKSettings().initDefaults();
        LumistoTest::SyntheticGelOptions options;
        options.width = kSide;
        options.height = kSide;
        // This is the number of lanes drawn into the pixels; the frame laid over them below has
        // kLanes lanes, whatever is set here.
        options.laneCount = 12;
        document = std::make_unique<ScanDataItem>(QStringLiteral("bench"));
        LumistoTest::SyntheticGel gel = LumistoTest::makeSyntheticGel(options);
        ScanImage* image = ScanImage::newScanImage(kSide, kSide, 65535, false);
        image->setRawImage(gel.image.release());
        image->setSizeMm(200.0f, 200.0f);
        document->addChannel(image);

        LaneAndBandManager* manager = document->laneAndBandManager();
        const int32_t frameId = document->laneAndBandController()->createLanesManually(kLanes, 0.1f);
        // The bands go into a copy of the frame, not into the one the manager holds; the finished
        // copy is then handed to the controller in one step. The id must belong to an existing
        // frame, as the result of the lookup is dereferenced unchecked.
        auto* copy = new OstrelNative::LaneFrame(*manager->findLaneFrame(frameId));
        for (auto& lane : copy->lanes()) {
            for (int b = 0; b < kBands; ++b) {
                // Peaks are spread evenly over the lane's relative length: the first is at 1/41,
                // about 0.024, the last at 40/41, about 0.976. Each band reaches 0.01 to either
                // side, so neighbours stay apart while kBands is below 49; at 49 their edges meet.
                const double peak = (b + 1.0) / (kBands + 1.0);
                lane->addBand(OstrelNative::Band(manager->nextBandId(), peak - 0.01, peak, peak + 0.01, *lane));
            }
        }
        document->laneAndBandController()->viewModifiedLaneFrame(copy, LaneAndBandUndo::AddBand);
        // The report renders the gel image from the protocol, as a protocol run does.
        protocol = std::make_unique<ProtocolSettings>(*document->protocolSettings());
        window.activate(document.get());
    }
};

// The first caller pays for building the document and its 1200 bands, before its timed loop
// starts; later callers get the same object.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_ReportBuild(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        // Constructing the report is the work under test, so it happens inside the loop.
        ReportMaker report(f.document.get(), nullptr, f.protocol.get(), nullptr);
        benchmark::DoNotOptimize(report.printElements().size());
    }
    // This counts the pixels of the source scan, once per iteration, not those of the renderings
    // in the report.
    state.counters["pixels"] = benchmark::Counter(double(kSide) * kSide * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReportBuild)->Unit(benchmark::kMillisecond);

void BM_ReportPdf(benchmark::State& state)
{
    Fixture& f = fixture();
    // Made once, outside the loop, so that only the formatting and writing of the PDF are timed.
    // Each iteration prints the same report to the same path.
    ReportMaker report(f.document.get(), nullptr, f.protocol.get(), nullptr);
    const QString path = f.dir.filePath(QStringLiteral("report.pdf"));
    for (auto _ : state) {
        if (!report.printPdf(path, nullptr, 0.1))
            state.SkipWithError("the PDF was not written");
    }
    state.counters["pixels"] = benchmark::Counter(double(kSide) * kSide * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReportPdf)->Unit(benchmark::kMillisecond);

} // namespace
