// The record of a write into a file, as it lies beside the write's backup:
// its text, and what its pieces prove about a file that holds neither the
// old nor the new content. How readers meet a journal is UnfinishedSaves'.
//
// The record names the file and gives, of the content the file held before
// the save and of the content the save is about to write, the digest, the
// length and the digests of its pieces. A piece is one page of the file
// (kJournalPiece bytes): a kill stops a write between pages, and a power loss
// may keep any set of the pages written, in any order, so a file that a write
// left torn holds at every place the old or the new content's piece there,
// and has a length between theirs. A piece that is neither is no tear of this
// save but a later version of the file.
#pragma once

#include <QByteArray>
#include <QString>

// The bytes of a piece, a page of the file as the medium keeps it.
constexpr qint64 kJournalPiece = 4096;

// The digests of the pieces of bytes fed in turn, as the record carries them
// (the first eight bytes of a piece's SHA-1, one after another).
class JournalPieces
{
public:
    JournalPieces();
    ~JournalPieces();
    JournalPieces(const JournalPieces&) = delete;
    JournalPieces& operator=(const JournalPieces&) = delete;

    void add(const char* data, qint64 length);
    // Of every byte added so far, the last piece as far as it goes.
    QByteArray result() const;

    // The digest of one piece (or of the part of one given).
    static QByteArray pieceDigest(const char* data, qint64 length);

private:
    struct State;
    State* mState;
};

struct JournalRecord
{
    QString original;     // the file's path, whatever bytes it holds
    QByteArray oldDigest; // what the file held before the save (see ContentDigest)
    qint64 oldSize = -1;
    QByteArray oldPieces;
    QByteArray newDigest; // what the save was about to write
    qint64 newSize = -1;
    QByteArray newPieces;
    // Where the save shortens the file inside a piece: the digest of the old
    // content from the new length to that piece's end, which a write stopped
    // before the file was cut leaves after the new content's last piece.
    QByteArray seam;
    bool declined = false; // its saver answered No to opening it while its file was gone

    bool hasOld() const { return !oldDigest.isEmpty() && oldSize >= 0; }
    bool hasNew() const { return !newDigest.isEmpty() && newSize >= 0; }
    // It names both contents with all their pieces: a file that holds neither
    // can be judged a tear of this save or a later version. A record of an
    // older form, or one that names less, is used at most to ask.
    bool provesTears() const;

    // The record's text, one that reads back to the same record whatever
    // bytes the path holds (a newline among them).
    QByteArray text() const;
    // The record a text says, or none (false) where the text is cut short or
    // no record's. Records of the older form (the path on the first line)
    // read with no pieces.
    static bool parse(const QByteArray& text, JournalRecord* record);
};

// How the content of a file compares with a record.
enum class TearVerdict {
    Old,     // it holds what the file held before the save
    New,     // it holds what the save wrote
    Torn,    // this save's tear: every piece the old or the new content's, its length between theirs
    Later,   // a later version: some other content
    Unproven // neither old nor new, and the record cannot tell which of the last two it is
};

// Judges the file open at fd (read from its start, under its lock) against
// the record; fileDigest and fileSize are the file's (see ContentDigest).
// A file that cannot be read whole is Unproven.
TearVerdict judgeTear(int fd, const QByteArray& fileDigest, qint64 fileSize, const JournalRecord& record);
