#include "saving/FileVersion.h"

#include "saving/Descriptor.h"

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// SHA-1 tells apart any two files a lab could come to hold at one name (the
// question is about a colleague's save, not about someone forging a file to
// match). A large file is digested in pieces on several threads, since the
// digest is most of what an open costs; the cost is measured in
// bench/bench_file_version.cpp and bench/bench_open_scan.cpp.

// Large enough that a read costs little more than its copy, small enough to
// stay in the processor's caches while it is digested.
constexpr size_t kReadBlock = 1 << 20;

// Whatever lies at the name now is only looked at: no wait on a pipe, no
// terminal taken over.
int openToLookAt(const QByteArray& name)
{
    return ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

bool sameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

namespace {

// One SHA-1 being computed.
class Sha1
{
public:
    void add(const char* data, qint64 length)
    {
        // The toolkit takes an int length: feed large blocks in parts.
        while (length > 0) {
            const int part = int(std::min<qint64>(length, 1 << 30));
            mHash.addData(data, part);
            data += part;
            length -= part;
        }
    }
    // Of what was added so far; more may still be added.
    QByteArray result() const { return mHash.result(); }
    void reset() { mHash.reset(); }

private:
    QCryptographicHash mHash{QCryptographicHash::Sha1};
};

QByteArray pieceDigest(const char* data, qint64 length)
{
    Sha1 piece;
    piece.add(data, length);
    return piece.result();
}

// The digest of the piece digests, in order, and the length of the bytes.
QByteArray combined(const std::vector<QByteArray>& pieces, qint64 length)
{
    Sha1 outer;
    for (const QByteArray& piece : pieces) {
        if (piece.isEmpty())
            return QByteArray();
        outer.add(piece.constData(), piece.size());
    }
    unsigned char count[8];
    for (int i = 0; i < 8; ++i)
        count[i] = static_cast<unsigned char>(quint64(length) >> (8 * i));
    outer.add(reinterpret_cast<const char*>(count), sizeof count);
    return outer.result();
}

} // namespace

struct ContentDigest::Hash
{
    Sha1 piece;                     // of the piece being fed
    std::vector<QByteArray> pieces; // of the pieces done
};

ContentDigest::ContentDigest()
    : mHash(new Hash)
{
}

ContentDigest::~ContentDigest()
{
    delete mHash;
}

void ContentDigest::add(const char* data, qint64 length)
{
    while (length > 0) {
        const qint64 inPiece = mLength % kPiece;
        const qint64 part = std::min(length, kPiece - inPiece);
        mHash->piece.add(data, part);
        mLength += part;
        data += part;
        length -= part;
        if (mLength % kPiece == 0) {
            mHash->pieces.push_back(mHash->piece.result());
            mHash->piece.reset();
        }
    }
}

QByteArray ContentDigest::result() const
{
    if (mLength % kPiece == 0)
        return combined(mHash->pieces, mLength);
    std::vector<QByteArray> pieces = mHash->pieces;
    pieces.push_back(mHash->piece.result());
    return combined(pieces, mLength);
}

// ---- pieces digested side by side ----------------------------------------

struct PieceDigests::Work
{
    std::mutex mutex;
    std::condition_variable ready;   // a piece to digest, or the end
    std::condition_variable done;    // a piece digested
    struct Piece
    {
        qint64 index;
        const char* data;
        qint64 length;
        QByteArray owned;
    };
    std::deque<Piece> queue;
    std::vector<QByteArray> digests;
    qint64 ownedBytes = 0; // handed over and not yet digested
    int pending = 0;
    bool ending = false;
};

PieceDigests::PieceDigests(qint64 length)
    : mWork(new Work), mLength(length)
{
    const qint64 count = length <= 0 ? 0 : (length + ContentDigest::kPiece - 1) / ContentDigest::kPiece;
    mWork->digests.resize(size_t(count));
    // Helpers on the processors the reader leaves: the digest of a piece
    // takes several times as long as its read from the page cache.
    const unsigned cores = std::thread::hardware_concurrency();
    // One piece is digested as it comes: no helper is worth its start.
    const int helpers = count > 1 ? int(std::min<qint64>(std::clamp<unsigned>(cores > 1 ? cores - 1 : 1, 1, 8), count)) : 0;
    for (int i = 0; i < helpers; ++i) {
        try {
            mThreads.emplace_back([work = mWork.get()] {
                std::unique_lock<std::mutex> lock(work->mutex);
                for (;;) {
                    work->ready.wait(lock, [&] { return !work->queue.empty() || work->ending; });
                    if (work->queue.empty())
                        return;
                    Work::Piece piece = std::move(work->queue.front());
                    work->queue.pop_front();
                    lock.unlock();
                    const QByteArray digest = piece.owned.isNull() ? pieceDigest(piece.data, piece.length)
                                                                   : pieceDigest(piece.owned.constData(), piece.length);
                    lock.lock();
                    work->digests[size_t(piece.index)] = digest;
                    work->ownedBytes -= piece.owned.size();
                    --work->pending;
                    work->done.notify_all();
                }
            });
        } catch (const std::system_error&) {
            // Fewer helpers, or none: the pieces are digested as they come.
            break;
        }
    }
}

PieceDigests::~PieceDigests()
{
    {
        std::lock_guard<std::mutex> lock(mWork->mutex);
        mWork->ending = true;
        mWork->queue.clear();
    }
    mWork->ready.notify_all();
    for (std::thread& thread : mThreads)
        thread.join();
}

void PieceDigests::add(qint64 index, const char* data, qint64 length, QByteArray owned)
{
    if (index < 0 || index >= qint64(mWork->digests.size()))
        return;
    if (mThreads.empty()) {
        mWork->digests[size_t(index)] = pieceDigest(owned.isNull() ? data : owned.constData(), length);
        return;
    }
    std::unique_lock<std::mutex> lock(mWork->mutex);
    // Pieces read into buffers of their own wait for the helpers beyond a
    // few of them, so that a file of little but such pieces holds little memory.
    mWork->done.wait(lock, [&] { return mWork->ownedBytes < kMostOwned; });
    mWork->ownedBytes += owned.size();
    ++mWork->pending;
    mWork->queue.push_back(Work::Piece{index, data, length, std::move(owned)});
    mWork->ready.notify_one();
}

QByteArray PieceDigests::result()
{
    std::unique_lock<std::mutex> lock(mWork->mutex);
    // The reader is done reading: it digests pieces still waiting itself.
    while (!mWork->queue.empty()) {
        Work::Piece piece = std::move(mWork->queue.front());
        mWork->queue.pop_front();
        lock.unlock();
        const QByteArray digest = pieceDigest(piece.owned.isNull() ? piece.data : piece.owned.constData(), piece.length);
        lock.lock();
        mWork->digests[size_t(piece.index)] = digest;
        mWork->ownedBytes -= piece.owned.size();
        --mWork->pending;
        mWork->done.notify_all();
    }
    mWork->done.wait(lock, [&] { return mWork->pending == 0; });
    return combined(mWork->digests, mLength);
}

bool readWholeFile(int fd, const std::function<void(const char* data, qint64 length)>& take)
{
    struct stat info;
    // Only a plain file's bytes end; a pipe or a device at the name is no
    // version of a document.
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::vector<char> block(kReadBlock);
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(fd, block.data(), block.size(), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        take(block.data(), got);
        offset += got;
    }
}

QByteArray ContentDigest::ofFile(int fd)
{
    ContentDigest digest;
    return readWholeFile(fd, [&](const char* data, qint64 length) { digest.add(data, length); }) ? digest.result()
                                                                                                 : QByteArray();
}

FileVersion FileVersion::ofOpenFile(int fd)
{
    struct stat info;
    return fd >= 0 && ::fstat(fd, &info) == 0 ? FileVersion(info) : FileVersion();
}

FileVersion FileVersion::withContentOf(int fd)
{
    FileVersion version = ofOpenFile(fd);
    if (!version.isKnown())
        return version;
    const QByteArray digest = ContentDigest::ofFile(fd);
    // Bytes that changed while they were read belong to no one version.
    if (ofOpenFile(fd) == version)
        version.digest = digest;
    return version;
}

FileVersion FileVersion::withContentAt(const QString& name)
{
    const UniqueFd file(name.isEmpty() ? -1 : openToLookAt(QFile::encodeName(name)));
    return withContentOf(file.get());
}

bool FileVersion::operator==(const FileVersion& other) const
{
    return device == other.device && inode == other.inode && size == other.size
        && sameTime(modified, other.modified) && sameTime(changed, other.changed);
}

KnownContent compareWithKnown(int fd, const FileVersion& known, FileVersion* now)
{
    FileVersion seen = FileVersion::ofOpenFile(fd);
    // A file that cannot be looked at cannot be told to hold what was known.
    KnownContent found = KnownContent::Differs;
    if (seen.isKnown() && seen == known) {
        seen.digest = known.digest;
        found = KnownContent::Same;
    } else if (seen.isKnown() && known.hasDigest() && seen.size == known.size) {
        // A file of another size holds other bytes; one of the same size is read.
        seen = FileVersion::withContentOf(fd);
        found = seen.hasDigest() && seen.digest == known.digest ? KnownContent::Same : KnownContent::Differs;
    }
    if (now)
        *now = seen;
    return found;
}

namespace {

// What the look at a name found: nothing there, the file, or a failure.
KnownContent compareLooked(int looked, int error, const struct stat& info, const FileVersion& known,
                           const std::function<int()>& open, FileVersion* now)
{
    if (looked != 0) {
        if (now)
            *now = FileVersion();
        return error == ENOENT || error == ENOTDIR ? KnownContent::Gone : KnownContent::Differs;
    }
    // The identity tells first, before any byte is read: a file that may be
    // written but not read is still the one known.
    if (FileVersion(info) == known) {
        if (now) {
            *now = FileVersion(info);
            now->digest = known.digest;
        }
        return KnownContent::Same;
    }
    const UniqueFd file(open());
    if (!file.valid()) {
        if (now)
            *now = FileVersion(info);
        return KnownContent::Differs;
    }
    return compareWithKnown(file.get(), known, now);
}

} // namespace

KnownContent compareWithKnownAt(int folder, const QByteArray& entry, const FileVersion& known, FileVersion* now)
{
    struct stat info;
    const int looked = entry.isEmpty() ? -1 : ::fstatat(folder, entry.constData(), &info, AT_SYMLINK_NOFOLLOW);
    const int error = entry.isEmpty() ? ENOENT : errno;
    return compareLooked(looked, error, info, known, [&] {
        return ::openat(folder, entry.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }, now);
}

KnownContent compareWithKnown(const QString& name, const FileVersion& known, FileVersion* now)
{
    const QByteArray encoded = QFile::encodeName(name);
    struct stat info;
    const int looked = name.isEmpty() ? -1 : ::stat(encoded.constData(), &info);
    const int error = name.isEmpty() ? ENOENT : errno;
    return compareLooked(looked, error, info, known, [&] { return openToLookAt(encoded); }, now);
}

