#include "saving/FileVersion.h"

#include "saving/Descriptor.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// SHA-1 tells apart any two files a lab could come to hold at one name (the
// question is about a colleague's save, not about someone forging a file to
// match), and Qt's own is the fastest of the strong digests it offers; the
// cost on large scans is measured in bench/bench_file_version.cpp.
constexpr QCryptographicHash::Algorithm kAlgorithm = QCryptographicHash::Sha1;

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

struct ContentDigest::Hash
{
    QCryptographicHash hash{kAlgorithm};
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
    // The hash takes at most an int's worth of bytes at a time.
    constexpr qint64 kMost = qint64(1) << 30;
    while (length > 0) {
        const qint64 part = length < kMost ? length : kMost;
        mHash->hash.addData(data, int(part));
        mLength += part;
        data += part;
        length -= part;
    }
}

QByteArray ContentDigest::result() const
{
    return mHash->hash.result();
}

QByteArray ContentDigest::ofFile(int fd)
{
    struct stat info;
    // Only a plain file's bytes end; a pipe or a device at the name is no
    // version of a document.
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return QByteArray();
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    ContentDigest digest;
    std::vector<char> block(kReadBlock);
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(fd, block.data(), block.size(), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return QByteArray();
        if (got == 0)
            return digest.result();
        digest.add(block.data(), got);
        offset += got;
    }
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

KnownContent compareWithKnown(const QString& name, const FileVersion& known, FileVersion* now)
{
    const QByteArray encoded = QFile::encodeName(name);
    struct stat info;
    if (name.isEmpty() || ::stat(encoded.constData(), &info) != 0) {
        const bool gone = name.isEmpty() || errno == ENOENT || errno == ENOTDIR;
        if (now)
            *now = FileVersion();
        return gone ? KnownContent::Gone : KnownContent::Differs;
    }
    if (FileVersion(info) == known) {
        if (now) {
            *now = FileVersion(info);
            now->digest = known.digest;
        }
        return KnownContent::Same;
    }
    const UniqueFd file(openToLookAt(encoded));
    if (!file.valid()) {
        if (now)
            *now = FileVersion(info);
        return KnownContent::Differs;
    }
    return compareWithKnown(file.get(), known, now);
}
