// Importing an older 4096 x 4096 16-bit scan file into a channel image,
// against reading the same bytes from the same file into memory plainly.
#include "LegacyFileWriter.h"
#include "LegacyScanConverter.h"
#include "LegacyScanFile.h"
#include "document/ScanImage.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
constexpr int kSide = 4096;

// One scan file for the whole run, removed at exit.
const std::string& scanFile()
{
    // The lambda runs on the first call alone; later calls return the stored path.
    static const std::string path = [] {
        // A writable array, because mkstemp replaces the X characters in place with the name it
        // picked. It also creates the file, and its descriptor is closed at once since the writer
        // is given the path.
        char pattern[] = "/tmp/bench_legacy_XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd >= 0)
            close(fd);
        LegacyFixture::LegacyScanWriter writer(kSide, kSide);
        LegacyFixture::writeFile(pattern, writer.build().bytes);
        std::atexit([] { std::remove(scanFile().c_str()); });
        return std::string(pattern);
    }();
    return path;
}

void BM_LegacyImport(benchmark::State& state)
{
    // Fetched before the loop, so writing the scan file is not timed.
    const std::string& path = scanFile();
    for (auto _ : state) {
        std::unique_ptr<LegacyScanFile> file = LegacyScanFile::open(path);
        // SkipWithError only marks the run as failed; the return is what leaves the loop.
        if (!file) {
            state.SkipWithError("the scan file does not open");
            return;
        }
        // The converter works on the opened file through a plain pointer, so the file must outlive
        // the conversion.
        std::unique_ptr<ScanImage> image(LegacyScanConverter(file.get()).convert());
        benchmark::DoNotOptimize(image->rawImage());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
    state.SetLabel("pixels");
}

void BM_PlainRead(benchmark::State& state)
{
    const std::string& path = scanFile();
    const std::size_t bytes = std::size_t(kSide) * kSide * 2;
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        // Allocated anew each round and left uninitialised, so the cost of fresh memory counts but
        // no clearing does.
        std::unique_ptr<uint16_t[]> buffer(new uint16_t[bytes / 2]);
        const std::size_t got = std::fread(buffer.get(), 1, bytes, f);
        std::fclose(f);
        // A full read is 4096 * 4096 * 2 = 33,554,432 bytes. Anything less ends the run, as its
        // time would pass for that of a whole image.
        if (got != bytes) {
            state.SkipWithError("short read");
            return;
        }
        benchmark::DoNotOptimize(buffer.get());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
    state.SetLabel("pixels");
}
} // namespace

BENCHMARK(BM_LegacyImport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
