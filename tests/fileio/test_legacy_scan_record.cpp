/*
 * Builds legacy scan files in memory, writes them to a temporary directory and checks what
 * LegacyScanFile makes of them. A test edits a LegacyScanWriter, and open() turns the writer's
 * state at that moment into a file and reads it back. From there the test looks at the record's
 * fields, or claims the pixel plane, the gray response or the quantity table, which the file hands
 * out under a claim count. The fixture collects diagnostics text in a string for the whole test,
 * so messages raised while a table is computed can be checked afterwards.
 */
#include "LegacyFileWriter.h"
#include "LegacyScanFile.h"
#include "LegacyScanRecord.h"

#include "DateText.h"
#include "Diagnostics.h"
#include "DovraException.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

namespace F = LegacyFixture;

namespace {
class LegacyScanRecordTest : public testing::Test
{
protected:
    LegacyScanRecordTest()
    {
        // The call returns the sink it replaces, which is kept so that the destructor can put it
        // back. The lambda holds this, so it must not stay installed longer than the fixture
        // lives.
        mPrevious = Dovra::setDiagnosticsSink([this](const std::string& t) { diagnostics += t; });
    }
    // A destructor's body runs before the members go, so the sink is swapped back while the
    // diagnostics string still exists.
    ~LegacyScanRecordTest() override { Dovra::setDiagnosticsSink(mPrevious); }

    std::string write(const std::vector<uint8_t>& bytes)
    {
        // The counter gives each file its own name, scan1.scn, scan2.scn and so on, so a second
        // open() in a test does not overwrite a file that is still open and perhaps mapped.
        const std::string path = mDir.filePath(QString("scan%1.scn").arg(++mCount)).toStdString();
        F::writeFile(path, bytes);
        return path;
    }

    // The bytes are fixed here: edits made to the writer after this call reach the file of the
    // next open() only.
    std::unique_ptr<LegacyScanFile> open(F::LegacyScanWriter& w) { return LegacyScanFile::open(write(w.build().bytes)); }

    std::string diagnostics;

private:
    // Removes the directory with its files when the fixture goes. The opened files are locals of
    // the test bodies, so they are closed by then.
    QTemporaryDir mDir;
    int mCount = 0;
    Dovra::DiagnosticsSink mPrevious;
};

// Gives the plane as it is stored, from the pixel offset to the end of the file. With one byte per
// pixel the index is also the pixel number. It builds a copy, so the caller's writer is left as it
// was.
std::vector<uint8_t> planeBytes(const F::LegacyScanWriter& w)
{
    F::LegacyScanWriter copy = w;
    const F::BuiltFile built = copy.build();
    return std::vector<uint8_t>(built.bytes.begin() + built.layout.pixelOffset, built.bytes.end());
}
} // namespace

