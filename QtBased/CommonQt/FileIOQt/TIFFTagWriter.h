// Assembles the header, the one image file directory and the data area of a
// TIFF file in memory, so that they go out in two writes. Values of more than
// four bytes live in the data area and their entries point there; shorter
// values sit left-justified in the entry. The file is little-endian.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

class QIODevice;

class TIFFTagWriter
{
public:
    explicit TIFFTagWriter(QIODevice* device);

    void writeHeader();
    void addShort(uint16_t tag, uint16_t value);
    void addLong(uint16_t tag, uint32_t value);
    // SHORT when the value fits, else LONG.
    void addShortOrLong(uint16_t tag, uint32_t value);
    // round(value x 10000) / 10000.
    void addRational(uint16_t tag, double value);
    // The text and its terminating zero byte.
    void addAscii(uint16_t tag, const QByteArray& text);
    void addShortArray(uint16_t tag, const std::vector<uint16_t>& values);
    // One strip per row; the offsets are filled in by complete().
    void addStripOffsets(uint32_t rows, uint32_t rowBytes);
    void addStripByteCounts(uint32_t rows, uint32_t rowBytes);

    // Ends the directory, turns data-area positions into file offsets, fills
    // the strip offsets and sorts the entries by tag.
    void complete();
    // Writes the directory and the data area; throws TIFFException "Write error".
    void write();

    // Where the pixel rows start, once complete() ran.
    uint64_t imageOffset() const { return static_cast<uint64_t>(mDirectory.size()) + mData.size(); }
    int entryCount() const { return static_cast<int>(mEntries.size()); }

private:
    struct Entry
    {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        uint8_t value[4];
        bool inData; // value holds a position in the data area
    };

    Entry& addEntry(uint16_t tag, uint16_t type, uint32_t count, const void* bytes, int length);

    QIODevice* mDevice;
    QByteArray mDirectory;
    QByteArray mData;
    std::vector<Entry> mEntries;
    int mStripOffsetsEntry = -1;
    int64_t mStripOffsetsPosition = -1;
    uint32_t mRows = 0;
    uint32_t mRowBytes = 0;
};
