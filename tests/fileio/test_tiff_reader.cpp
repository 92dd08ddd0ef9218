/*
 * Checks what the TIFF reader makes of whole files: pixels, texts, physical size, value scalers
 * and the wording of its errors. Test files come from Python and tiffcp or from TiffBuilder, are
 * written to a temporary folder, and go in through the probe tiffFileKind, through TIFFRead::open
 * for the tags, or through readTiffImage for the complete image. Most damaged or unusual files
 * start from a small valid grey image with one thing changed, so a failure points at that change.
 * The tests share only the helpers below; each works in a temporary folder of its own.
 */
#include "TIFFRead.h"
#include "TiffBuilder.h"
#include "TiffTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <numeric>

using namespace OstrelNative;
using namespace TiffTest;

namespace {
// Gives start, start + step and so on, cut to 16 bits. The default step keeps neighbouring pixels
// different, so a shifted or swapped row shows up in a comparison.
std::vector<uint16_t> ramp(int n, int step = 1, int start = 0)
{
    std::vector<uint16_t> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = static_cast<uint16_t>(start + i * step);
    return v;
}

// Reads the pixels that the Python script stored beside its TIFF file, as 16-bit values with the
// low byte first. The bytes pass through uint8_t because char may be signed: 0x34 then 0x92 must
// give 0x9234, whereas a sign-extended high byte would upset the combination.
std::vector<uint16_t> expectedValues(const QString& path)
{
    const QByteArray bytes = readAll(path);
    std::vector<uint16_t> v(static_cast<std::size_t>(bytes.size() / 2));
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<uint16_t>(static_cast<uint8_t>(bytes[static_cast<int>(2 * i)])
                                     | static_cast<uint8_t>(bytes[static_cast<int>(2 * i + 1)]) << 8);
    return v;
}

// Opens a built file with the reader, without reading pixels.
struct Opened
{
    // Declared before the reader, so it is destroyed after it, and the file outlives the reader
    // that opened it. Tests may also read the file again through this folder while the object
    // lives.
    QTemporaryDir dir;
    TIFFRead reader;
    // The builder comes by value, so the caller's own stays as it was. If the open throws, the
    // exception leaves the constructor and fails the test that made the object.
    explicit Opened(TiffBuilder b)
    {
        const QString path = dir.filePath("t.tif");
        b.save(path);
        reader.open(path, true);
    }
};
} // namespace

// Files written by tifffile and rewritten by tiffcp (other byte order, other
// strips) read with the pixels the independent writer stored; tiles and
// compression are refused with the reader's messages.
TEST(TiffReader, ReadsFilesOfOtherWriters)
{
    QTemporaryDir dir;
    // The script writes the files into the folder and prints their base names, one to a line.
    const ProgramResult made = python({"make", dir.path()});
    ASSERT_EQ(made.exitCode, 0) << made.err.constData();
    const QStringList names = QString::fromUtf8(made.out).split('\n', Qt::SkipEmptyParts);
    // Without this count, a script that printed nothing would leave the loop below empty and the
    // test green.
    ASSERT_EQ(names.size(), 7);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString tif = dir.filePath(name + ".tif");
        const std::vector<uint16_t> expected = expectedValues(dir.filePath(name + ".expected"));
        EXPECT_EQ(tiffFileKind(tif), 1);
        ImageFileData image;
        ASSERT_NO_THROW(image = readTiffImage(tif));
        EXPECT_EQ(pixelsOf(*image.rawImage), expected);
        EXPECT_EQ(image.info.program, "tifffile.py");
        // True for the palette file and for the grey ones except grey16_white, whose zero means
        // white. The remaining names, the colour files, are expected to give false.
        EXPECT_EQ(image.rawImage->zeroIsBlack(),
                  (name.startsWith("grey") && name != "grey16_white") || name == "palette");

        const QString big = dir.filePath(name + "_big.tif");
        // Option -B asks tiffcp for big-endian output and -r 4 for strips of four rows. The pixels
        // must not change, so the same expected values serve again.
        ASSERT_EQ(run("tiffcp", {"-B", "-r", "4", tif, big}).exitCode, 0);
        // Makes sure that the copy really has the other byte order; otherwise the second read
        // would try nothing new.
        ASSERT_TRUE(readAll(big).startsWith("MM"));
        EXPECT_EQ(pixelsOf(*readTiffImage(big).rawImage), expected);
    }
    const QString grey = dir.filePath("grey16_le.tif");
    const QString tiled = dir.filePath("tiled.tif");
    // A tiled file lists tile offsets in place of strip offsets, so the reader finds no strips and
    // reports that there is no image data.
    ASSERT_EQ(run("tiffcp", {"-t", "-w", "16", "-l", "16", grey, tiled}).exitCode, 0);
    EXPECT_EQ(messageOf([&] { readTiffImage(tiled); }), "No image data in tiled.tif");
    const QString packed = dir.filePath("packed.tif");
    ASSERT_EQ(run("tiffcp", {"-c", "lzw", grey, packed}).exitCode, 0);
    // Compression is already declared in the tags, so the probe refuses the file as well as the
    // full read.
    EXPECT_EQ(tiffFileKind(packed), 0);
    EXPECT_EQ(messageOf([&] { readTiffImage(packed); }),
              "packed.tif is compressed.\n  Only uncompressed images are supported.");
}

