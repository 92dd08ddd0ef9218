#include "saving/JournalRecord.h"

#include <QCryptographicHash>
#include <QFile>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kHeader[] = "lumisto journal 2";
// The part of a piece's SHA-1 the record keeps: enough to tell any two pages
// a lab's files could hold apart, small enough that the record of a large
// scan stays a small part of it.
constexpr int kPieceDigestBytes = 8;

qint64 piecesIn(qint64 size)
{
    // Rounded up without adding to size: a record's length may be any number.
    return size <= 0 ? 0 : size / kJournalPiece + (size % kJournalPiece != 0 ? 1 : 0);
}

QByteArray contentLine(const char* key, const QByteArray& digest, qint64 size, const QByteArray& pieces)
{
    return key + (' ' + digest.toHex()) + ' ' + QByteArray::number(size) + ' '
        + (pieces.isEmpty() ? QByteArray("-") : pieces.toHex()) + '\n';
}

// "old" or "new": a digest, a length and the pieces ("-" for none); a record
// of the older form has no pieces (and perhaps the file's inode, which tells
// nothing now).
bool readContent(const QList<QByteArray>& fields, bool older, QByteArray* digest, qint64* size, QByteArray* pieces)
{
    if (older ? !(fields.size() == 3 || (fields.size() == 4 && fields[0] == "new")) : fields.size() != 4)
        return false;
    bool sized = false;
    *digest = QByteArray::fromHex(fields[1]);
    *size = fields[2].toLongLong(&sized);
    if (!sized || *size < 0 || digest->isEmpty())
        return false;
    if (older)
        return true;
    *pieces = fields[3] == "-" ? QByteArray() : QByteArray::fromHex(fields[3]);
    return pieces->size() == piecesIn(*size) * kPieceDigestBytes;
}

QByteArray pieceAt(const QByteArray& pieces, qint64 index)
{
    return pieces.mid(int(index * kPieceDigestBytes), kPieceDigestBytes);
}

bool readAt(int fd, char* data, qint64 length, qint64 offset)
{
    qint64 got = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd, data + got, size_t(length - got), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += n;
    }
    return true;
}

} // namespace

struct JournalPieces::State
{
    QCryptographicHash piece{QCryptographicHash::Sha1};
    qint64 inPiece = 0;
    QByteArray done;
};

JournalPieces::JournalPieces() : mState(new State) {}

JournalPieces::~JournalPieces()
{
    delete mState;
}

void JournalPieces::add(const char* data, qint64 length)
{
    while (length > 0) {
        const qint64 part = std::min(length, kJournalPiece - mState->inPiece);
        mState->piece.addData(data, int(part));
        mState->inPiece += part;
        data += part;
        length -= part;
        if (mState->inPiece == kJournalPiece) {
            mState->done += mState->piece.result().left(kPieceDigestBytes);
            mState->piece.reset();
            mState->inPiece = 0;
        }
    }
}

QByteArray JournalPieces::result() const
{
    return mState->inPiece == 0 ? mState->done : mState->done + mState->piece.result().left(kPieceDigestBytes);
}

QByteArray JournalPieces::pieceDigest(const char* data, qint64 length)
{
    QCryptographicHash piece(QCryptographicHash::Sha1);
    piece.addData(data, int(length));
    return piece.result().left(kPieceDigestBytes);
}

bool JournalRecord::provesTears() const
{
    return hasOld() && hasNew() && oldPieces.size() == piecesIn(oldSize) * kPieceDigestBytes
        && newPieces.size() == piecesIn(newSize) * kPieceDigestBytes
        && (newSize >= oldSize || newSize % kJournalPiece == 0 || !seam.isEmpty());
}

QByteArray JournalRecord::text() const
{
    // The path percent-encoded: any byte of a name, a newline included,
    // reads back as it was.
    QByteArray text = QByteArray(kHeader) + "\nfile " + QFile::encodeName(original).toPercentEncoding() + '\n';
    if (hasOld())
        text += contentLine("old", oldDigest, oldSize, oldPieces);
    if (hasNew())
        text += contentLine("new", newDigest, newSize, newPieces);
    if (!seam.isEmpty())
        text += "seam " + seam.toHex() + '\n';
    if (declined)
        text += "declined\n";
    // A record cut short at a line's end is told by its missing last line.
    return text + "end\n";
}

