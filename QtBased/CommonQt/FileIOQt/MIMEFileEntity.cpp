#include "MIMEFileEntity.h"

#include "FileStream.h"
#include "system/Exception.h"

#include <QFileDevice>
#include <QIODevice>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <limits>

#include <unistd.h>

namespace {

const char* const kTypeNames[] = {"application", "audio", "image", "message", "model", "multipart", "text",
                                   "video"};
const char* const kSubtypeNames[] = {"octet-stream", "postscript", "basic",   "alternative", "mixed",
                                      "parallel",     "related",    "plain",   "xml",         "mpeg"};
constexpr int kTypeCount = 8;
constexpr int kSubtypeCount = 10;

const char kDateFormat[] = "yyyy.MM.dd.HH.mm.ss.zzz";
const char kCrLf[] = "\r\n";
// Far longer than any header line this program writes; a longer one means the
// file is not a container, and reading on would only hold memory.
constexpr qint64 kMaxHeaderLine = 64 * 1024;

QString deviceName(const QIODevice* device)
{
    const auto* file = qobject_cast<const QFileDevice*>(device);
    // A file read into memory carries its name as the buffer's.
    return file ? file->fileName() : device ? device->objectName() : QString();
}

[[noreturn]] void throwDamaged(const QIODevice* device, const char* what)
{
    throw OstrelNative::Exception(damagedFileText(deviceName(device), QString::fromLatin1(what)));
}

QByteArray readHeaderLine(QIODevice* device)
{
    // In steps of a usual line's length: a read of the whole bound at once
    // would make and clear that much memory for every short line.
    constexpr qint64 kStep = 256;
    QByteArray line;
    while (line.size() <= kMaxHeaderLine && !line.endsWith('\n')) {
        char piece[kStep];
        const qint64 got = device->readLine(piece, kStep);
        if (got <= 0)
            break;
        line.append(piece, int(got));
    }
    if (line.size() > kMaxHeaderLine)
        throwDamaged(device, kContainerLongLine);
    return line;
}

QByteArray rankName(int rank)
{
    switch (rank) {
    case MIMEFileEnums::RankFirst: return "first";
    case MIMEFileEnums::RankMiddle: return "middle";
    case MIMEFileEnums::RankLast: return "last";
    default: return "unknown";
    }
}

QByteArray dateText(const QDateTime& date)
{
    return date.toString(QLatin1String(kDateFormat)).toLatin1();
}

// The date as written (kDateFormat: "2020.01.02.03.04.05.006", local time),
// or null. Read by hand: the general parser costs more than the rest of a
// header block, and every part carries two dates.
QDateTime parseDate(const QByteArray& text)
{
    constexpr int kFields = 7;
    static const int widths[kFields] = {4, 2, 2, 2, 2, 2, 3};
    int values[kFields] = {};
    int at = 0;
    for (int field = 0; field < kFields; ++field) {
        if (field > 0 && (at >= text.size() || text.at(at++) != '.'))
            return QDateTime();
        for (int i = 0; i < widths[field]; ++i, ++at) {
            if (at >= text.size() || text.at(at) < '0' || text.at(at) > '9')
                return QDateTime();
            values[field] = values[field] * 10 + (text.at(at) - '0');
        }
    }
    const QDate date(values[0], values[1], values[2]);
    const QTime time(values[3], values[4], values[5], values[6]);
    if (at != text.size() || !date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time);
}

// "boundary=" or "charset=" of a Content-Type value.
QByteArray contentTypeParameter(const QByteArray& value, const char* name)
{
    const int at = value.indexOf(name);
    if (at < 0)
        return QByteArray();
    const int equals = value.indexOf('=', at);
    if (equals < 0)
        return QByteArray();
    const QByteArray rest = value.mid(equals + 1).trimmed();
    if (rest.startsWith('"')) {
        const int close = rest.indexOf('"', 1);
        return close < 0 ? rest.mid(1) : rest.mid(1, close - 1);
    }
    const int blank = rest.indexOf(' ');
    return blank < 0 ? rest : rest.left(blank);
}

int firstNameMatch(const QByteArray& text, const char* const* names, int count)
{
    for (int i = 0; i < count; ++i) {
        if (text.startsWith(names[i]))
            return i + 1;
    }
    return 0;
}

QByteArray upToNul(const QByteArray& text)
{
    const int nul = text.indexOf('\0');
    return nul < 0 ? text : text.left(nul);
}

QByteArray removeComments(QByteArray line)
{
    for (;;) {
        const int open = line.indexOf('(');
        if (open < 0)
            return line;
        const int close = line.indexOf(')', open + 1);
        if (close < 0)
            return line;
        line.remove(open, close - open + 1);
    }
}

// Whether the line (without its line end) is the delimiter of entity's list:
// "--" and the boundary, with nothing after it but the close mark "--" that
// other writers put after the last part. Bytes after the boundary are the
// rest of another version's line, where a write broke off.
bool isDelimiterOf(const QByteArray& line, const MIMEFileEntity* entity)
{
    const QByteArray& boundary = entity->boundary();
    if (!line.startsWith("--") || !line.mid(2).startsWith(boundary))
        return false;
    const QByteArray rest = line.mid(2 + boundary.size());
    return rest.isEmpty() || rest == "--";
}

// Whether the delimiter line belongs to a list that encloses parent's.
bool isEnclosingDelimiter(const QByteArray& line, const MIMEFileEntity* parent)
{
    for (const MIMEFileEntity* outer = parent->parent(); outer; outer = outer->parent()) {
        if (!outer->boundary().isEmpty() && isDelimiterOf(line, outer))
            return true;
    }
    return false;
}

// A header line as a writer writes one: a tag of letters, digits and dashes,
// its colon, and printable text. Anything else that holds a colon is not one.
bool isHeaderLine(const QByteArray& line)
{
    const int colon = line.indexOf(':');
    if (colon <= 0)
        return false;
    for (int i = 0; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line.at(i));
        const bool tag = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (i < colon ? !tag : (i > colon && (c < 0x20 || c > 0x7e)))
            return false;
    }
    return true;
}

