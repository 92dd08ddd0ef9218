// Builds small TIFF files entry by entry, in either byte order, independently
// of the program's own writer, so that reader tests can make any file, also
// damaged ones. Values of more than four bytes go after the directory.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

// The setters store each value already encoded in the file's byte order, keyed by tag, and build()
// turns them into one array: an 8-byte header, the directory, the data area, the pixels and the
// trailer. The std::map keeps the tags in ascending order, as TIFF requires of a directory. The
// byte order is fixed by the constructor, because bytes encoded by a setter are not converted
// later.
class TiffBuilder
{
public:
    // The numbers are the TIFF type codes and are written into the entry as they are; set() also
    // picks the width of each value by them.
    enum Type : uint16_t { Byte = 1, Ascii = 2, Short = 3, Long = 4, Rational = 5, Undefined = 7 };

    explicit TiffBuilder(bool bigEndian = false) : mBig(bigEndian) {}

    // A grey image of 8 or 16 bits, one strip per `rowsPerStrip` rows.
    static TiffBuilder grey(int width, int height, int bits, const std::vector<uint16_t>& values,
                            bool bigEndian = false, int rowsPerStrip = 0)
    {
        TiffBuilder b(bigEndian);
        b.setShort(256, static_cast<uint16_t>(width));
        b.setShort(257, static_cast<uint16_t>(height));
        b.setShort(258, static_cast<uint16_t>(bits));
        // Uncompressed (259), black is zero (262), one sample per pixel (277).
        b.setShort(259, 1);
        b.setShort(262, 1);
        b.setShort(277, 1);
        QByteArray pixels;
        for (uint16_t v : values) {
            if (bits == 8)
                pixels.append(static_cast<char>(v));
            else
                b.append16(pixels, v);
        }
        // Bytes per row: a width of 5 at 16 bits gives 5 · 2 = 10.
        b.setPixels(pixels, width * (bits / 8), height, rowsPerStrip);
        return b;
    }

    void set(uint16_t tag, uint16_t type, const std::vector<uint32_t>& values)
    {
        QByteArray bytes;
        for (uint32_t v : values) {
            if (type == Short)
                append16(bytes, static_cast<uint16_t>(v));
            else if (type == Long || type == Rational)
                append32(bytes, v);
            else
                bytes.append(static_cast<char>(v));
        }
        // A rational is two 32-bit numbers but counts as one value: {300, 1} gives count 1 and 8
        // bytes, which go to the data area.
        const uint32_t count = type == Rational ? static_cast<uint32_t>(values.size() / 2)
                                                : static_cast<uint32_t>(values.size());
        setRaw(tag, type, count, bytes);
    }
    void setShort(uint16_t tag, uint16_t v) { set(tag, Short, {v}); }
    void setLong(uint16_t tag, uint32_t v) { set(tag, Long, {v}); }
    void setRational(uint16_t tag, uint32_t n, uint32_t d) { set(tag, Rational, {n, d}); }
    void setText(uint16_t tag, const QByteArray& text)
    {
        // The closing NUL is part of the count: "abc" has count 4 and still fits into the entry
        // itself.
        QByteArray bytes = text;
        bytes.append('\0');
        setRaw(tag, Ascii, static_cast<uint32_t>(bytes.size()), bytes);
    }
    // An entry with the given value bytes; more than four go to the data area.
    void setRaw(uint16_t tag, uint16_t type, uint32_t count, const QByteArray& bytes)
    {
        // Replaces an earlier entry of the same tag. The count is not compared with the bytes, so
        // a test can declare more or fewer values than it supplies.
        mEntries[tag] = Item{type, count, bytes, false, 0};
    }
    // An entry whose four value bytes are given literally (an offset that may
    // point anywhere).
    void setLiteral(uint16_t tag, uint16_t type, uint32_t count, uint32_t value)
    {
        // The value is written as one 32-bit number in the file's byte order. A big-endian Short
        // therefore belongs in the upper half: 5 is passed as 5 << 16. A literal entry for tag 273
        // also keeps build() from filling in the strip offsets.
        mEntries[tag] = Item{type, count, QByteArray(), true, value};
    }
    void remove(uint16_t tag) { mEntries.erase(tag); }

    // Pixel rows split into strips; StripOffsets and RowsPerStrip are set on build.
    void setPixels(const QByteArray& pixels, int rowBytes, int height, int rowsPerStrip = 0)
    {
        mPixels = pixels;
        mRowBytes = rowBytes;
        mHeight = height;
        // Zero or less means one strip holding the whole image.
        mRowsPerStrip = rowsPerStrip > 0 ? rowsPerStrip : height;
    }
    // Bytes appended after everything (for a second directory, say).
    void setTrailer(const QByteArray& trailer) { mTrailer = trailer; }
    // Offset of the next directory, written after the entries.
    void setNextDirectory(uint32_t offset) { mNext = offset; }

