#include "saving/SafeSave.h"

#include "saving/FileLock.h"
#include "saving/KeptErrno.h"
#include "saving/Leftovers.h"
#include "saving/SaveTexts.h"
#include "saving/UnfinishedSaves.h"
#include "saving/WriteInPlace.h"

#include <QCoreApplication>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// The new file's name while it has one: hidden, marked with the program's
// name and random enough that no two saves and no person ever pick the same.
constexpr char kTemporaryPrefix[] = ".lumisto-save-";
constexpr char kTemporarySuffix[] = ".part";
constexpr int kRandomLength = 16;

// How often a save looks again at the name where another save put its own
// file there while this one waited for the lock of the file it found.
constexpr int kLooksAfterAnotherSave = 8;

// How many milliseconds a save waits for the lock of its new named file.
constexpr int kLockWaits = 200;

// Names are drawn again while they are taken; this many tries never all fail
// but for a cause that trying again would not mend.
constexpr int kNameTries = 100;

// Whether a call failed only because the file system does not offer it.
bool isNotSupported(int error)
{
    return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

// The name is one a save gives its new file. The rest of the proof that the
// file is a save's leftover, and not something that only looks like one, lies
// in the file itself (see removeIfUnheld()): a save holds a lock on its new
// file from the moment it is made until it is in place or gone, so a leftover
// nobody holds is a killed save's.
bool isTemporaryName(const QByteArray& name)
{
    const int suffix = int(sizeof kTemporaryPrefix - 1) + kRandomLength;
    return name.startsWith(kTemporaryPrefix) && name.size() == suffix + int(sizeof kTemporarySuffix - 1)
        && name.mid(suffix) == kTemporarySuffix
        && isRandomLetters(name.mid(int(sizeof kTemporaryPrefix - 1), kRandomLength));
}

// Returns how many leftovers went. errno stays as it was: the save's own new
// file, which its lock keeps, is among the names looked at.
int removeLeftoversIn(int folder)
{
    const KeptErrno kept;
    int removed = 0;
    for (const QByteArray& entry : entriesOf(folder)) {
        if (isTemporaryName(entry) && removeIfUnheld(folder, entry, Leftover::File))
            ++removed;
    }
    return removed;
}

// Gives a new file a fresh name of the save's own form in folder, drawing
// again while a name is taken. make() makes the name and, when it cannot,
// returns false with errno set. Returns the name, or an empty one with errno
// saying why.
template <typename Make>
QByteArray underFreshName(Make make)
{
    for (int i = 0; i < kNameTries; ++i) {
        const QByteArray name = QFile::encodeName(SafeSave::temporaryFileName());
        if (make(name))
            return name;
        if (errno != EEXIST)
            return QByteArray();
    }
    errno = EEXIST;
    return QByteArray();
}

// What the file system answers now to a writer of fd's file that was not
// told why its bytes did not all reach it: a write-back failure it kept (a
// sync), or its refusal of one byte more at the end, which is taken away
// again where it went. 0 when it takes both.
int writeFailureOf(int fd)
{
    if (!syncsFile(fd, SaveCall::FileWrite))
        return errno;
    struct stat written;
    if (::fstat(fd, &written) != 0)
        return errno;
    const int fault = saveFaultFor(SaveCall::FileWrite);
    if (fault != 0)
        return fault;
    const char byte = 0;
    if (::pwrite(fd, &byte, 1, written.st_size) != 1)
        return errno;
    ::ftruncate(fd, written.st_size);
    return 0;
}

bool noRoom(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

// Whether the file system of fd has no room left for the user. One that
// reports no blocks at all (memory file systems without a size, some
// user-space ones) tells nothing of its room.
bool noRoomOn(int fd)
{
    struct statvfs disk;
    return fd >= 0 && ::fstatvfs(fd, &disk) == 0 && disk.f_blocks > 0
        && (::geteuid() == 0 ? disk.f_bfree : disk.f_bavail) == 0;
}

// The errno that tells why a write to fd's file (or a file made in fd's
// folder) failed with error: a medium that reports no room left is full,
// whatever its file system answered (FAT in user space answers EPERM). A
// refusal that room would not change keeps its own: no permission, a
// read-only file system, the file-size limit.
int failureOf(int fd, int error)
{
    if (error == 0 || noRoom(error) || error == EACCES || error == EROFS || error == EFBIG)
        return error;
    return noRoomOn(fd) ? ENOSPC : error;
}

// How the rename way had the lock of the file it replaces.
enum class RenameTurn {
    Held,        // held (or the file system keeps no locks)
    NameMoved,   // the name no longer leads to the file seen: the caller looks again
    Busy         // another save or a reader held it for as long as a save waits
};

// Takes the lock of the file at the entry of folder, which must still be the
// file seen as old, into locked: held from the last look at its version to
// the rename, so that a save writing into it finishes first, and one waiting
// for it looks at the file renamed here once it has it.
RenameTurn lockForRename(int folder, const QByteArray& entry, const struct stat& old, UniqueFd* locked)
{
    *locked = openForLock(folder, entry);
    struct stat opened;
    if (!locked->valid() && (errno == ENOENT || errno == ELOOP))
        return RenameTurn::NameMoved;
    if (locked->valid() && (::fstat(locked->get(), &opened) != 0 || !sameFile(opened, old)))
        return RenameTurn::NameMoved;
    switch (locked->valid() ? takeFilesLock(locked->get(), folder, entry) : FileTurn::Held) {
    case FileTurn::Held: return RenameTurn::Held;
    case FileTurn::Busy: return RenameTurn::Busy;
    case FileTurn::Moved: break;
    }
    return RenameTurn::NameMoved;
}

} // namespace

QString noRoomOrSizeLimitCause(int fd, WriteEnd end)
{
    if (noRoomOn(fd))
        return causeOf(ENOSPC);
    struct rlimit limit;
    struct stat written;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        && (end == WriteEnd::Failed || (::fstat(fd, &written) == 0 && rlim_t(written.st_size) >= limit.rlim_cur)))
        return causeOf(EFBIG);
    return QString();
}

