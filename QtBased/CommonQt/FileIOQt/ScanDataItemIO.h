// Scan documents (".scn"): a container whose root holds the document header,
// one part per image channel and the optional analysis parts (annotations,
// the protocol the scan was acquired with, lane frames, volumes). Reading
// reads the whole file once, every channel's pixels into the document's
// memory; writing puts a new file in place of the old one from there.
#pragma once

#include "MIMEFile.h"

#include <QByteArray>
#include <QDomDocument>
#include <QHash>
#include <QString>

class ScanDataItem;

class ScanDataItemIO
{
public:
    // The imagers make one to a few channels per scan; no instrument comes
    // near this. A file that claims more is refused before anything is built
    // for its channels.
    static constexpr int kMaxChannels = 64;

    explicit ScanDataItemIO(ScanDataItem* document = nullptr);
    virtual ~ScanDataItemIO();

    // A new document read from the file; the caller owns it. Throws, leaving
    // nothing behind, when the file is not a readable scan document.
    void read(const QString& path, bool headerOnly);
    // With a known version of the file at the path, replaces only a file
    // that still holds its bytes (see MIMEFile::openForWrite()).
    void write(const QString& path, const FileVersion& replaces = FileVersion());
    void writeThumbnail(const QString& folder);

    ScanDataItem* document() const { return mDocument; }
    MIMEFile& file() { return mFile; }

    void readHeader(const QString& path);
    void readHeaderXml(const QDomDocument& xml, const QString& name);
    void writeHeader(MIMEFileEntity* root);
    void writeHeaderXml(QDomDocument& xml);
    void readChannels(bool headerOnly);
    void writeChannels(MIMEFileEntity* root);
    void readAnnotations();
    void readProtocolSettings();
    void readLaneAndBandData();
    void readVolumes();
    void writeAnnotations(MIMEFileEntity* root);
    void writeProtocolSettings(MIMEFileEntity* root);
    void writeLaneAndBandData(MIMEFileEntity* root);
    void writeVolumes(MIMEFileEntity* root);
    void reattachImages(const QString& path);

private:
    void readOnce(const QString& path, bool headerOnly);
    void readWholeFile();
    [[noreturn]] void throwChanged() const;
    // The channel parts by name, found in one walk of the file's parts.
    MIMEFileEntity* channelPart(int channel) const;
    void indexChannelParts();

    ScanDataItem* mDocument;
    MIMEFile mFile;
    QHash<QByteArray, MIMEFileEntity*> mChannelParts;
    bool mWriterSeen = false;
};

QString scanFileExtension();
// Never throws: a file that cannot be read is not a scan file.
bool isScanFile(const QString& path);
ScanDataItem* readScanFile(const QString& path);
// Claims every channel's pixels once, as a window's first paint would. The
// open and the save leave them in the document's memory already (a document
// never maps its file); kept for callers that hand a document on.
void holdDocumentPixels(const ScanDataItem* document);
// Writes the document to its own file; see ScanDataItemIO::write() for replaces.
void writeScanFile(ScanDataItem* document, bool withThumbnail, const FileVersion& replaces = FileVersion());
void writeScanFileAs(ScanDataItem* document, const QString& folder, bool withThumbnail);
QString samImageFileName(const QString& folder, const QString& name);
QString thumbnailFilePath(const QString& folder, const QString& name);
