/*
 * Builds the header, directory and tag values of a little-endian TIFF in memory, then writes them
 * to a device ahead of the pixel rows, each row being its own strip. The add methods collect
 * entries, and values longer than four bytes go to mData with positions counted from its start.
 * Only complete() can turn these into file offsets, because the directory's size depends on the
 * number of entries. The order is therefore writeHeader, the add calls, complete once, then write,
 * with the pixel rows following directly.
 */
#include "TIFFTagWriter.h"

#include "TIFFException.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
enum : uint16_t { kAscii = 2, kShort = 3, kLong = 4, kRational = 5 };
constexpr uint16_t kStripOffsets = 273;

void put16(QByteArray& out, uint16_t v)
{
    const uint16_t le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&le), 2);
}

void put32(QByteArray& out, uint32_t v)
{
    const uint32_t le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&le), 4);
}

void set32(QByteArray& out, int64_t position, uint32_t v)
{
    const uint32_t le = qToLittleEndian(v);
    std::memcpy(out.data() + position, &le, 4);
}
} // namespace

TIFFTagWriter::TIFFTagWriter(QIODevice* device) : mDevice(device) {}

// The first directory is announced at offset 10: two bytes of byte order, two for 42, four for the
// offset and two of padding.
void TIFFTagWriter::writeHeader()
{
    mDirectory.clear();
    mDirectory.append("II", 2);
    put16(mDirectory, 42);
    put32(mDirectory, 10);
    put16(mDirectory, 0);
}

TIFFTagWriter::Entry& TIFFTagWriter::addEntry(uint16_t tag, uint16_t type, uint32_t count, const void* bytes,
                                              int length)
{
    Entry e{tag, type, count, {0, 0, 0, 0}, false};
    // Short values sit in the entry itself, first bytes first, with zeros behind them. For longer
    // ones the entry holds a position within mData, and inData tells complete() to adjust it.
    if (length <= 4) {
        std::memcpy(e.value, bytes, static_cast<std::size_t>(length));
    } else {
        const uint32_t position = qToLittleEndian(static_cast<uint32_t>(mData.size()));
        std::memcpy(e.value, &position, 4);
        e.inData = true;
        mData.append(static_cast<const char*>(bytes), length);
    }
    mEntries.push_back(e);
    return mEntries.back();
}

void TIFFTagWriter::addShort(uint16_t tag, uint16_t value)
{
    const uint16_t le = qToLittleEndian(value);
    addEntry(tag, kShort, 1, &le, 2);
}

void TIFFTagWriter::addLong(uint16_t tag, uint32_t value)
{
    const uint32_t le = qToLittleEndian(value);
    addEntry(tag, kLong, 1, &le, 4);
}

void TIFFTagWriter::addShortOrLong(uint16_t tag, uint32_t value)
{
    if (value <= 0xFFFF)
        addShort(tag, static_cast<uint16_t>(value));
    else
        addLong(tag, value);
}

void TIFFTagWriter::addRational(uint16_t tag, double value)
{
    // Half away from zero, kept inside the 32-bit numerator.
    const double scaled = std::min(std::round(value * 10000.0), 4294967295.0);
    QByteArray bytes;
    put32(bytes, scaled > 0.0 ? static_cast<uint32_t>(scaled) : 0u);
    put32(bytes, 10000);
    addEntry(tag, kRational, 1, bytes.constData(), 8);
}

void TIFFTagWriter::addAscii(uint16_t tag, const QByteArray& text)
{
    QByteArray bytes = text;
    // The terminating zero is part of the count, so "abc" has count 4 and still fits in the entry.
    bytes.append('\0');
    addEntry(tag, kAscii, static_cast<uint32_t>(bytes.size()), bytes.constData(), bytes.size());
}

void TIFFTagWriter::addShortArray(uint16_t tag, const std::vector<uint16_t>& values)
{
    QByteArray bytes;
    bytes.reserve(static_cast<int>(values.size() * 2));
    for (uint16_t v : values)
        put16(bytes, v);
    addEntry(tag, kShort, static_cast<uint32_t>(values.size()), bytes.constData(), bytes.size());
}

void TIFFTagWriter::addStripOffsets(uint32_t rows, uint32_t rowBytes)
{
    mRows = rows;
    mRowBytes = rowBytes;
    // Row positions depend on the final size of mData, so zeros hold their place until complete().
    // A single offset fits in the entry, which the position -1 records; for more rows the position
    // must be taken before addEntry appends the array.
    const QByteArray placeholder(static_cast<int>(rows * 4), '\0');
    mStripOffsetsPosition = rows > 1 ? mData.size() : -1;
    addEntry(kStripOffsets, kLong, rows, placeholder.constData(), placeholder.size());
    mStripOffsetsEntry = static_cast<int>(mEntries.size()) - 1;
}

void TIFFTagWriter::addStripByteCounts(uint32_t rows, uint32_t rowBytes)
{
    QByteArray bytes;
    if (rowBytes <= 0xFFFF) {
        bytes.reserve(static_cast<int>(rows * 2 + 2));
        for (uint32_t i = 0; i < rows; ++i)
            put16(bytes, static_cast<uint16_t>(rowBytes));
        // Keeps whatever follows on a 4-byte boundary.
        if (rows % 2 == 1 && bytes.size() > 4)
            put16(bytes, 0);
        addEntry(279, kShort, rows, bytes.constData(), bytes.size());
    } else {
        // Rows longer than a SHORT can count need LONG byte counts.
        bytes.reserve(static_cast<int>(rows * 4));
        for (uint32_t i = 0; i < rows; ++i)
            put32(bytes, rowBytes);
        addEntry(279, kLong, rows, bytes.constData(), bytes.size());
    }
}

void TIFFTagWriter::complete()
{
    // The directory: entry count at offset 10, the entries, then no next directory.
    const uint32_t base = static_cast<uint32_t>(12 + 12 * mEntries.size() + 4);
    for (Entry& e : mEntries) {
        if (!e.inData)
            continue;
        uint32_t position;
        std::memcpy(&position, e.value, 4);
        position = qToLittleEndian(qFromLittleEndian(position) + base);
        std::memcpy(e.value, &position, 4);
    }
    const uint32_t firstRow = static_cast<uint32_t>(base + mData.size());
    if (mStripOffsetsEntry >= 0) {
        if (mStripOffsetsPosition >= 0) {
            for (uint32_t i = 0; i < mRows; ++i)
                set32(mData, mStripOffsetsPosition + 4 * static_cast<int64_t>(i), firstRow + i * mRowBytes);
        } else {
            const uint32_t le = qToLittleEndian(firstRow);
            std::memcpy(mEntries[static_cast<std::size_t>(mStripOffsetsEntry)].value, &le, 4);
        }
    }
    // TIFF requires entries in ascending tag order. Sorting has to wait until here because
    // mStripOffsetsEntry is an index into the unsorted list.
    std::stable_sort(mEntries.begin(), mEntries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });

    mDirectory.resize(10);
    put16(mDirectory, static_cast<uint16_t>(mEntries.size()));
    for (const Entry& e : mEntries) {
        put16(mDirectory, e.tag);
        put16(mDirectory, e.type);
        put32(mDirectory, e.count);
        mDirectory.append(reinterpret_cast<const char*>(e.value), 4);
    }
    put32(mDirectory, 0);
}

void TIFFTagWriter::write()
{
    // The directory must go first, since the offsets count mData from its end. A short write is
    // treated as a failure.
    if (mDevice->write(mDirectory) != mDirectory.size() || mDevice->write(mData) != mData.size())
        throw tiffWriteError(mDevice);
}
