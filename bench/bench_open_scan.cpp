// What opening a large scan costs: a one-channel 8000 x 8000 16-bit scan
// (128 MB, made here), opened as the window opens a document, until its pixels
// are in the document's memory and the digest of the file's bytes is known,
// beside one plain read() of the same number of bytes into memory. The file
// lies in the page cache, as right after it was saved; "x_plain" is the ratio
// of the open to the plain read, measured in the same loop.
#include "BenchScanFiles.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

using namespace LumistoBench;

constexpr int32_t kSide = 8000;
constexpr int64_t kPixels = int64_t(kSide) * kSide;

struct Scan
{
    QTemporaryDir dir{QDir::temp().filePath(QStringLiteral("bench_open_scan-XXXXXX"))};
    QString path;

    Scan()
    {
        path = savedNoiseScan(QStringLiteral("large"), kSide, 5, dir.path())->filePath();
    }
};

Scan& scan()
{
    static Scan made;
    return made;
}

void BM_OpenLargeScan(benchmark::State& state)
{
    const QString path = scan().path;
    std::vector<uint16_t> buffer(kPixels);
    double opening = 0.0, plain = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        std::unique_ptr<ScanDataItem> document(readScanFile(path));
        holdDocumentPixels(document.get());
        benchmark::DoNotOptimize(document->fileVersion().digest.data());
        const auto t1 = Clock::now();
        document.reset();
        const auto t2 = Clock::now();
        plainRead(path, buffer.data(), kPixels * 2);
        benchmark::DoNotOptimize(buffer.data());
        const auto t3 = Clock::now();
        opening += seconds(t0, t1);
        plain += seconds(t2, t3);
        state.SetIterationTime(seconds(t0, t1));
    }
    state.SetBytesProcessed(state.iterations() * kPixels * 2);
    state.counters["x_plain"] = plain > 0 ? opening / plain : 0.0;
}

} // namespace

BENCHMARK(BM_OpenLargeScan)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
