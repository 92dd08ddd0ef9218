/*
 * Turns each kind of text or number into bytes and sends them through writeRaw, the one place that
 * touches the device and raises the error.
 */
#include "FileStream.h"

#include "FileErrorException.h"

#include <QIODevice>

#include <cerrno>
#include <cstring>

void FileStream::writeRaw(const char* data, qint64 length)
{
    // Large bodies go in pieces the device is sure to take whole.
    constexpr qint64 kChunk = qint64(1) << 30;
    while (length > 0) {
        const qint64 piece = qMin(length, kChunk);
        // Cleared first so that the number handed to the exception comes from this write and not
        // from an earlier call; it is still 0 when there is no device.
        errno = 0;
        if (!mDevice || mDevice->write(data, piece) != piece)
            throw FileErrorException(QStringLiteral("Write error."), mDevice, errno);
        data += piece;
        length -= piece;
    }
}

FileStream& FileStream::operator<<(const char* text)
{
    // A null pointer writes nothing and is no error, even without a device.
    if (text)
        writeRaw(text, static_cast<qint64>(std::strlen(text)));
    return *this;
}

FileStream& FileStream::operator<<(const QString& text)
{
    return *this << text.toUtf8();
}

FileStream& FileStream::operator<<(const std::string& text)
{
    writeRaw(text.data(), static_cast<qint64>(text.size()));
    return *this;
}

FileStream& FileStream::operator<<(const QByteArray& bytes)
{
    writeRaw(bytes.constData(), bytes.size());
    return *this;
}

FileStream& FileStream::operator<<(quint32 number)
{
    return *this << QByteArray::number(number);
}
