/*
 * Opens an older container file, keeps its header and index in memory, and gives bounded access to
 * the segment bodies. The path runs from openHeader through openFile to a filled handle;
 * openSegment then turns a type and id into a checked cursor, and a SegmentStream built on that
 * cursor reads the body through its own buffer. Cursors and streams borrow the handle's FILE
 * pointer and share its file position, so the handle must stay open while they are used. Failures
 * leave as exceptions, except in identifyScanFile, which answers 0 for a DovraException.
 */
#include "Container.h"

#include "Dictionary.h"
#include "DovraException.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace Dovra {

namespace {
constexpr char kVersion21Text[] = "Doruvu Rura V2.1(CFR)";
constexpr char kVersion20Text[] = "Doruvu Rura Version 2.0";
constexpr char kVarnelId[] = "Varnel Scan File - ID";
constexpr char kMervoId[] = "Mervo Scan File - ID";
// Byte positions inside the 136-byte header. The identification field fills it to the last byte:
// 56 + 80 = 136.
constexpr int kVersionOffset = 2;
constexpr int kStateOffset = 28;
constexpr int kByteOrderOffset = 32;
constexpr int kIdentOffset = 56;
constexpr int kIdentLength = 80;

bool startsWith(const uint8_t* bytes, const char* text)
{
    // Compares only the length of the text, so the bytes need no terminator but must be at least
    // that many.
    return std::memcmp(bytes, text, std::strlen(text)) == 0;
}

// A read that stops early is an error: the system's when it reported one,
// otherwise the file simply ended.
void readFile(std::FILE* file, void* destination, std::size_t n)
{
    // Cleared first, so that an error left by an earlier call is not reported as this read's.
    errno = 0;
    const std::size_t got = std::fread(destination, 1, n, file);
    if (got == n)
        return;
    const int error = std::ferror(file) ? errno : 0;
    throw CVLSFileException(codeFromErrno(error, error ? kUnrecognizedError : kUnexpectedEnd));
}

void seekFile(std::FILE* file, uint64_t offset)
{
    errno = 0;
    // off_t is signed; a larger offset would turn negative in the cast, so it is refused before
    // the seek.
    if (offset > static_cast<uint64_t>(INT64_MAX) || fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0)
        throw CVLSFileException(codeFromErrno(errno, kUnrecognizedError));
}

// Steps shared by opening and identifying: the file, its size and its header.
std::unique_ptr<SFB_Handle> openHeader(const std::string& path)
{
    struct stat info;
    // An empty path is tested as the current directory, so it gets past this check and fails at
    // fopen instead.
    if (::stat(path.empty() ? "." : path.c_str(), &info) != 0)
        throw CVLSFileException(kFileNotFound);

    auto handle = std::make_unique<SFB_Handle>();
    handle->path = path;
    // Records the permission only; the file is opened for reading either way.
    handle->writable = ::access(path.c_str(), W_OK) == 0;
    errno = 0;
    handle->file = std::fopen(path.c_str(), "rb");
    if (!handle->file)
        throw CVLSFileException(codeFromErrno(errno, kUnrecognizedError));
    // Measured on the open descriptor, so the size belongs to the file being read even if the path
    // was replaced since the first stat.
    struct stat opened;
    if (::fstat(fileno(handle->file), &opened) != 0)
        throw CVLSFileException(codeFromErrno(errno, kUnrecognizedError));
    handle->fileSize = opened.st_size > 0 ? static_cast<uint64_t>(opened.st_size) : 0;

    uint8_t* header = handle->header;
    // Leaves the file position at byte 136, where openFile goes on to read the entry count. The
    // branch below that seeks back to 0 always ends in a throw, so it cannot disturb this.
    readFile(handle->file, header, kHeaderSize);
    if (startsWith(header + kVersionOffset, kVersion21Text)) {
        handle->fileKind = kVersion21;
    } else if (startsWith(header + kVersionOffset, kVersion20Text)) {
        handle->fileKind = kVersion20;
    } else {
        uint8_t start[128];
        seekFile(handle->file, 0);
        readFile(handle->file, start, sizeof start);
        if (startsWith(start, "#SF-") || startsWith(start, "copyright = ")) {
            // Ends the text inside the buffer, so the exception carries at most 127 characters of
            // the file's start.
            start[sizeof start - 1] = 0;
            throw CVLSFileException(kOldFormat, std::string(reinterpret_cast<const char*>(start)));
        }
        throw CVLSFileException(kUnrecognizedFormat);
    }

    static const struct {
        const char* code;
        uint8_t flags;
    } kStates[] = {{"  ", 0}, {"R ", kStateR}, {"S ", kStateS}, {"RS", kStateR | kStateS}, {"D ", kStateD}, {"RD", kStateR | kStateD}};
    // The codes are two characters wide, which keeps "R " apart from "RS". An unlisted code is no
    // error and leaves the flags at 0.
    for (const auto& state : kStates) {
        if (startsWith(header + kStateOffset, state.code)) {
            handle->stateFlags = state.flags;
            break;
        }
    }

    // This order governs the entry count and the index; each segment body has its own order in its
    // index entry.
    if (startsWith(header + kByteOrderOffset, "Intel"))
        handle->byteOrder = kIntel;
    else if (startsWith(header + kByteOrderOffset, "Motorola"))
        handle->byteOrder = kMotorola;
    else
        throw CVLSFileException(kBadHeaderByteOrder);
    return handle;
}

// The number behind `label` in the text, or 0.
int64_t numberAfter(const std::string& text, const char* label)
{
    const std::size_t at = text.find(label);
    if (at == std::string::npos)
        return 0;
    const char* p = text.c_str() + at + std::strlen(label);
    const char* end = text.c_str() + text.size();
    // from_chars does not skip blanks itself.
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    int64_t value = 0;
    // Missing digits and a number too large for 64 bits both give 0; text after the digits is
    // ignored.
    if (std::from_chars(p, end, value).ec != std::errc())
        return 0;
    return value;
}
} // namespace

