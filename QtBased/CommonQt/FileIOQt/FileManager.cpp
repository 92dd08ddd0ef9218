/*
 * Recognises files by probing their content, and keeps the open scan documents together with the
 * file each one occupies. Reading, importing and adding put a document into a list that owns it
 * until it is closed or the registry goes. Two records are kept in step: a process-wide list of
 * canonical path keys, and a per-registry map from document to the key it was listed under.
 * Because the map holds one key per document, the old key is released before a new one is
 * registered. Reads and imports finish before anything is listed, so one that throws leaves the
 * registry as it was.
 */
#include "FileManager.h"

#include "ImageImports.h"
#include "ScanImageFiles.h"
#include "TIFFRead.h"
#include "ProtocolIO.h"
#include "ScanDataItemIO.h"
#include "Container.h"
#include "document/ScanDataItem.h"
#include "settings/DeveloperMode.h"
#include "settings/FKSettings.h"
#include "settings/ProtocolPrefSettings.h"
#include "system/OsServices.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <memory>

namespace {

FileKindProbes& probes()
{
    static FileKindProbes installed;
    return installed;
}

// One list for the whole process, shared by every registry.
QStringList& openPaths()
{
    static QStringList paths;
    return paths;
}

bool keyIsOpen(const QString& key)
{
    // The canonical form already names one file: keys are compared exactly,
    // since on a case-sensitive file system two spellings that differ in case
    // are two files.
    return !key.isEmpty() && openPaths().contains(key);
}

void addKey(const QString& key)
{
    // Each key is held once however often it is added, so a single removeKey frees the path again.
    if (!key.isEmpty() && !keyIsOpen(key))
        openPaths().append(key);
}

void removeKey(const QString& key)
{
    if (!key.isEmpty())
        openPaths().removeOne(key);
}

} // namespace

void setFileKindProbes(FileKindProbes installed)
{
    probes() = std::move(installed);
}

// Content probes run in a fixed order and the first match wins. A probe that throws skips the
// remaining ones too, which leaves the answer to the name and mode tests below: in developer mode
// an unreadable "flat.dat" still gives FileKindFlatFieldDat, otherwise FileKindUnknown.
int sniffFileKind(const QString& path)
{
    const FileKindProbes& p = probes();
    const bool developer = p.developerMode ? p.developerMode() : developerMode();
    try {
        if (isScanFile(path))
            return FileKindScan;
        if (isProtocolFile(path))
            return FileKindProtocol;
        if (developer && (p.tiffFileKind ? p.tiffFileKind(path) : tiffFileKind(path)) != 0)
            return FileKindTiff;
        const bool legacy = p.isImportableScanFile
            ? p.isImportableScanFile(path)
            : Dovra::isImportableScanFile(QFile::encodeName(path).toStdString());
        if (legacy)
            return FileKindLegacyScan;
    } catch (...) {
        // A probe that cannot read the file does not recognise it.
    }
    // Judged by name alone, and tested before the next line, which in developer mode accepts
    // whatever is left.
    if (developer && path.endsWith(QLatin1String(".DAT"), Qt::CaseInsensitive))
        return FileKindFlatFieldDat;
    if (developer)
        return FileKindOtherImage;
    return FileKindUnknown;
}

