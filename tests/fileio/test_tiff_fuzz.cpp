// A short seeded mutation run over the TIFF reader: damaged variants of valid
// files of every kind the reader takes must give an exception of the library's
// family or an image, never a crash, a hang or a sanitizer report.
#include "TIFFImageWriter.h"
#include "TIFFRead.h"
#include "TiffBuilder.h"
#include "TiffTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

using namespace OstrelNative;

namespace {
// A 64-bit xorshift generator: the same seed gives the same sequence on every machine. The seed
// must not be zero, because shifts and exclusive-ors of zero stay zero.
class Random
{
public:
    explicit Random(uint64_t seed) : mState(seed) {}
    uint64_t next()
    {
        mState ^= mState << 13;
        mState ^= mState >> 7;
        mState ^= mState << 17;
        return mState;
    }
    // Gives a number from 0 to n - 1, and 0 for an n of zero or less, which avoids a division by
    // zero.
    int below(int n) { return n > 0 ? static_cast<int>(next() % static_cast<uint64_t>(n)) : 0; }

private:
    uint64_t mState;
};

// Gives the values 0, 37, 74 and so on; ramp(30) ends at 29 * 37 = 1073. Larger counts wrap at
// 65536 through the cast.
std::vector<uint16_t> ramp(int n)
{
    std::vector<uint16_t> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = static_cast<uint16_t>(i * 37);
    return v;
}

// Builds one valid file for each branch of the reader that the mutations should reach. A mutant
// made from random bytes would mostly fail in the header and leave the later code untried.
std::vector<QByteArray> seeds(const QTemporaryDir& dir)
{
    std::vector<QByteArray> out;
    out.push_back(TiffBuilder::grey(6, 5, 8, ramp(30), false, 2).build());
    out.push_back(TiffBuilder::grey(6, 5, 16, ramp(30), true, 1).build());

    TiffBuilder curve = TiffBuilder::grey(6, 5, 16, ramp(30));
    curve.set(291, TiffBuilder::Short, std::vector<uint32_t>(1024, 3));
    curve.setShort(290, 2);
    out.push_back(curve.build());

    TiffBuilder palette = TiffBuilder::grey(6, 5, 8, ramp(30));
    palette.setShort(262, 3);
    // An 8-bit palette needs 256 entries for each of three colours, so 768 values.
    palette.set(320, TiffBuilder::Short, std::vector<uint32_t>(768, 40000));
    out.push_back(palette.build());

    TiffBuilder rgb(false);
    rgb.setShort(256, 4);
    rgb.setShort(257, 3);
    rgb.set(258, TiffBuilder::Short, {8, 8, 8});
    rgb.setShort(262, 2);
    rgb.setShort(277, 3);
    QByteArray pixels;
    for (int i = 0; i < 36; ++i)
        pixels.append(static_cast<char>(i * 7));
    // A row holds 4 pixels of 3 samples, which is 12 bytes, and three rows use up the 36 bytes.
    rgb.setPixels(pixels, 12, 3);
    out.push_back(rgb.build());

    TiffBuilder molDyn = TiffBuilder::grey(6, 5, 16, ramp(30));
    // The make, the private tags, the software, the date and the resolution share one seed, so
    // that a single mutation can land on any of them.
    molDyn.setText(271, "Molecular Dynamics");
    molDyn.setLong(33445, 2);
    molDyn.setRational(33446, 1, 7);
    molDyn.setText(33452, "O.D. values");
    molDyn.setText(305, "OPTIMAS 6");
    molDyn.setText(306, "2001:02:03 04:05:06");
    molDyn.setShort(296, 2);
    molDyn.setRational(282, 300, 1);
    out.push_back(molDyn.build());

    TiffBuilder sorvelle = TiffBuilder::grey(6, 5, 8, ramp(30));
    // The lengths are passed because the table holds zero bytes, and a QByteArray made from a bare
    // literal would end at the first one.
    QByteArray table("\x01\0", 2);
    table.append(QByteArray("\x10\x01\x02\0\x04\0\0\0abc\0", 12));
    sorvelle.setRaw(36864, TiffBuilder::Undefined, static_cast<uint32_t>(table.size()), table);
    out.push_back(sorvelle.build());

    const QString written = dir.filePath("seed.tif");
    auto image = createRawImage(ImageSize{7, 3}, 65535);
    {
        // The claim on the pixels ends with this block, before the writer is given the image. The
        // largest value, 20 * 3000 = 60000, still fits 16 bits.
        RawImageClaim c(*image);
        for (int i = 0; i < 21; ++i)
            c.data()[i] = static_cast<uint16_t>(i * 3000);
    }
    ImageFileInfo info;
    info.widthMm = 0.7f;
    info.heightMm = 0.3f;
    writeTiffImage(*image, nullptr, info, written, kTiffExportForAnalysis);
    out.push_back(TiffTest::readAll(written));
    return out;
}

// Takes its own copy of the data, so the seed stays whole for later rounds. One to four changes
// are made, fewer if a truncation empties the file, since no position could then be drawn.
QByteArray mutate(QByteArray data, Random& random)
{
    static const uint8_t interesting[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x08, 0x10, 0x7F, 0x80, 0xFE, 0xFF};
    const int steps = 1 + random.below(4);
    for (int s = 0; s < steps && !data.isEmpty(); ++s) {
        const int at = random.below(data.size());
        switch (random.below(5)) {
        case 0: data[at] = static_cast<char>(data[at] ^ (1 << random.below(8))); break;
        case 1: data[at] = static_cast<char>(interesting[random.below(sizeof interesting)]); break;
        case 2: data[at] = static_cast<char>(random.below(256)); break;
        // Keeps the first at bytes; a position of 0 leaves an empty file and ends the loop.
        case 3: data.truncate(at); break;
        default: {
            // Copies four bytes of the file elsewhere (offsets, counts, tags).
            const int from = random.below(data.size());
            // Both ends are checked, so a copy near the end of the file is cut short. The bytes go
            // one by one, so overlapping ranges may repeat: from 10 to 11, all four become byte
            // 10.
            for (int i = 0; i < 4 && at + i < data.size() && from + i < data.size(); ++i)
                data[at + i] = data[from + i];
            break;
        }
        }
    }
    return data;
}
} // namespace

