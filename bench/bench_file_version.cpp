// What knowing a file by its bytes costs: the digest a save keeps of every
// scan it writes, and the one an open takes of every scan it reads, on a
// 4096 x 4096 and an 8000 x 8000 16-bit scan (32 and 128 MB). In memory, as a
// save digests the bytes it writes; and read from a file in the page cache,
// as an open, or a save that finds the file's identity changed, reads it.
#include "saving/FileVersion.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <random>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::vector<uint16_t> scanPixels(int64_t side)
{
    std::vector<uint16_t> pixels(size_t(side * side));
    std::mt19937 rng(11);
    for (uint16_t& p : pixels)
        p = static_cast<uint16_t>(rng());
    return pixels;
}

void report(benchmark::State& state, int64_t side)
{
    const int64_t pixels = side * side;
    state.SetItemsProcessed(state.iterations() * pixels);
    state.SetBytesProcessed(state.iterations() * pixels * int64_t(sizeof(uint16_t)));
}

void BM_DigestWhileWritten(benchmark::State& state)
{
    const int64_t side = state.range(0);
    const std::vector<uint16_t> pixels = scanPixels(side);
    const char* bytes = reinterpret_cast<const char*>(pixels.data());
    const qint64 length = qint64(pixels.size() * sizeof(uint16_t));
    for (auto _ : state) {
        ContentDigest digest;
        digest.add(bytes, length);
        benchmark::DoNotOptimize(digest.result());
    }
    report(state, side);
}

void BM_DigestOfFile(benchmark::State& state)
{
    const int64_t side = state.range(0);
    QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("bench_file_version-XXXXXX")));
    const QString path = dir.filePath(QStringLiteral("scan.raw"));
    {
        const std::vector<uint16_t> pixels = scanPixels(side);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(reinterpret_cast<const char*>(pixels.data()), qint64(pixels.size() * sizeof(uint16_t)))
                   != qint64(pixels.size() * sizeof(uint16_t))) {
            state.SkipWithError("the scan file could not be written");
            return;
        }
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    for (auto _ : state)
        benchmark::DoNotOptimize(ContentDigest::ofFile(fd));
    ::close(fd);
    report(state, side);
}

} // namespace

BENCHMARK(BM_DigestWhileWritten)->Arg(4096)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DigestOfFile)->Arg(4096)->Arg(8000)->Unit(benchmark::kMillisecond);
