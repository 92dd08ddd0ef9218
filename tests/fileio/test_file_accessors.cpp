/*
 * Checks how images whose pixels lie in a file behave when they are edited, or when the file is
 * replaced, shortened or rewritten beneath them. Most tests write a small file of 16-bit values
 * after a header, put a memory-mapped accessor for that part into a RawImage, and then take read
 * or write claims on the image. Digests of the file show that edits stay out of it. The last two
 * tests go below the image, to the copy out of a mapping and to the pinning of one.
 */
#include "RawImageMemoryMapAccessor.h"
#include "RawImageQFileAccessor.h"
#include "system/Exception.h"
#include "image/RawImage.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

using namespace OstrelNative;

namespace {
// A file with a header of `offset` bytes followed by the given 16-bit values.
QString writePart(const QTemporaryDir& dir, int offset, const std::vector<uint16_t>& values)
{
    // The name is fixed, so a second call with the same folder overwrites the first file;
    // replaceFile therefore writes its new file in another folder. The values are stored in the
    // machine's own byte order.
    const QString path = dir.filePath("part.bin");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(offset, 'H'));
    f.write(reinterpret_cast<const char*>(values.data()), static_cast<qint64>(values.size() * 2));
    return path;
}

QByteArray digest(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

std::vector<uint16_t> pixelsOf(const RawImage& image)
{
    RawImageConstClaim c(image);
    // Copied out, so the values stay valid after the claim has ended.
    return std::vector<uint16_t>(c.data(), c.data() + c.pixelCount());
}
} // namespace

TEST(FileAccessors, WriteClaimOnMappedPartGivesWritableCopyAndLeavesFile)
{
    for (int offset : {16, 17}) { // an odd offset cannot be mapped as 16-bit values in place
        QTemporaryDir dir;
        const std::vector<uint16_t> values{1, 2, 3, 4, 5, 6};
        const QString path = writePart(dir, offset, values);
        const QByteArray before = digest(path);

        RawImage image(ImageSize{3, 2}, 65535, false);
        // 3 × 2 pixels of 2 bytes make the length of 12.
        image.setAccessor(new RawImageMemoryMapAccessor(path, offset, 12, 3, 2));
        EXPECT_FALSE(image.accessor()->isWritable());
        EXPECT_EQ(pixelsOf(image), values);
        {
            // Taking the claim is what exchanges the accessor: the mapped one is not writable, and
            // afterwards the image holds a RawImageQFileAccessor. The accessor is therefore asked
            // for anew after this line.
            RawImageClaim write(image);
            EXPECT_TRUE(image.accessor()->isWritable());
            EXPECT_NE(dynamic_cast<RawImageQFileAccessor*>(image.accessor()), nullptr);
            EXPECT_EQ(std::vector<uint16_t>(write.data(), write.data() + 6), values);
            write.setPixel(0, 0, 99);
        }
        EXPECT_EQ(pixelsOf(image)[0], 99);
        EXPECT_EQ(digest(path), before) << offset;
    }
}

TEST(FileAccessors, PartsOutsideTheFileOrTooShortAreRefused)
{
    QTemporaryDir dir;
    // The file is 8 + 4 · 2 = 16 bytes long.
    const QString path = writePart(dir, 8, {1, 2, 3, 4});
    // Each row breaks one rule. 3 × 2 pixels need 12 bytes, not 8; 8 + 100 passes the end at 16;
    // an empty image needs no bytes, so only the offset of 20 is wrong; and -1 + 8 would still end
    // inside the file, so only the sign is wrong.
    const struct { qint64 offset, length; int w, h; } bad[] = {
        {8, 8, 3, 2},   // part shorter than the image needs
        {8, 100, 2, 2}, // part passes the end of the file
        {20, 0, 0, 0},  // offset past the end
        {-1, 8, 2, 2},
    };
    for (const auto& b : bad) {
        EXPECT_THROW(RawImageMemoryMapAccessor(path, b.offset, b.length, b.w, b.h), Exception);
        EXPECT_THROW(RawImageQFileAccessor(path, b.offset, b.length, b.w, b.h), Exception);
    }
    EXPECT_THROW(RawImageQFileAccessor(dir.filePath("missing.bin"), 0, 8, 2, 2), Exception);
    // This part ends exactly at the end of the file, 8 + 8 = 16, which is still allowed. Pixel (1,
    // 1) of a 2 × 2 image is the fourth value.
    RawImageQFileAccessor ok(path, 8, 8, 2, 2);
    EXPECT_EQ(ok.pixel(IntPoint{1, 1}), 4);
    // A file accessor hands back itself, not a second copy.
    EXPECT_EQ(ok.writableCopy(), &ok);
}