// Passes when every mutant gives either an image or an exception of the library's family. An
// exception of another type is not caught here and fails the test.
TEST(TiffFuzz, MutatedFilesNeverCrashTheReader)
{
    // Memory-backed when the machine has it: the run rewrites one file thousands of times.
    QTemporaryDir dir(QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/lumisto-tiff-fuzz-XXXXXX")
                                                 : QDir::tempPath() + QStringLiteral("/lumisto-tiff-fuzz-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const std::vector<QByteArray> originals = seeds(dir);
    // The unchanged seeds must be recognised and read first. A seed that was refused from the
    // start would only exercise the refusal.
    for (const QByteArray& seed : originals) {
        ASSERT_TRUE(TiffTest::writeAll(dir.filePath("check.tif"), seed));
        ASSERT_NE(tiffFileKind(dir.filePath("check.tif")), 0);
        ASSERT_NO_THROW(readTiffImage(dir.filePath("check.tif")));
    }

    Random random(0x5eed2020u);
    const QString path = dir.filePath("mutant.tif");
    const auto start = std::chrono::steady_clock::now();
    int runs = 0, images = 0;
    // A few seconds under the sanitizers; the seed makes every run the same.
    while (runs < 20000 && std::chrono::steady_clock::now() - start < std::chrono::seconds(4)) {
        const QByteArray& seed = originals[static_cast<std::size_t>(random.below(static_cast<int>(originals.size())))];
        ASSERT_TRUE(TiffTest::writeAll(path, mutate(seed, random)));
        // The answer does not matter, as a mutant may be of any kind. The call stands outside the
        // try block, so the probe must not throw on damaged files.
        tiffFileKind(path);
        try {
            const ImageFileData image = readTiffImage(path);
            ASSERT_NE(image.rawImage, nullptr);
            ++images;
        } catch (const OstrelNative::Exception&) {
        }
        ++runs;
    }
    RecordProperty("runs", runs);
    RecordProperty("images", images);
    // The time limit may stop a slow machine early in the same sequence of mutants. The two checks
    // make sure that enough were tried and that some were still read to the end.
    EXPECT_GT(runs, 100);
    EXPECT_GT(images, 0);
}
