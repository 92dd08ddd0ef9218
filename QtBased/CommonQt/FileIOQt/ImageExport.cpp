/*
 * Asks for a file name, checks that Qt can write the format its suffix names, and saves the
 * picture through a GuardedSaveFile. exportImageFile runs the dialogs and remembers the folder;
 * writeImage does the writing and hands back the cause of a failure as text.
 */
#include "ImageExport.h"

#include "document/ScanDataItem.h"
#include "settings/DataFolders.h"
#include "settings/FKSettings.h"
#include "settings/RememberedFolder.h"
#include "saving/GuardedSaveFile.h"
#include "saving/SaveTexts.h"
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("ImageExport", text);
}

bool writeImage(const QImage& image, const QString& path, const QByteArray& format, QString& cause)
{
    GuardedSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        QImageWriter writer(&file, format);
        writer.setQuality(100);
        // The commit comes only after the image was encoded without error. A failed open, encoding
        // or commit ends below, where the cause is taken while the file object still exists.
        if (writer.write(image) && commitSaveFile(file))
            return true;
    }
    cause = saveFileFailure(file);
    return false;
}

} // namespace

bool exportImageFile(const QImage& image, const ScanDataItem* document, QWidget* parent)
{
    const QString filters = tr("TIFF Images (*.tif);;JPEG Images (*.jpg);;Bitmap Images (*.bmp);;PNG Images (*.png)");
    const QString folder = nearestExistingDir(diskLastSaveFolder());
    const QString proposal = document ? QDir(folder).filePath(document->name()) : folder;
    // The dialog ends the file's name with the chosen filter's extension, and
    // asks about that name.
    const QString path = Dialogs::getSaveFileName(parent, tr("Export"), proposal, filters);
    if (path.isEmpty())
        return false;
    // Remembered once a name is chosen, so the folder is kept even when the format is refused or
    // the save fails.
    FKSettings().setDiskLastSaveDir(QFileInfo(path).absolutePath());

    // Lower case to match Qt's format list: "Scan.TIF" gives "tif". A name without a dot gives an
    // empty format and is refused.
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format)) {
        Dialogs::warning(parent, tr("Error"), tr("Unsupported file format."));
        return false;
    }
    // The busy cursor stays until the outcome has been shown.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString cause;
    // A null image opens no file and leaves the cause empty.
    const bool written = !image.isNull() && writeImage(image, path, format, cause);
    if (!written)
        Dialogs::warning(parent, tr("Error"),
                         withCause(tr("Unable to save '%1'").arg(QDir::toNativeSeparators(path)), cause));
    QApplication::restoreOverrideCursor();
    return written;
}
