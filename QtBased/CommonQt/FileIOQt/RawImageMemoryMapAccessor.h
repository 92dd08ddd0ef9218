// Pixel storage over one part of a document file mapped read-only, so a large
// document opens without copying its images. Not writable: the first write
// claim replaces it by a RawImageQFileAccessor over the same part, so saves
// never write into the mapped file.
#pragma once

#include "image/RawImage.h"

#include <QFile>
#include <QString>

#include <memory>

class RawImageMemoryMapAccessor : public OstrelNative::RawImageAccessor
{
public:
    // Throws OstrelNative::Exception when the file cannot be opened or mapped,
    // or the part does not lie inside the file or is too short for the image.
    RawImageMemoryMapAccessor(const QString& path, qint64 offset, qint64 length, int32_t width, int32_t height);
    ~RawImageMemoryMapAccessor() override;

    uint16_t* data() const override { return mValues; }
    bool isWritable() const override { return false; }
    // A new RawImageQFileAccessor over the same file part, owned by the caller.
    OstrelNative::RawImageAccessor* writableCopy() override;

private:
    QString mPath;
    qint64 mOffset;
    qint64 mLength;
    QFile mFile;
    uchar* mMapped = nullptr;
    // A part at an odd offset cannot be read as 16-bit values in place; it is
    // read into this buffer instead.
    std::unique_ptr<uint16_t[]> mAligned;
    uint16_t* mValues = nullptr;
};