bool setOwnFileMode(int fd, mode_t mode)
{
    if (::fchmod(fd, mode) == 0)
        return true;
    return isNotSupported(errno) || errno == EPERM;
}

SafeSave::SafeSave(const QString& name, Temporary temporary)
    : mName(name), mTemporary(temporary)
{
}

SafeSave::~SafeSave()
{
    discard();
}

QString SafeSave::temporaryFileName()
{
    return QLatin1String(kTemporaryPrefix) + QString::fromLatin1(randomLetters(kRandomLength))
        + QLatin1String(kTemporarySuffix);
}

bool SafeSave::setFailure(Failure kind, const QString& why)
{
    mFailure = kind;
    mError = why;
    return false;
}

void SafeSave::fail(const QString& why, Failure kind)
{
    setFailure(kind, why);
    discard();
}

// Whether the file system the save writes to has no room left for the user.
bool SafeSave::diskIsFull() const
{
    return noRoomOn(mFile.valid() ? mFile.get() : tempFolder());
}

bool SafeSave::makeRoom()
{
    const KeptErrno kept;
    return mTarget.folder.valid() && (noRoom(errno) || diskIsFull()) && removeLeftoversIn(tempFolder()) > 0;
}

bool SafeSave::open(Reopening reopening)
{
    discard();
    mFailure = Failure::None;
    mError.clear();
    mInPlace = false;
    mWay = Way::None;
    mBackup.clear();
    mContentDigest.clear();
    mElsewhere.reset();
    mTarget = resolveSaveName(mName);
    if (mTarget.outcome == SaveName::Outcome::Refused)
        return setFailure(Failure::Refused, mTarget.refusal);
    if (mTarget.outcome == SaveName::Outcome::Failed)
        return setFailure(Failure::Open, causeOf(mTarget.error));
    mDestination = mTarget.path();
    const int folder = mTarget.folder.get();
    const char* entry = mTarget.entry.constData();

    struct stat old;
    const UniqueFd replaced(::openat(folder, entry, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    const bool replaces = replaced.valid() && ::fstat(replaced.get(), &old) == 0 && !S_ISLNK(old.st_mode);
    // The refusals the toolkit's own save gives, in its words and translations.
    if (replaces && S_ISDIR(old.st_mode))
        return setFailure(Failure::Open, QCoreApplication::translate("QSaveFile", "Filename refers to a directory"));
    if (replaces && ::faccessat(folder, entry, W_OK, AT_EACCESS) != 0) {
        // Only the file's own permissions are told in those words; a
        // read-only file system, say, is named as the system names it.
        if (errno != EACCES && errno != EPERM)
            return setFailure(Failure::Write, causeOf(errno));
        return setFailure(Failure::Write,
                          QCoreApplication::translate("QSaveFile", "Existing file %1 is not writable").arg(mName));
    }

    removeLeftoversIn(folder);

    // Until it is in place the new file is the user's alone.
    const mode_t mode = replaces ? 0600 : 0666;
    mMadeForReplacement = replaces;
    if (!makeFile(mode) && noRoom(errno) && makeRoom())
        makeFile(mode);
    // A file the user may write in a folder the user may not: the new content
    // is made in the user's own folder, to be written into the file.
    if (!mFile.valid() && replaces && S_ISREG(old.st_mode) && (errno == EACCES || errno == EPERM)) {
        mElsewhere = usersSaveFolder(OwnFolder::MadeWhereMissing);
        if (!mElsewhere.valid())
            return setFailure(Failure::Open, noOwnFolder(mDestination, causeOf(errno)));
        removeLeftoversIn(mElsewhere.get());
        if (!makeFile(mode) && noRoom(errno) && makeRoom())
            makeFile(mode);
    }
    if (!mFile.valid())
        return setFailure(Failure::Open, causeOf(failureOf(tempFolder(), errno)));

    struct stat made;
    if (::fstat(mFile.get(), &made) != 0) {
        fail(causeOf(errno), Failure::Open);
        return false;
    }
    // A file made new keeps what the umask or the folder's default
    // access-control list gave it, unless a mode is set for it.
    mMadeMode = made.st_mode & 07777;
    // A writer that opens the file again by name needs the owner's read and
    // write, which a umask may have taken away; no umask changes a mode set here.
    if (reopening == Reopening::ByName && (made.st_mode & 0600) != 0600
        && !setOwnFileMode(mFile.get(), (made.st_mode & 0777) | 0600)) {
        fail(causeOf(errno), Failure::Open);
        return false;
    }
    return true;
}

// Makes the new file and takes its lock, which tells every other save's
// clean-up that it is being written. A named file could be taken by another
// clean-up between its making and its lock: it is then made again.
bool SafeSave::makeFile(mode_t mode)
{
    const int folder = tempFolder();
    mNamed.clear();
    mFile.reset();
    if (mTemporary == Temporary::UnnamedWherePossible) {
        mFile.reset(::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
        if (mFile.valid()) {
            lockFile(mFile.get(), LOCK_EX | LOCK_NB);
            return true;
        }
        // Other causes (no permission, a full disk) are the save's.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return false;
    }
    for (int i = 0; i < kNameTries; ++i) {
        mNamed = underFreshName([&](const QByteArray& name) {
            mFile.reset(::openat(folder, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            return mFile.valid();
        });
        if (mNamed.isEmpty())
            return false;
        // A clean-up holds the lock only for the moment it removes the file,
        // and one that took it leaves the file without a name. Whoever holds
        // it longer is no clean-up, and is not waited for.
        bool locked = false;
        for (int wait = 0; wait < kLockWaits && !locked; ++wait) {
            const int error = lockFile(mFile.get(), LOCK_EX | LOCK_NB);
            locked = error == 0;
            if (!locked && error != EWOULDBLOCK)
                break;
            if (!locked)
                ::usleep(1000);
        }
        struct stat opened;
        struct stat named;
        if (::fstat(mFile.get(), &opened) == 0 && opened.st_nlink > 0
            && ::fstatat(folder, mNamed.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named))
            return true;
        mNamed.clear();
        mFile.reset();
    }
    errno = EEXIST;
    return false;
}

QString SafeSave::reopenName() const
{
    return mFile.valid() ? QFile::decodeName(descriptorName(mFile.get())) : QString();
}

int SafeSave::writeError(int error) const
{
    const KeptErrno kept;
    return failureOf(mFile.valid() ? mFile.get() : mTarget.folder.get(), error);
}

QString SafeSave::writeFailure(int error) const
{
    return causeOf(writeError(error));
}

QString SafeSave::shortWriteCause() const
{
    const KeptErrno kept;
    QString cause = noRoomOrSizeLimitCause(mFile.valid() ? mFile.get() : mTarget.folder.get(),
                                           mFile.valid() ? WriteEnd::EndedShort : WriteEnd::Failed);
    // Where neither shows, the file system is asked once more (a medium that
    // went, a failing disk or share answers again as it answered the writer).
    if (cause.isEmpty() && mFile.valid()) {
        const int error = writeFailureOf(mFile.get());
        if (error != 0)
            cause = causeOf(error);
    }
    return cause.isEmpty() ? notWrittenWhole() : cause;
}

bool SafeSave::commit()
{
    if (!mFile.valid()) {
        if (mFailure == Failure::None)
            setFailure(Failure::Write, notWrittenWhole());
        return false;
    }
    mPlacedKnown = false;
    mInPlace = false;
    mWay = Way::None;
    mBackup.clear();
    // A writer with a descriptor of its own (a printer) sees a late failure
    // of its writes only here.
    // The new file's end is read back where a driver in user space may have
    // taken more than it holds, before it replaces anything.
    struct stat written;
    bool saved = false;
    if (!syncsFile(mFile.get(), SaveCall::FileWrite))
        saved = setFailure(Failure::Write, writeFailure(errno));
    else if (::fstat(mFile.get(), &written) != 0)
        saved = setFailure(Failure::Write, causeOf(errno));
    else if (const int unheld = endReadsBack(mFile.get(), written.st_size))
        saved = setFailure(Failure::Write, causeOf(unheld));
    else
        saved = putInPlace();
    // The clean-up leaves errno as the failure left it.
    const KeptErrno kept;
    discard();
    return saved;
}

bool SafeSave::giveNewFileMode()
{
    if (mMadeForReplacement)
        takeNewFilesMode();
    struct stat now;
    if (::fstat(mFile.get(), &now) != 0)
        return false;
    const mode_t mode = ((mNewModeSet ? mNewMode : mMadeMode) | mRequiredMode) & mAllowedMode;
    return (now.st_mode & 07777) == mode || setOwnFileMode(mFile.get(), mode);
}

// The new file was made the user's alone to replace a file that has gone from
// the name since: it gets what a file made new in the folder gets (the
// umask's mode, or the folder's default access-control list), as found on one
// made there for the moment.
void SafeSave::takeNewFilesMode()
{
    mMadeForReplacement = false;
    const KeptErrno kept;
    const int folder = mTarget.folder.get();
    UniqueFd made(::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    QByteArray named;
    if (!made.valid()) {
        named = underFreshName([&](const QByteArray& name) {
            made.reset(::openat(folder, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            return made.valid();
        });
    }
    struct stat info;
    if (made.valid() && ::fstat(made.get(), &info) == 0) {
        mMadeMode = info.st_mode & 07777;
        const acl_t list = acl_get_fd(made.get());
        if (list && acl_equiv_mode(list, nullptr) == 1)
            acl_set_fd(mFile.get(), list);
        if (list)
            acl_free(list);
    }
    if (!named.isEmpty() && sameFile(made.get(), folder, named))
        ::unlinkat(folder, named.constData(), 0);
}

bool SafeSave::putInPlace()
{
    const int folder = mTarget.folder.get();
    // Another save that put its own file at the name while this one waited
    // for the lock of the file there leaves a new file to look at.
    for (int look = 0; look < kLooksAfterAnotherSave; ++look) {
        // A link another user put at the name since the open is refused as it
        // would have been then. (One put there after this look is replaced by
        // the rename, which follows no link, or stops the write into the file.)
        const SaveName again = resolveSaveName(mName);
        if (again.outcome == SaveName::Outcome::Refused)
            return setFailure(Failure::Refused, again.refusal);
        // What lies at the name now decides the way: a plain file stays, and
        // only its content changes, unless the new file can carry all the rest
        // of it. A file with more than one name keeps its content in all of
        // them only where it is written into, whoever saves.
        struct stat old;
        const UniqueFd there(::openat(folder, mTarget.entry.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        const bool replaces = there.valid() && ::fstat(there.get(), &old) == 0 && S_ISREG(old.st_mode);
        if (replaces && (mElsewhere.valid() || old.st_nlink > 1 || !carryAttributes(there.get(), old, mFile.get()))) {
            const Placing placed = writeIntoFile(old);
            if (placed == Placing::NameMoved)
                continue;
            return placed == Placing::Done;
        }
        // A file gone from a folder the user may not write cannot be made again there.
        if (mElsewhere.valid())
            return setFailure(Failure::Write, causeOf(EACCES));
        if (!replaces && !giveNewFileMode())
            return setFailure(Failure::Write, causeOf(errno));
        reachStep(SaveStep::Carried);
        if (mNamed.isEmpty()) {
            // An unnamed file is given a name beside the target first: a new
            // name cannot be made over an existing one, a rename can.
            const QByteArray self = QFile::encodeName(reopenName());
            mNamed = underFreshName([&](const QByteArray& name) {
                return ::linkat(AT_FDCWD, self.constData(), folder, name.constData(), AT_SYMLINK_FOLLOW) == 0
                    || (errno == ENOENT && ::linkat(mFile.get(), "", folder, name.constData(), AT_EMPTY_PATH) == 0);
            });
            if (mNamed.isEmpty())
                return setFailure(Failure::Write, causeOf(errno));
        }
        // The file's lock, from the last look at its version to the rename: a
        // save writing into it finishes first, and one waiting for it looks
        // at the file renamed here once it has it.
        UniqueFd locked;
        if (replaces && !mWritersTakeTurns) {
            const RenameTurn turn = lockForRename(folder, mTarget.entry, old, &locked);
            if (turn == RenameTurn::Busy)
                return setFailure(Failure::Write, fileInUse(mDestination));
            if (turn == RenameTurn::NameMoved)
                continue;
        }
        if (mKnown.isKnown() && !stillHoldsKnown())
            return setFailure(Failure::ChangedMeanwhile, changedWhileSaved(mDestination));
        reachStep(SaveStep::Checked);
        if (::renameat(folder, mNamed.constData(), folder, mTarget.entry.constData()) != 0) {
            const int error = errno;
            const QString refusal = renameRefusal(error);
            return refusal.isEmpty() ? setFailure(Failure::Rename, causeOf(error))
                                     : setFailure(Failure::Refused, refusal);
        }
        mNamed.clear();
        mInPlace = true;
        mWay = Way::Renamed;
        mPlacedKnown = ::fstat(mFile.get(), &mPlaced) == 0;
        reachStep(SaveStep::Renamed);
        // The old file is gone by now; the save is no success all the same,
        // and says so: the document it holds is not known to be kept.
        const int unsettled = syncFolder(folder);
        if (unsettled != 0)
            return setFailure(Failure::Write, placedButNotSettled(causeOf(unsettled)));
        // The file is whole: no leftover of an earlier save of it that this
        // user may take away stays.
        removeLeftoversOf(folder, mTarget.entry, entryPath(folder, mTarget.entry));
        return true;
    }
    return setFailure(Failure::ChangedMeanwhile, changedWhileSaved(mDestination));
}

const QByteArray& SafeSave::contentDigest()
{
    if (mContentDigest.isEmpty())
        mContentDigest = ContentDigest::ofFile(mFile.get());
    return mContentDigest;
}

SafeSave::Placing SafeSave::writeIntoFile(const struct stat& seen)
{
    const InPlaceWrite written = writeInPlace(mTarget.folder.get(), mTarget.entry, mDestination, seen, mFile.get(),
                                              contentDigest(), mKnown.isKnown() ? &mKnown : nullptr);
    switch (written.end) {
    case InPlaceWrite::End::Moved: return Placing::NameMoved;
    case InPlaceWrite::End::Changed: setFailure(Failure::ChangedMeanwhile, written.error); return Placing::Failed;
    case InPlaceWrite::End::Failed:
        mBackup = written.backup;
        setFailure(Failure::Write, written.error);
        return Placing::Failed;
    case InPlaceWrite::End::Written: break;
    }
    mInPlace = true;
    mWay = Way::WrittenInPlace;
    mPlaced = written.placed;
    mPlacedKnown = true;
    return Placing::Done;
}

// The last look before the rename, as close to it as can be: the entry itself,
// never a link in its place.
bool SafeSave::stillHoldsKnown() const
{
    // A file gone from the name holds nothing to lose; one the saver may
    // write but not read is told by its identity.
    return compareWithKnownAt(mTarget.folder.get(), mTarget.entry, mKnown) != KnownContent::Differs;
}

bool SafeSave::placedFile(struct stat* info) const
{
    if (mPlacedKnown)
        *info = mPlaced;
    return mPlacedKnown;
}

// In a sticky folder only the owner of an entry, or of the folder, may
// replace it: the rename of another user's file there is refused in words.
QString SafeSave::renameRefusal(int error) const
{
    if (error != EPERM && error != EACCES)
        return QString();
    struct stat holder;
    struct stat there;
    const uid_t me = ::geteuid();
    if (::fstat(mTarget.folder.get(), &holder) != 0 || !(holder.st_mode & S_ISVTX) || holder.st_uid == me
        || ::fstatat(mTarget.folder.get(), mTarget.entry.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0
        || there.st_uid == me)
        return QString();
    return anotherUsersEntryRefusal(mDestination);
}

void SafeSave::discard()
{
    if (!mFile.valid())
        return;
    // Closing a file on a gone medium fails too; the cause stays the first failure's.
    const KeptErrno kept;
    if (!mNamed.isEmpty()) {
        // Only while the name still leads to this very file.
        struct stat opened;
        struct stat named;
        const int folder = tempFolder();
        if (::fstat(mFile.get(), &opened) == 0
            && ::fstatat(folder, mNamed.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named))
            ::unlinkat(folder, mNamed.constData(), 0);
        mNamed.clear();
    }
    mFile.reset();
}

bool moveIntoPlace(const QString& staged, const QString& name, QString* cause)
{
    const auto failed = [cause](const QString& why) {
        if (cause)
            *cause = why;
        return false;
    };
    const SaveName from = resolveSaveName(staged);
    const SaveName to = resolveSaveName(name);
    for (const SaveName* resolved : {&from, &to}) {
        if (resolved->outcome == SaveName::Outcome::Refused)
            return failed(resolved->refusal);
        if (resolved->outcome == SaveName::Outcome::Failed)
            return failed(causeOf(resolved->error));
    }
    struct stat fromFolder;
    struct stat toFolder;
    if (::fstat(from.folder.get(), &fromFolder) != 0 || ::fstat(to.folder.get(), &toFolder) != 0)
        return failed(causeOf(errno));
    if (!sameFile(fromFolder, toFolder))
        return failed(causeOf(EXDEV));
    // A file at the name that the staged one cannot stand in for whole keeps
    // everything but its content, and so does one with more than one name:
    // the staged bytes are written into it. Otherwise the staged file is
    // renamed over it under its lock, as a save renames.
    UniqueFd locked;
    for (int look = 0;; ++look) {
        if (look == kLooksAfterAnotherSave)
            return failed(changedWhileSaved(to.path()));
        struct stat old;
        const UniqueFd there(::openat(to.folder.get(), to.entry.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!there.valid() || ::fstat(there.get(), &old) != 0 || !S_ISREG(old.st_mode))
            break;
        const UniqueFd file(::openat(from.folder.get(), from.entry.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
        if (!file.valid())
            return failed(causeOf(errno));
        if (old.st_nlink > 1 || !carryAttributes(there.get(), old, file.get())) {
            const InPlaceWrite written =
                writeInPlace(to.folder.get(), to.entry, to.path(), old, file.get(), QByteArray(), nullptr);
            if (written.end == InPlaceWrite::End::Moved)
                continue;
            if (written.end != InPlaceWrite::End::Written)
                return failed(written.error);
            if (sameFile(file.get(), from.folder.get(), from.entry))
                ::unlinkat(from.folder.get(), from.entry.constData(), 0);
            return true;
        }
        const RenameTurn turn = lockForRename(to.folder.get(), to.entry, old, &locked);
        if (turn == RenameTurn::Busy)
            return failed(fileInUse(to.path()));
        if (turn == RenameTurn::Held)
            break;
    }
    if (::renameat(from.folder.get(), from.entry.constData(), to.folder.get(), to.entry.constData()) != 0)
        return failed(causeOf(errno));
    const int unsettled = syncFolder(to.folder.get());
    if (unsettled != 0)
        return failed(placedButNotSettled(causeOf(unsettled)));
    removeLeftoversOf(to.folder.get(), to.entry, entryPath(to.folder.get(), to.entry));
    return true;
}
