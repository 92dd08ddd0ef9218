#include "RawImageMemoryMapAccessor.h"
#include "RawImageQFileAccessor.h"
#include "system/Exception.h"
#include "image/RawImage.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace OstrelNative;

namespace {
// A file with a header of `offset` bytes followed by the given 16-bit values.
QString writePart(const QTemporaryDir& dir, int offset, const std::vector<uint16_t>& values)
{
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
        image.setAccessor(new RawImageMemoryMapAccessor(path, offset, 12, 3, 2));
        EXPECT_FALSE(image.accessor()->isWritable());
        EXPECT_EQ(pixelsOf(image), values);
        {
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
    const QString path = writePart(dir, 8, {1, 2, 3, 4});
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
    RawImageQFileAccessor ok(path, 8, 8, 2, 2);
    EXPECT_EQ(ok.pixel(IntPoint{1, 1}), 4);
    EXPECT_EQ(ok.writableCopy(), &ok);
}