std::atomic<quint32> gBoundaryCounter{0};

} // namespace

QByteArray mimeTypeName(int type)
{
    return kTypeNames[type >= 1 && type <= kTypeCount ? type - 1 : 0];
}

QByteArray mimeSubtypeName(int subtype)
{
    return kSubtypeNames[subtype >= 1 && subtype <= kSubtypeCount ? subtype - 1 : 0];
}

QString damagedFileText(const QString& path, const QString& what)
{
    return QStringLiteral("%1 is damaged. %2").arg(QFileInfo(path).fileName(), what);
}

QString unknownHeaderTagText(const QByteArray& line)
{
    return QStringLiteral("Unknown MIME header tag: %1").arg(QString::fromLatin1(line));
}

QString missingPartText(const QByteArray& description)
{
    return QStringLiteral("Could not find MIME header: %1").arg(QString::fromLatin1(description));
}

// ---- base entity -----------------------------------------------------------

MIMEFileEntity::MIMEFileEntity(MIMEFileEntity* parent, int type, int subtype, int rank)
    : mParent(parent)
    , mType(type)
    , mSubtype(subtype)
    , mRank(rank)
{
}

MIMEFileEntity::~MIMEFileEntity() = default;

MIMEFileEntity* MIMEFileEntity::addMultipart(const QByteArray&, int) { return nullptr; }
MIMEFileEntity* MIMEFileEntity::addBinary(const QByteArray&, int, const char*, qint64) { return nullptr; }
MIMEFileEntity* MIMEFileEntity::addXml(const QByteArray&, int) { return nullptr; }

void MIMEFileEntity::addChild(MIMEFileEntity* entity)
{
    // Nowhere to keep it: an entity without children cannot take one.
    delete entity;
}

MIMEFileEntity* MIMEFileEntity::find(const QByteArray& description)
{
    return mDescription == description ? this : nullptr;
}

QDomDocument* MIMEFileEntity::document() { return nullptr; }
void MIMEFileEntity::resetDocument() {}
void MIMEFileEntity::setData(const char*, qint64) {}
void MIMEFileEntity::clearData() {}
void MIMEFileEntity::sortChildren() {}

