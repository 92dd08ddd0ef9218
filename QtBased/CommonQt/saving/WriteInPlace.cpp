#include "saving/WriteInPlace.h"

#include "saving/AccessList.h"
#include "saving/FileLock.h"
#include "saving/FileVersion.h"
#include "saving/JournalRecord.h"
#include "saving/KeptErrno.h"
#include "saving/SaveTexts.h"
#include "saving/BackupReaders.h"
#include "saving/UnfinishedSaves.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <map>
#include <vector>

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Large enough that a copy costs little more than its reads and writes.
constexpr size_t kBlock = 1 << 20;
// A reader holds its shared lock only while it reads, and another save only
// while it writes: a save waits this long for it before it tells the user the
// file is busy.
constexpr int kLockWaitMilliseconds = 5000;
// What a file system in user space answers to statfs (FUSE_SUPER_MAGIC).
constexpr long kFuseMagic = 0x65735546;
// How much of a new file's end is read back through such a file system.
constexpr off_t kReadBack = 64 * 1024;

bool isNotSupported(int error)
{
    return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

bool noRoom(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

// The extended attributes of what fd holds, by name, the access lists (which
// travel as lists) left out. False where they cannot all be read; a file
// system that keeps none has none.
bool attributesOf(int fd, std::map<QByteArray, QByteArray>* all)
{
    const QByteArray path = descriptorName(fd);
    const ssize_t length = ::listxattr(path.constData(), nullptr, 0);
    if (length < 0)
        return isNotSupported(errno);
    QByteArray names(int(length), '\0');
    const ssize_t got = ::listxattr(path.constData(), names.data(), size_t(names.size()));
    if (got < 0)
        return false;
    for (const QByteArray& name : names.left(int(got)).split('\0')) {
        // A save's marks belong to that save, not to the file: a new file
        // gets its own.
        if (name.isEmpty() || name.startsWith("system.posix_acl_") || name == kSaveMarkAttribute
            || name == kWholeSaveAttribute)
            continue;
        const ssize_t size = ::getxattr(path.constData(), name.constData(), nullptr, 0);
        if (size < 0)
            return false;
        QByteArray value(int(size), '\0');
        const ssize_t read = ::getxattr(path.constData(), name.constData(), value.data(), size_t(value.size()));
        if (read < 0)
            return false;
        (*all)[name] = value.left(int(read));
    }
    return true;
}

bool sameList(acl_t a, acl_t b)
{
    return (!a && !b) || (a && b && acl_cmp(a, b) == 0);
}

// Copies length bytes from the start of from to the start of to, adding them
// to digest and pieces where given. 0, or the errno of the first failure (ENOSPC
// for a write that took nothing). Where a test watches the copy, about half
// goes first and the step halfway is reached after it. That first part ends
// at a piece's boundary, as every later write starts on one: a kill between
// two writes tears the file where its journal can prove the tear its own.
int copyBytes(int from, int to, off_t length, SaveCall call, const SaveStep* halfway = nullptr,
              ContentDigest* digest = nullptr, JournalPieces* pieces = nullptr)
{
    std::vector<char> block(kBlock);
    off_t done = 0;
    bool first = true;
    while (done < length) {
        size_t want = size_t(std::min<off_t>(off_t(block.size()), length - done));
        const off_t half = length / 2 / kJournalPiece * kJournalPiece;
        if (first && halfway && half > 0)
            want = std::min<size_t>(want, size_t(half));
        const ssize_t got = ::pread(from, block.data(), want, done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got < 0 ? errno : EIO;
        if (digest)
            digest->add(block.data(), got);
        if (pieces)
            pieces->add(block.data(), got);
        ssize_t put = 0;
        while (put < got) {
            const int fault = saveFaultFor(call);
            if (fault != 0)
                return fault;
            const ssize_t n = ::pwrite(to, block.data() + put, size_t(got - put), done + put);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return n < 0 ? errno : ENOSPC;
            put += n;
        }
        done += got;
        if (first && halfway)
            reachStep(*halfway);
        first = false;
    }
    return 0;
}

// A write takes a file's set-user-id and set-group-id bits away where the
// writer may not set them; whoever may change the file's mode (its owner)
// gives them back.
void giveBackSetId(int fd, mode_t mode)
{
    struct stat now;
    if ((mode & (S_ISUID | S_ISGID)) && ::fstat(fd, &now) == 0 && (now.st_mode & 07777) != mode)
        ::fchmod(fd, mode);
}

// Writes size bytes of backup back into file, cuts it there and syncs it:
// true once the file holds them on the medium.
bool putBackContent(int file, int backup, off_t size, mode_t mode)
{
    if (copyBytes(backup, file, size, SaveCall::InPlaceWrite) != 0 || ::ftruncate(file, size) != 0)
        return false;
    giveBackSetId(file, mode);
    return syncsFile(file, SaveCall::InPlaceWrite) && endReadsBack(file, size) == 0;
}

// The file's journal: a backup copy of its old content, synced with its name
// before anything else, and then a record beside it of the file and of what
// it holds and is about to hold, synced with its name before a byte of the
// file changes (see UnfinishedSaves.h). The backup holds its own lock while
// the save works, so that one no one holds is known for a leftover.
class Backup
{
public:
    // What the record says the save is about to write: the file's path and
    // the new content (digest, length, pieces), with the seam where it
    // shortens the file (see JournalRecord).
    using Writing = JournalRecord;

    // Makes it beside the file, or in the user's own folder where it cannot
    // be made there. 0, or the errno that tells why none could be made.
    int make(int folder, const QByteArray& entry, int file, off_t size, const Writing& writing)
    {
        struct stat old;
        if (::fstat(file, &old) != 0)
            return errno;
        const int error = makeIn(UniqueFd(::fcntl(folder, F_DUPFD_CLOEXEC, 0)), backupEntryFor(entry), file, old,
                                 size, writing);
        if (error == 0)
            return 0;
        UniqueFd own = usersSaveFolder(OwnFolder::MadeWhereMissing);
        if (!own.valid())
            return error;
        const int made =
            makeIn(std::move(own), backupEntryFor(ownFolderEntryFor(entry)), file, old, size, writing);
        mElsewhere = made == 0;
        // The first place's cause, unless it only says the folder is not the user's to write.
        return made == 0 ? 0
                         : (error == EACCES || error == EPERM || error == EROFS || error == ENAMETOOLONG ? made
                                                                                                          : error);
    }

    int fd() const { return mFile.get(); }
    QString shown() const { return entryPath(mFolder.get(), mEntry); }
    // Made in the user's own folder, out of reach of the file's other people.
    bool elsewhere() const { return mElsewhere; }
    // The digest of the old content, as copied.
    const QByteArray& oldDigest() const { return mOldDigest; }

    void remove()
    {
        if (mFile.valid() && sameFile(mFile.get(), mFolder.get(), mEntry))
            ::unlinkat(mFolder.get(), mEntry.constData(), 0);
        mFile.reset();
        if (!mRecord.isEmpty() && mFolder.valid())
            ::unlinkat(mFolder.get(), mRecord.constData(), 0);
        mRecord.clear();
    }

private:
    // The record, synced with its name, with the readers of the file.
    int makeRecord(int file, const struct stat& old, const QByteArray& text)
    {
        mRecord = backupRecordFor(mEntry);
        const UniqueFd record(::openat(mFolder.get(), mRecord.constData(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!record.valid()) {
            mRecord.clear();
            return errno;
        }
        giveFilesReaders(file, old, record.get());
        if (!writeAll(record.get(), text) || !syncsFile(record.get(), SaveCall::BackupWrite))
            return errno;
        return syncFolder(mFolder.get());
    }

    int makeIn(UniqueFd folder, const QByteArray& name, int file, const struct stat& old, off_t size,
               const Writing& writing)
    {
        mFolder = std::move(folder);
        if (!mFolder.valid())
            return errno;
        mEntry = name;
        mFile.reset(::openat(mFolder.get(), mEntry.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             0600));
        if (!mFile.valid())
            return errno;
        lockFile(mFile.get(), LOCK_EX | LOCK_NB);
        ContentDigest digest;
        JournalPieces pieces;
        const SaveStep halfway = SaveStep::BackupHalfCopied;
        int error = copyBytes(file, mFile.get(), size, SaveCall::BackupWrite, &halfway, &digest, &pieces);
        if (error == 0) {
            giveFilesReaders(file, old, mFile.get());
            reachStep(SaveStep::BackupWritten);
            if (!syncsFile(mFile.get(), SaveCall::BackupWrite))
                error = errno;
            else
                error = syncFolder(mFolder.get());
        }
        if (error == 0) {
            reachStep(SaveStep::BackupSynced);
            mOldDigest = digest.result();
            JournalRecord record = writing;
            record.oldDigest = mOldDigest;
            record.oldSize = size;
            record.oldPieces = pieces.result();
            error = mOldDigest.isEmpty() ? EIO : makeRecord(file, old, record.text());
        }
        if (error != 0) {
            const KeptErrno kept;
            remove();
            return error;
        }
        reachStep(SaveStep::RecordSynced);
        return 0;
    }

    UniqueFd mFolder;
    QByteArray mEntry;
    UniqueFd mFile;
    QByteArray mRecord;
    QByteArray mOldDigest;
    bool mElsewhere = false;
};

// Marks the file, before a byte of it changes, with who writes into it, when,
// and what it holds before and after: the file's other people cannot reach
// a backup in the saver's own folder, and learn of it from the file itself.
// Where its file system keeps no such attributes, the file has none.
void markFile(int file, const QByteArray& oldDigest, off_t oldSize, const QByteArray& newDigest, off_t newSize)
{
    const QByteArray mark =
        saveMarkText(::geteuid(), QDateTime::currentDateTime(), newDigest, newSize, oldDigest, oldSize);
    if (::fsetxattr(file, kSaveMarkAttribute, mark.constData(), size_t(mark.size()), 0) == 0)
        syncsFile(file, SaveCall::InPlaceWrite);
}

// Up to count bytes of fd from offset on, fewer where the file ends first or
// a read fails (failed then set).
QByteArray bytesAt(int fd, off_t offset, off_t count, bool* failed)
{
    QByteArray bytes(int(count), '\0');
    off_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(count - got), offset + got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *failed = n < 0;
            break;
        }
        got += n;
    }
    bytes.truncate(int(got));
    return bytes;
}

InPlaceWrite ended(InPlaceWrite::End end, const QString& error)
{
    InPlaceWrite result;
    result.end = end;
    result.error = error;
    return result;
}

} // namespace

bool carryAttributes(int oldFile, const struct stat& old, int newFile)
{
    struct stat now;
    if (::fstat(newFile, &now) != 0)
        return false;
    // Owner and group first: giving them takes set-id bits away, which the
    // mode then puts back. A file that cannot be given both is written in place.
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid)
        && (::fchown(newFile, old.st_uid, old.st_gid) != 0 || ::fstat(newFile, &now) != 0
            || now.st_uid != old.st_uid || now.st_gid != old.st_gid))
        return false;
    const acl_t list = accessListOf(oldFile);
    const AclFree listHeld{list};
    if (!list && !isNotSupported(errno))
        return false;
    if (list)
        acl_set_fd(newFile, list);
    if ((now.st_mode & 07777) != (old.st_mode & 07777))
        ::fchmod(newFile, old.st_mode & 07777);
    std::map<QByteArray, QByteArray> wanted;
    std::map<QByteArray, QByteArray> has;
    if (!attributesOf(oldFile, &wanted) || !attributesOf(newFile, &has))
        return false;
    for (const auto& attribute : has) {
        if (wanted.find(attribute.first) == wanted.end())
            ::fremovexattr(newFile, attribute.first.constData());
    }
    for (const auto& attribute : wanted) {
        const auto there = has.find(attribute.first);
        if (there == has.end() || there->second != attribute.second)
            ::fsetxattr(newFile, attribute.first.constData(), attribute.second.constData(),
                        size_t(attribute.second.size()), 0);
    }
    // Whatever the calls answered, the new file itself says whether it carries it all.
    has.clear();
    const acl_t given = accessListOf(newFile);
    const AclFree givenHeld{given};
    return ::fstat(newFile, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid
        && (now.st_mode & 07777) == (old.st_mode & 07777) && sameList(list, given)
        && attributesOf(newFile, &has) && has == wanted;
}

InPlaceWrite writeInPlace(int folder, const QByteArray& entry, const QString& shown, const struct stat& seen,
                          int content, const QByteArray& contentDigest, const FileVersion* known)
{
    using End = InPlaceWrite::End;
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const UniqueFd file(::openat(folder, entry.constData(), O_RDWR | flags));
    if (!file.valid()) {
        const int error = errno;
        if (error == ELOOP || error == ENOENT)
            return ended(End::Moved, QString());
        // Its old content could not be kept while it is written.
        if (error == EACCES && UniqueFd(::openat(folder, entry.constData(), O_WRONLY | flags)).valid())
            return ended(End::Failed, unreadableForBackup(shown));
        return ended(End::Failed, causeOf(error));
    }
    struct stat now;
    if (::fstat(file.get(), &now) != 0)
        return ended(End::Failed, causeOf(errno));
    if (!S_ISREG(now.st_mode) || !sameFile(now, seen))
        return ended(End::Moved, QString());
    switch (takeFilesLock(file.get(), folder, entry)) {
    case FileTurn::Held: break;
    case FileTurn::Busy: return ended(End::Failed, fileInUse(shown));
    case FileTurn::Moved: return ended(End::Moved, QString());
    }
    if (known && known->isKnown() && compareWithKnown(file.get(), *known) != KnownContent::Same)
        return ended(End::Changed, changedWhileSaved(shown));

    struct stat source;
    if (::fstat(file.get(), &now) != 0 || ::fstat(content, &source) != 0)
        return ended(End::Failed, causeOf(errno));
    const off_t oldSize = now.st_size;
    const off_t newSize = source.st_size;
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && rlim_t(newSize) > limit.rlim_cur)
        return ended(End::Failed, causeOf(EFBIG));

    // What the save is about to write goes with the backup, so that the
    // next look at the file tells a finished save from a torn one.
    // One read of the new content gives its pieces, and its digest where the
    // writer kept none.
    errno = 0;
    ContentDigest digest;
    JournalPieces pieces;
    const bool read = readWholeFile(content, [&](const char* data, qint64 length) {
        if (contentDigest.isEmpty())
            digest.add(data, length);
        pieces.add(data, length);
    });
    const QByteArray newDigest = contentDigest.isEmpty() ? digest.result() : contentDigest;
    if (!read || newDigest.isEmpty())
        return ended(End::Failed, causeOf(errno != 0 ? errno : EIO));
    Backup::Writing writing;
    writing.original = entryPath(folder, entry);
    writing.newDigest = newDigest;
    writing.newSize = newSize;
    writing.newPieces = pieces.result();
    // Shortened inside a piece, the file holds the old bytes after the new
    // content's end until it is cut.
    if (newSize < oldSize && newSize % kJournalPiece != 0) {
        const off_t seamEnd = std::min<off_t>(oldSize, (newSize / kJournalPiece + 1) * kJournalPiece);
        bool failed = false;
        const QByteArray seam = bytesAt(file.get(), newSize, seamEnd - newSize, &failed);
        if (failed || seam.size() != seamEnd - newSize)
            return ended(End::Failed, causeOf(failed ? errno : EIO));
        writing.seam = JournalPieces::pieceDigest(seam.constData(), seam.size());
    }
    const QString& path = writing.original;
    Backup backup;
    const int unkept = backup.make(folder, entry, file.get(), oldSize, writing);
    if (unkept != 0)
        return ended(End::Failed, noBackupCopy(shown, causeOf(unkept)));
    if (backup.elsewhere())
        markFile(file.get(), backup.oldDigest(), oldSize, newDigest, newSize);
    // Room for the new length before a byte changes, where the file system
    // can promise it.
    if (newSize > 0 && ::fallocate(file.get(), FALLOC_FL_KEEP_SIZE, 0, newSize) != 0 && noRoom(errno)) {
        const int error = errno;
        backup.remove();
        return ended(End::Failed, causeOf(error));
    }

    const SaveStep halfway = SaveStep::MidWrite;
    int error = copyBytes(content, file.get(), newSize, SaveCall::InPlaceWrite, &halfway);
    if (error == 0) {
        const int fault = saveFaultFor(SaveCall::InPlaceWrite);
        if (fault != 0 || ::ftruncate(file.get(), newSize) != 0)
            error = fault != 0 ? fault : errno;
        else
            reachStep(SaveStep::Truncated);
    }
    const mode_t mode = now.st_mode & 07777;
    if (error == 0)
        giveBackSetId(file.get(), mode);
    if (error == 0 && !syncsFile(file.get(), SaveCall::InPlaceWrite))
        error = errno;
    if (error == 0)
        error = endReadsBack(file.get(), newSize);
    if (error == 0)
        reachStep(SaveStep::Synced);
    // A program that takes no lock (a move, another program's save) may have
    // taken the file from its name meanwhile: the content written is then
    // not where the user looks for it, and the save is no success.
    const bool moved = error == 0 && !sameFile(file.get(), folder, entry);
    if (error != 0 || moved) {
        // The old content goes back; where it cannot, the backup stays and is named.
        const KeptErrno kept;
        const QString cause = moved ? movedWhileWritten(shown) : causeOf(error);
        if (putBackContent(file.get(), backup.fd(), oldSize, mode)) {
            backup.remove();
            ::fremovexattr(file.get(), kSaveMarkAttribute);
            return ended(End::Failed, cause);
        }
        InPlaceWrite result = ended(End::Failed, withCause(cause, oldContentKeptIn(backup.shown())));
        result.backup = backup.shown();
        return result;
    }
    // The file is whole: no mark of an unfinished save, and no leftover of
    // an earlier save of it that this user may take away.
    backup.remove();
    ::fremovexattr(file.get(), kSaveMarkAttribute);
    removeLeftoversOf(folder, entry, path);
    InPlaceWrite result = ended(End::Written, QString());
    ::fstat(file.get(), &result.placed);
    return result;
}

