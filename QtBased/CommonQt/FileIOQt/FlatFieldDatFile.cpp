#include "FlatFieldDatFile.h"

#include "ScanImageFiles.h"

#include "image/DovraImageFilter.h"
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
    const int32_t w = size.width, h = size.height, d = cellSize;
    if (w <= 0 || h <= 0 || d < 2 || w / d < 1 || h / d < 1)
        throw OstrelNative::Exception(L"Error in subsampled data size.");
    const int64_t gridColumns = w / d + 1;
    const int64_t gridRows = h / d + 1;
    if (!data || length < gridRows * gridColumns + 4)
        throw OstrelNative::Exception(L"Error in subsampled data size.");

    const float maximum = static_cast<float>(data[0] | data[1] << 8);
    const float minimum = static_cast<float>(data[2] | data[3] << 8);
    const float scale = (maximum - minimum) / 255.0f;
    const uint8_t* grid = data + 4;

    auto flat = OstrelNative::createRawImage(size, maxValue);
    {
        OstrelNative::RawImageClaim claim(*flat);
        const int32_t cellRows = h / d, cellColumns = w / d;
        for (int32_t i = 0; i < cellRows; ++i) {
            for (int32_t j = 0; j < cellColumns; ++j) {
                const uint8_t* top = grid + i * gridColumns + j;
                const uint8_t* bottom = top + gridColumns;
                const float p00 = minimum + top[0] * scale;
                const float p01 = minimum + top[1] * scale;
                const float p10 = minimum + bottom[0] * scale;
                // The very last cell takes its bottom-right level from its bottom-left point.
                const bool last = i == cellRows - 1 && j == cellColumns - 1;
                const float p11 = minimum + (last ? bottom[0] : bottom[1]) * scale;
                for (int r = 0; r < d; ++r) {
                    const float ky = static_cast<float>(r) / static_cast<float>(d - 1);
                    uint16_t* out = claim.row(d * i + r) + d * j;
                    for (int c = 0; c < d; ++c) {
                        const float kx = static_cast<float>(c) / static_cast<float>(d - 1);
                        float v = p00 + kx * (p01 - p00) + ky * (p10 - p00) + kx * ky * (p11 + p00 - p01 - p10);
                        if (v < minimum)
                            v = minimum;
                        if (v > maximum)
                            v = maximum;
                        out[c] = static_cast<uint16_t>(v);
                    }
                }
            }
        }
        // Pixels beyond the last whole cell repeat the nearest covered pixel.
        const int32_t coveredW = cellColumns * d, coveredH = cellRows * d;
        for (int32_t y = 0; y < coveredH; ++y) {
            uint16_t* row = claim.row(y);
            std::fill(row + coveredW, row + w, row[coveredW - 1]);
        }
        for (int32_t y = coveredH; y < h; ++y)
            std::copy(claim.row(coveredH - 1), claim.row(coveredH - 1) + w, claim.row(y));

        if (w >= 10 && h >= 10) {
            OstrelNative::DovraImageFilter filter(claim.data(), static_cast<uint32_t>(h), static_cast<uint32_t>(w));
            filter.mWeightedMean(4, L"");
        }
    }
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
    const int length = static_cast<uint8_t>(lengthBytes[0]) | static_cast<uint8_t>(lengthBytes[1]) << 8;
    const QByteArray data = file.read(length);
    if (data.size() != length)
        throw readError();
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
