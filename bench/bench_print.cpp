// Printing a document image on Letter paper at 1200 dpi (what the program's
// high-resolution printer uses when it writes PDF): "preview" builds the print
// preview's page (the image with its overlays fitted to the page) and draws it
// once at the preview window's size; "pdf" builds the printed page and writes
// it as a PDF file. Two documents: a 1392 x 1040 gel with a frame of 8 lanes
// of 6 bands, and the file test corpus's 16 x 12 image whose lane labels and
// text reach far past it.
#include "output/ImageNormalPrintView.h"

#include "ScanDataItemIO.h"
#include "document/ScanDataItem.h"
#include "settings/FKSettings.h"

#include "BenchDocument.h"
#include "FakeApplicationWindow.h"
#include "TemporaryHome.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <memory>

namespace {

// A main window whose printer writes PDF, as on a machine without printers.
class PdfWindow : public LumistoTest::FakeApplicationWindow
{
public:
    PdfWindow()
    {
        mPrinter.setOutputFormat(QPrinter::PdfFormat);
        mPrinter.setPageSize(QPageSize(QPageSize::Letter));
        mPrinter.setPageMargins(QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
    }
    QPrinter* printer() override { return &mPrinter; }
    QPrinter* setPrinter(QPrinter*) override { return &mPrinter; }

private:
    QPrinter mPrinter{QPrinter::HighResolution};
};

enum Document { Gel, Analysed };

struct Fixture
{
    QApplication& app = LumistoBench::application();
    TemporaryHome home;
    QTemporaryDir dir;
    PdfWindow window;
    std::unique_ptr<ScanDataItem> gel;
    std::unique_ptr<ScanDataItem> analysed;

    Fixture()
    {
        FKSettings().initDefaults();
        LumistoTest::SyntheticGelOptions options;
        options.width = 1392;
        options.height = 1040;
        options.laneCount = 8;
        options.laneWidth = 110.0f;
        options.laneSpacing = 160.0f;
        gel = LumistoBench::makeGelDocument(options, 120.0f, 90.0f, 8, 6);
        analysed.reset(readScanFile(QStringLiteral(LUMISTO_CORPUS_DIR "/analysed.scn")));
    }

    ScanDataItem* activate(Document which)
    {
        ScanDataItem* document = which == Gel ? gel.get() : analysed.get();
        window.activate(document);
        return document;
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_PrintPreviewPage(benchmark::State& state, Document which)
{
    Fixture& f = fixture();
    if (!f.activate(which)) {
        state.SkipWithError("the document could not be read");
        return;
    }
    // The page as the preview first shows it, at 80 % of its 800 x 600 window.
    QImage shown(640, 480, QImage::Format_RGB32);
    for (auto _ : state) {
        ImageNormalPrintView view(&f.window, 1, 1);
        shown.fill(Qt::white);
        QPainter painter(&shown);
        view.scene()->render(&painter, QRectF(shown.rect()), view.sceneRect(), Qt::KeepAspectRatio);
        painter.end();
        if (view.placedImageRect().isEmpty()) {
            state.SkipWithError("nothing was placed on the page");
            break;
        }
        benchmark::DoNotOptimize(shown.constBits());
    }
}
BENCHMARK_CAPTURE(BM_PrintPreviewPage, gel, Gel)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PrintPreviewPage, analysed, Analysed)->Unit(benchmark::kMillisecond);

void BM_PrintPdf(benchmark::State& state, Document which)
{
    Fixture& f = fixture();
    if (!f.activate(which)) {
        state.SkipWithError("the document could not be read");
        return;
    }
    const QString file = f.dir.filePath(QStringLiteral("page.pdf"));
    int64_t bytes = 0;
    for (auto _ : state) {
        // What the preview's "Print to PDF..." prints: a page of its own with the image framed.
        ImageNormalPrintView view(&f.window, 1, 2);
        if (view.printPdfFile(file, nullptr) != PrintView::Printed) {
            state.SkipWithError("the PDF was not written");
            break;
        }
        bytes = QFileInfo(file).size();
    }
    state.counters["pdf_bytes"] = double(bytes);
}
BENCHMARK_CAPTURE(BM_PrintPdf, gel, Gel)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PrintPdf, analysed, Analysed)->Unit(benchmark::kMillisecond);

} // namespace
