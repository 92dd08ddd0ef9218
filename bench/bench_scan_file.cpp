// Saving and opening a one-channel 4096 x 4096 16-bit scan document, each
// beside the plain equivalent a simple image library would do with the same
// bytes: one write() of the raw buffer to a new file, one read() of it back.
// Open counts until the pixels can be read (the first read claim has them).
// Each timed benchmark also reports its ratio to the plain operation measured
// in the same loop ("x_plain"); the save also to a plain write that is synced
// and renamed into place like the document's ("x_durable").
#include "BenchScanFiles.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

using namespace LumistoBench;

constexpr int32_t kSide = 4096;
constexpr int64_t kPixels = int64_t(kSide) * kSide;

struct Files {
    QTemporaryDir dir{QDir::temp().filePath(QStringLiteral("bench_scan_file-XXXXXX"))};
    std::unique_ptr<ScanDataItem> document;
    QString scanPath;
    QString rawPath;

    Files()
    {
        document = savedNoiseScan(QStringLiteral("bench"), kSide, 7, dir.path());
        scanPath = document->filePath();
        rawPath = dir.filePath(QStringLiteral("plain.raw"));
    }
};

Files& files()
{
    static Files f;
    return f;
}

const uint16_t* pixels()
{
    static std::vector<uint16_t> copy = [] {
        OstrelNative::RawImageConstClaim claim(*files().document->channelImage(0)->rawImage());
        return std::vector<uint16_t>(claim.data(), claim.data() + kPixels);
    }();
    return copy.data();
}

void plainWrite(const QString& path, const void* data, std::size_t bytes)
{
    const QByteArray name = QFile::encodeName(path);
    ::unlink(name.constData());
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0664);
    const char* p = static_cast<const char*>(data);
    while (fd >= 0 && bytes > 0) {
        const ssize_t n = ::write(fd, p, bytes);
        if (n <= 0)
            break;
        p += n;
        bytes -= static_cast<std::size_t>(n);
    }
    if (fd >= 0)
        ::close(fd);
}

// What any careful save costs at the least: the same write to a temporary
// name, fdatasync, and a rename over the target.
void durableWrite(const QString& path, const void* data, std::size_t bytes)
{
    const QString temporary = path + QStringLiteral(".new");
    const QByteArray name = QFile::encodeName(temporary);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0664);
    const char* p = static_cast<const char*>(data);
    while (fd >= 0 && bytes > 0) {
        const ssize_t n = ::write(fd, p, bytes);
        if (n <= 0)
            break;
        p += n;
        bytes -= static_cast<std::size_t>(n);
    }
    if (fd >= 0) {
        ::fdatasync(fd);
        ::close(fd);
    }
    ::rename(name.constData(), QFile::encodeName(path).constData());
}

void report(benchmark::State& state, double operation, double plain)
{
    state.SetItemsProcessed(state.iterations() * kPixels);
    state.SetBytesProcessed(state.iterations() * kPixels * 2);
    state.counters["x_plain"] = plain > 0 ? operation / plain : 0.0;
}

void BM_PlainWrite(benchmark::State& state)
{
    for (auto _ : state)
        plainWrite(files().rawPath, pixels(), kPixels * 2);
    state.SetItemsProcessed(state.iterations() * kPixels);
    state.SetBytesProcessed(state.iterations() * kPixels * 2);
}

void BM_SaveScan(benchmark::State& state)
{
    double saving = 0.0, plain = 0.0, durable = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        writeScanFile(files().document.get(), false);
        const auto t1 = Clock::now();
        plainWrite(files().rawPath, pixels(), kPixels * 2);
        const auto t2 = Clock::now();
        durableWrite(files().rawPath, pixels(), kPixels * 2);
        const auto t3 = Clock::now();
        saving += seconds(t0, t1);
        plain += seconds(t1, t2);
        durable += seconds(t2, t3);
        state.SetIterationTime(seconds(t0, t1));
    }
    report(state, saving, plain);
    // The ratio to a save that is as safe: synced and renamed into place.
    state.counters["x_durable"] = durable > 0 ? saving / durable : 0.0;
}

void BM_PlainRead(benchmark::State& state)
{
    plainWrite(files().rawPath, pixels(), kPixels * 2);
    std::vector<uint16_t> buffer(kPixels);
    for (auto _ : state) {
        plainRead(files().rawPath, buffer.data(), kPixels * 2);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    state.SetBytesProcessed(state.iterations() * kPixels * 2);
}

void BM_OpenScan(benchmark::State& state)
{
    plainWrite(files().rawPath, pixels(), kPixels * 2);
    std::vector<uint16_t> buffer(kPixels);
    double opening = 0.0, plain = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        std::unique_ptr<ScanDataItem> document(readScanFile(files().scanPath));
        {
            OstrelNative::RawImageConstClaim claim(*document->channelImage(0)->rawImage());
            benchmark::DoNotOptimize(claim.data());
        }
        const auto t1 = Clock::now();
        document.reset();
        const auto t2 = Clock::now();
        plainRead(files().rawPath, buffer.data(), kPixels * 2);
        benchmark::DoNotOptimize(buffer.data());
        const auto t3 = Clock::now();
        opening += seconds(t0, t1);
        plain += seconds(t2, t3);
        state.SetIterationTime(seconds(t0, t1));
    }
    report(state, opening, plain);
}

} // namespace

BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveScan)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenScan)->Unit(benchmark::kMillisecond)->UseManualTime();