void MIMEFileEntity::collectLeaves(QList<MIMEFileEntity*>& leaves)
{
    leaves.append(this);
}

void MIMEFileEntity::readBody(QIODevice*) {}
void MIMEFileEntity::write(QIODevice*) {}

void MIMEFileEntity::writeHeader(QIODevice* device)
{
    FileStream out(device);
    QByteArray contentType = mimeTypeName(mType) + '/' + mimeSubtypeName(mSubtype);
    if (!mBoundary.isEmpty())
        contentType += "; boundary=\"" + mBoundary + '"';
    if (!mCharset.isEmpty())
        contentType += "; charset=\"" + mCharset + '"';
    out << "Content-Type: " << contentType << kCrLf;
    if (mContentLength != 0)
        out << "Content-Length: " << mContentLength << kCrLf;
    if (!mContentId.isEmpty())
        out << "Content-ID: " << mContentId << kCrLf;
    if (!mDescription.isEmpty())
        out << "Content-Description: " << mDescription << kCrLf;
    out << "X-EntityRank: " << rankName(mRank) << kCrLf;
    if (!mModificationDate.isNull())
        out << "X-ModificationDate: " << dateText(mModificationDate) << kCrLf;
    mLastSaveDate = QDateTime::currentDateTime();
    out << "X-LastSaveDate: " << dateText(mLastSaveDate) << kCrLf;
    out << kCrLf;
}

// ---- multipart -------------------------------------------------------------

MIMEFileMultipartEntity::MIMEFileMultipartEntity(MIMEFileEntity* parent, const QByteArray& description, int rank)
    : MIMEFileEntity(parent, TypeMultipart, SubtypeMixed, rank)
{
    mDescription = description;
}

MIMEFileMultipartEntity::MIMEFileMultipartEntity(MIMEFileEntity* parent, int subtype, int rank)
    : MIMEFileEntity(parent, TypeMultipart, subtype, rank)
{
}

MIMEFileMultipartEntity::~MIMEFileMultipartEntity() = default;

MIMEFileEntity* MIMEFileMultipartEntity::addMultipart(const QByteArray& description, int rank)
{
    auto* entity = new MIMEFileMultipartEntity(this, description, rank);
    addChild(entity);
    return entity;
}

MIMEFileEntity* MIMEFileMultipartEntity::addBinary(const QByteArray& description, int rank, const char* data,
                                                   qint64 length)
{
    auto* entity = new MIMEFileBinaryEntity(this, description, rank, data, length);
    addChild(entity);
    return entity;
}

MIMEFileEntity* MIMEFileMultipartEntity::addXml(const QByteArray& description, int rank)
{
    auto* entity = new MIMEFileXmlEntity(this, description, rank);
    addChild(entity);
    return entity;
}

void MIMEFileMultipartEntity::addChild(MIMEFileEntity* entity)
{
    if (!entity)
        return;
    entity->setParent(this);
    mChildren.emplace_back(entity);
}

MIMEFileEntity* MIMEFileMultipartEntity::find(const QByteArray& description)
{
    if (mDescription == description)
        return this;
    for (const auto& child : mChildren) {
        if (MIMEFileEntity* found = child->find(description))
            return found;
    }
    return nullptr;
}

void MIMEFileMultipartEntity::sortChildren()
{
    std::stable_sort(mChildren.begin(), mChildren.end(),
                     [](const std::unique_ptr<MIMEFileEntity>& a, const std::unique_ptr<MIMEFileEntity>& b) {
                         if (a->rank() != b->rank())
                             return a->rank() < b->rank();
                         // A null date sorts before every real one, as the oldest.
                         return a->modificationDate() < b->modificationDate();
                     });
    for (const auto& child : mChildren)
        child->sortChildren();
}

void MIMEFileMultipartEntity::collectLeaves(QList<MIMEFileEntity*>& leaves)
{
    for (const auto& child : mChildren)
        child->collectLeaves(leaves);
}

