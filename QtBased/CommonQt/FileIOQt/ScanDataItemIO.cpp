#include "ScanDataItemIO.h"

#include "LaneAndBandXml.h"
#include "LockedDocumentRead.h"
#include "ScanImageIO.h"
#include "Thumbnail.h"
#include "document/AnnotationManager.h"
#include "document/LaneAndBandManager.h"
#include "document/ScanChannelData.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "document/VolumeManager.h"
#include "protocols/ProtocolSettings.h"
#include "settings/DataFolders.h"
#include "saving/GuardedSaveFile.h"
#include "settings/XmlHelpers.h"
#include "system/Exception.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char kRootDescription[] = "Lumisto Image File";
const char kOlderRootDescription[] = "Fennick Scan Image File";
const char kHeaderPart[] = "ItemHeaderTag";
const char kAnnotationPart[] = "ItemAnnoTag";
const char kProtocolPart[] = "ItemProtocolSettingsTag";
const char kLaneAndBandPart[] = "ItemLaneAndBandDataTag";
const char kVolumePart[] = "ItemVolumeDataTag";

// The most one read asks for at once.
constexpr qint64 kReadBlock = qint64(1) << 20;

QByteArray channelPartName(int channel)
{
    return QByteArray("ScanImageTag") + QByteArray::number(channel);
}

QString channelElementName(int channel)
{
    return QStringLiteral("scan_%1").arg(channel);
}

QString flag(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

bool beginsWithTrue(const QString& text)
{
    return text.startsWith(QLatin1String("true"), Qt::CaseInsensitive);
}

float fraction(const QString& text)
{
    bool ok = false;
    const float value = text.toFloat(&ok);
    return ok && std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
}

double gamma(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return std::clamp(ok && std::isfinite(value) ? value : 0.0, 0.25, 4.0);
}

// Whether a container whose root has the description holds a scan.
bool isScanRoot(const MIMEFile& file, const QByteArray& description)
{
    if (description == kRootDescription || description == kOlderRootDescription)
        return true;
    return description.isEmpty() && file.majorVersion() == 0 && file.minorVersion() == 1;
}

[[noreturn]] void throwDamaged(const QString& path, const QString& what)
{
    throw OstrelNative::Exception(damagedFileText(path, what));
}

MIMEFileEntity* loadPart(MIMEFile& file, const char* description)
{
    MIMEFileEntity* part = file.entity(description);
    // A part of that name that holds no document is no such part either.
    if (!part || !part->document())
        throw OstrelNative::Exception(missingPartText(description));
    return part;
}

// Walks the parts depth first, keeping the first part of each channel name
// as MIMEFileEntity::find would find it.
void collectChannelParts(MIMEFileEntity* entity, QHash<QByteArray, MIMEFileEntity*>& parts)
{
    if (!entity)
        return;
    if (entity->description().startsWith("ScanImageTag") && !parts.contains(entity->description()))
        parts.insert(entity->description(), entity);
    if (auto* multipart = dynamic_cast<MIMEFileMultipartEntity*>(entity)) {
        for (int i = 0; i < multipart->childCount(); ++i)
            collectChannelParts(multipart->child(i), parts);
    }
}

QString scanPathIn(const QString& folder, const QString& name, const QString& extension)
{
    // The name comes from the user or a run: it must name a file in the folder.
    if (name.isEmpty())
        return QString();
    const QString path = confinedFilePath(folder, QStringLiteral("%1.%2").arg(name, extension));
    return path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
}

} // namespace

ScanDataItemIO::ScanDataItemIO(ScanDataItem* document)
    : mDocument(document)
{
}

ScanDataItemIO::~ScanDataItemIO() = default;

// ---- reading ---------------------------------------------------------------

void ScanDataItemIO::read(const QString& path, bool headerOnly)
{
    // A colleague's program may be writing the file in place: it is read
    // under its shared lock, whole.
    readDocumentUnderLock(path, [&] {
        readOnce(path, headerOnly);
        if (!mWriterSeen)
            return true;
        delete mDocument;
        mDocument = nullptr;
        return false;
    });
}

