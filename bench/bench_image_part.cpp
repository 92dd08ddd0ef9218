// Reading one image part of a document file: a plain read into memory against
// the mapped part, whose pixels are copied out of the mapping on first use with
// the open file checked before and after and the copy guarded against a file
// shortened meanwhile. The file is in the page cache, as for a document just
// saved or opened twice.
#include "RawImageMemoryMapAccessor.h"
#include "RawImageQFileAccessor.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kSide = 4096;
constexpr qint64 kOffset = 4096 + 17; // after a header, at an odd offset as parts may be

struct ScanFile
{
    QTemporaryDir dir;
    QString path;
    qint64 length = static_cast<qint64>(kSide) * kSide * 2;

    ScanFile()
    {
        path = dir.filePath("scan.part");
        std::vector<uint16_t> values(static_cast<std::size_t>(kSide) * kSide);
        std::mt19937 rng(7);
        for (uint16_t& v : values)
            v = static_cast<uint16_t>(rng());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(kOffset, 'H'));
        f.write(reinterpret_cast<const char*>(values.data()), length);
    }
};

ScanFile& scanFile()
{
    static ScanFile file;
    return file;
}

void finish(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    state.SetBytesProcessed(state.iterations() * scanFile().length);
}

void BM_PlainRead(benchmark::State& state)
{
    ScanFile& f = scanFile();
    for (auto _ : state) {
        RawImageQFileAccessor part(f.path, kOffset, f.length, kSide, kSide);
        benchmark::DoNotOptimize(part.data()[kSide]);
    }
    finish(state);
}

void BM_MappedFirstClaim(benchmark::State& state)
{
    ScanFile& f = scanFile();
    for (auto _ : state) {
        RawImageMemoryMapAccessor part(f.path, kOffset, f.length, kSide, kSide);
        benchmark::DoNotOptimize(part.data()[kSide]);
    }
    finish(state);
}

void BM_MappedWriteClaim(benchmark::State& state)
{
    ScanFile& f = scanFile();
    for (auto _ : state) {
        RawImageMemoryMapAccessor part(f.path, kOffset, f.length, kSide, kSide);
        std::unique_ptr<OstrelNative::RawImageAccessor> copy(part.writableCopy());
        benchmark::DoNotOptimize(copy->data()[kSide]);
    }
    finish(state);
}

// The same copy out of a bare mapping, without the checks and the guard: what
// the protection adds is the difference to BM_MappedFirstClaim.
void BM_MappedUnprotectedCopy(benchmark::State& state)
{
    ScanFile& f = scanFile();
    for (auto _ : state) {
        QFile file(f.path);
        file.open(QIODevice::ReadOnly);
        uchar* mapped = file.map(kOffset, f.length);
        std::unique_ptr<uint16_t[]> values(new uint16_t[static_cast<std::size_t>(kSide) * kSide]);
        std::memcpy(values.get(), mapped, static_cast<std::size_t>(f.length));
        benchmark::DoNotOptimize(values[kSide]);
        file.unmap(mapped);
    }
    finish(state);
}

} // namespace

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MappedFirstClaim)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MappedWriteClaim)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MappedUnprotectedCopy)->Unit(benchmark::kMillisecond);
