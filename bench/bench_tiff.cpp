// TIFF read and write of a cooled-camera frame and a large scan, each beside a
// plain read or write of the same number of bytes in the same benchmark. The
// counter "vs_plain" is the TIFF time over the plain time.
#include "TIFFImageWriter.h"
#include "TIFFRead.h"
#include "saving/GuardedSaveFile.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <memory>
#include <random>
#include <unistd.h>

using namespace OstrelNative;

namespace {
using Clock = std::chrono::steady_clock;

// Fills the image with the low 16 bits of a seeded generator: the same noise in each run, and
// close to incompressible. The claim is still held when the function returns, which works because
// moving the pointer out leaves the image itself where it was.
std::unique_ptr<RawImage> makeImage(int w, int h)
{
    auto image = createRawImage(ImageSize{w, h}, 65535);
    RawImageClaim claim(*image);
    std::mt19937 rng(7);
    uint16_t* p = claim.data();
    for (int64_t i = 0; i < claim.pixelCount(); ++i)
        p[i] = static_cast<uint16_t>(rng());
    return image;
}

// At 0.1 mm per pixel, a 1392 x 1040 frame is described as about 139.2 x 104 mm.
ImageFileInfo infoFor(const RawImage& image)
{
    ImageFileInfo info;
    info.widthMm = image.width() * 0.1f;
    info.heightMm = image.height() * 0.1f;
    info.imager = QStringLiteral("Bench");
    return info;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The same bytes into new memory, as a reader must give them.
void plainRead(const QString& path, int64_t bytes)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY);
    // new char[] leaves the memory uninitialised, whereas make_unique would zero it first and
    // charge that extra pass to the plain read.
    std::unique_ptr<char[]> buffer(new char[static_cast<std::size_t>(bytes)]);
    int64_t done = 0;
    // read() may deliver fewer bytes than asked for, so the loop goes on from where the last call
    // stopped. Zero at the end of the file, or a negative result on an error, ends it.
    while (done < bytes) {
        const ssize_t got = ::read(fd, buffer.get() + done, static_cast<std::size_t>(bytes - done));
        if (got <= 0)
            break;
        done += got;
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer.get());
}

// The same bytes replacing a file the way the writer does: a new file,
// flushed to disk, renamed over the old one.
void plainWrite(const QString& path, const char* data, int64_t bytes)
{
    GuardedSaveFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(data, bytes);
    commitSaveFile(file);
}

// Writes one TIFF file before the loop, then times reading it against a plain read of the same
// file. Only the TIFF part is passed to SetIterationTime; the plain part enters the ratio alone.
void BM_TiffRead16(benchmark::State& state)
{
    QTemporaryDir dir;
    auto image = makeImage(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const QString path = dir.filePath("read.tif");
    writeTiffImage(*image, nullptr, infoFor(*image), path, kTiffExportForAnalysis);
    // The size is taken from the finished file, so the plain read covers the TIFF structure as
    // well as the pixels.
    const int64_t bytes = QFile(path).size();
    // The braces set both sums to zero; a duration declared without them would start with an
    // indeterminate value.
    Clock::duration tiff{}, plain{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        // The result lives until the end of the iteration, past t2, so freeing it is charged to
        // neither side and the plain read cannot be handed the memory it occupies.
        ImageFileData read = readTiffImage(path);
        benchmark::DoNotOptimize(read.rawImage.get());
        auto t1 = Clock::now();
        plainRead(path, bytes);
        auto t2 = Clock::now();
        tiff += t1 - t0;
        plain += t2 - t1;
        state.SetIterationTime(seconds(t1 - t0));
    }
    state.SetItemsProcessed(state.iterations() * image->pixelCount());
    // The ratio is formed from the sums over all iterations, so long ones weigh more: 300 ms of
    // TIFF reading against 100 ms of plain reading gives 3.
    state.counters["vs_plain"] = seconds(tiff) / seconds(plain);
}

void BM_TiffWrite16(benchmark::State& state)
{
    QTemporaryDir dir;
    auto image = makeImage(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const ImageFileInfo info = infoFor(*image);
    const QString path = dir.filePath("write.tif");
    const QString plainPath = dir.filePath("plain.bin");
    // This untimed write finds out how large the TIFF file is, and it also means that the timed
    // writes all meet an existing file at their path.
    writeTiffImage(*image, nullptr, info, path, kTiffExportForAnalysis);
    const int64_t bytes = QFile(path).size();
    // Only the number of bytes matters here, not their content. The cast to int limits the size to
    // below 2 GiB; the larger scan needs about 32 MiB for its pixels.
    QByteArray same(static_cast<int>(bytes), 'x');
    Clock::duration tiff{}, plain{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        writeTiffImage(*image, nullptr, info, path, kTiffExportForAnalysis);
        auto t1 = Clock::now();
        // The plain copy has its own path, so neither write replaces the other's file.
        plainWrite(plainPath, same.constData(), bytes);
        auto t2 = Clock::now();
        tiff += t1 - t0;
        plain += t2 - t1;
        state.SetIterationTime(seconds(t1 - t0));
    }
    state.SetItemsProcessed(state.iterations() * image->pixelCount());
    state.counters["vs_plain"] = seconds(tiff) / seconds(plain);
}

// The reduced 8-bit export; its pixels per second count the source image.
void BM_TiffWriteReduced(benchmark::State& state)
{
    QTemporaryDir dir;
    auto image = makeImage(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const ImageFileInfo info = infoFor(*image);
    const QString path = dir.filePath("reduced.tif");
    for (auto _ : state) {
        auto t0 = Clock::now();
        writeTiffImage(*image, nullptr, info, path, kTiffExportForPulseNet);
        // The clock is read straight after the write, so the bookkeeping stays out of the time.
        // There is no plain counterpart here and hence no ratio.
        state.SetIterationTime(seconds(Clock::now() - t0));
    }
    state.SetItemsProcessed(state.iterations() * image->pixelCount());
}

// The 8-bit reduction alone, without the resize.
void BM_ReduceTo8Bits(benchmark::State& state)
{
    // The image is made before the loop and reduced again in each iteration. The result is a
    // temporary, so releasing it is part of the time.
    auto image = makeImage(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(reduceTo8Bits(*image).get());
    state.SetItemsProcessed(state.iterations() * image->pixelCount());
}
} // namespace

// UseManualTime makes the library use the times given to SetIterationTime; without it the plain
// operations would count too. The last benchmark sets no times of its own and so goes without it.
BENCHMARK(BM_TiffRead16)->Args({1392, 1040})->Args({4096, 4096})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffWrite16)->Args({1392, 1040})->Args({4096, 4096})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffWriteReduced)->Args({1392, 1040})->Args({4096, 4096})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReduceTo8Bits)->Args({1392, 1040})->Args({4096, 4096})->Unit(benchmark::kMillisecond);
