// The older container: a 136-byte text header, a segment index, and segment
// bodies found only through the index. Files are only ever read.
//
// Every offset and length the file states is checked against the file's real
// size before it positions a read or sizes an allocation; a file that ends
// early is "unexpected end of file", never a quiet success.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ByteOrder.h"

namespace Dovra {

class Dictionary;

constexpr int kHeaderSize = 136;
constexpr uint32_t kIndexStart = 140;
constexpr int kEntrySize20 = 20;
constexpr int kEntrySize21 = 36;

enum FileKind { kTextVersion10 = 1, kVersion20 = 2, kVersion21 = 3 };
enum StateFlag : uint8_t { kStateR = 1, kStateS = 2, kStateD = 4 };
enum SegmentType : uint16_t { kUnusedSegment = 0, kFreeSpace = 1 };

// One index entry in host order. Version 2.0 files leave `extra` zero.
struct IndexEntry {
    uint16_t type = 0;
    uint16_t byteOrder = 0;
    uint32_t id = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
    uint16_t previous = 0;
    uint16_t next = 0;
    uint8_t extra[16] = {};
};

// One open file. The reader shares a handle between the reads of one import.
class SFB_Handle
{
public:
    SFB_Handle() = default;
    virtual ~SFB_Handle();
    SFB_Handle(const SFB_Handle&) = delete;
    SFB_Handle& operator=(const SFB_Handle&) = delete;

    // Closes the file and drops the loaded dictionary.
    void close();

    int fileKind = 0;
    uint8_t byteOrder = kUnknownEndian;
    bool writable = true;
    uint8_t stateFlags = 0;
    uint8_t header[kHeaderSize] = {};
    uint32_t indexCount = 0;
    std::vector<IndexEntry> index;
    long indexStart = kIndexStart;
    std::string path;
    std::FILE* file = nullptr;
    // Size of the file when it was opened; nothing is read beyond it.
    uint64_t fileSize = 0;
    std::unique_ptr<Dictionary> dictionary;
};

// Opens the file read-only and reads its header and index.
std::unique_ptr<SFB_Handle> openFile(const std::string& path);

// The number behind the scan-file identification text, or 0.
int64_t identifyScanFile(const std::string& path);
// A number of at least 2.
bool isImportableScanFile(const std::string& path);

// The entry with that type and id, searched from entry 1; none: null.
const IndexEntry* findSegment(const SFB_Handle& handle, uint16_t type, uint32_t id);

struct SegmentCursor {
    std::FILE* file = nullptr;
    uint64_t offset = 0;
    uint64_t length = 0;
    uint16_t byteOrder = 0;
    int entryIndex = 0;
};

// Finds the segment (error 24 when absent) and checks that its body lies in
// the file (error 1 when it does not).
SegmentCursor openSegment(const SFB_Handle& handle, uint16_t type, uint32_t id);

// Buffered reading confined to one segment body. Positions are file offsets.
class SegmentStream
{
public:
    explicit SegmentStream(const SegmentCursor& cursor);

    // Copies up to n bytes and answers how many; fewer only at the body's end.
    std::size_t read(void* destination, std::size_t n);
    // Exactly n bytes, else "unexpected end of file" (or the system's error).
    void readExact(void* destination, std::size_t n);
    // A position outside the body is "unexpected end of file".
    void position(uint64_t fileOffset);
    void skip(uint64_t n);
    uint64_t tell() const { return mCursor; }
    uint64_t bodyStart() const { return mStart; }
    uint64_t bodyEnd() const { return mEnd; }
    uint64_t remaining() const { return mEnd - mCursor; }
    bool atEnd() const { return mCursor >= mEnd; }
    uint8_t byteOrder() const { return mByteOrder; }

private:
    void fill();

    static constexpr std::size_t kBlock = 8192;
    std::FILE* mFile;
    uint64_t mStart;
    uint64_t mEnd;
    uint8_t mByteOrder;
    uint64_t mCursor;
    // The buffer holds the file bytes [mBufferOffset, mBufferOffset + mBufferLength).
    uint64_t mBufferOffset = 0;
    std::size_t mBufferLength = 0;
    uint8_t mBuffer[2 * kBlock];
};

// A read-only view of the first `length` bytes of an open file.
class FileView
{
public:
    ~FileView();
    FileView(const FileView&) = delete;
    FileView& operator=(const FileView&) = delete;

    const uint8_t* data() const { return mData; }
    uint64_t size() const { return mSize; }

private:
    friend std::unique_ptr<FileView> mapFileView(const SFB_Handle& handle, uint64_t length);
    FileView(const uint8_t* data, uint64_t size) : mData(data), mSize(size) {}
    const uint8_t* mData;
    uint64_t mSize;
};

// Maps the file up to `length` bytes, which must lie in the file as it is now;
// failures raise CVLWin32ErrorException.
std::unique_ptr<FileView> mapFileView(const SFB_Handle& handle, uint64_t length);

} // namespace Dovra