void ScanDataItemIO::readOnce(const QString& path, bool headerOnly)
{
    // Nothing of an earlier read is kept.
    mFile.clear();
    mChannelParts.clear();
    mDocument = nullptr;
    std::unique_ptr<ScanDataItem> built;
    try {
        mFile.openForRead(path);
        readHeader(path);
        built.reset(mDocument);
        readChannels(headerOnly);
        if (!headerOnly) {
            // The pixels first: the lanes' bands are measured on them.
            readWholeFile();
            readAnnotations();
            readProtocolSettings();
            readLaneAndBandData();
            readVolumes();
            // Parts read after the pixels belong to the version read too.
            if (FileVersion::ofOpenFile(mFile.file()->handle()) != mFile.version())
                throwChanged();
        }
        mDocument->setFilePath(path);
        mDocument->setFileVersion(mFile.version());
        mDocument->setFileMedium(FolderMedium::ofFileIn(path));
        mDocument->setIsNew(false);
        mWriterSeen = mFile.writerSeen();
        mFile.close();
    } catch (...) {
        mFile.close();
        mDocument = nullptr;
        throw;
    }
    built.release();
}

void ScanDataItemIO::indexChannelParts()
{
    mChannelParts.clear();
    collectChannelParts(mFile.root(), mChannelParts);
}

MIMEFileEntity* ScanDataItemIO::channelPart(int channel) const
{
    return mChannelParts.value(channelPartName(channel), nullptr);
}

void ScanDataItemIO::readHeader(const QString& path)
{
    // Another kind of document is no damaged scan.
    if (!mFile.findEntity(kHeaderPart) && !isScanRoot(mFile, mFile.root() ? mFile.root()->description() : QByteArray()))
        throw OstrelNative::Exception(QStringLiteral("Unsupported file: %1").arg(path));
    MIMEFileEntity* part = loadPart(mFile, kHeaderPart);
    readHeaderXml(*part->document(), QFileInfo(path).completeBaseName());
}

void ScanDataItemIO::readHeaderXml(const QDomDocument& xml, const QString& name)
{
    const QDomElement root = xml.documentElement();
    int count = 0;
    xmlReadInt(root, "channel_count", &count);
    if (count <= 0)
        throw OstrelNative::Exception(QStringLiteral("File does not contain image data."));
    if (count > kMaxChannels)
        throwDamaged(mFile.fileName(), QStringLiteral("The header names %1 channels; a scan document holds at most %2.")
                                           .arg(count)
                                           .arg(kMaxChannels));
    // Every channel the header counts must have its part before anything is
    // built for it: the count comes from the file and sizes the loop.
    indexChannelParts();
    for (int i = 0; i < count; ++i) {
        if (!channelPart(i))
            throwDamaged(mFile.fileName(),
                         QStringLiteral("The header names %1 channels, but the file holds no image part %2.")
                             .arg(count)
                             .arg(i));
    }

    auto document = std::make_unique<ScanDataItem>(name);
    qint64 scanId = 0;
    if (xmlReadInt64(root, "scan_id", &scanId))
        document->setScanId(scanId);
    QString text;
    if (xmlReadString(root, "description", &text))
        document->setDescription(text);
    if (xmlReadString(root, "user", &text))
        document->setUser(text);
    DisplaySettings display = document->displaySettings();
    display.readXml(root);
    document->setDisplaySettings(display);

    // The channel elements by name in one pass over the header.
    QHash<QString, QDomElement> channelElements;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (!channelElements.contains(e.tagName()))
            channelElements.insert(e.tagName(), e);
    }
    for (int i = 0; i < count; ++i) {
        const QDomElement element = channelElements.value(channelElementName(i));
        auto channel = std::make_unique<ScanChannelData>(nullptr);
        const QDomElement transform = element.firstChildElement(QStringLiteral("transform"));
        channel->transform.lowFraction = fraction(transform.attribute(QStringLiteral("low_frac")));
        channel->transform.highFraction = fraction(transform.attribute(QStringLiteral("high_frac")));
        channel->transform.gamma = gamma(transform.attribute(QStringLiteral("gamma")));
        channel->transform.invert = beginsWithTrue(transform.attribute(QStringLiteral("invert")));
        channel->transform.highlightSaturated =
            beginsWithTrue(transform.attribute(QStringLiteral("highlight_saturate")));
        if (xmlReadString(element, "colormap", &text))
            channel->colormapName = text;
        double zoom = 0.0;
        if (xmlReadDouble(element, "zoom", &zoom))
            channel->zoom = zoom;
        QPointF anchor(0.0, 0.0);
        if (xmlReadPointF(element, "image_anchor", &anchor))
            channel->imageAnchor = OstrelNative::FloatPoint(float(anchor.x()), float(anchor.y()));
        document->appendChannelData(channel.release());
    }
    mDocument = document.release();
}

