// The registry of open scan documents and the recognition of files by their
// content. The registry owns every open document; beside it one process-wide
// set of open file paths tells the File commands whether a file is open
// already. A path's key is its canonical form (absolute, with ".", ".." and
// symbolic links resolved); a path naming no existing file has no key and is
// never open.
#pragma once

#include "saving/FileVersion.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class ProtocolPrefSettings;
class ScanDataItem;

// File kinds; the values are bits and double as the Open dialog's filter mask.
enum EFileKind {
    FileKindUnknown = 0,
    FileKindScan = 1,
    FileKindProtocol = 2,
    FileKindTiff = 4,
    FileKindLegacyScan = 8,
    FileKindFlatFieldDat = 16,
    FileKindOtherImage = 32,
};

// Recognition's probes: the program's own readers and developer-mode flag
// unless a test installs others (a member left empty keeps the program's own).
struct FileKindProbes {
    std::function<bool()> developerMode;
    std::function<int(const QString& path)> tiffFileKind;
    std::function<bool(const QString& path)> isImportableScanFile;
};
void setFileKindProbes(FileKindProbes probes);

// The first kind whose probe accepts the file; never throws.
int sniffFileKind(const QString& path);

// The canonical key of a path, empty when it names no existing file.
QString pathKey(const QString& path);
bool isPathOpen(const QString& path);

class FileManager
{
public:
    FileManager();
    virtual ~FileManager();
    FileManager(const FileManager&) = delete;
    FileManager& operator=(const FileManager&) = delete;

    static void registerPath(const QString& path);
    static void releasePath(const QString& path);

    int documentCount() const { return static_cast<int>(mDocuments.size()); }
    // The index must be below documentCount().
    ScanDataItem* document(unsigned index) const { return mDocuments.at(index); }
    // The first document whose file is the one the path names.
    ScanDataItem* findDocument(const QString& path) const;
    bool isNameInUse(const QString& name) const;

    // A document made in memory; no path is registered.
    void addDocument(ScanDataItem* document);
    // Releases the document's path, deletes it and answers true; false, doing
    // nothing, for a document that is not registered here.
    bool closeDocument(ScanDataItem* document);

    // The document's file is path from now on (a version of that file read
    // elsewhere, which its saves put back there).
    void moveDocumentPath(ScanDataItem* document, const QString& path);
    // Reads a scan file; failures pass to the caller and nothing is registered.
    ScanDataItem* openDocument(const QString& path);
    // Writes the document to its own file. With a known version of that file
    // (as this program last read or wrote it, or as the user agreed to
    // replace it), replaces only a file that still holds its bytes, else
    // throws FileChangedException.
    void saveDocument(ScanDataItem* document, bool writeThumbnail, const FileVersion& replaces = FileVersion());
    // Renames the document and writes it into the folder as name.scn.
    void saveDocumentAs(ScanDataItem* document, const QString& name, const QString& folder, bool writeThumbnail);
    // Writes the channels as TIFF files of the given export kind: one channel
    // to the path itself, several to "<path without suffix>.<index>.<suffix>".
    // The first failing write throws; files already written stay.
    // written receives each file as it is written, so that a failure part-way
    // can tell which were replaced already.
    void exportChannelsAsTiff(ScanDataItem* document, const QString& path, int tiffKind,
                              QStringList* written = nullptr);
    // The files such an export of that many channels writes.
    static QStringList channelExportPaths(const QString& path, int channels);

    // Documents built around an image read from another kind of file; each is
    // listed and its path registered, or on failure nothing is.
    ScanDataItem* importTiff(const QString& path);
    ScanDataItem* importFlatFieldDat(const QString& path);
    ScanDataItem* importLegacyScan(const QString& path);
    ScanDataItem* importImageFile(const QString& path);

    // The name of a protocol run's result, from the given preferences or, with
    // none, the user's; with makeUnique, "-1", "-2", ... is added while an open
    // document has the name.
    QString makeResultName(QString& result, bool makeUnique, const ProtocolPrefSettings* preferences) const;

private:
    // Remembers the key a document's path had when it was registered: the
    // file may be gone or renamed by the time the document is closed.
    void registerDocumentPath(ScanDataItem* document, const QString& path);
    void releaseDocumentPath(ScanDataItem* document);
    ScanDataItem* adoptImported(std::unique_ptr<ScanDataItem> document);

    std::vector<ScanDataItem*> mDocuments;
    QHash<ScanDataItem*, QString> mRegisteredKeys;
};
