/*
 * Checks how legacy container files are opened, searched and read, and which error code each kind
 * of damage raises. The tests build a container in memory with ContainerWriter, patch or cut its
 * bytes where needed, write it to a scratch directory and hand the path to openFile(). The
 * resulting handle then serves findSegment(), openSegment() and SegmentStream. The patched
 * positions follow the layout: entry count at byte 136, index from byte 140, with 20 bytes an
 * entry in version 2.0 and 36 in version 2.1.
 */
#include "Container.h"
#include "DovraException.h"
#include "LegacyFileWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace Dovra;
using LegacyFixture::ContainerWriter;

namespace {
// Owns a scratch directory and removes it with its contents at the end of the scope. Pass it by
// reference, as write() does: the destructor of a copy would delete the directory under the
// original.
class TempDir
{
public:
    TempDir()
    {
        // mkdtemp() overwrites the X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/legacy_container_XXXXXX";
        mPath = mkdtemp(pattern);
    }
    ~TempDir() { std::system(("rm -rf '" + mPath + "'").c_str()); }
    std::string file(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

std::string write(const TempDir& dir, const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = dir.file(name);
    LegacyFixture::writeFile(path, bytes);
    return path;
}

// Expects the call to raise CVLSFileException with the code and answers it.
template <typename F>
CVLSFileException failureOf(F&& f, int code)
{
    // An exception of another type is not caught here; it passes through to GoogleTest, which
    // fails the test.
    try {
        f();
    } catch (const CVLSFileException& e) {
        EXPECT_EQ(e.code(), code) << e.message();
        return e;
    }
    // FAIL() returns without a value and so cannot be used here. The failure is recorded and a
    // code 0 exception answered, so the caller's checks on message and detail still run.
    ADD_FAILURE() << "no exception, expected code " << code;
    return CVLSFileException(0);
}

// Entry 0 of the index is the chain's head, so segment (130, 7) with 10 bytes becomes entry 1 and
// segment (128, 0) with 3 bytes becomes entry 2.
ContainerWriter twoSegments(int version, uint8_t order)
{
    ContainerWriter w;
    w.version = version;
    w.order = order;
    w.state = "RS";
    LegacyFixture::SegmentSpec a{130, 7, order, std::vector<uint8_t>(10, 0xAB)};
    // Sixteen different values make a swapped or shifted copy visible, which a constant fill would
    // hide.
    for (int i = 0; i < 16; ++i)
        a.extra[i] = static_cast<uint8_t>(i + 1);
    w.segments.push_back(a);
    w.segments.push_back({128, 0, order, std::vector<uint8_t>(3, 1)});
    return w;
}
} // namespace

TEST(LegacyContainer, HeaderAndIndexInEveryVersionAndByteOrder)
{
    TempDir dir;
    const struct {
        int version;
        uint8_t order;
        int kind;
    } cases[] = {{20, LegacyFixture::kIntel, kVersion20},
                 {20, LegacyFixture::kMotorola, kVersion20},
                 {21, LegacyFixture::kIntel, kVersion21},
                 {21, LegacyFixture::kMotorola, kVersion21}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " order " << int(c.order));
        // Receives one offset per segment, not per index entry: offsets[0] belongs to index[1].
        std::vector<uint64_t> offsets;
        const std::string path = write(dir, "a.bin", twoSegments(c.version, c.order).build(&offsets));
        std::unique_ptr<SFB_Handle> h = openFile(path);
        EXPECT_EQ(h->fileKind, c.kind);
        EXPECT_EQ(h->byteOrder, c.order);
        EXPECT_EQ(h->stateFlags, kStateR | kStateS);
        // Two segments and the head entry make 3. The check is fatal because the lines below index
        // entries 1 and 2.
        ASSERT_EQ(h->indexCount, 3u);
        const IndexEntry& e = h->index[1];
        EXPECT_EQ(e.type, 130);
        EXPECT_EQ(e.byteOrder, c.order);
        EXPECT_EQ(e.id, 7u);
        EXPECT_EQ(e.offset, offsets[0]);
        EXPECT_EQ(e.length, 10u);
        EXPECT_EQ(e.next, 2);
        // The per-segment bytes of a 2.1 entry keep their stored order.
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(e.extra[i], c.version == 21 ? i + 1 : 0);
        // The answer points into the handle's own index, so it is valid only as long as the
        // handle.
        EXPECT_EQ(findSegment(*h, 128, 0), &h->index[2]);
        const SegmentCursor cursor = openSegment(*h, 130, 7);
        EXPECT_EQ(cursor.offset, offsets[0]);
        EXPECT_EQ(cursor.entryIndex, 1);
    }
}

TEST(LegacyContainer, StateCodes)
{
    TempDir dir;
    // Each letter adds its own flag, blanks add none, and an unknown letter such as X is ignored
    // instead of refused.
    const std::pair<std::string, int> cases[] = {{"  ", 0},     {"R ", kStateR}, {"S ", kStateS}, {"RS", kStateR | kStateS},
                                                 {"D ", kStateD}, {"RD", kStateR | kStateD}, {"X ", 0}};
    for (const auto& c : cases) {
        ContainerWriter w = twoSegments(20, LegacyFixture::kIntel);
        w.state = c.first;
        std::unique_ptr<SFB_Handle> h = openFile(write(dir, "s.bin", w.build()));
        EXPECT_EQ(h->stateFlags, c.second) << c.first;
    }
}

TEST(LegacyContainer, FilesThatAreNotContainers)
{
    TempDir dir;
    std::vector<uint8_t> sf(200, ' ');
    const std::string sfText = "#SF-1.0\nkind = scan\n";
    std::copy(sfText.begin(), sfText.end(), sf.begin());
    CVLSFileException old = failureOf([&] { openFile(write(dir, "sf.bin", sf)); }, kOldFormat);
    EXPECT_EQ(old.message(), "Old format file");
    EXPECT_EQ(old.detail().substr(0, sfText.size()), sfText);
    // The detail keeps at most 127 characters: here the 20 of the text and 107 of the blanks that
    // follow it.
    EXPECT_EQ(old.detail().size(), 127u);

    std::vector<uint8_t> copyright(200, 'x');
    const std::string c = "copyright = 1994";
    std::copy(c.begin(), c.end(), copyright.begin());
    failureOf([&] { openFile(write(dir, "c.bin", copyright)); }, kOldFormat);

    failureOf([&] { openFile(write(dir, "other.bin", std::vector<uint8_t>(300, 'z'))); }, kUnrecognizedFormat);

    ContainerWriter w = twoSegments(20, LegacyFixture::kIntel);
    // The file is still recognized as a container, so the unknown byte order text gets its own
    // code and not kUnrecognizedFormat.
    w.byteOrderText = "VAX Format";
    failureOf([&] { openFile(write(dir, "vax.bin", w.build())); }, kBadHeaderByteOrder);

    CVLSFileException missing = failureOf([&] { openFile(dir.file("absent.bin")); }, kFileNotFound);
    EXPECT_EQ(missing.message(), "File not found.");
}

TEST(LegacyContainer, ShortFilesAreUnexpectedEndNotSuccess)
{
    TempDir dir;
    // Of the lengths cut below, 100 ends inside the header, 138 inside the four count bytes at 136
    // to 139, and 186 ten bytes into entry 1, which starts at 140 + 36 = 176.
    const std::vector<uint8_t> whole = twoSegments(21, LegacyFixture::kIntel).build();
    // Inside the header, inside the count, inside the index.
    for (std::size_t size : {std::size_t(0), std::size_t(100), std::size_t(138), std::size_t(140 + 36 + 10)}) {
        const std::vector<uint8_t> part(whole.begin(), whole.begin() + size);
        CVLSFileException e = failureOf([&] { openFile(write(dir, "short.bin", part)); }, kUnexpectedEnd);
        EXPECT_EQ(e.message(), "Corrupted file: unexpected end of file.");
    }
    // A count far past the file is refused before it sizes the index.
    std::vector<uint8_t> huge = whole;
    // 0x7FFFFFFF entries of 36 bytes would need about 77 GB.
    LegacyFixture::poke(huge, 136, 0x7FFFFFFF, 4, LegacyFixture::kIntel);
    failureOf([&] { openFile(write(dir, "count.bin", huge)); }, kUnexpectedEnd);
    // A segment body past the end of the file cannot be opened.
    const std::vector<uint8_t> cut(whole.begin(), whole.end() - 2);
    // Header and index are whole, so opening the file succeeds; the last segment has 1 of its 3
    // bytes left, which shows only when it is opened.
    std::unique_ptr<SFB_Handle> h = openFile(write(dir, "cut.bin", cut));
    failureOf([&] { openSegment(*h, 128, 0); }, kUnexpectedEnd);
}

TEST(LegacyContainer, SegmentsAreFoundFromEntryOne)
{
    TempDir dir;
    ContainerWriter w = twoSegments(20, LegacyFixture::kIntel);
    std::vector<uint8_t> bytes = w.build();
    // Entry 0 heads the chain; even with a matching type and id it is no segment.
    LegacyFixture::poke(bytes, 140, 131, 2, LegacyFixture::kIntel);
    std::unique_ptr<SFB_Handle> h = openFile(write(dir, "f.bin", bytes));
    EXPECT_EQ(findSegment(*h, 131, 0), nullptr);
    EXPECT_EQ(findSegment(*h, 0, 0), nullptr);
    failureOf([&] { openSegment(*h, 131, 0); }, kBlockNotFound);
    // Type 130 exists with id 7 only; type and id must both match.
    failureOf([&] { openSegment(*h, 130, 8); }, kBlockNotFound);
}

TEST(LegacyContainer, SegmentStreamStaysInItsBody)
{
    TempDir dir;
    ContainerWriter w;
    // Filled with i * 7 modulo 256, so neighbouring bytes differ and a read that starts a few
    // bytes off fails the comparison.
    std::vector<uint8_t> body(20000);
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<uint8_t>(i * 7);
    w.segments.push_back({129, 0, LegacyFixture::kIntel, body});
    w.segments.push_back({130, 0, LegacyFixture::kIntel, std::vector<uint8_t>(50, 0xEE)});
    std::unique_ptr<SFB_Handle> h = openFile(write(dir, "s.bin", w.build()));
    SegmentStream s(openSegment(*h, 129, 0));
    // Reads across the buffer's blocks, then back, then at the end.
    std::vector<uint8_t> got(12000);
    // Positions count from the start of the file, not of the body, hence the added bodyStart().
    s.position(s.bodyStart() + 5000);
    s.readExact(got.data(), got.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), body.begin() + 5000));
    s.position(s.bodyStart() + 3);
    uint8_t one;
    s.readExact(&one, 1);
    EXPECT_EQ(one, body[3]);
    s.position(s.bodyEnd() - 4);
    uint8_t tail[8];
    EXPECT_EQ(s.read(tail, sizeof tail), 4u); // the next segment's bytes are not handed out
    failureOf([&] { s.readExact(tail, 1); }, kUnexpectedEnd);
    failureOf([&] { s.position(s.bodyEnd() + 1); }, kUnexpectedEnd);

    for (uint16_t order : {uint16_t(3), uint16_t(0x0101)}) {
        std::vector<uint8_t> badOrder = w.build();
        // Byte 162 is the byte order field of entry 1, which starts at 140 + 20. openFile()
        // accepts the bad value; the error comes when the segment is opened for streaming.
        LegacyFixture::poke(badOrder, 140 + 20 + 2, order, 2, LegacyFixture::kIntel);
        std::unique_ptr<SFB_Handle> b = openFile(write(dir, "o.bin", badOrder));
        failureOf([&] { SegmentStream bad(openSegment(*b, 129, 0)); }, kBadByteOrder);
    }
}