namespace {
// Another program puts a new file at the path of an open document.
enum class Replacement { Rename, DeleteAndCreate };

// Either way the path then names a different file, while the old one lives on for whoever still
// has it open or mapped.
void replaceFile(const QTemporaryDir& dir, const QString& path, int offset, const std::vector<uint16_t>& values,
                 Replacement how)
{
    if (how == Replacement::Rename) {
        // Created inside `dir`, so both paths are on one file system; rename() cannot move a file
        // across two.
        QTemporaryDir other(dir.filePath("other"));
        const QString fresh = writePart(other, offset, values);
        ASSERT_EQ(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()), 0);
    } else {
        // QFile::copy does not overwrite, so the old file has to go first.
        ASSERT_TRUE(QFile::remove(path));
        QTemporaryDir other;
        const QString fresh = writePart(other, offset, values);
        ASSERT_TRUE(QFile::copy(fresh, path));
    }
}

// Sets the file's modification time an hour back, as for a document saved
// long before it is opened, so that any later write shows in the time.
void ageFile(const QString& path)
{
    // The time can only be set on an open file, and ReadWrite opens it without emptying it.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
}
} // namespace

TEST(FileAccessors, ReplacedFileLeavesTheOpenedPixels)
{
    const std::vector<uint16_t> opened{1, 2, 3, 4, 5, 6};
    const std::vector<uint16_t> other{9, 9, 9, 9, 9, 9};
    for (Replacement how : {Replacement::Rename, Replacement::DeleteAndCreate}) {
        // Unread pixels must still come from the old file after the replacement; pixels already
        // read must simply stay.
        for (bool readFirst : {false, true}) {
            SCOPED_TRACE(testing::Message() << "rename " << (how == Replacement::Rename) << " read first "
                                            << readFirst);
            QTemporaryDir dir;
            const QString path = writePart(dir, 16, opened);
            RawImage image(ImageSize{3, 2}, 65535, false);
            image.setAccessor(new RawImageMemoryMapAccessor(path, 16, 12, 3, 2));
            if (readFirst) {
                EXPECT_EQ(pixelsOf(image), opened);
            }
            replaceFile(dir, path, 16, other, how);
            // Taken after the replacement, so that the check at the end covers the new file.
            const QByteArray replaced = digest(path);

            EXPECT_EQ(pixelsOf(image), opened);
            {
                RawImageClaim write(image);
                EXPECT_TRUE(image.accessor()->isWritable());
                EXPECT_EQ(std::vector<uint16_t>(write.data(), write.data() + 6), opened);
                write.setPixel(2, 1, 77);
            }
            // Pixel (2, 1) in rows of 3 is index 1 · 3 + 2 = 5.
            EXPECT_EQ(pixelsOf(image)[5], 77);
            EXPECT_EQ(digest(path), replaced) << "the new file is left alone";
        }
    }
}

