/*
 * Builds one intact scan file in memory, damages it in one way per table row and checks the error
 * code that reading ends with. A row makes its file either by changing bytes of the intact one or
 * by building another from an edited writer. That file goes to disk and is read twice, first step
 * by step through readerCode and then through LegacyScanFile; where the second way gets as far as
 * the plane, it must fail there with the same code.
 */
#include "LegacyFileWriter.h"
#include "LegacyScanFile.h"
#include "LegacyScanRecord.h"

#include "Container.h"
#include "Diagnostics.h"
#include "DovraException.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace F = LegacyFixture;
using namespace Dovra;

namespace {
constexpr int kOpens = 0;

// The code the reader ends with: reading the record and claiming the plane.
int readerCode(const std::string& path)
{
    try {
        std::unique_ptr<SFB_Handle> handle = openFile(path);
        LegacyScanRecord record;
        record.read(*handle);
        // A claim refused without an exception gets a value of its own, so that it does not pass
        // for kOpens.
        if (!record.claimPixels(handle.get()))
            return -1;
        // Given back while the handle is still open: the handle is declared before the record and
        // so outlives it.
        record.releasePixels();
    } catch (const CVLSFileException& e) {
        return e.code();
    }
    return kOpens;
}

// Writes into an index entry, counted from 0, of the finished file. With entry 2 and at 12 the
// bytes start at indexStart + 2 * entrySize + 12. The place comes from the layout, so that must
// still describe these bytes.
void putEntry(F::BuiltFile& f, int entry, int at, uint64_t value, int size)
{
    F::poke(f.bytes, f.layout.indexStart + f.layout.entrySize * entry + at, value, size, F::kIntel);
}

// The file is taken by value, so the intact one stays whole for the next row. The size must lie
// below the length, as resize() would otherwise add zero bytes.
F::BuiltFile cut(F::BuiltFile f, uint64_t size)
{
    f.bytes.resize(size);
    return f;
}
} // namespace

