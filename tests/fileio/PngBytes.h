// PNG files written byte by byte, so that a test chooses the bit depth and
// colour type a file declares instead of leaving them to Qt's writer.
#pragma once

#include <QByteArray>

#include <vector>

namespace PngBytes {

inline quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (char c : bytes) {
        crc ^= static_cast<quint8>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void appendBigEndian(QByteArray& out, quint32 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xff));
}

inline QByteArray chunk(const char* type, const QByteArray& data)
{
    const QByteArray body = QByteArray(type, 4) + data;
    QByteArray out;
    appendBigEndian(out, static_cast<quint32>(data.size()), 4);
    out += body;
    appendBigEndian(out, crc32(body), 4);
    return out;
}

enum ColourType { Grey = 0, Rgb = 2, GreyAlpha = 4, Rgba = 6 };

// A width × height picture of bit depth 1, 8 or 16; `samples` holds every
// channel of every pixel, row after row.
inline QByteArray pngFile(int width, int height, int bitDepth, ColourType colourType,
                          const std::vector<int>& samples)
{
    const int channels = colourType == Grey ? 1 : colourType == GreyAlpha ? 2 : colourType == Rgb ? 3 : 4;
    const int perRow = width * channels;
    QByteArray rows;
    for (int y = 0; y < height; ++y) {
        rows.append('\0'); // no filter
        quint32 bits = 0;
        int pending = 0;
        for (int i = 0; i < perRow; ++i) {
            const int sample = samples.at(static_cast<std::size_t>(y * perRow + i));
            if (bitDepth == 16) {
                appendBigEndian(rows, static_cast<quint32>(sample), 2);
            } else if (bitDepth == 8) {
                rows.append(static_cast<char>(sample));
            } else {
                bits = (bits << 1) | (sample & 1);
                if (++pending == 8) {
                    rows.append(static_cast<char>(bits));
                    bits = 0;
                    pending = 0;
                }
            }
        }
        if (pending > 0)
            rows.append(static_cast<char>(bits << (8 - pending)));
    }
    QByteArray header;
    appendBigEndian(header, static_cast<quint32>(width), 4);
    appendBigEndian(header, static_cast<quint32>(height), 4);
    header.append(static_cast<char>(bitDepth)).append(static_cast<char>(colourType));
    header.append(3, '\0'); // deflate, adaptive filters, not interlaced
    // qCompress puts the length in front of a plain zlib stream.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", qCompress(rows).mid(4))
         + chunk("IEND", QByteArray());
}

} // namespace PngBytes