void MIMEFileMultipartEntity::makeBoundary()
{
    if (!mBoundary.isEmpty())
        return;
    // Unique among this process's entities (a bijection of a counter) and,
    // through a start that differs in every process, between the saves of
    // two programs in the same second: two versions of one file then never
    // share a delimiter, and a tear between them never reads as one list.
    // One length for all, so no boundary is the beginning of another.
    static const quint32 processStart = QRandomGenerator::system()->generate() ^ quint32(::getpid());
    const quint32 count = gBoundaryCounter.fetch_add(1, std::memory_order_relaxed);
    const quint32 token = processStart ^ (count * 0x9E3779B1u);
    mBoundary = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss")).toLatin1() + '-'
        + QByteArray::number(token, 16).toUpper().rightJustified(8, '0');
}

void MIMEFileMultipartEntity::write(QIODevice* device)
{
    mType = TypeMultipart;
    if (mSubtype == SubtypeNone)
        mSubtype = SubtypeMixed;
    makeBoundary();
    writeHeader(device);
    FileStream out(device);
    const QByteArray delimiter = "--" + mBoundary + kCrLf;
    for (const auto& child : mChildren) {
        out << delimiter;
        child->write(device);
    }
    out << delimiter;
}

// ---- binary ----------------------------------------------------------------

MIMEFileBinaryEntity::MIMEFileBinaryEntity(MIMEFileEntity* parent, const QByteArray& description, int rank,
                                           const char* data, qint64 length)
    : MIMEFileEntity(parent, TypeApplication, SubtypeOctetStream, rank)
    , mData(data)
    , mLength(std::max<qint64>(length, 0))
{
    mDescription = description;
    mContentLength = static_cast<quint32>(std::min<qint64>(mLength, std::numeric_limits<quint32>::max()));
}

MIMEFileBinaryEntity::MIMEFileBinaryEntity(MIMEFileEntity* parent, int rank)
    : MIMEFileEntity(parent, TypeApplication, SubtypeOctetStream, rank)
{
}

void MIMEFileBinaryEntity::setData(const char* data, qint64 length)
{
    mData = data;
    mLength = std::max<qint64>(length, 0);
}

void MIMEFileBinaryEntity::clearData()
{
    mData = nullptr;
}

void MIMEFileBinaryEntity::write(QIODevice* device)
{
    if (mLength > static_cast<qint64>(std::numeric_limits<quint32>::max()))
        throw OstrelNative::Exception(
            QStringLiteral("The part '%1' is too large for a document file.").arg(QString::fromLatin1(mDescription)));
    if (mLength > 0 && !mData)
        throw OstrelNative::Exception(
            QStringLiteral("The part '%1' has no data to write.").arg(QString::fromLatin1(mDescription)));
    mContentLength = static_cast<quint32>(mLength);
    const std::function<void()> check = std::move(mSourceCheck);
    mSourceCheck = nullptr;
    if (check)
        check();
    writeHeader(device);
    FileStream(device).writeRaw(mData, mLength);
    if (check)
        check();
}

// ---- XML -------------------------------------------------------------------

MIMEFileXmlEntity::MIMEFileXmlEntity(MIMEFileEntity* parent, const QByteArray& description, int rank)
    : MIMEFileEntity(parent, TypeText, SubtypeXml, rank)
{
    mDescription = description;
    mCharset = "utf8";
    resetDocument();
}

MIMEFileXmlEntity::MIMEFileXmlEntity(MIMEFileEntity* parent, int rank)
    : MIMEFileEntity(parent, TypeText, SubtypeXml, rank)
    , mDocument(QStringLiteral("XML"))
{
}

void MIMEFileXmlEntity::resetDocument()
{
    mDocument = QDomDocument(QStringLiteral("XML"));
    mDocument.appendChild(mDocument.createElement(QStringLiteral("root")));
}

void MIMEFileXmlEntity::readBody(QIODevice* device)
{
    mDocument = QDomDocument(QStringLiteral("XML"));
    if (!device || !device->seek(mBodyOffset))
        return;
    const QByteArray body = device->read(mContentLength);
    if (!mDocument.setContent(body))
        mDocument = QDomDocument(QStringLiteral("XML"));
}