// Defined here because the header only forward-declares Dictionary, which unique_ptr needs
// complete to delete.
SFB_Handle::~SFB_Handle()
{
    close();
}

void SFB_Handle::close()
{
    if (file) {
        std::fclose(file);
        // Makes a second close harmless and lets openSegment and mapFileView recognise a closed
        // handle.
        file = nullptr;
    }
    dictionary.reset();
}

std::unique_ptr<SFB_Handle> openFile(const std::string& path)
{
    std::unique_ptr<SFB_Handle> handle = openHeader(path);
    uint8_t countBytes[4];
    readFile(handle->file, countBytes, sizeof countBytes);
    const uint32_t count = load32(countBytes, handle->byteOrder);
    // The entry size decides how much file the index needs: 10 entries take 140 + 360 = 500 bytes
    // in version 2.1 and 140 + 200 = 340 in version 2.0.
    const int entrySize = handle->fileKind == kVersion21 ? kEntrySize21 : kEntrySize20;
    // The stated count must fit in the file before it sizes anything.
    if (kIndexStart + uint64_t(count) * entrySize > handle->fileSize)
        throw CVLSFileException(kUnexpectedEnd);

    std::vector<uint8_t> raw(std::size_t(count) * entrySize);
    if (!raw.empty())
        readFile(handle->file, raw.data(), raw.size());
    handle->indexStart = kIndexStart;
    handle->indexCount = count;
    handle->index.resize(count);
    const uint8_t order = handle->byteOrder;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = raw.data() + std::size_t(i) * entrySize;
        IndexEntry& e = handle->index[i];
        // Offsets and lengths are stored unchecked here. openSegment tests the entry it is asked
        // for, so one bad entry does not keep the file from opening.
        e.type = load16(p, order);
        e.byteOrder = load16(p + 2, order);
        e.id = load32(p + 4, order);
        e.offset = load32(p + 8, order);
        e.length = load32(p + 12, order);
        e.previous = load16(p + 16, order);
        e.next = load16(p + 18, order);
        if (entrySize == kEntrySize21)
            std::memcpy(e.extra, p + 20, sizeof e.extra);
    }
    return handle;
}

int64_t identifyScanFile(const std::string& path)
{
    std::string ident;
    try {
        std::unique_ptr<SFB_Handle> handle = openHeader(path);
        // One byte more than the field, which may be full and carry no terminator.
        char buffer[kIdentLength + 1];
        std::memcpy(buffer, handle->header + kIdentOffset, kIdentLength);
        buffer[kIdentLength] = 0;
        ident.assign(buffer);
    } catch (const DovraException&) {
        return 0;
    }
    const int64_t varnel = numberAfter(ident, kVarnelId);
    if (varnel != 0)
        return varnel;
    return numberAfter(ident, kMervoId);
}

bool isImportableScanFile(const std::string& path)
{
    return identifyScanFile(path) >= 2;
}

const IndexEntry* findSegment(const SFB_Handle& handle, uint16_t type, uint32_t id)
{
    if (type == kUnusedSegment)
        return nullptr;
    // With duplicate entries the first one wins. The result points into the handle's index and is
    // valid only while that vector is unchanged.
    for (std::size_t i = 1; i < handle.index.size(); ++i)
        if (handle.index[i].type == type && handle.index[i].id == id)
            return &handle.index[i];
    return nullptr;
}

