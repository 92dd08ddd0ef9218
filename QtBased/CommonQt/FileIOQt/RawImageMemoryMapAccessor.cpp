#include "RawImageMemoryMapAccessor.h"

#include "system/Exception.h"
#include "RawImageQFileAccessor.h"

#include <algorithm>
#include <cstring>

RawImageMemoryMapAccessor::RawImageMemoryMapAccessor(const QString& path, qint64 offset, qint64 length,
                                                     int32_t width, int32_t height)
    : RawImageAccessor(width, height), mPath(path), mOffset(offset), mLength(length), mFile(path)
{
    if (!mFile.open(QIODevice::ReadOnly))
        throw OstrelNative::Exception(QString("Unable to open '%1'.\n%2").arg(path, mFile.errorString()));
    checkImageFilePart(path, mFile.size(), offset, length, width, height);
    const qint64 bytes = pixelCount() * 2;
    if (bytes == 0)
        return;
    mMapped = mFile.map(offset, bytes);
    if (!mMapped)
        throw OstrelNative::Exception(QString("Unable to read '%1'.\n%2").arg(path, mFile.errorString()));
    if (reinterpret_cast<quintptr>(mMapped) % alignof(uint16_t) == 0) {
        mValues = reinterpret_cast<uint16_t*>(mMapped);
    } else {
        mAligned.reset(new uint16_t[static_cast<std::size_t>(pixelCount())]);
        std::memcpy(mAligned.get(), mMapped, static_cast<std::size_t>(bytes));
        mFile.unmap(mMapped);
        mMapped = nullptr;
        mValues = mAligned.get();
    }
}

RawImageMemoryMapAccessor::~RawImageMemoryMapAccessor()
{
    if (mMapped)
        mFile.unmap(mMapped);
}

OstrelNative::RawImageAccessor* RawImageMemoryMapAccessor::writableCopy()
{
    return new RawImageQFileAccessor(mPath, mOffset, mLength, mWidth, mHeight);
}