// Damaged files: each gives the reader's message, never a crash or an image.
TEST(TiffReader, DamagedFilesGiveClearErrors)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.tif");
    // A fresh builder on each call, so changes made for one case cannot leak into the next.
    const auto base = [] { return TiffBuilder::grey(4, 3, 8, ramp(12)); };
    const QByteArray good = TiffBuilder(base()).build();
    // Overwrites bytes of the finished file without changing its length, so the other offsets
    // still hold. It serves the damage the builder would not make by itself: byte order at 0,
    // version at 2, directory offset at 4 and, as the directory follows the eight-byte header, its
    // entry count at 8.
    const auto patched = [&](int at, const QByteArray& bytes) {
        QByteArray b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    // Changes one or more tags before the file is laid out, so everything else in it stays
    // consistent. Where a case needs a count or an offset that matches no data, it uses
    // setLiteral.
    const auto with = [&](const std::function<void(TiffBuilder&)>& change) {
        TiffBuilder b = base();
        change(b);
        return b.build();
    };
    // Shared by the cases whose strips cannot supply the pixels. In "too few strips", three rows
    // are laid out two to a strip, which makes two strips; declaring one row per strip then calls
    // for three. In "truncated 16-bit strip", the image needs 4 * 3 * 2 = 24 bytes and the file
    // ends one byte short.
    const QString invalidStrip = "Image format error in bad.tif   Invalid strip offset.";
    // The messages are compared as whole strings, spaces and line breaks included, so any change
    // of wording has to be made here too. The sizes sit on either side of a limit: a width of
    // 0x80000000 is one more than a signed 32-bit integer holds and is refused as a size, while
    // 0x7FFFFFFF by 0x7FFFFFFF gets past that check and fails later, because the strips cannot
    // cover it.
    const struct { const char* what; QByteArray file; QString message; } cases[] = {
        {"empty", QByteArray(), "Error reading " + path},
        {"seven bytes", QByteArray("II*\0\x08\0\0", 7), path + " is too short to be a Tiff file."},
        {"byte order", patched(0, "IM"), "bad.tif has an incorrect Tiff endian."},
        {"version", patched(2, QByteArray("\x2b\0", 2)), "bad.tif has an incorrect Tiff version."},
        {"eight bytes", QByteArray("II*\0\x08\0\0\0", 8),
         "bad.tif has an invalid Tiff header.\n    The tag table cannot be found."},
        {"directory past the end", patched(4, QByteArray("\xf0\xff\xff\xff", 4)),
         "bad.tif has an invalid Tiff header.\n    The tag table cannot be found."},
        {"entry count past the end", patched(8, QByteArray("\xe8\x03", 2)), "bad.tif has an invalid tags table."},
        {"next directory past the end", with([](TiffBuilder& b) { b.setNextDirectory(0xFFFFFF00); }),
         "Invalid MD Tiff tags in bad.tif"},
        {"no width", with([](TiffBuilder& b) { b.remove(256); }), "The X dimension is missing in bad.tif"},
        {"no height", with([](TiffBuilder& b) { b.remove(257); }), "The Y dimension is missing in bad.tif"},
        {"zero width", with([](TiffBuilder& b) { b.setShort(256, 0); }), "bad.tif has an invalid image size (0 x 3)."},
        {"huge width", with([](TiffBuilder& b) { b.setLong(256, 0x80000000u); }),
         "bad.tif has an invalid image size (2147483648 x 3)."},
        {"huge image", with([](TiffBuilder& b) { b.setLong(256, 0x7FFFFFFF); b.setLong(257, 0x7FFFFFFF); }),
         invalidStrip},
        {"photometric", with([](TiffBuilder& b) { b.setShort(262, 5); }), "Unsupported Photometric Interpretation. (5)"},
        {"samples", with([](TiffBuilder& b) { b.setShort(277, 4); }),
         "bad.tif has too many samples/pixel (4).\n   Up to 3 are supported."},
        {"no bits", with([](TiffBuilder& b) { b.remove(258); }), "The BitsPerSample tag is missing in bad.tif"},
        {"bits not short", with([](TiffBuilder& b) { b.setLong(258, 8); }),
         "The BitsPerSample tag is not a short in bad.tif"},
        {"bits count", with([](TiffBuilder& b) { b.set(258, TiffBuilder::Short, {8, 8, 8, 8, 8}); }),
         "The BitsPerSample count (5) is invalid in bad.tif"},
        {"bits count zero", with([](TiffBuilder& b) { b.setLiteral(258, TiffBuilder::Short, 0, 8); }),
         "The BitsPerSample count (0) is invalid in bad.tif"},
        {"twelve bits", with([](TiffBuilder& b) { b.setShort(258, 12); }),
         "bad.tif is a 12 a bit image.\n  Only 8 and 16 bit images may be loaded."},
        {"mixed colour bits", with([](TiffBuilder& b) { b.set(258, TiffBuilder::Short, {8, 8, 16}); }),
         "Only 24-bit rgb color is supported in bad.tif"},
        {"compressed", with([](TiffBuilder& b) { b.setShort(259, 5); }),
         "bad.tif is compressed.\n  Only uncompressed images are supported."},
        {"no strips", with([](TiffBuilder& b) { b.setPixels(QByteArray(), 0, 0); b.remove(273); }), "No image data in bad.tif"},
        {"strip past the end", with([](TiffBuilder& b) { b.setLiteral(273, TiffBuilder::Long, 1, 100000); }),
         invalidStrip},
        {"strip count past the end",
         with([](TiffBuilder& b) { b.setLiteral(273, TiffBuilder::Long, 0x40000000, 8); }), invalidStrip},
        {"short strips of several", with([](TiffBuilder& b) { b.setLiteral(273, TiffBuilder::Short, 2, 8); }),
         invalidStrip},
        {"rows per strip zero", with([](TiffBuilder& b) { b.setLong(278, 0); }), invalidStrip},
        {"too few strips",
         [] { TiffBuilder b = TiffBuilder::grey(4, 3, 8, ramp(12), false, 2); b.setLong(278, 1); return b.build(); }(),
         invalidStrip},
        {"truncated strip", [] { return TiffBuilder::grey(4, 3, 8, ramp(12), false, 1).build().chopped(2); }(),
         invalidStrip},
        {"truncated 16-bit strip", TiffBuilder::grey(4, 3, 16, ramp(12)).build().chopped(1), invalidStrip},
        {"blank", TiffBuilder::grey(4, 3, 8, std::vector<uint16_t>(12, 7)).build(), "bad.tif is blank."},
        {"black", TiffBuilder::grey(4, 3, 16, std::vector<uint16_t>(12, 0)).build(), "bad.tif is blank."},
        {"software past the end", with([](TiffBuilder& b) { b.setLiteral(305, TiffBuilder::Ascii, 40, 90000); }),
         "Read error for bad.tif"},
        {"curve too short", with([](TiffBuilder& b) { b.set(291, TiffBuilder::Short, std::vector<uint32_t>(100, 1)); }),
         "The gray response curve is too short in bad.tif"},
        {"curve past the end",
         with([](TiffBuilder& b) { b.setLiteral(291, TiffBuilder::Short, 0x7FFFFFFF, 8); }), "Read error for bad.tif"},
        {"curve of zeros", with([](TiffBuilder& b) { b.set(291, TiffBuilder::Short, std::vector<uint32_t>(256, 0)); }),
         "Gray response curve is null in bad.tif"},
        {"curve of 300",
         with([](TiffBuilder& b) { b.set(291, TiffBuilder::Short, std::vector<uint32_t>(300, 1)); }),
         "Gray Response Curve size(300) in bad.tif is unsupported.  only sizes 256, 1024, 4096, and 65536 are "
         "supported."},
        {"8-bit curve of 1024",
         with([](TiffBuilder& b) { b.set(291, TiffBuilder::Short, std::vector<uint32_t>(1024, 1)); }),
         "Gray Response Curve size(1024) in bad.tif is unsupported.  an 8-bit file must have a 256 element GRC."},
        {"16-bit palette",
         [] { TiffBuilder b = TiffBuilder::grey(4, 3, 16, ramp(12)); b.setShort(262, 3); return b.build(); }(),
         "Unsupported format in bad.tif\n   This is a 16 bit palette color image.\n   Only 8 bit images of this "
         "type are supported.\n"},
        {"palette without map", with([](TiffBuilder& b) { b.setShort(262, 3); }),
         "Tiff header error in bad.tif\n   This is a palette color image requiring a\n   color map but the color "
         "map is missing.\n"},
        {"palette map past the end",
         with([](TiffBuilder& b) { b.setShort(262, 3); b.setLiteral(320, TiffBuilder::Short, 768, 70000); }),
         "Read error for bad.tif"},
        {"Sorvelle table past its bytes",
         with([](TiffBuilder& b) { b.setRaw(36864, TiffBuilder::Undefined, 5, QByteArray("\x64\0abc", 5)); }),
         "bad.tifabc has an invalid Sorvelle tags table."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same file, which is why the expected messages can all name
        // bad.tif.
        ASSERT_TRUE(writeAll(path, c.file));
        EXPECT_EQ(messageOf([&] { readTiffImage(path); }), c.message);
        // What fails in the tags fails the probe too.
        TIFFRead probe;
        // The expected kind is taken from open itself and not listed by case: a result of 0 counts
        // as opened, and a TIFFException as refused. A file whose tags are accepted must therefore
        // still be of kind 1, even when reading its image fails.
        const bool opens = [&] { try { return probe.open(path, false) == 0; } catch (const TIFFException&) { return false; } }();
        EXPECT_EQ(tiffFileKind(path), opens ? 1 : 0);
    }
    // For a file that does not exist the probe answers 0 without throwing, while the full read
    // throws the same message as for an empty file.
    EXPECT_EQ(tiffFileKind(dir.filePath("missing.tif")), 0);
    EXPECT_EQ(messageOf([&] { readTiffImage(dir.filePath("missing.tif")); }),
              "Error reading " + dir.filePath("missing.tif"));
}

// The probe answers 0 for a file the reader does not take, 1 for an ordinary TIFF, 2 for Molecular
// Dynamics and 3 for Sorvelle.
TEST(TiffReader, ProbeTellsTheKindsOfFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("k.tif");
    // The make alone is enough for kind 2; this file has no private tag.
    TiffBuilder molDynMake = TiffBuilder::grey(4, 3, 8, ramp(12));
    molDynMake.setText(271, "Molecular Dynamics");
    // The private tag may sit in the second directory.
    TiffBuilder molDynTag = TiffBuilder::grey(4, 3, 8, ramp(12));
    // Building a copy tells where the first part of the file ends, and the second directory is put
    // there. Setting the link afterwards does not move that point, since a TIFF directory always
    // has room for the offset of the next one.
    const int end = TiffBuilder(molDynTag).build().size();
    molDynTag.setNextDirectory(static_cast<uint32_t>(end));
    QByteArray second;
    // A complete directory with a single entry: the entry count, then tag, type LONG, number of
    // values and value, and last a zero, which ends the chain of directories.
    molDynTag.append16(second, 1);
    molDynTag.append16(second, 33445);
    molDynTag.append16(second, 4);
    molDynTag.append32(second, 1);
    molDynTag.append32(second, 2);
    molDynTag.append32(second, 0);
    molDynTag.setTrailer(second);
    TiffBuilder sorvelle = TiffBuilder::grey(4, 3, 8, ramp(12));
    QByteArray table("\x01\0", 2);
    table.append(QByteArray("\x10\x01\x02\0\x04\0\0\0abc\0", 12));
    sorvelle.setRaw(36864, TiffBuilder::Undefined, static_cast<uint32_t>(table.size()), table);
    TiffBuilder compressed = TiffBuilder::grey(4, 3, 8, ramp(12));
    // PackBits, a second compression scheme beside the LZW and the value 5 tried above.
    compressed.setShort(259, 32773);

    const struct { const char* what; QByteArray file; int kind; } cases[] = {
        {"grey", TiffBuilder::grey(4, 3, 8, ramp(12)).build(), 1},
        {"big-endian", TiffBuilder::grey(4, 3, 16, ramp(12), true).build(), 1},
        {"Molecular Dynamics make", molDynMake.build(), 2},
        {"Molecular Dynamics tag", molDynTag.build(), 2},
        {"Sorvelle", sorvelle.build(), 3},
        {"compressed", compressed.build(), 0},
        {"text", "just some text in a file", 0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(writeAll(path, c.file));
        EXPECT_EQ(tiffFileKind(path), c.kind) << c.what;
    }
    // The file has no make, so both the tag's value and the instrument text must come from the
    // entry in the second directory.
    ASSERT_TRUE(writeAll(path, molDynTag.build()));
    TIFFRead reader;
    reader.open(path, true);
    EXPECT_EQ(reader.mdFileTag(), 2);
    EXPECT_EQ(reader.instrumentText(), "Molecular Dynamics (Imported)");
    ASSERT_TRUE(writeAll(path, sorvelle.build()));
    EXPECT_EQ(readTiffImage(path).info.imager, "Sorvelle File (Imported)");
}

// The texts and the physical size the tags give.
TEST(TiffReader, TextsAndPhysicalSize)
{
    // One pixel at 300 to the inch, 25.4 / 300 mm, which the reader assumes when an axis has no
    // usable resolution.
    const float mmDefault = 0.084666667f;
    // The image is 4 x 3 pixels. At 10 and 5 pixels to the centimetre it measures 0.4 x 0.6 cm, or
    // 4 x 6 mm. In the relative case only the shape counts: the width is set to 100, so a pixel is
    // 25 wide, and with twice the resolution across as down it is 50 high, which makes three rows
    // 150.
    const struct {
        const char* what;
        std::function<void(TiffBuilder&)> tags;
        // With no unit the resolution is first read per inch. The last case would then be 4 * 7000
        // / 72, or about 389 inches wide, far beyond 14 x 17, so it is read per centimetre
        // instead; that is the division by 2.54.
        float widthMm, heightMm;
        // Expected where the file names no real unit or gives no resolution. A zero numerator on
        // one axis does not set it: the width falls back to the default pixel, and the height
        // still follows its tag.
        bool unknown;
    } cases[] = {
        {"inch", [](TiffBuilder& b) { b.setShort(296, 2); b.setRational(282, 100, 1); b.setRational(283, 50, 1); },
         25.4f * 4 / 100, 25.4f * 3 / 50, false},
        {"centimetre", [](TiffBuilder& b) { b.setShort(296, 3); b.setRational(282, 10, 1); b.setRational(283, 5, 1); },
         4.0f, 6.0f, false},
        {"relative", [](TiffBuilder& b) { b.setShort(296, 1); b.setRational(282, 2, 1); b.setRational(283, 1, 1); },
         100.0f, 3 * 2.0f * 100 / 4, true},
        {"no resolution", [](TiffBuilder&) {}, 4 * mmDefault, 3 * mmDefault, true},
        {"zero numerator", [](TiffBuilder& b) { b.setShort(296, 2); b.setRational(282, 0, 1); b.setRational(283, 50, 1); },
         4 * mmDefault, 25.4f * 3 / 50, false},
        {"OPTIMAS takes the height from the width",
         [](TiffBuilder& b) { b.setText(305, "oPtImAs 6"); b.setShort(296, 2); b.setRational(282, 100, 1); b.setRational(283, 50, 1); },
         25.4f * 4 / 100, 25.4f * 3 / 100, false},
        {"no unit and beyond 14 x 17 inches", [](TiffBuilder& b) { b.setRational(282, 72, 7000); b.setRational(283, 72, 7000); },
         25.4f * 4 * 7000 / 72 / 2.54f, 25.4f * 3 * 7000 / 72 / 2.54f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TiffBuilder b = TiffBuilder::grey(4, 3, 8, ramp(12));
        // Set before the tags of the case, so that a case could still replace it. The make belongs
        // to neither the maker nor Molecular Dynamics, both of which get special treatment.
        b.setText(271, "Acme");
        c.tags(b);
        Opened o(b);
        // The tolerance is a thousandth of the expected size, because the cases run from about one
        // millimetre to several metres.
        EXPECT_NEAR(o.reader.widthMm(), c.widthMm, 1e-3f * c.widthMm);
        EXPECT_NEAR(o.reader.heightMm(), c.heightMm, 1e-3f * c.heightMm);
        EXPECT_EQ(o.reader.sizeUnknown(), c.unknown);
    }

    // Make of the maker is left out; its older imagers' sizes are not trusted.
    TiffBuilder older = TiffBuilder::grey(4, 3, 8, ramp(12));
    // Unit and resolution are as good as in the inch case above, so only the make and model can
    // cause the size to be reported as unknown.
    older.setText(271, "VARNEL LABS");
    older.setText(272, "Quill 5");
    older.setShort(296, 2);
    older.setRational(282, 100, 1);
    older.setRational(283, 100, 1);
    Opened o(older);
    EXPECT_TRUE(o.reader.fromMaker());
    EXPECT_EQ(o.reader.instrumentText(), "Quill 5");
    EXPECT_TRUE(o.reader.sizeUnknown());

    TiffBuilder texts = TiffBuilder::grey(4, 3, 8, ramp(12));
    texts.setText(271, "Acme");
    texts.setText(272, "Camera");
    // Longer than the reader keeps: of the 300 characters, the first 255 are expected.
    texts.setText(305, QByteArray(300, 's'));
    texts.setText(306, "2020:02:29 23:58:01");
    Opened t(texts);
    // Make and model are joined by two spaces.
    EXPECT_EQ(t.reader.instrumentText(), "Acme  Camera");
    EXPECT_EQ(t.reader.software(), QString(255, 's'));
    // The date of a TIFF file carries no time zone and is taken as local time. 29 February exists
    // in 2020, so a leap day must pass the check for impossible dates.
    EXPECT_EQ(t.reader.date(), QDateTime(QDate(2020, 2, 29), QTime(23, 58, 1), Qt::LocalTime));

    // Texts of four bytes or fewer sit in the entry and are ignored; an
    // impossible date counts as none.
    TiffBuilder shortTexts = TiffBuilder::grey(4, 3, 8, ramp(12));
    // With the closing zero that TIFF counts as part of a text, this makes exactly four bytes, the
    // longest value that still fits in the entry.
    shortTexts.setText(305, "abc");
    shortTexts.setText(306, "0000:00:00 00:00:00");
    Opened s(shortTexts);
    EXPECT_FALSE(s.reader.hasSoftware());
    EXPECT_FALSE(s.reader.hasDate());
    // Reads the same file once more through readTiffImage, where a missing date becomes 0 in the
    // image's information.
    EXPECT_EQ(readTiffImage(s.dir.filePath("t.tif")).info.creationDate, 0u);
}

// Gray response curves and the Molecular Dynamics encodings become scalers.
TEST(TiffReader, ValueScalersFromCurvesAndPrivateTags)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.tif");
    // The pixels run from 0 to 11 * 300 = 3300, so they stay below 4096 and each has an entry in
    // the 12-bit curve.
    const auto twelveBit = [] { return TiffBuilder::grey(4, 3, 16, ramp(12, 300)); };
    // Pixels end at 11 * 20 = 220 for 8 bits and at 3300 for 16 bits, inside the range of 255 or
    // 4095 that the cases expect. A file tag of 0xFFFFFFFF stands for leaving the tag out.
    const auto molDyn = [](int bits, uint32_t fileTag) {
        TiffBuilder b = TiffBuilder::grey(4, 3, bits, ramp(12, bits == 8 ? 20 : 300));
        b.setText(271, "Molecular Dynamics");
        if (fileTag != 0xFFFFFFFF)
            b.setLong(33445, fileTag);
        if (bits == 16)
            b.setShort(281, 4095);
        return b;
    };
    // The kind selects which of the other fields are compared: -2 expects no scaler at all, -1 a
    // gray response scaler checked by curve and unit, and the others a Molecular Dynamics scaler
    // of that kind checked by scale.
    struct Expect { uint16_t maxValue; int kind; double scale; int curve; float unit; QString units; };
    // Neighbouring cases differ in one point. The same pixels have a maximum of 4095 with a
    // 4096-entry curve and 65535 without one. A curve with no unit tag gives hundredths and OD,
    // while unit 0 gives a factor of 1 and Int. File tag 128 brings its own scale of 0.001, but an
    // explicit scale of 1 leaves nothing to convert, so no scaler is made. The last file has
    // pixels up to 55000 and no declared maximum, so its range is the full 16 bits.
    const struct { const char* what; TiffBuilder file; Expect e; } cases[] = {
        {"12-bit curve", [&] { TiffBuilder b = twelveBit(); b.set(291, TiffBuilder::Short, std::vector<uint32_t>(4096, 9)); return b; }(),
         {4095, -1, 0, 4096, 0.01f, "OD"}},
        {"unit 0 curve", [&] { TiffBuilder b = TiffBuilder::grey(4, 3, 8, ramp(12)); b.setShort(290, 0);
                               b.set(291, TiffBuilder::Short, std::vector<uint32_t>(256, 9)); return b; }(),
         {255, -1, 0, 256, 1.0f, "Int"}},
        {"no curve", twelveBit(), {65535, -2, 0, 0, 0, "Int"}},
        {"MD 2", [&] { TiffBuilder b = molDyn(16, 2); b.setShort(281, 4095); return b; }(),
         {4095, 1, 1.0 / 21471, 0, 0, "Int"}},
        {"MD 128", molDyn(16, 128), {4095, 4, 0.001, 0, 0, "Int"}},
        {"MD 128 scale 1", [&] { TiffBuilder b = molDyn(16, 128); b.setRational(33446, 1, 1); return b; }(),
         {4095, -2, 0, 0, 0, "Int"}},
        {"MD 0 keeps its own scale", [&] { TiffBuilder b = molDyn(16, 0); b.setRational(33446, 1, 4); return b; }(),
         {4095, 0, 0.25, 0, 0, "Int"}},
        {"MD O.D. 8-bit", [&] { TiffBuilder b = molDyn(8, 0xFFFFFFFF); b.setText(33452, "o.d. units"); return b; }(),
         {255, 4, 3.0 / 255, 0, 0, "OD"}},
        {"MD 16-bit beyond 4095", [&] { TiffBuilder b = TiffBuilder::grey(4, 3, 16, ramp(12, 5000));
                                        b.setText(271, "Molecular Dynamics"); b.setLong(33445, 3); return b; }(),
         {65535, 3, 1.526, 0, 0, "Int"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases are const, so a copy of the builder is saved.
        ASSERT_TRUE(TiffBuilder(c.file).save(path));
        const ImageFileData image = readTiffImage(path);
        EXPECT_EQ(image.rawImage->maxValue(), c.e.maxValue);
        EXPECT_EQ(image.info.units, c.e.units);
        if (c.e.kind == -2) {
            EXPECT_EQ(image.scaler, nullptr);
        } else if (c.e.kind == -1) {
            // The cast gives null for a scaler of another type, and the assertion then stops the
            // test before the pointer is used.
            auto* g = dynamic_cast<RawImageGrayResponseScaler*>(image.scaler.get());
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(g->curve.size(), static_cast<std::size_t>(c.e.curve));
            EXPECT_FLOAT_EQ(g->unitFactor, c.e.unit);
        } else {
            auto* m = dynamic_cast<RawImageMolDynScaler*>(image.scaler.get());
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->kind, c.e.kind);
            EXPECT_DOUBLE_EQ(m->factor, c.e.scale);
        }
    }
}

// Strips at scattered offsets, a single offset that points at the real
// offset, SHORT offsets, and zero-is-white grey values.
TEST(TiffReader, StripLayouts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("strips.tif");
    // The values 1 to 12 are all different, so a strip read from the wrong place or in the wrong
    // order changes the result.
    const std::vector<uint16_t> values = ramp(12, 1, 1);

    TiffBuilder scattered = TiffBuilder::grey(4, 3, 8, values, false, 1);
    scattered.setLiteral(273, TiffBuilder::Long, 3, 0);
    scattered.setPixels(QByteArray(), 0, 0);
    scattered.remove(278);
    scattered.setLong(278, 1);
    // With no pixels of its own, the built file ends here, and the trailer begins at this offset.
    const uint32_t end = static_cast<uint32_t>(TiffBuilder(scattered).build().size());
    // Offsets array, then row 2, junk, row 0, row 1.
    scattered.setLiteral(273, TiffBuilder::Long, 3, end);
    QByteArray trailer;
    // The trailer starts with three offsets of four bytes, so row 2 lies at end + 12. Its four
    // bytes and three bytes of junk put row 0 at end + 19, and row 1 follows at end + 23. The
    // offsets are listed in row order, 0, 1, 2, whatever the order of the data.
    for (uint32_t o : {end + 12 + 4 + 3, end + 12 + 4 + 3 + 4, end + 12})
        scattered.append32(trailer, o);
    trailer.append(QByteArray("\x09\x0a\x0b\x0c", 4)).append("xyz").append(QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    scattered.setTrailer(trailer);
    ASSERT_TRUE(scattered.save(path));
    EXPECT_EQ(pixelsOf(*readTiffImage(path).rawImage), values);

    // The pixels, then the position of the real offset, at the very end.
    TiffBuilder indirect = TiffBuilder::grey(4, 3, 8, {}, false);
    indirect.setLiteral(273, TiffBuilder::Long, 1, 0);
    const uint32_t at = static_cast<uint32_t>(TiffBuilder(indirect).build().size());
    // Points behind the twelve pixels, at the four bytes that hold their real offset. Taken as the
    // strip itself, this position would leave only four bytes before the end of the file, where
    // twelve are needed.
    indirect.setLiteral(273, TiffBuilder::Long, 1, at + 12);
    QByteArray data;
    for (uint16_t v : values)
        data.append(static_cast<char>(v));
    indirect.append32(data, at);
    indirect.setTrailer(data);
    ASSERT_TRUE(indirect.save(path));
    EXPECT_EQ(pixelsOf(*readTiffImage(path).rawImage), values);

    TiffBuilder shortOffsets = TiffBuilder::grey(4, 3, 16, values, true);
    // TIFF puts a SHORT in the first two bytes of the entry's four-byte value field. In this
    // big-endian file, reading the field as a LONG would make the offset 65536 times too large.
    shortOffsets.set(273, TiffBuilder::Short, {0});
    // Zero now means white. The reader must hand over the stored values unchanged and report the
    // meaning through zeroIsBlack, not by inverting the pixels.
    shortOffsets.setShort(262, 0);
    ASSERT_TRUE(shortOffsets.save(path));
    const ImageFileData white = readTiffImage(path);
    EXPECT_EQ(pixelsOf(*white.rawImage), values);
    EXPECT_FALSE(white.rawImage->zeroIsBlack());
}
