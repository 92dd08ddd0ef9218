// A seeded mutation loop over scan files from the fixture writer: every
// mutated file goes through the whole import path, and the sanitizer build
// catches any read outside what the file holds. LUMISTO_FUZZ_ITERATIONS and
// LUMISTO_FUZZ_SEED lengthen or vary a run.
#include "LegacyFileWriter.h"
#include "LegacyScanConverter.h"
#include "LegacyScanFile.h"
#include "LegacyScanRecord.h"

#include "Diagnostics.h"
#include "DovraException.h"
#include "document/ScanImage.h"
#include "system/Exception.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace F = LegacyFixture;

namespace {
// An unset or empty variable gives the fallback. Text that does not begin with a number gives 0
// from strtoul, not the fallback, and "12x" gives 12.
unsigned long environmentNumber(const char* name, unsigned long fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::strtoul(value, nullptr, 10) : fallback;
}

// Four small files that differ in what the reader and converter meet: a gray response, one-byte
// samples in Motorola order with a formula, swapped samples with calibration steps, and a
// dictionary short of a field. Each must open unmutated, which the test checks first.
std::vector<F::BuiltFile> corpus()
{
    std::vector<F::BuiltFile> files;
    {
        F::LegacyScanWriter w(5, 3);
        w.setString("desc", "gel 1");
        w.setString("history", "scanned");
        w.setStrings("m_prm_str", {"a", "bb"});
        w.setString("params.filter_name1", "Red");
        w.setString("params.filter_id1", "R1");
        w.setString("params.app_name", "Scan");
        w.set("params.pmt_voltage", 563);
        w.set("qinf.scanner_units", kUnitsCNT);
        w.set("qinf.qty_units", kUnitsCNT);
        w.setGrayResponse({0, 5, 9, 30, 31});
        files.push_back(w.build());
    }
    {
        F::LegacyScanWriter w(4, 4, 1);
        w.order = F::kMotorola;
        w.version = 21;
        w.set("formula.type", 1);
        w.set("formula.c_pro", 2.0);
        w.set("formula.c_exp", 0.01);
        w.set("max_OD", 0);
        w.set("qinf.qty_range", 0);
        files.push_back(w.build());
    }
    {
        F::LegacyScanWriter w(3, 5);
        w.swapSamples = true;
        w.set("m_endian", 1);
        w.set("data_fmt", 0);
        w.set("qinf.qty_units", kUnitsOD);
        w.set("qinf.calstep_count", 3);
        w.setArray("qinf.calstep_raw", {1000, 20000, 50000});
        w.setArray("qinf.calstep_qty", {0.1, 1.0, 2.5});
        w.set("qinf.qty_range", 3.0);
        files.push_back(w.build());
    }
    {
        F::LegacyScanWriter w(2, 2);
        w.setText("filevers", "3.0");
        w.set("qinf.qty_units", kUnitsODu);
        w.set("qinf.scanner_units", kUnitsInt);
        w.dictionary.removeField(1000, "m_scnId");
        files.push_back(w.build());
    }
    return files;
}

// Works on a copy, so a seed file serves many rounds. The choices come from one generator, but the
// distribution and the order of argument evaluation are left to the library and compiler, so a
// seed number repeats a run only with the same build.
std::vector<uint8_t> mutate(const F::BuiltFile& seed, std::mt19937& random)
{
    std::vector<uint8_t> bytes = seed.bytes;
    // Draws from 0 to n - 1. For n of 0 the upper bound would wrap round to the largest value, so
    // that case gives 0 without a draw.
    auto below = [&](uint64_t n) { return n ? std::uniform_int_distribution<uint64_t>(0, n - 1)(random) : 0; };
    // Most damage goes to the structures, little to the samples.
    const bool anywhere = below(10) == 0;
    static const uint32_t interesting[] = {0, 1, 2, 7, 8, 9, 10, 14, 16, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000,
                                           0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
    const int mutations = 1 + static_cast<int>(below(4));
    for (int m = 0; m < mutations && !bytes.empty(); ++m) {
        // Worked out anew each round, because a truncation may have cut the file below the pixel
        // offset.
        const uint64_t structures = anywhere ? bytes.size() : std::min<uint64_t>(seed.layout.pixelOffset, bytes.size());
        switch (below(5)) {
        case 0:
        case 1:
            bytes[below(structures)] ^= static_cast<uint8_t>(1u << below(8));
            break;
        case 2: {
            const int size = 1 << below(3);
            const uint64_t at = below(structures);
            // A write that would run over the end is dropped: with 100 bytes, four bytes at 97 are
            // left out.
            if (at + size <= bytes.size())
                F::poke(bytes, at, interesting[below(std::size(interesting))], size,
                        below(2) ? F::kIntel : F::kMotorola);
            break;
        }
        case 3:
            // Shorter by at least one byte and possibly empty, which ends the loop.
            bytes.resize(below(bytes.size()));
            break;
        default: {
            const uint64_t from = below(bytes.size()), to = below(structures);
            // Up to 63 bytes, held to what remains after both places: of 100 bytes, with from 90
            // and to 20, at most 10 are copied.
            const uint64_t n = std::min<uint64_t>({below(64), bytes.size() - from, bytes.size() - to});
            std::copy(bytes.begin() + from, bytes.begin() + from + n, bytes.begin() + to);
            break;
        }
        }
    }
    return bytes;
}

// Everything an import asks of a file; failures are expected, crashes are not.
bool exercise(const std::string& path)
{
    // Only a refusal here gives false; a file that throws further on still counts as opened.
    std::unique_ptr<LegacyScanFile> file = LegacyScanFile::open(path);
    if (!file)
        return false;
    try {
        file->scannerText();
        file->descriptionText();
        file->record().maxQuantity();
        file->record().sizeMode();
        if (file->record().hasGrayResponse()) {
            file->claimGrayResponse();
            file->releaseGrayResponse();
        }
        const uint8_t* plane = file->claimPixels();
        // Widened before multiplying, since 60000 by 60000 samples of two bytes pass 32 bits.
        // Reading every byte lets the sanitizer see a plane smaller than its stated size.
        const uint64_t bytes = uint64_t(file->width()) * file->height() * (file->is16Bit() ? 2 : 1);
        unsigned sum = 0;
        for (uint64_t i = 0; i < bytes; ++i)
            sum += plane[i];
        // Claimed again with the first claim still held and neither given back, so conversion and
        // closing have to work with claims outstanding.
        file->claimPixels();
        (void)sum;
        std::unique_ptr<ScanImage> image(LegacyScanConverter(file.get()).convert());
    } catch (const Dovra::DovraException&) {
    } catch (const OstrelNative::Exception&) {
    }
    return true;
}
} // namespace

TEST(LegacyFuzz, MutatedScanFilesFailCleanly)
{
    Dovra::DiagnosticsSink previous = Dovra::setDiagnosticsSink(nullptr);
    const unsigned long iterations = environmentNumber("LUMISTO_FUZZ_ITERATIONS", 1000);
    std::mt19937 random(static_cast<std::mt19937::result_type>(environmentNumber("LUMISTO_FUZZ_SEED", 21)));
    const std::vector<F::BuiltFile> seeds = corpus();
    QTemporaryDir dir;
    const std::string path = dir.filePath("fuzz.scn").toStdString();

    for (const F::BuiltFile& seed : seeds) {
        F::writeFile(path, seed.bytes);
        ASSERT_TRUE(exercise(path)) << "a seed file does not open";
    }
    unsigned long opened = 0;
    for (unsigned long i = 0; i < iterations; ++i) {
        // The seeds take turns, which gives each of the four 250 rounds in a run of 1000.
        F::writeFile(path, mutate(seeds[i % seeds.size()], random));
        opened += exercise(path) ? 1 : 0;
    }
    // The loop must reach past the header checks to be worth its time.
    if (iterations >= 100) {
        // At 1000 rounds more than 50 files must open; under 100 rounds the count is too small to
        // judge.
        EXPECT_GT(opened, iterations / 20);
    }
    Dovra::setDiagnosticsSink(previous);
}
