/*
 * Reads the serial field, the length and the flat data in file order, refuses a file that ends
 * early, and decodes the data into a full-size image turned by half a turn. readFlatFieldDatData
 * does this work and readFlatFieldDatImage wraps its result, while decodeSubsampledFlat depends on
 * no file and takes data from any source.
 */
#include "FlatFieldDatFile.h"

#include "ScanImageFiles.h"

#include "corrections/FlatFieldImage.h"
#include "image/ImageTools.h"
#include "system/Exception.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <vector>

using OstrelNative::RawImage;

namespace {
constexpr int kSerialFieldBytes = 32;
constexpr int32_t kFlatWidth = 1392;
constexpr int32_t kFlatHeight = 1040;
constexpr int kCellSize = 8;

OstrelNative::Exception readError()
{
    return OstrelNative::Exception(QCoreApplication::translate("FileManager", "SubFlat read error"));
}
} // namespace

bool isFlatFieldDatFile(const QString& path)
{
    return path.endsWith(QLatin1String(".DAT"), Qt::CaseInsensitive);
}

std::unique_ptr<RawImage> decodeSubsampledFlat(const uint8_t* data, int64_t length, OstrelNative::ImageSize size,
                                               uint16_t maxValue, int cellSize)
{
    // The instruments decode the same grid from their controllers' memory.
    auto flat = std::make_unique<OstrelNative::SubsampledFlatFieldImage>(size, maxValue, data, length, cellSize);
    flat->setModified(true);
    return flat;
}

ScanImage* readFlatFieldDatImage(const QString& path, QString& serialNumber)
{
    return newScanImageFromFile(readFlatFieldDatData(path, serialNumber));
}

ImageFileData readFlatFieldDatData(const QString& path, QString& serialNumber)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw readError();
    const QByteArray serial = file.read(kSerialFieldBytes);
    const QByteArray lengthBytes = file.read(2);
    if (serial.size() != kSerialFieldBytes || lengthBytes.size() != 2)
        throw readError();
    // The low byte comes first. A full grid needs 4 + 131 * 175 = 22929 bytes, stored as 0x91
    // 0x59: 0x91 | 0x59 << 8. Without the casts a byte such as 0x91 could be sign-extended and
    // spoil the high bits.
    const int length = static_cast<uint8_t>(lengthBytes[0]) | static_cast<uint8_t>(lengthBytes[1]) << 8;
    const QByteArray data = file.read(length);
    if (data.size() != length)
        throw readError();
    // The text ends at the first zero byte; without one, all 32 bytes belong to it.
    const int end = serial.indexOf('\0');
    serialNumber = QString::fromLatin1(serial.constData(), end < 0 ? serial.size() : end);

    ImageFileData image;
    try {
        image.rawImage = decodeSubsampledFlat(reinterpret_cast<const uint8_t*>(data.constData()), data.size(),
                                              OstrelNative::ImageSize{kFlatWidth, kFlatHeight}, 65535, kCellSize);
        OstrelNative::ImageTools(image.rawImage.get()).rotate180();
    } catch (const OstrelNative::Exception&) {
        throw;
    } catch (...) {
        throw readError();
    }
    image.info.creationDate = static_cast<uint32_t>(QDateTime::currentSecsSinceEpoch());
    return image;
}
