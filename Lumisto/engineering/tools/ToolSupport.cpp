/*
 * Joins the engineering tools to the main window. A tool finds the active document, copies its
 * pixels, computes on the copy, and passes the result through newResultImage and
 * openResultDocument, with a title from uniqueNewDocumentName. Numbers leave by appendTextExport
 * instead, which reports its own errors through showError.
 */
#include "tools/ToolSupport.h"

#include "FileManager.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "saving/SafeAppend.h"
#include "saving/SaveTexts.h"
#include "settings/FKSettings.h"
#include "settings/RememberedFolder.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/Dialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cstring>

namespace ToolSupport {

void showError(QWidget* parent, const QString& message)
{
    Dialogs::warning(parent, QObject::tr("Error"), message, QMessageBox::Ok);
}

ApplicationWindow* application(ApplicationWindow* given)
{
    return given ? given : theApplicationWindow;
}

ScanDataItem* activeDocument(ApplicationWindow* app)
{
    if (!app)
        return nullptr;
    // No active window gives null just as no application does, so callers have one case to check.
    DocumentWindow* window = app->activeDocumentWindow();
    return window ? app->documentOf(window) : nullptr;
}

std::vector<uint16_t> copyPixels(const OstrelNative::RawImage& image)
{
    // The pixels are read through a claim that lives until the copy is made; the returned vector
    // no longer depends on the image.
    OstrelNative::RawImageConstClaim claim(image);
    const int64_t count = claim.pixelCount();
    if (count <= 0 || !claim.data())
        return {};
    return std::vector<uint16_t>(claim.data(), claim.data() + count);
}

ScanImage* newResultImage(const uint16_t* pixels, int32_t width, int32_t height, uint16_t maxValue)
{
    ScanImage* image = ScanImage::newScanImage(width, height, maxValue, true);
    OstrelNative::RawImageClaim claim(image->rawImage());
    // The byte count comes from the new image, not from the caller, so pixels must hold at least
    // width × height values.
    std::memcpy(claim.data(), pixels, static_cast<size_t>(claim.pixelCount()) * sizeof(uint16_t));
    return image;
}

DocumentWindow* openResultDocument(ApplicationWindow* app, ScanImage* image, const QString& name)
{
    auto* document = new ScanDataItem(name);
    document->addChannel(image);
    DocumentWindow* window = app ? app->createDocumentWindow(document, false, true) : nullptr;
    // Without an application or a window nobody else would hold the document, so it is deleted
    // here and the caller gets null.
    if (!window)
        delete document;
    return window;
}

// Only new documents count as taken. With "Gel" and "Gel [1]" open and unsaved, "Gel" becomes "Gel
// [2]"; a saved "Gel" does not stand in the way.
QString uniqueNewDocumentName(ApplicationWindow* app, const QString& name)
{
    QSet<QString> taken;
    FileManager* files = app ? app->fileManager() : nullptr;
    if (files) {
        for (int i = 0; i < files->documentCount(); ++i) {
            ScanDataItem* document = files->document(static_cast<unsigned>(i));
            if (document && document->isNew())
                taken.insert(document->name());
        }
    }
    if (!taken.contains(name))
        return name;
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1 [%2]").arg(name).arg(n);
        if (!taken.contains(candidate))
            return candidate;
    }
}

bool appendTextExport(QWidget* parent, const QStringList& lines)
{
    FKSettings settings;
    const QString path = Dialogs::getSaveFileName(parent, QObject::tr("Export Data"),
                                                  nearestExistingDir(diskLastSaveFolder()),
                                                  QObject::tr("Text File (*.txt)"));
    if (path.isEmpty())
        return false;
    // The folder is remembered as soon as it is chosen, even if opening or writing then fails.
    settings.setDiskLastSaveDir(QFileInfo(path).absolutePath());
    // An export adds to what the file holds, so it is opened for appending
    // rather than replaced, and reached only as a save would reach it.
    QFile file;
    QString cause;
    if (!openForAppend(file, path, QIODevice::WriteOnly, &cause)) {
        showError(parent, withCause(QObject::tr("Unable to write file."), cause));
        return false;
    }
    QByteArray text;
    for (const QString& line : lines) {
        text += line.toLocal8Bit();
        text += '\n';
    }
    // Flushing here brings out errors that buffering would hide until the file closes.
    if (file.write(text) != text.size() || !file.flush()) {
        showError(parent, withCause(QObject::tr("Unable to write file."), file.errorString()));
        return false;
    }
    return true;
}

} // namespace ToolSupport