SegmentCursor openSegment(const SFB_Handle& handle, uint16_t type, uint32_t id)
{
    const IndexEntry* entry = findSegment(handle, type, id);
    if (!entry)
        throw CVLSFileException(kBlockNotFound);
    // The index survives close(), so a segment can still be found when its file is gone.
    if (!handle.file)
        throw CVLSFileException(kFileNotOpen);
    // Added in 64 bits, since two 32-bit values could wrap round and pass.
    if (uint64_t(entry->offset) + entry->length > handle.fileSize)
        throw CVLSFileException(kUnexpectedEnd);
    SegmentCursor cursor;
    cursor.file = handle.file;
    cursor.offset = entry->offset;
    cursor.length = entry->length;
    cursor.byteOrder = entry->byteOrder;
    cursor.entryIndex = static_cast<int>(entry - handle.index.data());
    seekFile(handle.file, cursor.offset);
    return cursor;
}

SegmentStream::SegmentStream(const SegmentCursor& cursor)
    : mFile(cursor.file), mStart(cursor.offset), mEnd(cursor.offset + cursor.length),
      mByteOrder(static_cast<uint8_t>(cursor.byteOrder)),
      mCursor(cursor.offset)
{
    // Tests the 16-bit value, because the narrowed member would take 257 for 1.
    if (cursor.byteOrder != kIntel && cursor.byteOrder != kMotorola)
        throw CVLSFileException(kBadByteOrder);
}

void SegmentStream::fill()
{
    // Keep the block the cursor is in and the one after it.
    const uint64_t blockStart = mCursor - mCursor % kBlock;
    // Callers ensure the cursor is before mEnd, so this is never zero or negative. A cursor at
    // 20000 gives a block start of 16384 and a read up to 32768 or the body's end. Bytes before
    // the body may be loaded, but the cursor never reaches them.
    const uint64_t wanted = std::min<uint64_t>(sizeof mBuffer, mEnd - blockStart);
    seekFile(mFile, blockStart);
    mBufferOffset = blockStart;
    // Emptied before the read, so that after a failure the half-filled buffer is not used as data.
    mBufferLength = 0;
    readFile(mFile, mBuffer, static_cast<std::size_t>(wanted));
    mBufferLength = static_cast<std::size_t>(wanted);
}

std::size_t SegmentStream::read(void* destination, std::size_t n)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    std::size_t done = 0;
    while (done < n && mCursor < mEnd) {
        if (mCursor < mBufferOffset || mCursor >= mBufferOffset + mBufferLength)
            fill();
        const std::size_t at = static_cast<std::size_t>(mCursor - mBufferOffset);
        // The buffer never extends past mEnd, so this also stops the copy at the body's end.
        const std::size_t take = std::min(n - done, mBufferLength - at);
        std::memcpy(out + done, mBuffer + at, take);
        done += take;
        mCursor += take;
    }
    return done;
}

void SegmentStream::readExact(void* destination, std::size_t n)
{
    // Checking first means a request that is too long throws without moving the cursor.
    if (n > remaining() || read(destination, n) != n)
        throw CVLSFileException(kUnexpectedEnd);
}

void SegmentStream::position(uint64_t fileOffset)
{
    // The end itself is a valid position, with nothing left to read. No seek happens here; fill()
    // does it when bytes are needed.
    if (fileOffset < mStart || fileOffset > mEnd)
        throw CVLSFileException(kUnexpectedEnd);
    mCursor = fileOffset;
}

void SegmentStream::skip(uint64_t n)
{
    // Compared with what remains, because adding a huge n to the cursor could overflow.
    if (n > remaining())
        throw CVLSFileException(kUnexpectedEnd);
    mCursor += n;
}

FileView::~FileView()
{
    if (mData && mSize > 0)
        ::munmap(const_cast<uint8_t*>(mData), static_cast<std::size_t>(mSize));
}

std::unique_ptr<FileView> mapFileView(const SFB_Handle& handle, uint64_t length)
{
    if (!handle.file)
        throw CVLWin32ErrorException();
    const int fd = fileno(handle.file);
    struct stat info;
    // Touching a mapped page past the end of the file would end the process.
    if (::fstat(fd, &info) != 0 || info.st_size < 0 || static_cast<uint64_t>(info.st_size) < length || length > SIZE_MAX)
        throw CVLWin32ErrorException();
    // mmap refuses a length of zero, so an empty view holds null, which the destructor leaves
    // alone.
    if (length == 0)
        return std::unique_ptr<FileView>(new FileView(nullptr, 0));
    void* data = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED)
        throw CVLWin32ErrorException();
    // The constructor is private and open only to this friend, so make_unique could not call it.
    return std::unique_ptr<FileView>(new FileView(static_cast<const uint8_t*>(data), length));
}

} // namespace Dovra