void ScanDataItemIO::readChannels(bool headerOnly)
{
    if (mChannelParts.isEmpty())
        indexChannelParts();
    const qint64 fileSize = mFile.version().size;
    for (int i = 0; i < mDocument->channelCount(); ++i) {
        MIMEFileEntity* part = channelPart(i);
        if (!part)
            throwDamaged(mFile.fileName(), QStringLiteral("The file holds no image part %1.").arg(i));
        ScanImageIO io;
        mDocument->channelData(i)->image = io.readChannel(part, mFile.file(), headerOnly, fileSize);
    }
}

// The file is read once, from its first byte to its last: the pixels of every
// channel straight into the images' memory, the rest through a small buffer,
// and every byte into the digest the document keeps as the version it knows.
// From then on the document needs nothing of its file: another program may
// rewrite, shorten or remove it, and no pixel of the open document changes.
void ScanDataItemIO::readWholeFile()
{
    std::vector<ScanImageIO::PixelPart> parts;
    for (int i = 0; i < mDocument->channelCount(); ++i) {
        const ScanImageIO::PixelPart part = ScanImageIO::pixelsToRead(mDocument->channelImage(i));
        if (part.memory)
            parts.push_back(part);
    }
    const int fd = mFile.file()->handle();
    const FileVersion opened = mFile.version();
    const qint64 size = opened.size;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Reads [from, from + length) into memory; false where the file ended or failed.
    const auto readInto = [fd](char* memory, qint64 from, qint64 length) {
        while (length > 0) {
            const ssize_t got = ::pread(fd, memory, size_t(std::min(length, kReadBlock)), from);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            memory += got;
            from += got;
            length -= got;
        }
        return true;
    };
    bool whole = true;
    QByteArray digest;
    {
        // The pieces are digested on helper threads while the next ones are
        // read: the open takes about as long as the read alone.
        PieceDigests digests(size);
        for (qint64 index = 0, from = 0; from < size && whole; ++index, from += ContentDigest::kPiece) {
            const qint64 length = std::min(ContentDigest::kPiece, size - from);
            // A piece that lies in one image's pixels is read straight into
            // them and digested there.
            const auto inside = std::find_if(parts.begin(), parts.end(), [&](const ScanImageIO::PixelPart& part) {
                return part.offset <= from && from + length <= part.offset + part.bytes;
            });
            if (inside != parts.end()) {
                char* memory = inside->memory + (from - inside->offset);
                whole = readInto(memory, from, length);
                if (whole)
                    digests.add(index, memory, length);
                continue;
            }
            // Any other piece through a buffer of its own, its pixels copied
            // on into the images.
            QByteArray bytes(int(length), Qt::Uninitialized);
            whole = readInto(bytes.data(), from, length);
            if (!whole)
                break;
            for (const ScanImageIO::PixelPart& part : parts) {
                const qint64 start = std::max(from, part.offset);
                const qint64 end = std::min(from + length, part.offset + part.bytes);
                if (start < end)
                    std::memcpy(part.memory + (start - part.offset), bytes.constData() + (start - from),
                                size_t(end - start));
            }
            digests.add(index, nullptr, length, std::move(bytes));
        }
        if (whole)
            digest = digests.result();
    }
    // Bytes that changed while they were read belong to no one version: the
    // parts parsed before may not match the pixels read after. A file that
    // grew meanwhile changed its identity too.
    if (!whole || digest.isEmpty() || FileVersion::ofOpenFile(fd) != opened)
        throwChanged();
    for (int i = 0; i < mDocument->channelCount(); ++i)
        ScanImageIO::pixelsRead(mDocument->channelImage(i));
    FileVersion version = opened;
    version.digest = digest;
    mFile.setVersion(version);
}

void ScanDataItemIO::throwChanged() const
{
    throw OstrelNative::Exception(
        QStringLiteral("The file '%1' was changed by another program while it was read.").arg(mFile.fileName()));
}

void ScanDataItemIO::readAnnotations()
{
    if (!mFile.findEntity(kAnnotationPart))
        return;
    const int leftOut = mDocument->annotationManager()->readXml(*loadPart(mFile, kAnnotationPart)->document());
    if (leftOut > 0) {
        mDocument->addOpenNote(QCoreApplication::translate("ScanDataItemIO",
                                                           "%n annotation(s) could not be read and were left out.",
                                                           nullptr, leftOut));
    }
}

