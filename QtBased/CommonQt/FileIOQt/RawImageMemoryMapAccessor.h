// Pixel storage over one part of a document file mapped read-only, so that a
// large document opens without reading its images: a part is read only when
// its pixels are first asked for.
//
// How an image keeps the pixels it was opened with while another program may
// replace, rewrite or shorten the file:
//   - The file stays open, and its part mapped, from the constructor until the
//     pixels are first asked for. The channels of one document share one open
//     file (a document may hold many), closed when the last of them lets go (data(), or a write claim through
//     writableCopy()). A file replaced at its path by a rename or a new file
//     leaves the open file, and so the mapping, as it was; the path is never
//     opened again.
//   - On that first request the part is copied from the mapping into private
//     memory, and the mapping and the file are released; from then on the
//     image owns its pixels and nothing done to the file can reach them.
//   - Before the copy the size and modification time of the open file are
//     compared with those it had when it was opened, and again after the copy:
//     a file shortened or rewritten in place in the meantime gives an
//     OstrelNative::Exception with a clear text, never other pixels.
//   - A page that the file stops backing during the copy (another program
//     shortens the file at that moment) would kill the program with SIGBUS:
//     the copy runs under copyFromMappedFile, which turns that fault into the
//     same exception.
// No document keeps its file mapped: a document reads its file whole at its
// open, since a colleague's save may write into the file in place. This
// storage, and its guarded copy, serve readers of other files.
#pragma once

#include "image/RawImage.h"
#include "system/PixelMemory.h"

#include <QFile>
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

class RawImageMemoryMapAccessor : public OstrelNative::RawImageAccessor
{
public:
    // Throws OstrelNative::Exception when the file cannot be opened or mapped,
    // or the part does not lie inside the file or is too short for the image.
    RawImageMemoryMapAccessor(const QString& path, qint64 offset, qint64 length, int32_t width, int32_t height);
    // Maps the part from a file already open for reading, shared with other
    // accessors of the same document.
    RawImageMemoryMapAccessor(std::shared_ptr<QFile> file, qint64 offset, qint64 length, int32_t width,
                              int32_t height);
    ~RawImageMemoryMapAccessor() override;

    // The pixels, copied out of the mapping on the first call (see above).
    // Throws OstrelNative::Exception when the file was shortened or changed
    // since it was opened; every later call throws the same.
    uint16_t* data() const override;
    bool isWritable() const override { return false; }
    // A new RawImageQFileAccessor describing the same file part, owned by the
    // caller, filled from the mapped bytes (never by opening the path again).
    // Throws as data().
    OstrelNative::RawImageAccessor* writableCopy() override;

    // For a save that writes the pixels into another file as they are: the
    // mapped bytes, or null once the pixels live in memory (data() has them)
    // or cannot be read. Each non-null answer pins the mapping: a copy into
    // memory made meanwhile leaves it in place until unpinMapping().
    const uchar* pinMapping() const;
    void unpinMapping() const;
    // Throws as data() does when the open file was shortened or changed since
    // it was opened; a save checks before and after writing the pinned bytes.
    void checkMappedFile() const;

private:
    // Fills `values` (pixelCount() of them) from the mapping, checking the
    // open file before and after; throws on a changed or shortened file.
    void copyMappedPart(uint16_t* values) const;
    void map();
    // Throws unless the open file still has the size and time it was opened
    // with; a failure stays: every later read throws the same.
    void checkOpenFile() const;
    [[noreturn]] void fail(const QString& text) const;
    QString shortenedText() const;
    void release() const;

    QString mPath;
    qint64 mOffset;
    qint64 mLength;
    // Mapped with mmap on the shared handle: QFile::map keeps a table per
    // QFile that threads releasing different parts must not share.
    mutable std::shared_ptr<QFile> mFile;
    mutable void* mMapBase = nullptr;
    mutable std::size_t mMapLength = 0;
    mutable uchar* mMapped = nullptr;
    // Size and modification time (nanoseconds) of the open file when opened.
    qint64 mFileSize = 0;
    qint64 mModified = 0;
    mutable std::mutex mCopyMutex;
    mutable OstrelNative::PixelBlock16 mPrivate;
    mutable std::atomic<uint16_t*> mValues{nullptr};
    mutable QString mError;
    // Pins held by saves, and a release that waits for the last of them.
    mutable int mPins = 0;
    mutable bool mReleaseWhenUnpinned = false;
};

// Copies `bytes` bytes out of a read-only file mapping into ordinary memory.
// False, with the destination partly written, when a page of the mapping is no
// longer backed by the file (it was shortened by another program): the fault
// that would otherwise end the program with SIGBUS ends the copy instead. Safe
// on any thread; a SIGBUS outside such a copy goes on to the handler that was
// installed before (the default one ends the program).
bool copyFromMappedFile(void* destination, const void* mapped, std::size_t bytes);