TEST_F(LegacyScanRecordTest, FilesOpenWithTheirRecordAndPlane)
{
    const struct {
        const char* what;
        int bytesPerPixel;
        uint8_t order;
        int version;
        int dataFmt;
        bool swapped;
        // Expected answer of pixelsMapped() while the plane is claimed: false where the samples
        // have to be swapped back or data_fmt is 0.
        bool mapped;
    } cases[] = {
        {"16-bit, Intel, 2.0", 2, F::kIntel, 20, 2, false, true},
        {"8-bit", 1, F::kIntel, 20, 2, false, true},
        {"16-bit, Motorola, 2.1", 2, F::kMotorola, 21, 2, false, true},
        {"16-bit stored swapped", 2, F::kIntel, 20, 2, true, false},
        {"not mappable", 2, F::kIntel, 20, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Width and height differ, so a reader that exchanged them would fail.
        F::LegacyScanWriter w(5, 3, c.bytesPerPixel);
        w.order = c.order;
        w.version = c.version;
        // The two settings belong together: swapSamples changes the stored bytes, and m_endian
        // tells the reader about it. One without the other would give samples with their bytes the
        // wrong way round.
        w.swapSamples = c.swapped;
        w.set("m_endian", c.swapped ? 1 : 0);
        w.set("data_fmt", c.dataFmt);
        w.setString("desc", "Western blot 3");
        w.setString("history", "scanned\ncropped");
        w.setString("params.filter_name1", "Red");
        w.setString("params.app_name", "Scanner App");
        w.setStrings("m_prm_str", {"one", "two", "three"});
        w.set("img_size_x", 123.4);
        std::unique_ptr<LegacyScanFile> file = open(w);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(file->hasScanRecord());
        const LegacyScanRecord& r = file->record();
        EXPECT_EQ(file->width(), 5u);
        EXPECT_EQ(file->height(), 3u);
        EXPECT_EQ(file->is16Bit(), c.bytesPerPixel == 2);
        // The stored size is ten times the value in centimetres: 123.4 gives 12.34. The height was
        // not set here and comes from the writer's own default.
        EXPECT_FLOAT_EQ(file->widthCm(), 12.34f);
        EXPECT_FLOAT_EQ(file->heightCm(), 8.0f);
        EXPECT_EQ(file->scannerText(), "Tolvar KQ 3000");
        EXPECT_EQ(file->descriptionText(), "Western blot 3");
        EXPECT_EQ(r.history, "scanned\ncropped");
        EXPECT_EQ(r.filterName[0], std::optional<std::string>("Red"));
        // A filter name that was not set reads as no value, not as an empty string. The index is
        // one behind the number in the field name: filter_name1 is filterName[0].
        EXPECT_FALSE(r.filterName[1].has_value());
        EXPECT_EQ(r.appName, std::optional<std::string>("Scanner App"));
        EXPECT_EQ(r.prmStrings, (std::vector<std::string>{"one", "two", "three"}));
        EXPECT_EQ(r.scn.m_prm_str_used, 3);
        // The id is larger than 32 bits can hold (4294967295 at most), so a reader that cut it
        // short would show here.
        EXPECT_EQ(r.scn.m_scnId, 7340032123LL);
        EXPECT_EQ(file->unitsCode(), 6); // "Int"
        EXPECT_EQ(file->creationTime(), Dovra::readDateAsOfItsDay("05-Aug-2010 14:30"));
        EXPECT_STREQ(r.scn.creation_date, "05-Aug-2010 14:30");

        const uint8_t* plane = file->claimPixels();
        // Asked after the claim, because the plane is mapped by claiming it and not by opening the
        // file.
        EXPECT_EQ(file->record().pixelsMapped(), c.mapped);
        // Whatever the storage, the samples come out in host order.
        for (std::size_t i = 0; i < w.pixels.size(); ++i) {
            // For 8-bit data this byte is already the sample. For 16-bit data it is overwritten by
            // the two bytes at 2 * i, so sample 4 comes from bytes 8 and 9; memcpy asks for no
            // alignment of the plane.
            uint16_t v = plane[i];
            if (c.bytesPerPixel == 2)
                std::memcpy(&v, plane + 2 * i, 2);
            ASSERT_EQ(v, w.pixels[i]) << "sample " << i;
        }
        file->releasePixels();
    }
}

TEST_F(LegacyScanRecordTest, ClaimsCountAndTheLastReleaseGivesThePlaneUp)
{
    // One byte per pixel, so an index into planeBytes() below is a pixel index as well.
    F::LegacyScanWriter w(4, 4, 1);
    std::unique_ptr<LegacyScanFile> file = open(w);
    ASSERT_NE(file, nullptr);
    const uint8_t* first = file->claimPixels();
    // A second claim returns the same pointer and raises the count; the plane is not set up twice.
    EXPECT_EQ(file->claimPixels(), first);
    EXPECT_EQ(file->record().pixelClaims(), 2);
    // The count goes from two to one. The plane must stay mapped, since the other claimant still
    // holds its pointer.
    file->releasePixels();
    EXPECT_TRUE(file->record().pixelsMapped());
    file->releasePixels();
    EXPECT_FALSE(file->record().pixelsMapped());
    EXPECT_EQ(file->record().pixelClaims(), 0);
    // Mapped again on the next claim; the object releases what is left.
    EXPECT_EQ(file->claimPixels()[5], planeBytes(w)[5]);
    // The two earlier claims were both released, so the count started again from zero and the
    // claim just made is the first.
    EXPECT_EQ(file->pixelClaims(), 1);

    // A gray-response claim needs a curve.
    EXPECT_THROW(file->claimGrayResponse(), Dovra::DovraException);
    // The file opened above was built without the curve and stays so; the next open() writes a
    // second file that has it.
    w.setGrayResponse({0, 10, 20, 40});
    std::unique_ptr<LegacyScanFile> withCurve = open(w);
    const uint16_t* curve = withCurve->claimGrayResponse();
    EXPECT_EQ(curve[3], 40);
    EXPECT_EQ(withCurve->record().scn.qinf.gray_response_len, 4u);
    EXPECT_TRUE(withCurve->record().hasGrayResponse());
}

TEST_F(LegacyScanRecordTest, FixUpsOfOlderFiles)
{
    struct Case {
        const char* what;
        // Changes a default writer before the file is built; check then looks at the record that
        // was read from it.
        std::function<void(F::LegacyScanWriter&)> edit;
        std::function<void(const LegacyScanRecord&)> check;
    };
    const Case cases[] = {
        {"version 3.0 takes its limits from max_OD",
         [](F::LegacyScanWriter& w) {
             w.setText("filevers", "3.0");
             w.set("max_OD", 3.5);
             w.set("pix_at_max_OD", 4095);
         },
         [](const LegacyScanRecord& r) {
             // All five values are replaced: range and scanner maximum by max_OD, the scanner's
             // pixel limit by pix_at_max_OD, and both units by OD, although the writer's default
             // unit is Int, as the next case shows.
             EXPECT_FLOAT_EQ(r.scn.qinf.qty_range, 3.5f);
             EXPECT_FLOAT_EQ(r.scn.qinf.scanner_maxqty, 3.5f);
             EXPECT_EQ(r.scn.qinf.scanner_maxpix, 4095);
             EXPECT_EQ(r.scn.qinf.qty_units, kUnitsOD);
             EXPECT_EQ(r.scn.qinf.scanner_units, kUnitsOD);
         }},
        {"version 3.2 keeps them",
         [](F::LegacyScanWriter& w) { w.set("max_OD", 3.5); },
         [](const LegacyScanRecord& r) {
             // The same max_OD of 3.5 has no effect here: range and units stay as the file has
             // them.
             EXPECT_FLOAT_EQ(r.scn.qinf.qty_range, 65535.0f);
             EXPECT_EQ(r.scn.qinf.qty_units, kUnitsInt);
         }},
        {"a formula takes its units",
         [](F::LegacyScanWriter& w) {
             w.set("formula.type", 1);
             w.set("formula.units", kUnitsOD);
             w.set("max_OD", 2.0);
             w.set("pix_at_max_OD", 255);
         },
         [](const LegacyScanRecord& r) {
             // With a formula of type 1 the limits come from max_OD and pix_at_max_OD even though
             // the file version was not changed, and the unit is the formula's own.
             EXPECT_EQ(r.scn.qinf.qty_units, kUnitsOD);
             EXPECT_EQ(r.scn.qinf.scanner_maxpix, 255);
             EXPECT_FLOAT_EQ(r.scn.qinf.scanner_maxqty, 2.0f);
         }},
        {"image state with a fraction above 1 is reset",
         [](F::LegacyScanWriter& w) { w.set("imgstate.low_frac", 1.5); },
         [](const LegacyScanRecord& r) {
             // One bad fraction discards the whole state and not just low_frac: gamma goes back to
             // 1.0 as well, where the untouched file has 1.5.
             EXPECT_EQ(r.scn.imgstate.state, 0u);
             EXPECT_EQ(r.scn.imgstate.high_frac, 1.0f);
             EXPECT_EQ(r.scn.imgstate.gamma, 1.0f);
         }},
        {"image state without state is reset", [](F::LegacyScanWriter& w) { w.set("imgstate.state", 0); },
         [](const LegacyScanRecord& r) { EXPECT_EQ(r.scn.imgstate.gamma, 1.0f); }},
        {"a valid image state is kept", [](F::LegacyScanWriter&) {},
         [](const LegacyScanRecord& r) { EXPECT_EQ(r.scn.imgstate.gamma, 1.5f); }},
        {"uncalibrated densities above 5 become 3",
         [](F::LegacyScanWriter& w) {
             w.set("qinf.qty_units", kUnitsODu);
             w.set("qinf.qty_range", 7.0);
         },
         [](const LegacyScanRecord& r) {
             // A range of 7.0 is above the limit of 5, so both the range and the scanner maximum
             // are set to 3.0.
             EXPECT_EQ(r.scn.qinf.qty_range, 3.0f);
             EXPECT_EQ(r.scn.qinf.scanner_maxqty, 3.0f);
         }},
        {"blank description from the older description",
         [](F::LegacyScanWriter& w) {
             // A description of spaces counts as none, so the older one is used. The older comment
             // is blank too and is left out, together with the line break that would join it.
             w.setString("desc", "   ");
             w.setText("old_description", "A");
             w.setText("old_comment", " ");
         },
         [](const LegacyScanRecord& r) { EXPECT_EQ(r.desc, "A"); }},
        {"older description and comment",
         [](F::LegacyScanWriter& w) {
             w.setText("old_description", "A");
             w.setText("old_comment", "B");
         },
         [](const LegacyScanRecord& r) { EXPECT_EQ(r.desc, "A\nB"); }},
        {"scan id from the older 32-bit id",
         [](F::LegacyScanWriter& w) {
             // With the field taken out of the dictionary the reader finds no m_scnId at all and
             // falls back to m_id32.
             w.dictionary.removeField(1000, "m_scnId");
             w.set("m_id32", 77);
         },
         [](const LegacyScanRecord& r) { EXPECT_EQ(r.scn.m_scnId, 77); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        F::LegacyScanWriter w(2, 2);
        c.edit(w);
        std::unique_ptr<LegacyScanFile> file = open(w);
        ASSERT_NE(file, nullptr);
        c.check(file->record());
    }
}

TEST_F(LegacyScanRecordTest, ByteOrderAndIdOfFilesThatLackThem)
{
    // Neither m_endian nor m_scnId: not swapped, and the id is the time of reading.
    F::LegacyScanWriter w(3, 2);
    w.dictionary.removeField(1000, "m_endian");
    w.dictionary.removeField(1000, "m_scnId");
    // The clock is read before and after opening, so the id may lie anywhere between the two and a
    // second that passes meanwhile does no harm.
    const int64_t before = std::time(nullptr);
    std::unique_ptr<LegacyScanFile> file = open(w);
    ASSERT_NE(file, nullptr);
    EXPECT_GE(file->record().scn.m_scnId, before);
    EXPECT_LE(file->record().scn.m_scnId, std::time(nullptr));
    EXPECT_EQ(file->record().scn.m_endian, 0);
    EXPECT_TRUE(file->claimPixels() != nullptr);
    EXPECT_TRUE(file->record().pixelsMapped());

    // An id but no m_endian: the samples were stored swapped.
    F::LegacyScanWriter s(3, 2);
    s.dictionary.removeField(1000, "m_endian");
    // The writer still has its m_scnId, which is what sets this file apart from the one above: the
    // same missing m_endian now means swapped.
    s.swapSamples = true;
    std::unique_ptr<LegacyScanFile> swapped = open(s);
    ASSERT_NE(swapped, nullptr);
    const uint8_t* plane = swapped->claimPixels();
    // The samples had to be put into host order, so the claimed plane cannot be the file's own
    // mapped bytes.
    EXPECT_FALSE(swapped->record().pixelsMapped());
    uint16_t v;
    // Sample 1 lies in bytes 2 and 3 of the plane.
    std::memcpy(&v, plane + 2, 2);
    EXPECT_EQ(v, s.pixels[1]);
    // The field reads 0 as in the first file, so it does not tell by itself that these samples
    // were stored swapped.
    EXPECT_EQ(swapped->record().scn.m_endian, 0);
}

TEST_F(LegacyScanRecordTest, QuantityTables)
{
    struct Case {
        const char* what;
        int bytesPerPixel;
        std::function<void(F::LegacyScanWriter&)> edit;
        // Pairs of table index and expected value. A few points are enough to tell the curves
        // apart.
        std::vector<std::pair<std::size_t, uint16_t>> entries;
    };
    // Clears the limits the writer fills in by default, so that a case states just the values its
    // table depends on.
    auto noLimits = [](F::LegacyScanWriter& w) {
        w.set("qinf.qty_range", 0);
        w.set("qinf.scanner_maxqty", 0);
        w.set("max_OD", 0);
    };
    const Case cases[] = {
        {"linear, 12 bits", 2,
         [&](F::LegacyScanWriter& w) {
             noLimits(w);
             // The step 65535 / 4095 = 16.004 is rounded to 16, so the last entry is 4095 * 16 =
             // 65520 and not 65535.
             w.set("qinf.scanner_maxpix", 4095);
         },
         {{0, 0}, {1, 16}, {4095, 65520}}},
        {"linear, wide range, unrounded step", 2,
         [&](F::LegacyScanWriter& w) {
             noLimits(w);
             // The step 65535 / 30000 = 2.1845 is kept as it is: 15000 gives 32767.5, rounded to
             // 32768. A step rounded to 2 would end at 60000.
             w.set("qinf.scanner_maxpix", 30000);
         },
         {{1, 2}, {15000, 32768}, {30000, 65535}}},
        {"log from uncalibrated densities", 2,
         [&](F::LegacyScanWriter& w) {
             noLimits(w);
             // The expected values fit 65535 * log2(256 / (256 - p)) / 8: pixel 128 gives one
             // eighth of the scale, 8192, and pixel 255 gives all of it.
             w.set("qinf.scanner_maxpix", 255);
             w.set("qinf.qty_units", kUnitsODu);
         },
         {{0, 0}, {128, 8192}, {255, 65535}}},
        {"gray response", 2,
         [&](F::LegacyScanWriter& w) {
             noLimits(w);
             w.set("qinf.scanner_maxpix", 5);
             w.set("qinf.scanner_units", kUnitsCNT);
             w.set("qinf.qty_units", kUnitsCNT);
             // The curve is scaled so that its largest value, 400, becomes 65535; 100 is a quarter
             // of that, 16384. Index 5 lies past the four values and takes the last one.
             w.setGrayResponse({0, 100, 200, 400});
         },
         {{1, 16384}, {3, 65535}, {5, 65535}}},
        {"step tablet that is not increasing keeps zeros", 2,
         [&](F::LegacyScanWriter& w) {
             noLimits(w);
             w.set("qinf.scanner_maxpix", 255);
             w.set("qinf.qty_units", kUnitsOD);
             w.set("qinf.calstep_count", 2);
             // Two steps with the same raw value give no usable curve. The table is still handed
             // out, filled with zeros, and the reason goes to the diagnostics, checked after the
             // loop.
             w.setArray("qinf.calstep_raw", {100, 100});
         },
         {{0, 0}, {200, 0}}},
        {"8-bit linear formula", 1,
         [&](F::LegacyScanWriter& w) {
             noLimits(w);
             w.set("formula.type", 0);
             w.set("formula.c_pro", 2.0);
             // The entries go up by 256 per pixel value, so 255 gives 65280.
             w.set("pix_at_max_OD", 255);
         },
         {{1, 256}, {255, 65280}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        F::LegacyScanWriter w(2, 2, c.bytesPerPixel);
        c.edit(w);
        std::unique_ptr<LegacyScanFile> file = open(w);
        ASSERT_NE(file, nullptr);
        const uint16_t* table = file->claimQuantityTable();
        ASSERT_NE(table, nullptr);
        for (const auto& e : c.entries)
            EXPECT_EQ(table[e.first], e.second) << "entry " << e.first;
    }
    // The string holds the messages of all cases so far, so the text is searched for and not
    // compared as a whole.
    EXPECT_NE(diagnostics.find("bad calcurve data: raw not increasing\n\n 0)       0     0.00\n"), std::string::npos);

    // The maximum quantity of an 8-bit formula scan comes from its table.
    F::LegacyScanWriter w(2, 2, 1);
    // Picks the 8-bit formula case by its position, so a case added before it means changing this
    // index.
    cases[5].edit(w);
    std::unique_ptr<LegacyScanFile> file = open(w);
    // The largest pixel value times the formula's factor: 255 * 2.0.
    EXPECT_DOUBLE_EQ(file->record().maxQuantity(), 510.0);
    // The table was needed for the maximum, but asking for it must leave no claim behind.
    EXPECT_EQ(file->record().quantityTableClaims(), 0);
}
