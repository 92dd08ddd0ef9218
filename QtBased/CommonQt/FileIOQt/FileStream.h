// Writes text and numbers to a device at once and fails loudly: every write
// that the device does not take whole raises FileErrorException "Write error.".
#pragma once

#include <QByteArray>
#include <QString>

#include <string>

class QIODevice;

class FileStream
{
public:
    explicit FileStream(QIODevice* device) : mDevice(device) {}

    FileStream& operator<<(const char* text);
    FileStream& operator<<(const QString& text);
    FileStream& operator<<(const std::string& text);
    FileStream& operator<<(const QByteArray& bytes);
    FileStream& operator<<(quint32 number);

    // Writes the bytes as given, without conversion.
    void writeRaw(const char* data, qint64 length);

private:
    QIODevice* mDevice;
};