bool putBack(int file, int backup, off_t size)
{
    struct stat info;
    return ::fstat(file, &info) == 0 && putBackContent(file, backup, size, info.st_mode & 07777);
}

UniqueFd openForLock(int folder, const QByteArray& entry)
{
    // Opening looks only: no wait on a pipe, no terminal taken over, and
    // nothing written.
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    UniqueFd file;
    for (const int access : {O_RDWR, O_RDONLY, O_WRONLY}) {
        file.reset(::openat(folder, entry.constData(), access | flags));
        if (file.valid() || (errno != EACCES && errno != EPERM && errno != ETXTBSY && errno != EROFS))
            break;
    }
    return file;
}

FileTurn takeFilesLock(int file, int folder, const QByteArray& entry)
{
    int locked = lockFile(file, LOCK_EX | LOCK_NB);
    if (locked == EWOULDBLOCK) {
        reachStep(SaveStep::AwaitingLock);
        locked = lockFileWithin(file, LOCK_EX, kLockWaitMilliseconds);
    }
    if (locked == EWOULDBLOCK)
        return FileTurn::Busy;
    // A file system that keeps no locks (or refuses this one) stops no save.
    // One held by a save that then renamed its own file over the name holds
    // nothing that name leads to any more.
    return sameFile(file, folder, entry) ? FileTurn::Held : FileTurn::Moved;
}

