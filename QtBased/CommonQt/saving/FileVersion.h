// One version of a file on disk, as a reader or a save last saw it, for a
// caller that must later tell whether the file still holds what it knew.
//
// Two looks tell it: the file's identity (device, inode, size and times),
// which costs one stat, and where that differs, a digest of its bytes. The
// identity alone cries wolf: a change of mode or access-control list, a new
// hard link or owner moves the change time, a share mounted again gets a new
// device number, and some user-space file systems number inodes afresh, all
// without a byte changed. Only the bytes say whether someone else's work lies
// in the file.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

// The change time belongs to the identity because nobody can set it: an edit
// in place that keeps the size and puts the old time stamp back still differs
// there, and the digest then decides.
struct FileVersion
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {};
    struct timespec changed {};
    // Of the file's bytes, where they were read or written whole; empty when
    // not taken.
    QByteArray digest;

    explicit FileVersion(const struct stat& info)
        : device(info.st_dev), inode(info.st_ino), size(info.st_size), modified(info.st_mtim), changed(info.st_ctim)
    {
    }
    FileVersion() = default;

    // The file open at fd; unknown when it cannot be looked at.
    static FileVersion ofOpenFile(int fd);
    // The file open at fd with the digest of its bytes, read from the start;
    // the digest stays empty where they could not all be read, or the file
    // changed while they were.
    static FileVersion withContentOf(int fd);
    // The file the name leads to now, links followed, with the digest of its
    // bytes as withContentOf() takes it; unknown when there is none.
    static FileVersion withContentAt(const QString& name);

    // Known: taken from a file.
    bool isKnown() const { return inode != 0; }
    bool hasDigest() const { return !digest.isEmpty(); }

    // The same file, untouched since: the identity only, not the digest.
    bool operator==(const FileVersion& other) const;
    bool operator!=(const FileVersion& other) const { return !(*this == other); }
};

// The digest of a file's bytes, fed as they pass: one algorithm for every
// version the program keeps, so that a digest taken while a file is read
// compares with one taken while it is written. It is the SHA-1 of the SHA-1s
// of the bytes' pieces of kPiece bytes in turn, and of their length: the
// pieces of a large file can be digested side by side (PieceDigests) while it
// is read, so that its open costs no more than its read.
class ContentDigest
{
public:
    static constexpr qint64 kPiece = qint64(4) << 20;

    ContentDigest();
    ~ContentDigest();
    ContentDigest(const ContentDigest&) = delete;
    ContentDigest& operator=(const ContentDigest&) = delete;

    void add(const char* data, qint64 length);
    // Of every byte added so far; empty where the digest could not be had.
    QByteArray result() const;
    qint64 length() const { return mLength; }

    // Of the bytes of the file open at fd, read from its start to its end;
    // empty when they cannot all be read.
    static QByteArray ofFile(int fd);

private:
    struct Hash;
    Hash* mHash;
    qint64 mLength = 0;
};

// Hands the bytes of the plain file open at fd, from its start to its end,
// to take block by block: false where they cannot all be read.
bool readWholeFile(int fd, const std::function<void(const char* data, qint64 length)>& take);

// The digest ContentDigest gives of length bytes, taken piece by piece on a
// few helper threads as a reader hands the pieces over, in any order.
class PieceDigests
{
public:
    explicit PieceDigests(qint64 length);
    // Waits for the helpers.
    ~PieceDigests();
    PieceDigests(const PieceDigests&) = delete;
    PieceDigests& operator=(const PieceDigests&) = delete;

    // The piece at index (of ContentDigest::kPiece bytes, the last one
    // shorter) is data[0, length), memory that stays as it is until result()
    // returns, or the bytes owned, which are kept until they are digested.
    void add(qint64 index, const char* data, qint64 length, QByteArray owned = QByteArray());
    // Once every piece was handed over; empty where one is missing.
    QByteArray result();

private:
    // Bytes of buffers of their own handed over and not yet digested.
    static constexpr qint64 kMostOwned = qint64(32) << 20;
    struct Work;
    std::unique_ptr<Work> mWork;
    std::vector<std::thread> mThreads;
    qint64 mLength;
};

// What a save finds at a name whose version it knows.
enum class KnownContent {
    Same,   // the bytes known are there (the file is untouched, or holds the same bytes)
    Gone,   // no file is there
    Differs // other bytes are there, or they cannot be read to tell
};

// Compares the file open at fd with the version known: where the identity
// differs, the sizes, and where they agree, the digests. now, when given,
// gets the file's version, with the digest where one was taken. A file whose
// identity is the one known is Same without a byte read: a file the user may
// write but not read (mode 0200) is still told by its identity.
KnownContent compareWithKnown(int fd, const FileVersion& known, FileVersion* now = nullptr);
// The same for the file the name leads to now, links followed.
KnownContent compareWithKnown(const QString& name, const FileVersion& known, FileVersion* now = nullptr);
// The same for the entry of a folder itself, never a link in its place, as a
// save looks at it last before it replaces it.
KnownContent compareWithKnownAt(int folder, const QByteArray& entry, const FileVersion& known,
                                FileVersion* now = nullptr);