void ScanDataItemIO::readProtocolSettings()
{
    if (!mFile.findEntity(kProtocolPart))
        return;
    mDocument->protocolSettings()->readXml(*loadPart(mFile, kProtocolPart)->document(), true);
}

void ScanDataItemIO::readLaneAndBandData()
{
    if (!mFile.findEntity(kLaneAndBandPart))
        return;
    LaneAndBandXml(mDocument, mDocument->laneAndBandManager()).read(*loadPart(mFile, kLaneAndBandPart)->document());
}

void ScanDataItemIO::readVolumes()
{
    if (!mFile.findEntity(kVolumePart))
        return;
    if (!mDocument->volumeManager()->readXml(*loadPart(mFile, kVolumePart)->document()))
        throwDamaged(mFile.fileName(), QStringLiteral("The volumes cannot be read."));
}

// ---- writing ---------------------------------------------------------------

void ScanDataItemIO::write(const QString& path, const FileVersion& replaces)
{
    // The channels' pixels are in the document's memory since its open, and
    // are written straight from there into a new file, which is then renamed
    // over the old one or written into it.
    try {
        requireParentFolder(path);
        // The document's own file is replaced only where it lives; a new
        // place is the user's choice.
        const bool ownFile = !mDocument->filePath().isEmpty()
            && QFileInfo(mDocument->filePath()).absoluteFilePath() == QFileInfo(path).absoluteFilePath();
        const FolderMedium medium = requireSameMedium(path, ownFile ? mDocument->fileMedium() : FolderMedium());
        mFile.openForWrite(path, replaces);
        MIMEFileEntity* root = mFile.createRoot(kRootDescription, MIMEFileEnums::RankMiddle);
        writeHeader(root);
        writeChannels(root);
        writeAnnotations(root);
        writeProtocolSettings(root);
        writeLaneAndBandData(root);
        writeVolumes(root);
        mFile.writeFile(path);
        mDocument->setFilePath(path);
        mDocument->setFileVersion(mFile.version());
        mDocument->setFileMedium(medium);
        mDocument->clearModified();
    } catch (...) {
        // A file put in place by a save that failed afterwards (its folder's
        // sync) is the one there now: its own later save asks nothing.
        if (mFile.version().isKnown() && path == mDocument->filePath())
            mDocument->setFileVersion(mFile.version());
        mFile.close();
        throw;
    }
    mFile.close();
    reattachImages(path);
}

void ScanDataItemIO::writeHeader(MIMEFileEntity* root)
{
    writeHeaderXml(*root->addXml(kHeaderPart, MIMEFileEnums::RankFirst)->document());
}

void ScanDataItemIO::writeHeaderXml(QDomDocument& xml)
{
    QDomElement root = xml.documentElement();
    xmlWriteString(xml, root, "name", mDocument->name());
    xmlWriteInt64(xml, root, "scan_id", mDocument->scanId());
    xmlWriteString(xml, root, "description", mDocument->description());
    xmlWriteString(xml, root, "user", mDocument->user());
    mDocument->displaySettings().writeXml(xml, root);
    xmlWriteUInt(xml, root, "channel_count", static_cast<quint32>(mDocument->channelCount()));
    for (int i = 0; i < mDocument->channelCount(); ++i) {
        const ScanChannelData* channel = mDocument->channelData(i);
        QDomElement element = xml.createElement(channelElementName(i));
        root.appendChild(element);
        QDomElement transform = xml.createElement(QStringLiteral("transform"));
        transform.setAttribute(QStringLiteral("low_frac"),
                               QLocale::c().toString(double(channel->transform.lowFraction), 'g', 6));
        transform.setAttribute(QStringLiteral("high_frac"),
                               QLocale::c().toString(double(channel->transform.highFraction), 'g', 6));
        transform.setAttribute(QStringLiteral("gamma"), QLocale::c().toString(channel->transform.gamma, 'g', 16));
        transform.setAttribute(QStringLiteral("invert"), flag(channel->transform.invert));
        transform.setAttribute(QStringLiteral("highlight_saturate"), flag(channel->transform.highlightSaturated));
        element.appendChild(transform);
        xmlWriteString(xml, element, "colormap", channel->colormapName);
        xmlWriteDouble(xml, element, "zoom", channel->zoom);
        xmlWritePointF(xml, element, "image_anchor", QPointF(channel->imageAnchor.x, channel->imageAnchor.y));
    }
}