TEST(LegacyDamagedFiles, EachDamageEndsWithAClearCodeAndNothingOpens)
{
    DiagnosticsSink previous = setDiagnosticsSink(nullptr);
    F::LegacyScanWriter writer(6, 4);
    writer.setString("desc", "damaged");
    writer.setGrayResponse({1, 2, 3});
    const F::BuiltFile good = writer.build();
    const F::Layout& l = good.layout;

    struct Case {
        const char* what;
        std::function<F::BuiltFile()> make;
        int code;
    };
    // The inner lambda holds its own copies of the intact file and the edit and works on a further
    // copy at each call, so rows cannot affect one another.
    auto patched = [&](std::function<void(F::BuiltFile&)> edit) {
        return [=]() {
            F::BuiltFile f = good;
            edit(f);
            return f;
        };
    };
    // For damage that has to be in place before the file is laid out. The new file gets no
    // description or gray response here, so the offsets in l do not apply to it.
    auto rebuilt = [&](std::function<void(F::LegacyScanWriter&)> edit) {
        return [=]() {
            F::LegacyScanWriter w(6, 4);
            edit(w);
            return w.build();
        };
    };
    // The index count takes four bytes from 136, so the cut at 138 leaves half of it.
    const Case cases[] = {
        // Truncated at each structure.
        {"cut in the header", [&] { return cut(good, 100); }, kUnexpectedEnd},
        {"cut in the index count", [&] { return cut(good, 138); }, kUnexpectedEnd},
        {"cut in the index", [&] { return cut(good, l.indexEnd - 5); }, kUnexpectedEnd},
        {"cut in the dictionary", [&] { return cut(good, l.dictionaryOffset + 40); }, kUnexpectedEnd},
        {"cut in the header records", [&] { return cut(good, l.headerOffset + 30); }, kUnexpectedEnd},
        {"cut in the header census", [&] { return cut(good, l.headerCensusOffset + 3); }, kUnexpectedEnd},
        {"cut in the pixel plane", [&] { return cut(good, l.pixelOffset + 7); }, kUnexpectedEnd},
        // Counts, offsets and lengths past the end.
        {"index count past the end", patched([](F::BuiltFile& f) { F::poke(f.bytes, 136, 0x00FFFFFF, 4, F::kIntel); }),
         kUnexpectedEnd},
        {"dictionary offset past the end", patched([](F::BuiltFile& f) { putEntry(f, 1, 8, 0xFFFFFF00u, 4); }),
         kUnexpectedEnd},
        {"header length past the end", patched([](F::BuiltFile& f) { putEntry(f, 2, 12, 0x7FFFFFFFu, 4); }),
         kUnexpectedEnd},
        {"pixel segment shorter than the plane",
         patched([&](F::BuiltFile& f) { putEntry(f, 3, 12, l.pixelLength - 1, 4); }), kUnexpectedEnd},
        {"census count past the segment",
         patched([&](F::BuiltFile& f) { F::poke(f.bytes, l.headerOffset + 4, 0x10000000, 4, F::kIntel); }),
         kUnexpectedEnd},
        {"census counting more records than fit",
         patched([&](F::BuiltFile& f) { F::poke(f.bytes, l.headerCensusOffset + 2, 0x00FFFFFF, 4, F::kIntel); }),
         kBadCensus},
        {"census count 0", patched([&](F::BuiltFile& f) { F::poke(f.bytes, l.headerOffset + 4, 0, 4, F::kIntel); }),
         kBadCensus},
        {"record length past the segment",
         patched([&](F::BuiltFile& f) { F::poke(f.bytes, l.scnRecordOffset + 2, 0xFFFF, 2, F::kIntel); }),
         kUnexpectedEnd},
        {"record of an unknown type",
         patched([&](F::BuiltFile& f) { F::poke(f.bytes, l.scnRecordOffset, 1999, 2, F::kIntel); }),
         kUnknownRecordType},
        {"segment of an unknown byte order", patched([](F::BuiltFile& f) { putEntry(f, 2, 2, 9, 2); }), kBadByteOrder},
        // Element counts beyond what a record holds.
        {"text field larger than its record",
         rebuilt([](F::LegacyScanWriter& w) {
             w.dictionary.layout();
             w.dictionary.field(1000, "scanner")->count = 100000;
         }),
         kBadDictionary},
        {"more calibration steps than the record holds",
         rebuilt([](F::LegacyScanWriter& w) { w.set("qinf.calstep_count", 101); }), kBadFormat},
        {"two scan records", rebuilt([](F::LegacyScanWriter& w) { w.scnCopies = 2; }), kBadFormat},
        {"plane wider than its segment", rebuilt([](F::LegacyScanWriter& w) { w.set("nxpix", 7); }), kUnexpectedEnd},
        {"type that contains itself",
         rebuilt([](F::LegacyScanWriter& w) { w.dictionary.field(1004, "last")->type = 1004; }), kBadDictionary},
        // The neighbour chain of the index is never followed, so a loop in it is harmless.
        {"loop in the index chain",
         patched([](F::BuiltFile& f) {
             // Entries 0 to 3 each name themselves in both two-byte links, at 16 and at 18, which
             // makes four loops of one entry.
             for (int e = 0; e < 4; ++e) {
                 putEntry(f, e, 16, e, 2);
                 putEntry(f, e, 18, e, 2);
             }
         }),
         kOpens},
    };

    QTemporaryDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        F::BuiltFile f = c.make();
        const std::string path = dir.filePath(QString("d%1.scn").arg(++n)).toStdString();
        F::writeFile(path, f.bytes);
        EXPECT_EQ(readerCode(path), c.code);
        std::unique_ptr<LegacyScanFile> file = LegacyScanFile::open(path);
        if (c.code == kOpens) {
            EXPECT_NE(file, nullptr);
        } else if (file) {
            // Only damage to the plane lets the record open; the plane then fails.
            try {
                // Has to throw. ADD_FAILURE notes a miss and goes on, where FAIL would return and
                // skip putting the previous sink back.
                file->claimPixels();
                ADD_FAILURE() << "the plane was claimed";
            } catch (const CVLSFileException& e) {
                EXPECT_EQ(e.code(), c.code);
                EXPECT_STRNE(errorText(e.code()), "no error");
            }
        }
    }
    setDiagnosticsSink(previous);
}
