/*
 * Fills an image's 16-bit pixels from one part of a file. Two constructors read from a file, one
 * opening it by path and one borrowing an open one, and both end in read(), which checks the part
 * against the file's current size before it allocates or reads. The third adopts pixels read
 * elsewhere and touches no file. Failures leave by exception, so no partly read image reaches a
 * caller.
 */
#include "RawImageQFileAccessor.h"

#include "system/Exception.h"

#include <QFile>

#include <algorithm>

void checkImageFilePart(const QString& path, qint64 fileSize, qint64 offset, qint64 length, int32_t width,
                        int32_t height)
{
    // The sum offset + length is never formed, since it could overflow. With a file of 1000 bytes
    // and offset 900, 100 bytes remain, so a length of 200 is refused.
    if (width < 0 || height < 0 || offset < 0 || length < 0 || offset > fileSize || length > fileSize - offset)
        throw OstrelNative::Exception(QString("The image data of '%1' lies outside the file.").arg(path));
    // Widened before multiplying: even the two largest int32_t sizes, doubled, fit into 64 bits.
    const qint64 needed = static_cast<qint64>(width) * height * 2;
    if (needed > length)
        throw OstrelNative::Exception(
            QString("The image data of '%1' is shorter than its image size needs.").arg(path));
}

RawImageQFileAccessor::RawImageQFileAccessor(const QString& path, qint64 offset, qint64 length, int32_t width,
                                             int32_t height)
    : RawImageAccessor(width, height), mPath(path), mOffset(offset), mLength(length)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw OstrelNative::Exception(QString("Unable to open '%1'.\n%2").arg(path, file.errorString()));
    read(file);
}

RawImageQFileAccessor::RawImageQFileAccessor(QFile& file, qint64 offset, qint64 length, int32_t width,
                                             int32_t height)
    : RawImageAccessor(width, height), mPath(file.fileName()), mOffset(offset), mLength(length)
{
    if (!file.isOpen())
        throw OstrelNative::Exception(QString("Unable to open '%1'.").arg(mPath));
    read(file);
}

void RawImageQFileAccessor::read(QFile& file)
{
    checkImageFilePart(mPath, file.size(), mOffset, mLength, mWidth, mHeight);
    const qint64 bytes = pixelCount() * 2;
    // At least one value is requested, so an image without pixels asks for a block too.
    mValues.reset(OstrelNative::allocatePixels<uint16_t>(static_cast<std::size_t>(std::max<qint64>(pixelCount(), 1))));
    if (bytes > 0) {
        // A read that ends early counts as a failure, not only one that returns an error.
        if (!file.seek(mOffset)
            || file.read(reinterpret_cast<char*>(mValues.get()), bytes) != bytes)
            throw OstrelNative::Exception(QString("Unable to read '%1'.\n%2").arg(mPath, file.errorString()));
    }
}

RawImageQFileAccessor::RawImageQFileAccessor(const QString& path, qint64 offset, qint64 length, int32_t width,
                                             int32_t height, OstrelNative::PixelBlock16 values)
    : RawImageAccessor(width, height), mPath(path), mOffset(offset), mLength(length), mValues(std::move(values))
{
    if (!mValues)
        mValues.reset(OstrelNative::allocatePixels<uint16_t>(static_cast<std::size_t>(std::max<qint64>(pixelCount(), 1))));
}

RawImageQFileAccessor::~RawImageQFileAccessor() = default;