void MIMEFileXmlEntity::write(QIODevice* device)
{
    const QByteArray body = mDocument.toByteArray(1);
    if (body.size() > 0 && static_cast<quint64>(body.size()) > std::numeric_limits<quint32>::max())
        throw OstrelNative::Exception(
            QStringLiteral("The part '%1' is too large for a document file.").arg(QString::fromLatin1(mDescription)));
    mContentLength = static_cast<quint32>(body.size());
    writeHeader(device);
    FileStream(device) << body;
}

// ---- reading a header block ------------------------------------------------

namespace {

// What one header block says.
struct HeaderBlock
{
    int type = MIMEFileEnums::TypeNone;
    int subtype = MIMEFileEnums::SubtypeNone;
    QByteArray boundary, charset, contentId, description;
    quint32 contentLength = 0;
    int rank = MIMEFileEnums::RankMiddle;
    QDateTime modificationDate, lastSaveDate;
    // The block's first line that no writer writes, or its type where it
    // names none this program reads.
    QByteArray foreign;
};

// Reads one header block into block; false at the end of parent's list.
bool readHeaderBlock(QIODevice* device, const MIMEFileEntity* parent, HeaderBlock& block)
{
    qint64 restart = device->pos();
    bool headerSeen = false;
    // Inside a part list the writer puts the list's delimiter before every
    // part and once more after the last one, and the list ends at a delimiter
    // of an enclosing list or, for the outermost, at the end of the file.
    // Anything else where a delimiter belongs (another file's delimiter, text,
    // the end of the file) is a file whose write was broken off, or damaged.
    bool delimiterSeen = false;
    bool blankSeen = false;

    for (;;) {
        if (device->atEnd()) {
            // Every header block ends with its empty line, and the file with
            // the outermost list's last delimiter.
            if (!parent || headerSeen || !delimiterSeen || parent->parent())
                throwDamaged(device, kContainerListNotEnded);
            return false;
        }
        const QByteArray raw = readHeaderLine(device);
        QByteArray line = raw.trimmed();
        if (line.isEmpty()) {
            if (parent && !headerSeen) {
                // Only blank lines may follow the outermost list's last delimiter.
                blankSeen = true;
                continue;
            }
            break;
        }
        if (parent && blankSeen && !headerSeen)
            throwDamaged(device, kContainerListNotEnded);
        if (!headerSeen && parent && line.startsWith("--")) {
            // A delimiter cut off at the end of the file is no delimiter.
            if (!raw.endsWith('\n'))
                throwDamaged(device, kContainerListNotEnded);
            if (isDelimiterOf(line, parent)) {
                delimiterSeen = true;
                restart = device->pos();
                continue;
            }
            if (!delimiterSeen || !isEnclosingDelimiter(line, parent))
                throwDamaged(device, kContainerListNotEnded);
            device->seek(restart);
            return false;
        }
        if (line.contains(':')) {
            if (parent && !delimiterSeen)
                throwDamaged(device, kContainerListNotEnded);
            line = removeComments(line);
            const int colon = line.indexOf(':');
            const QByteArray value = colon < 0 ? QByteArray() : line.mid(colon + 1).trimmed();
            if (line.startsWith("Content-Type:")) {
                const int slash = value.indexOf('/');
                if (slash >= 0) {
                    block.type = firstNameMatch(value.left(slash), kTypeNames, kTypeCount);
                    block.subtype = firstNameMatch(value.mid(slash + 1), kSubtypeNames, kSubtypeCount);
                } else {
                    block.type = MIMEFileEnums::TypeNone;
                    block.subtype = MIMEFileEnums::SubtypeNone;
                }
                block.boundary = contentTypeParameter(value, "boundary=");
                block.charset = contentTypeParameter(value, "charset=");
            } else if (line.startsWith("Content-Length:")) {
                bool ok = false;
                block.contentLength = value.toUInt(&ok, 10);
                if (!ok)
                    block.contentLength = 0;
            } else if (line.startsWith("Content-ID:")) {
                block.contentId = upToNul(value);
            } else if (line.startsWith("Content-Description:")) {
                block.description = upToNul(value);
            } else if (line.startsWith("X-EntityRank:")) {
                const char first = value.isEmpty() ? '\0' : value.at(0);
                block.rank = (first == 'F' || first == 'f') ? MIMEFileEnums::RankFirst
                    : (first == 'L' || first == 'l')        ? MIMEFileEnums::RankLast
                                                            : MIMEFileEnums::RankMiddle;
            } else if (line.startsWith("X-ModificationDate:")) {
                block.modificationDate = parseDate(value);
            } else if (line.startsWith("X-LastSaveDate:")) {
                block.lastSaveDate = parseDate(value);
            } else if (isHeaderLine(line)) {
                // Told once the rest shows whether the file is whole: a line
                // of two versions of it is no tag of any writer's.
                if (block.foreign.isEmpty())
                    block.foreign = line;
            } else if (!parent) {
                // The root's header is the container's to judge at once.
                throw OstrelNative::Exception(unknownHeaderTagText(line));
            } else {
                // Bytes of a body or of another file, not a header line of any writer.
                throwDamaged(device, kContainerListNotEnded);
            }
            headerSeen = true;
            continue;
        }
        if (parent && !headerSeen)
            throwDamaged(device, kContainerListNotEnded);
    }
    return true;
}

} // namespace