TEST(FileAccessors, ShortenedOrRewrittenFileGivesAClearError)
{
    // 64 × 64 pixels, 8192 bytes, which with the header make a file of 8208 bytes.
    const std::vector<uint16_t> opened(4096, 7);
    struct Case
    {
        const char* name;
        std::function<void(QFile&)> change;
        const char* message;
    };
    const Case cases[] = {
        {"truncated", [](QFile& f) { ASSERT_TRUE(f.resize(100)); }, "shortened"},
        {"emptied", [](QFile& f) { ASSERT_TRUE(f.resize(0)); }, "shortened"},
        {"rewritten in place",
         [](QFile& f) {
             // Byte 5000 lies within the pixels and the file keeps its length, so the size alone
             // cannot give this change away.
             ASSERT_TRUE(f.seek(5000));
             ASSERT_EQ(f.write(QByteArray(16, 'x')), 16);
         },
         "changed"},
    };
    for (const Case& c : cases) {
        for (bool write : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (write ? ", write claim" : ", read claim"));
            QTemporaryDir dir;
            const QString path = writePart(dir, 16, opened);
            // Has to happen before the accessor is made, or the new time would itself be a change
            // to the opened file.
            ageFile(path);
            RawImage image(ImageSize{64, 64}, 65535, false);
            image.setAccessor(new RawImageMemoryMapAccessor(path, 16, 8192, 64, 64));
            {
                // The block closes the file, which flushes QFile's buffer, before the image is
                // read.
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                c.change(f);
            }
            for (int attempt = 0; attempt < 2; ++attempt) { // the error stays
                try {
                    if (write) {
                        // The constructor of the claim is expected to throw, so the failure below
                        // is reached only when it does not.
                        RawImageClaim claim(image);
                    } else {
                        pixelsOf(image);
                    }
                    ADD_FAILURE() << "no error";
                } catch (const Exception& e) {
                    EXPECT_TRUE(e.message().contains(c.message)) << e.message().toStdString();
                    EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
                }
            }
        }
    }

    // Pixels already read belong to the image: shortening the file later
    // changes nothing.
    QTemporaryDir dir;
    const QString path = writePart(dir, 16, opened);
    RawImage image(ImageSize{64, 64}, 65535, false);
    image.setAccessor(new RawImageMemoryMapAccessor(path, 16, 8192, 64, 64));
    // This read has to come before the resize: it brings the pixels into memory, and the later
    // read and the write claim are served from there.
    EXPECT_EQ(pixelsOf(image), opened);
    ASSERT_TRUE(QFile(path).resize(0));
    EXPECT_EQ(pixelsOf(image), opened);
    RawImageClaim claim(image);
    EXPECT_EQ(claim.pixel(63, 63), 7);
}

TEST(FileAccessors, CopyFromAShortenedMappingFailsInsteadOfCrashing)
{
    // The copy itself, where another program shortens the file between the
    // check and the copy: the pages past the new end fault with SIGBUS.
    QTemporaryDir dir;
    // 65536 values are 131072 bytes, many memory pages, so that whole pages lie past the new end
    // after the file is cut to 4096.
    const std::vector<uint16_t> values(1 << 16, 3);
    const QString path = writePart(dir, 0, values);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    uchar* mapped = file.map(0, file.size());
    ASSERT_NE(mapped, nullptr);
    std::vector<uint16_t> copy(values.size());
    EXPECT_TRUE(copyFromMappedFile(copy.data(), mapped, copy.size() * 2));
    EXPECT_EQ(copy, values);
    // Shortened through a second QFile, while the mapping made from `file` stays in place at its
    // old length.
    ASSERT_TRUE(QFile(path).resize(4096));
    EXPECT_FALSE(copyFromMappedFile(copy.data(), mapped, copy.size() * 2));
    EXPECT_TRUE(copyFromMappedFile(copy.data(), mapped, 4096)) << "the part still in the file reads";
    file.unmap(mapped);
}

// A save writes pixels not read yet straight from the mapping: the bytes it
// holds stay mapped while another reader copies them into memory, and a file
// changed meanwhile is reported as a read would report it.
TEST(FileAccessors, PinnedMappingOutlivesACopyAndSeesAChangedFile)
{
    QTemporaryDir dir;
    const std::vector<uint16_t> values(4096, 9);
    const QString path = writePart(dir, 16, values);
    ageFile(path);
    RawImageMemoryMapAccessor accessor(path, 16, 8192, 64, 64);
    // The pointer is to the first pixel, past the 16 header bytes, as the comparison with the
    // values below shows. It must remain readable until unpinMapping().
    const uchar* pinned = accessor.pinMapping();
    ASSERT_NE(pinned, nullptr);
    EXPECT_NO_THROW(accessor.checkMappedFile());
    // Calling data() is the other reader here: it brings the pixels into memory while the mapping
    // is pinned.
    EXPECT_EQ(std::memcmp(accessor.data(), values.data(), 8192), 0);
    EXPECT_EQ(accessor.pinMapping(), nullptr); // in memory now: a save writes from there
    EXPECT_EQ(std::memcmp(pinned, values.data(), 8192), 0);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Within the pixels, and the length stays the same, so the check has to notice more than a
        // shorter file.
        ASSERT_TRUE(f.seek(100));
        ASSERT_EQ(f.write(QByteArray(4, 'x')), 4);
    }
    try {
        accessor.checkMappedFile();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains("changed")) << e.message().toStdString();
    }
    // Matches the one pinMapping() call that returned a pointer; the call that returned null has
    // nothing to release.
    accessor.unpinMapping();
}