bool JournalRecord::parse(const QByteArray& text, JournalRecord* record)
{
    *record = JournalRecord();
    // Cut short (a save stopped before its record was synced) or not ours: no record.
    if (!text.endsWith('\n') || text.contains('\0'))
        return false;
    QList<QByteArray> lines = text.left(text.size() - 1).split('\n');
    const bool older = lines[0].startsWith('/');
    if (!older && (lines.size() < 3 || lines[0] != kHeader || !lines[1].startsWith("file ") || lines.last() != "end"))
        return false;
    if (!older)
        lines.removeLast();
    record->original = QFile::decodeName(older ? lines[0] : QByteArray::fromPercentEncoding(lines[1].mid(5)));
    if (!record->original.startsWith(QLatin1Char('/')))
        return false;
    for (int at = older ? 1 : 2; at < lines.size(); ++at) {
        const QList<QByteArray> fields = lines[at].split(' ');
        if (fields[0] == "declined" && fields.size() == 1)
            record->declined = true;
        else if (fields[0] == "old" && readContent(fields, older, &record->oldDigest, &record->oldSize,
                                                   &record->oldPieces))
            continue;
        else if (fields[0] == "new" && readContent(fields, older, &record->newDigest, &record->newSize,
                                                   &record->newPieces))
            continue;
        else if (!older && fields[0] == "seam" && fields.size() == 2 && !(record->seam = QByteArray::fromHex(fields[1])).isEmpty())
            continue;
        else
            return false;
    }
    return true;
}

TearVerdict judgeTear(int fd, const QByteArray& fileDigest, qint64 fileSize, const JournalRecord& record)
{
    if (fileDigest.isEmpty())
        return TearVerdict::Unproven;
    if (record.hasNew() && fileSize == record.newSize && fileDigest == record.newDigest)
        return TearVerdict::New;
    if (record.hasOld() && fileSize == record.oldSize && fileDigest == record.oldDigest)
        return TearVerdict::Old;
    if (!record.provesTears())
        return TearVerdict::Unproven;
    const qint64 oldSize = record.oldSize;
    const qint64 newSize = record.newSize;
    if (fileSize < std::min(oldSize, newSize) || fileSize > std::max(oldSize, newSize))
        return TearVerdict::Later;
    std::vector<char> piece(static_cast<size_t>(kJournalPiece));
    for (qint64 index = 0; index * kJournalPiece < fileSize; ++index) {
        const qint64 start = index * kJournalPiece;
        const qint64 end = std::min(start + kJournalPiece, fileSize);
        if (!readAt(fd, piece.data(), end - start, start))
            return TearVerdict::Unproven;
        const qint64 oldEnd = std::min(start + kJournalPiece, oldSize);
        const qint64 newEnd = std::min(start + kJournalPiece, newSize);
        const auto digestOf = [&](qint64 from, qint64 to) {
            return JournalPieces::pieceDigest(piece.data() + (from - start), to - from);
        };
        if (start < oldSize && end == oldEnd && digestOf(start, end) == pieceAt(record.oldPieces, index))
            continue;
        if (start < newSize && end == newEnd && digestOf(start, end) == pieceAt(record.newPieces, index))
            continue;
        // The piece where a shortening save's new content ends, written but
        // not yet cut: the new content's last piece, then the old bytes
        // after it.
        if (start < newSize && newSize < end && end == oldEnd
            && digestOf(start, newSize) == pieceAt(record.newPieces, index) && digestOf(newSize, end) == record.seam)
            continue;
        // The file's end inside a piece that a lengthening save was still
        // writing past the old content's end: all there is of it cannot be
        // held against the new piece's digest, and at most this one piece
        // goes unchecked.
        if (end == fileSize && fileSize > oldSize && fileSize < newEnd)
            continue;
        return TearVerdict::Later;
    }
    return TearVerdict::Torn;
}