MIMEFileEntity* parseMimeEntity(QIODevice* device, MIMEFileEntity* parent, QByteArray* foreign)
{
    for (;;) {
        HeaderBlock block;
        if (!readHeaderBlock(device, parent, block))
            return nullptr;
        // A file whose root is marked so is no document of this program's:
        // refused at once, as when only its kind is looked at.
        if (!block.foreign.isEmpty() && (!parent || !foreign))
            throw OstrelNative::Exception(unknownHeaderTagText(block.foreign));
        MIMEFileEntity* entity = nullptr;
        if (block.type == MIMEFileEnums::TypeApplication)
            entity = new MIMEFileBinaryEntity(nullptr, block.rank);
        else if (block.type == MIMEFileEnums::TypeMultipart)
            entity = new MIMEFileMultipartEntity(nullptr, block.subtype, block.rank);
        else if (block.type == MIMEFileEnums::TypeText && block.subtype == MIMEFileEnums::SubtypeXml)
            entity = new MIMEFileXmlEntity(nullptr, block.rank);
        else if (parent && !foreign)
            throwDamaged(device, kContainerListNotEnded);
        else if (parent && block.foreign.isEmpty())
            block.foreign = "Content-Type: " + mimeTypeName(block.type) + '/' + mimeSubtypeName(block.subtype);
        std::unique_ptr<MIMEFileEntity> owned(entity);
        // Every body must lie inside the file before anything trusts its length.
        if (static_cast<qint64>(block.contentLength) > device->size() - device->pos())
            throwDamaged(device, kContainerPastEnd);
        if (!block.foreign.isEmpty() && foreign->isEmpty()) {
            // Where the two versions of a file broken off in its write meet,
            // a header line or a type holds the bytes of both: only the rest
            // of the file shows whether it is whole, so the caller that
            // asked is told the first such line and the reading goes on.
            *foreign = block.foreign;
        }
        if (!entity) {
            // A part of no type this program reads is skipped, never taken
            // as the end of its list: the parts after it are read as well.
            if (!parent)
                return nullptr;
            if (block.contentLength != 0 && !device->seek(device->pos() + block.contentLength))
                throwDamaged(device, kContainerListNotEnded);
            continue;
        }
        entity->setContentLength(block.contentLength);
        entity->setContentId(block.contentId);
        entity->setCharset(block.charset);
        entity->setDescription(block.description);
        entity->setBoundary(block.boundary);
        entity->setBodyOffset(device->pos());
        entity->setModificationDate(block.modificationDate);
        entity->setLastSaveDate(block.lastSaveDate);
        if (auto* multipart = dynamic_cast<MIMEFileMultipartEntity*>(parent))
            multipart->addChild(owned.release());
        else
            owned.release();
        return entity;
    }
}
