// What opening a large scan costs: a one-channel 8000 x 8000 16-bit scan
// (128 MB, made here), opened as the window opens a document, until its pixels
// are in the document's memory and the digest of the file's bytes is known,
// beside one plain read() of the same number of bytes into memory. The file
// lies in the page cache, as right after it was saved; "x_plain" is the ratio
// of the open to the plain read, measured in the same loop.
#include "ScanDataItemIO.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "image/RawImage.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int32_t kSide = 8000;
constexpr int64_t kPixels = int64_t(kSide) * kSide;

using Clock = std::chrono::steady_clock;

struct Scan
{
    QTemporaryDir dir{QDir::temp().filePath(QStringLiteral("bench_open_scan-XXXXXX"))};
    QString path;

    Scan()
    {
        auto document = std::make_unique<ScanDataItem>(QStringLiteral("large"));
        ScanImage* image = ScanImage::newScanImage(kSide, kSide, 65535, true);
        {
            OstrelNative::RawImageClaim claim(*image->rawImage());
            std::mt19937 rng(5);
            uint16_t* p = claim.data();
            for (int64_t i = 0; i < kPixels; ++i)
                p[i] = static_cast<uint16_t>(rng());
        }
        document->addChannel(image);
        writeScanFileAs(document.get(), dir.path(), false);
        path = document->filePath();
    }
};

Scan& scan()
{
    static Scan made;
    return made;
}

double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

void plainRead(const QString& path, void* data, std::size_t bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    char* p = static_cast<char*>(data);
    while (fd >= 0 && bytes > 0) {
        const ssize_t n = ::read(fd, p, bytes);
        if (n <= 0)
            break;
        p += n;
        bytes -= static_cast<std::size_t>(n);
    }
    if (fd >= 0)
        ::close(fd);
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