    // Entries added here stay in the builder, and tags 273 and 278 that are already set are kept,
    // so a test can give its own. No other tag is filled in.
    QByteArray build()
    {
        if (!mPixels.isEmpty()) {
            // Rounded up, so that a shorter last strip counts: 10 rows at 4 per strip give (10 +
            // 3) / 4 = 3.
            const int strips = (mHeight + mRowsPerStrip - 1) / mRowsPerStrip;
            // Zeros hold the place for now. The real offsets depend on the size of the directory
            // and the data area, and both depend on this entry being there.
            if (!mEntries.count(273))
                set(273, Long, std::vector<uint32_t>(static_cast<std::size_t>(strips), 0));
            if (!mEntries.count(278))
                setLong(278, static_cast<uint32_t>(mRowsPerStrip));
        }
        QByteArray out;
        out.append(mBig ? "MM" : "II");
        append16(out, 42);
        append32(out, 8);
        // Header, entry count, 12 bytes per entry and the offset of the next directory: 10 entries
        // give 8 + 2 + 120 + 4 = 134. No entry may be added after this point, or every offset
        // would be wrong.
        const uint32_t dataStart = static_cast<uint32_t>(8 + 2 + 12 * mEntries.size() + 4);
        // Lay out the data area, then the pixels.
        QByteArray data;
        std::map<uint16_t, uint32_t> positions;
        for (auto& [tag, item] : mEntries) {
            if (!item.literal && item.bytes.size() > 4) {
                positions[tag] = dataStart + static_cast<uint32_t>(data.size());
                data.append(item.bytes);
                // dataStart is even, so padding each value to an even length keeps all offsets
                // even, as TIFF asks.
                if (data.size() % 2)
                    data.append('\0');
            }
        }
        const uint32_t pixelStart = dataStart + static_cast<uint32_t>(data.size());
        // The check for pixels has to come first: without pixels there may be no entry 273, and
        // operator[] would insert one after dataStart was computed.
        if (!mPixels.isEmpty() && !mEntries[273].literal) {
            Item& offsets = mEntries[273];
            const int strips = (mHeight + mRowsPerStrip - 1) / mRowsPerStrip;
            QByteArray bytes;
            for (int s = 0; s < strips; ++s) {
                // With pixels at 200 and 4 rows of 10 bytes per strip, the strips start at 200,
                // 240 and 280.
                const uint32_t o = pixelStart + static_cast<uint32_t>(s * mRowsPerStrip * mRowBytes);
                if (offsets.type == Short)
                    append16(bytes, static_cast<uint16_t>(o));
                else
                    append32(bytes, o);
            }
            // The zeros reserved above have the same length as these offsets, so replacing them
            // moves nothing. A single Long offset takes 4 bytes and goes into the entry itself.
            if (bytes.size() > 4)
                data.replace(static_cast<int>(positions[273] - dataStart), bytes.size(), bytes);
            else
                offsets.bytes = bytes;
        }
        append16(out, static_cast<uint16_t>(mEntries.size()));
        for (auto& [tag, item] : mEntries) {
            append16(out, tag);
            append16(out, item.type);
            append32(out, item.count);
            if (item.literal) {
                append32(out, item.value);
            } else if (item.bytes.size() > 4) {
                append32(out, positions[tag]);
            } else {
                QByteArray v = item.bytes;
                // Short values stand at the start of the field in both byte orders, with zeros
                // after them: a big-endian Short 8 becomes 00 08 00 00.
                v.append(QByteArray(4 - v.size(), '\0'));
                out.append(v);
            }
        }
        append32(out, mNext);
        // This order has to match the offsets computed above: the data begins at dataStart and the
        // pixels directly after it.
        out.append(data);
        out.append(mPixels);
        out.append(mTrailer);
        return out;
    }

    bool save(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(build()) >= 0;
    }

    void append16(QByteArray& out, uint16_t v) const
    {
        // 0x1234 becomes 12 34 in a big-endian file and 34 12 in a little-endian one.
        const char b[2] = {static_cast<char>(mBig ? v >> 8 : v), static_cast<char>(mBig ? v : v >> 8)};
        out.append(b, 2);
    }
    void append32(QByteArray& out, uint32_t v) const
    {
        if (mBig) {
            append16(out, static_cast<uint16_t>(v >> 16));
            append16(out, static_cast<uint16_t>(v));
        } else {
            append16(out, static_cast<uint16_t>(v));
            append16(out, static_cast<uint16_t>(v >> 16));
        }
    }

private:
    // `value` is used only when `literal` is set; otherwise `bytes` holds the encoded value.
    struct Item
    {
        uint16_t type = 0;
        uint32_t count = 0;
        QByteArray bytes;
        bool literal = false;
        uint32_t value = 0;
    };

    bool mBig;
    std::map<uint16_t, Item> mEntries;
    QByteArray mPixels;
    int mRowBytes = 0;
    int mHeight = 0;
    int mRowsPerStrip = 0;
    QByteArray mTrailer;
    // Zero marks the last directory.
    uint32_t mNext = 0;
};
