// Pixel storage over one part of a document file, read into memory. Writable;
// its writable copy is itself. It remembers which file part it holds, but never
// reads the file again after it is made.
#pragma once

#include "image/RawImage.h"
#include "system/PixelMemory.h"

#include <QString>

#include <memory>

class QFile;

class RawImageQFileAccessor : public OstrelNative::RawImageAccessor
{
public:
    // Reads width x height values from `length` bytes at `offset` of the file.
    // Throws OstrelNative::Exception when the file cannot be read or the part
    // does not lie inside the file or is too short for the image.
    RawImageQFileAccessor(const QString& path, qint64 offset, qint64 length, int32_t width, int32_t height);
    // The same from a file already open for reading, which is not opened again.
    RawImageQFileAccessor(QFile& file, qint64 offset, qint64 length, int32_t width, int32_t height);
    // Takes the width x height values of that file part, already read (from a
    // mapping of the file the part was opened in, say); the file is not opened.
    RawImageQFileAccessor(const QString& path, qint64 offset, qint64 length, int32_t width, int32_t height,
                          OstrelNative::PixelBlock16 values);
    ~RawImageQFileAccessor() override;

    uint16_t* data() const override { return mValues.get(); }
    bool isWritable() const override { return true; }
    OstrelNative::RawImageAccessor* writableCopy() override { return this; }

    const QString& path() const { return mPath; }
    qint64 offset() const { return mOffset; }
    qint64 length() const { return mLength; }

private:
    void read(QFile& file);

    QString mPath;
    qint64 mOffset;
    qint64 mLength;
    OstrelNative::PixelBlock16 mValues;
};

// Checks that a file part of `length` bytes at `offset` lies inside a file of
// `fileSize` bytes and holds width x height 16-bit values; throws otherwise.
void checkImageFilePart(const QString& path, qint64 fileSize, qint64 offset, qint64 length, int32_t width,
                        int32_t height);
