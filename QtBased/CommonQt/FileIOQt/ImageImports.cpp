#include "ImageImports.h"

#include "FlatFieldDatFile.h"
#include "QtImageRead.h"
#include "ScanImageFiles.h"

#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "system/Exception.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {
QString tr(const char* text)
{
    return QCoreApplication::translate("FileManager", text);
}

// Reads with the given reader: library failures keep their message, any other
// becomes the import's own.
template <class Read>
std::unique_ptr<ScanImage> readImage(Read read, const char* otherFailure)
{
    try {
        return std::unique_ptr<ScanImage>(read());
    } catch (const OstrelNative::Exception&) {
        throw;
    } catch (...) {
        throw OstrelNative::Exception(tr(otherFailure));
    }
}

std::unique_ptr<ScanDataItem> documentWith(const QString& path, std::unique_ptr<ScanImage> image,
                                           const QString& history)
{
    const QFileInfo file(path);
    auto document = std::make_unique<ScanDataItem>(file.completeBaseName());
    ScanImage* channel = image.release();
    document->addChannel(channel);
    document->setFilePath(path);
    channel->addHistory(history);
    return document;
}
} // namespace

std::unique_ptr<ScanDataItem> importTiffDocument(const QString& path)
{
    std::unique_ptr<ScanImage> image = readImage([&] { return readTiffScanImage(path); }, "TIFF read error");
    return documentWith(path, std::move(image), tr("Imported from: %1").arg(QFileInfo(path).fileName()));
}

std::unique_ptr<ScanDataItem> importFlatFieldDatDocument(const QString& path)
{
    QString serial;
    std::unique_ptr<ScanImage> image =
        readImage([&] { return readFlatFieldDatImage(path, serial); }, "SubFlat read error");
    const QString history = tr("Imported Subflat data from: %1").arg(QFileInfo(path).fileName());
    auto document = documentWith(path, std::move(image), history);
    document->setDescription(history + tr("\nCamera Serial Number: ") + serial);
    return document;
}

std::unique_ptr<ScanDataItem> importImageFileDocument(const QString& path)
{
    std::unique_ptr<ScanImage> image = readImage([&] { return readQtImageFile(path); }, "QImage read error");
    return documentWith(path, std::move(image), tr("Imported image file %1").arg(QFileInfo(path).fileName()));
}