void ScanDataItemIO::writeChannels(MIMEFileEntity* root)
{
    for (int i = 0; i < mDocument->channelCount(); ++i) {
        ScanImage* image = mDocument->channelImage(i);
        if (!image || !image->rawImage())
            throw OstrelNative::Exception(QStringLiteral("Channel %1 has no image to save.").arg(i));
        ScanImageIO().writeChannel(image, root->addMultipart(channelPartName(i), MIMEFileEnums::RankFirst));
    }
}

void ScanDataItemIO::writeAnnotations(MIMEFileEntity* root)
{
    if (mDocument->annotationManager()->count() > 0)
        mDocument->annotationManager()->writeXml(
            *root->addXml(kAnnotationPart, MIMEFileEnums::RankMiddle)->document());
}

void ScanDataItemIO::writeProtocolSettings(MIMEFileEntity* root)
{
    if (mDocument->protocolSettings())
        mDocument->protocolSettings()->writeXml(*root->addXml(kProtocolPart, MIMEFileEnums::RankMiddle)->document());
}

void ScanDataItemIO::writeLaneAndBandData(MIMEFileEntity* root)
{
    if (mDocument->laneAndBandManager()->laneFrameCount() > 0)
        LaneAndBandXml(mDocument, mDocument->laneAndBandManager())
            .write(*root->addXml(kLaneAndBandPart, MIMEFileEnums::RankMiddle)->document());
}

void ScanDataItemIO::writeVolumes(MIMEFileEntity* root)
{
    if (mDocument->volumeManager()->volumeCount() > 0)
        mDocument->volumeManager()->writeXml(*root->addXml(kVolumePart, MIMEFileEnums::RankMiddle)->document());
}

void ScanDataItemIO::reattachImages(const QString& path)
{
    // The pixels stay in the document's memory, where they were written
    // from: nothing is read back from the new file, so nothing done to it
    // later can reach them.
    Q_UNUSED(path);
    for (int i = 0; i < mDocument->channelCount(); ++i) {
        if (ScanImage* image = mDocument->channelImage(i))
            image->rawImage()->resetFlags();
    }
}

void ScanDataItemIO::writeThumbnail(const QString& folder)
{
    const QImage picture = Thumbnail().render(mDocument, 400, 400);
    const QString path = thumbnailFilePath(folder, mDocument->name());
    if (picture.isNull() || path.isEmpty())
        return;
    GuardedSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && picture.save(&file, "JPG"))
        commitSaveFile(file);
}

// ---- entry points ------------------------------------------------------------

QString scanFileExtension()
{
    return QStringLiteral("scn");
}

bool isScanFile(const QString& path)
{
    ScanDataItemIO io;
    try {
        const QByteArray description = io.file().openHeader(path);
        return isScanRoot(io.file(), description);
    } catch (const OstrelNative::Exception&) {
        return false;
    }
}

ScanDataItem* readScanFile(const QString& path)
{
    ScanDataItemIO io;
    io.read(path, false);
    return io.document();
}

void holdDocumentPixels(const ScanDataItem* document)
{
    for (int i = 0; i < document->channelCount(); ++i) {
        const ScanImage* image = document->channelImage(i);
        if (image && image->rawImage())
            OstrelNative::RawImageConstClaim(*image->rawImage()).data();
    }
}

void writeScanFile(ScanDataItem* document, bool withThumbnail, const FileVersion& replaces)
{
    ScanDataItemIO io(document);
    io.write(document->filePath(), replaces);
    if (withThumbnail)
        io.writeThumbnail(document->fileDirectory());
}

void writeScanFileAs(ScanDataItem* document, const QString& folder, bool withThumbnail)
{
    const QString path = scanPathIn(folder, document->name(), scanFileExtension());
    if (path.isEmpty())
        throw OstrelNative::Exception(
            QStringLiteral("'%1' cannot be used as a file name.").arg(document->name()));
    ScanDataItemIO io(document);
    io.write(path);
    if (withThumbnail)
        io.writeThumbnail(folder);
}

QString samImageFileName(const QString& folder, const QString& name)
{
    return scanPathIn(folder, name, scanFileExtension());
}

QString thumbnailFilePath(const QString& folder, const QString& name)
{
    return scanPathIn(folder, name, QStringLiteral("thumb"));
}