QString pathKey(const QString& path)
{
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

bool isPathOpen(const QString& path)
{
    return keyIsOpen(pathKey(path));
}

FileManager::FileManager() = default;

FileManager::~FileManager()
{
    // The key list outlives this registry, so a key left behind would keep reporting its file as
    // open.
    for (ScanDataItem* document : mDocuments) {
        releaseDocumentPath(document);
        delete document;
    }
}

void FileManager::registerPath(const QString& path)
{
    addKey(pathKey(path));
}

void FileManager::releasePath(const QString& path)
{
    removeKey(pathKey(path));
}

void FileManager::registerDocumentPath(ScanDataItem* document, const QString& path)
{
    // Inserting replaces the document's remembered key but leaves the old one in the process-wide
    // list, so a document that already has a key must go through releaseDocumentPath first.
    const QString key = pathKey(path);
    addKey(key);
    if (!key.isEmpty())
        mRegisteredKeys.insert(document, key);
}

void FileManager::releaseDocumentPath(ScanDataItem* document)
{
    // For a document without a remembered key, take yields an empty string, which removeKey
    // ignores.
    removeKey(mRegisteredKeys.take(document));
}

ScanDataItem* FileManager::findDocument(const QString& path) const
{
    const QString key = pathKey(path);
    for (ScanDataItem* document : mDocuments) {
        // The key made when the document was registered: a document on a share
        // that no longer answers is not looked at again.
        const auto registered = mRegisteredKeys.constFind(document);
        const QString documentKey =
            registered != mRegisteredKeys.constEnd() ? registered.value() : pathKey(document->filePath());
        // A path that names no existing file has no key, so it is compared literally with the
        // document's own path; an empty path matches nothing.
        if (!key.isEmpty() ? documentKey == key : (!path.isEmpty() && document->filePath() == path))
            return document;
    }
    return nullptr;
}

bool FileManager::isNameInUse(const QString& name) const
{
    return std::any_of(mDocuments.begin(), mDocuments.end(),
                       [&](const ScanDataItem* document) { return document->name() == name; });
}

void FileManager::addDocument(ScanDataItem* document)
{
    // A second entry for the same pointer would be deleted twice by the destructor.
    if (document && std::find(mDocuments.begin(), mDocuments.end(), document) == mDocuments.end())
        mDocuments.push_back(document);
}

bool FileManager::closeDocument(ScanDataItem* document)
{
    const auto it = std::find(mDocuments.begin(), mDocuments.end(), document);
    if (it == mDocuments.end())
        return false;
    // Must come before the delete: the map is keyed by the pointer, and a later document could be
    // allocated at the same address and inherit the stale key.
    releaseDocumentPath(document);
    mDocuments.erase(it);
    delete document;
    return true;
}

void FileManager::moveDocumentPath(ScanDataItem* document, const QString& path)
{
    releaseDocumentPath(document);
    document->setFilePath(path);
    registerDocumentPath(document, path);
}

ScanDataItem* FileManager::openDocument(const QString& path)
{
    // Held by the unique_ptr until both steps succeed, so a throw deletes the document. Whether
    // the file is open already is not checked here.
    std::unique_ptr<ScanDataItem> read(readScanFile(path));
    holdDocumentPixels(read.get());
    ScanDataItem* document = read.release();
    mDocuments.push_back(document);
    registerDocumentPath(document, path);
    return document;
}

void FileManager::saveDocument(ScanDataItem* document, bool writeThumbnail, const FileVersion& replaces)
{
    writeScanFile(document, writeThumbnail, replaces);
    holdDocumentPixels(document);
}

void FileManager::saveDocumentAs(ScanDataItem* document, const QString& name, const QString& folder,
                                 bool writeThumbnail)
{
    const QString previousPath = document->filePath();
    document->setName(name);
    writeScanFileAs(document, folder, writeThumbnail);
    holdDocumentPixels(document);
    // Reached only after the write has returned, so a write that throws leaves the previous file
    // registered. A document without a remembered key may still have had its path listed through
    // registerPath, hence the second branch.
    if (!previousPath.isEmpty()) {
        if (mRegisteredKeys.contains(document))
            releaseDocumentPath(document);
        else
            releasePath(previousPath);
    }
    // Registered after the write because a file that does not exist yet has no key.
    registerDocumentPath(document, document->filePath());
}

QStringList FileManager::channelExportPaths(const QString& path, int channels)
{
    if (channels == 1)
        return {path};
    // The suffix is what follows the last "." of the file name, never of a
    // folder name above it.
    const QFileInfo info(path);
    // With two channels "my.scans/gel.tif" has its dot at 3, giving the stem "my.scans/gel" and
    // the files "gel.0.tif" and "gel.1.tif" in that folder. A name without a dot, "gel", gives
    // "gel.0.tif" and "gel.1.tif".
    const int dot = info.fileName().lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot >= 0 ? info.fileName().mid(dot + 1) : QStringLiteral("tif");
    const QString stem = dot >= 0 ? path.left(path.size() - (info.fileName().size() - dot)) : path;
    QStringList paths;
    for (int i = 0; i < channels; ++i)
        paths.append(QStringLiteral("%1.%2.%3").arg(stem).arg(i).arg(suffix));
    return paths;
}

void FileManager::exportChannelsAsTiff(ScanDataItem* document, const QString& path, int tiffKind,
                                       QStringList* written)
{
    const QStringList paths = channelExportPaths(path, document->channelCount());
    for (int i = 0; i < paths.size(); ++i) {
        writeTiffImage(*document->channelImage(ChannelNumber(i)), paths.at(i), tiffKind);
        if (written)
            written->append(paths.at(i));
    }
}

ScanDataItem* FileManager::adoptImported(std::unique_ptr<ScanDataItem> document)
{
    ScanDataItem* adopted = document.release();
    mDocuments.push_back(adopted);
    // Uses the path the importer gave the document, not the one passed to the import; if it names
    // no existing file, the document is listed without a key.
    registerDocumentPath(adopted, adopted->filePath());
    return adopted;
}

ScanDataItem* FileManager::importTiff(const QString& path)
{
    return adoptImported(importTiffDocument(path));
}

ScanDataItem* FileManager::importFlatFieldDat(const QString& path)
{
    return adoptImported(importFlatFieldDatDocument(path));
}

ScanDataItem* FileManager::importLegacyScan(const QString& path)
{
    return adoptImported(importLegacyScanDocument(path));
}

ScanDataItem* FileManager::importImageFile(const QString& path)
{
    return adoptImported(importImageFileDocument(path));
}

QString FileManager::makeResultName(QString& result, bool makeUnique, const ProtocolPrefSettings* preferences) const
{
    const ProtocolPrefSettings prefs = preferences ? *preferences : FKSettings().protocolPrefSettings();
    // Stays empty unless a unique name is wanted; composeResultName then has no open names to test
    // against.
    std::function<bool(const QString&)> inUse;
    if (makeUnique)
        inUse = [this](const QString& name) { return isNameInUse(name); };
    result = composeResultName(prefs, QString::fromStdWString(OstrelNative::currentUserName()),
                               QDateTime::currentDateTime(), inUse);
    return result;
}
