#include "QtImageRead.h"

#include "ScanImageFiles.h"

#include "system/Exception.h"
#include "volumes/VolumeMask.h"

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>

#include <new>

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
    QImage picture = reader.read();
    if (picture.isNull())
        throw OstrelNative::Exception(reader.errorString());
    checkSize(picture.size());

    // The grey rules know 8-bit indexed and 32-bit colour pictures. Qt's
    // readers now hand some files over in newer formats: 8-bit grey (read as
    // an indexed picture with a grey table, which gives the same values) and
    // colour of other depths and layouts, such as 16 bits per channel or
    // premultiplied alpha, which is taken as 8-bit-per-channel ARGB first.
    // 1-bit, 16-bit grey and alpha-only pictures are refused; 16-bit data
    // come in through the TIFF import with its value scalers.
    switch (picture.format()) {
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        break;
    case QImage::Format_Invalid:
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Grayscale16:
    case QImage::Format_Alpha8:
        throw OstrelNative::Exception(QCoreApplication::translate("QtImageRead", "Unsupported image format: %1")
                                          .arg(static_cast<int>(picture.format())));
    default:
        // Straight to ARGB: a colour whose alpha is 0 keeps its value.
        picture = picture.convertToFormat(QImage::Format_ARGB32);
        if (picture.isNull())
            throw std::bad_alloc();
        break;
    }
    const QImage::Format format = picture.format();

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
            default: {
                const QRgb* pixels = reinterpret_cast<const QRgb*>(line);
                for (int x = 0; x < w; ++x)
                    out[x] = static_cast<uint16_t>(qGray(pixels[x]));
                break;
            }
            }
        }
    }
    image.rawImage->setZeroIsBlack(false);
    image.rawImage->setMaxValue(255);
    image.rawImage->setDataCeiling(255);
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
