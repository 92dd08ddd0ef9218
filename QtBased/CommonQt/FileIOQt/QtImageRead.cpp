#include "QtImageRead.h"

#include "ScanImageFiles.h"

#include "system/Exception.h"
#include "volumes/VolumeMask.h"

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>

const qint64 QtImageRead::kMaxQtImagePixels = OstrelNative::VolumeMask::kMaxPixels;

QtImageRead::~QtImageRead() = default;

ScanImage* QtImageRead::read(const QString& path)
{
    return newScanImageFromFile(readData(path));
}

ImageFileData QtImageRead::readData(const QString& path)
{
    QImageReader reader(path);
    // A small compressed file can name a huge picture: its size is checked
    // before anything is decoded, against the largest image the analysis
    // takes (a volume mask's bounds), and again after for readers that do
    // not know it in advance.
    auto checkSize = [&path](const QSize& size) {
        if (size.isValid() && qint64(size.width()) * size.height() > kMaxQtImagePixels)
            throw OstrelNative::Exception(
                QCoreApplication::translate("QtImageRead",
                                            "The image in '%1' is too large to import: %2 x %3 pixels "
                                            "(at most %4 pixels).")
                    .arg(path)
                    .arg(size.width())
                    .arg(size.height())
                    .arg(kMaxQtImagePixels));
    };
    checkSize(reader.size());
    const QImage picture = reader.read();
    if (picture.isNull())
        throw OstrelNative::Exception(reader.errorString());
    checkSize(picture.size());

    const QImage::Format format = picture.format();
    const bool grey16 = format == QImage::Format_Grayscale16;
    if (format != QImage::Format_Indexed8 && format != QImage::Format_RGB32 && format != QImage::Format_ARGB32
        && format != QImage::Format_Grayscale8 && !grey16)
        throw OstrelNative::Exception(
            QCoreApplication::translate("QtImageRead", "Unsupported image format: %1").arg(static_cast<int>(format)));

    const int w = picture.width(), h = picture.height();
    ImageFileData image;
    image.rawImage = OstrelNative::createRawImage(OstrelNative::ImageSize{w, h}, 65535);
    {
        OstrelNative::RawImageClaim claim(*image.rawImage);
        const QVector<QRgb> table = picture.colorTable();
        for (int y = 0; y < h; ++y) {
            // Each row from its own start: rows of odd width are padded.
            const uchar* line = picture.constScanLine(y);
            uint16_t* out = claim.row(y);
            switch (format) {
            case QImage::Format_Indexed8:
                for (int x = 0; x < w; ++x)
                    out[x] = static_cast<uint16_t>(line[x] < table.size() ? qGray(table[line[x]]) : line[x]);
                break;
            case QImage::Format_Grayscale8:
                for (int x = 0; x < w; ++x)
                    out[x] = line[x];
                break;
            case QImage::Format_Grayscale16: {
                const uint16_t* values = reinterpret_cast<const uint16_t*>(line);
                for (int x = 0; x < w; ++x)
                    out[x] = values[x];
                break;
            }
            default: {
                const QRgb* pixels = reinterpret_cast<const QRgb*>(line);
                for (int x = 0; x < w; ++x)
                    out[x] = static_cast<uint16_t>(qGray(pixels[x]));
                break;
            }
            }
        }
    }
    // 16-bit grey files keep their whole range; everything else is 0 to 255.
    const uint16_t maximum = grey16 ? 65535 : 255;
    image.rawImage->setZeroIsBlack(false);
    image.rawImage->setMaxValue(maximum);
    image.rawImage->setDataCeiling(maximum);
    image.info.units = QCoreApplication::translate("QtImageRead", "Int");
    image.info.widthMm = w / 10.0f;
    image.info.heightMm = h / 10.0f;
    const QDateTime now = QDateTime::currentDateTime();
    image.info.creationDate = static_cast<uint32_t>(now.toSecsSinceEpoch());
    image.info.imageDate = now;
    return image;
}

bool isQtReadableImage(const QString&)
{
    return true;
}

ScanImage* readQtImageFile(const QString& path)
{
    QtImageRead reader;
    return reader.read(path);
}

ImageFileData readQtImageData(const QString& path)
{
    QtImageRead reader;
    return reader.readData(path);
}

QString qtImageFileFilter()
{
    QString filter;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        filter += QStringLiteral("*.%1 ").arg(QString::fromLatin1(format));
    return filter;
}