TEST(LegacyContainer, Identification)
{
    TempDir dir;
    // The text may stand anywhere in the ident, blanks before the number are skipped, and a first
    // number of 0 lets the second text count, which gives 7.
    const struct {
        std::string ident;
        int64_t number;
    } cases[] = {
        {"Varnel Scan File - ID 4711", 4711},
        {"Varnel Scan File - ID     12 trailing", 12},
        {"Varnel Scan File - ID 0   Mervo Scan File - ID 7", 7},
        {"Mervo Scan File - ID 99", 99},
        {"prefix Varnel Scan File - ID 1", 1},
        {"Varnel Scan File - ID 123456789012345", 123456789012345},
        {"Some Other File", 0},
        {"Varnel Scan File - ID x", 0},
    };
    for (const auto& c : cases) {
        ContainerWriter w = twoSegments(20, LegacyFixture::kIntel);
        w.ident = c.ident;
        const std::string path = write(dir, "i.bin", w.build());
        EXPECT_EQ(identifyScanFile(path), c.number) << c.ident;
        // A file with number 1 is identified but not importable; the limit is 2.
        EXPECT_EQ(isImportableScanFile(path), c.number >= 2) << c.ident;
    }
    // Identification answers 0 for a missing or old format file, where openFile() would throw.
    EXPECT_EQ(identifyScanFile(dir.file("absent.bin")), 0);
    std::vector<uint8_t> sf(200, ' ');
    sf[0] = '#', sf[1] = 'S', sf[2] = 'F', sf[3] = '-';
    EXPECT_EQ(identifyScanFile(write(dir, "sf.bin", sf)), 0);
}

TEST(LegacyContainer, ErrorTable)
{
    EXPECT_STREQ(errorText(0), "no error");
    EXPECT_STREQ(errorText(9), "Memory full.");
    EXPECT_STREQ(errorText(22), "Internal error: dile format dictionary is bad.");
    EXPECT_STREQ(errorText(31), "Corrupted file: bad checksum");
    EXPECT_STREQ(errorText(99), "Unrecognized error");
    EXPECT_EQ(codeFromErrno(ENOENT), kFileNotFound);
    EXPECT_EQ(codeFromErrno(ENOMEM), kNoMemory);
    EXPECT_EQ(codeFromErrno(EACCES), kPermission);
    EXPECT_EQ(codeFromErrno(ENOSPC), kDiskFull);
    EXPECT_EQ(codeFromErrno(EMFILE), kTooManyFiles);
    EXPECT_EQ(codeFromErrno(EIO), kUnrecognizedError);
    // No error number recorded is never reported as "no error".
    EXPECT_EQ(codeFromErrno(0), kUnexpectedEnd);
    EXPECT_EQ(CVLSFileException(30, std::string(300, 'x')).detail().size(), 127u);
}
