/*
 * Builds one-channel documents from TIFF files, flat-field DAT files, ordinary image files and
 * older scan files. Each import runs its reader inside readImage, which decides which exception
 * leaves, and gives the image to documentWith, which sets the name, channel, path and history. The
 * flat-field and older-scan imports then add a description, and the latter checks the file before
 * it converts anything.
 */
#include "ImageImports.h"

#include "FlatFieldDatFile.h"
#include "LegacyScanConverter.h"
#include "LegacyScanFile.h"
#include "QtImageRead.h"
#include "ScanImageFiles.h"

#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "protocols/ProtocolSettings.h"
#include "settings/DeveloperMode.h"
#include "system/Exception.h"

#include <QCoreApplication>
#include <QFile>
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
        // The reader's plain pointer gets an owner at once, so a later failure in the import frees
        // the image.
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
    // Only the last suffix is dropped: "gel.01.tif" becomes "gel.01".
    auto document = std::make_unique<ScanDataItem>(file.completeBaseName());
    // Released because addChannel takes a plain pointer. That pointer is used again for the
    // history line and must not be deleted here.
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
    // Filled by the reader through the lambda's reference, so it holds the serial only once
    // readImage has returned.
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

bool isSupportedLegacyImagerType(const QString& model)
{
    for (const char* known : kLegacyImagerModels) {
        // A prefix is enough, so text after a known model name does not matter.
        if (model.startsWith(QLatin1String(known), Qt::CaseSensitive))
            return true;
    }
    return false;
}

std::unique_ptr<ScanDataItem> importLegacyScanDocument(const QString& path)
{
    // The file object holds claims and a handle; it goes before the document
    // is handed on and, on every failure, with the document.
    std::unique_ptr<LegacyScanFile> file = LegacyScanFile::open(QFile::encodeName(path).toStdString());
    if (!file)
        throw OstrelNative::Exception(tr("Unable to import file"));
    if (!file->hasScanRecord())
        throw OstrelNative::Exception(tr("Unsupported image type"));
    const QString model = QString::fromLatin1(file->scannerText().c_str());
    // Developer mode lifts only this check on the model; a file without a scan record is refused
    // above in either mode.
    if (!developerMode() && !isSupportedLegacyImagerType(model))
        throw OstrelNative::Exception(tr("Unsupported imager type (%1).").arg(model));
    std::unique_ptr<ScanImage> image =
        readImage([&] { return LegacyScanConverter(file.get()).convert(); }, "Unable to import file");
    // Taken before the reset because the text comes from the file object, while the document that
    // receives it is made only afterwards. The conversion must be finished by then too, as it
    // works on the same object.
    const QString description = QString::fromLatin1(file->descriptionText().c_str());
    file.reset();

    auto document = documentWith(path, std::move(image), tr("Imported from: %1").arg(QFileInfo(path).fileName()));
    document->protocolSettings()->setImagerType(0);
    document->protocolSettings()->setExposureMode(1);
    document->setDescription(description);
    return document;
}