int endReadsBack(int fd, off_t length)
{
    struct statfs system;
    if (length <= 0 || ::fstatfs(fd, &system) != 0 || system.f_type != kFuseMagic)
        return 0;
    // What the kernel keeps of the file goes first, so that the driver
    // answers: every byte of the end, and not one more.
    // Read through a descriptor of its own: some drivers refuse reads through
    // one that another wrote past (FAT in user space answers EPERM). A read
    // that fails tells nothing; one that ends short does.
    const off_t from = length - std::min<off_t>(length, kReadBack);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    const UniqueFd reader(::open(descriptorName(fd).constData(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
    bool failed = false;
    if (bytesAt(reader.valid() ? reader.get() : fd, from, kReadBack + 1, &failed).size() == length - from || failed)
        return 0;
    struct statvfs disk;
    return ::fstatvfs(fd, &disk) == 0 && disk.f_blocks > 0 && (::geteuid() == 0 ? disk.f_bfree : disk.f_bavail) == 0
        ? ENOSPC
        : EIO;
}

int syncFolder(int folder)
{
    const UniqueFd open(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!open.valid())
        return errno == EACCES || errno == EPERM ? 0 : errno;
    if (syncsFile(open.get(), SaveCall::FolderSync))
        return 0;
    const int error = errno;
    return error == EINVAL || isNotSupported(error) ? 0 : error;
}
