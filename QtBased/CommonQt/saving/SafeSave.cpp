#include "saving/SafeSave.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <climits>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The kernel follows at most this many links while it resolves one name.
constexpr int kMaxLinks = 40;

// A save that is still writing holds a lock on its file and touches it with
// every write; one untouched for this long is left over from a save that was
// killed. The age also covers the moment between a named file's creation and
// its lock.
constexpr std::time_t kStaleAge = 10 * 60;

// The new file's name while it has one: hidden, marked with the program's
// name and random enough that no two saves and no person ever pick the same.
constexpr char kTemporaryPrefix[] = ".lumisto-save-";
constexpr char kTemporarySuffix[] = ".part";
constexpr int kRandomLength = 16;
constexpr char kRandomLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Names are drawn again while they are taken; this many tries never all fail
// but for a cause that trying again would not mend.
constexpr int kNameTries = 100;

QString causeOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString linkRefusal(const QString& link)
{
    return QCoreApplication::translate("SaveFileChecks",
                                       "%1 is a link that another user put in a shared folder, so it was not followed.")
        .arg(link);
}

QString loopRefusal(const QString& name)
{
    return QCoreApplication::translate("SaveFileChecks",
                                       "%1 leads round a loop of links, or through more links than the system "
                                       "follows, so it was not saved.")
        .arg(name);
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool sharedFolder(const struct stat& folder)
{
    return (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
}

// The name the kernel gives the file or folder open at fd.
QString kernelName(int fd)
{
    char name[PATH_MAX + 1];
    const ssize_t length = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), name, PATH_MAX);
    return length > 0 ? QFile::decodeName(QByteArray(name, int(length))) : QString();
}

QString joined(const QString& folder, const QByteArray& entry)
{
    const QString name = QFile::decodeName(entry);
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// The text of the link entry in folder, read whole however long it is.
bool readLink(int folder, const QByteArray& entry, qint64 sizeHint, QByteArray* text)
{
    QByteArray buffer(int(qBound<qint64>(64, sizeHint + 1, 1 << 16)), Qt::Uninitialized);
    for (;;) {
        const ssize_t read = ::readlinkat(folder, entry.constData(), buffer.data(), size_t(buffer.size()));
        if (read < 0)
            return false;
        if (read < buffer.size()) {
            *text = buffer.left(int(read));
            return true;
        }
        if (buffer.size() >= (1 << 20)) {
            errno = ENAMETOOLONG;
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The name is one a save gives its new file (or gave it, in earlier versions
// that kept such names for PDFs only). The rest of the proof that the file is
// a save's leftover, and not something that only looks like one, lies in the
// file itself: a regular file of this user with no second name (neither a link
// nor a hard link to someone's data), untouched for a while and not locked by
// a save that is still writing. It is removed only when the name still leads
// to the very file that was looked at.
bool isTemporaryName(const char* entry)
{
    const QByteArray name(entry);
    for (const QByteArray& prefix : {QByteArray(kTemporaryPrefix), QByteArrayLiteral(".lumisto-pdf-save-")}) {
        const int suffix = prefix.size() + kRandomLength;
        if (!name.startsWith(prefix) || name.size() != suffix + int(sizeof kTemporarySuffix - 1)
            || name.mid(suffix) != kTemporarySuffix)
            continue;
        for (int i = prefix.size(); i < suffix; ++i) {
            if (!std::strchr(kRandomLetters, name[i]))
                return false;
        }
        return true;
    }
    return false;
}

void removeIfStale(int folder, const char* entry)
{
    const UniqueFd file(::openat(folder, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid())
        return;
    struct stat opened;
    struct stat named;
    if (::fstat(file.get(), &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid()
        && opened.st_nlink == 1 && opened.st_mtime + kStaleAge < std::time(nullptr)
        && ::flock(file.get(), LOCK_EX | LOCK_NB) == 0
        && ::fstatat(folder, entry, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(named, opened))
        ::unlinkat(folder, entry, 0);
}

// A full-size leftover of a killed save may be what filled the disk.
void removeStaleIn(int folder)
{
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    DIR* entries = ::fdopendir(listing);
    if (!entries) {
        ::close(listing);
        return;
    }
    while (const dirent* entry = ::readdir(entries)) {
        if (entry->d_name[0] == '.' && isTemporaryName(entry->d_name))
            removeIfStale(folder, entry->d_name);
    }
    ::closedir(entries);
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

// Makes the rename itself last; a file system that cannot sync a folder
// still has the file whole, so a failure here is no failure of the save.
void syncFolder(int folder)
{
    const UniqueFd open(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (open.valid())
        ::fsync(open.get());
}

} // namespace

bool mayFollowLink(uid_t linkOwner, uid_t folderOwner, mode_t folderMode, uid_t follower)
{
    const bool shared = (folderMode & S_ISVTX) && (folderMode & S_IWOTH);
    return !shared || linkOwner == follower || linkOwner == folderOwner;
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    if (this != &other)
        reset(other.release());
    return *this;
}

int UniqueFd::release()
{
    const int fd = mFd;
    mFd = -1;
    return fd;
}

void UniqueFd::reset(int fd)
{
    if (mFd >= 0)
        ::close(mFd);
    mFd = fd;
}

QString SaveName::folderPath() const
{
    return folder.valid() ? kernelName(folder.get()) : QString();
}

QString SaveName::path() const
{
    return folder.valid() ? joined(folderPath(), entry) : QString();
}

SaveName resolveSaveName(const QString& path)
{
    SaveName name;
    QByteArray rest = QFile::encodeName(path);
    if (rest.isEmpty()) {
        name.error = ENOENT;
        return name;
    }
    // Where the text to resolve is relative to: the working folder at first,
    // then the folder that holds the link whose text it is.
    UniqueFd base;
    // The first link is named as the user spelled the name.
    const QString given = QFileInfo(path).absoluteFilePath();
    for (int links = 0;; ++links) {
        const int slash = rest.lastIndexOf('/');
        const QByteArray folderPart = slash < 0 ? QByteArrayLiteral(".") : rest.left(slash + 1);
        QByteArray entry = rest.mid(slash + 1);
        if (entry.isEmpty() || entry == "." || entry == "..") {
            name.error = EISDIR;
            return name;
        }
        // The folders on the way are the kernel's to resolve, under its own rules.
        UniqueFd folder(::openat(base.valid() ? base.get() : AT_FDCWD, folderPart.constData(),
                                 O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!folder.valid()) {
            name.error = errno;
            return name;
        }
        struct stat st;
        const bool exists = ::fstatat(folder.get(), entry.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (!exists && errno != ENOENT) {
            name.error = errno;
            return name;
        }
        if (!exists || !S_ISLNK(st.st_mode)) {
            name.outcome = SaveName::Outcome::Resolved;
            name.folder = std::move(folder);
            name.entry = entry;
            return name;
        }
        const QString shown = links == 0 ? given : joined(kernelName(folder.get()), entry);
        if (links == kMaxLinks) {
            name.outcome = SaveName::Outcome::Refused;
            name.refusal = loopRefusal(given);
            name.error = ELOOP;
            return name;
        }
        struct stat holder;
        if (::fstat(folder.get(), &holder) != 0) {
            name.error = errno;
            return name;
        }
        if (!mayFollowLink(st.st_uid, holder.st_uid, holder.st_mode, ::geteuid())) {
            name.outcome = SaveName::Outcome::Refused;
            name.refusal = linkRefusal(shown);
            name.error = EACCES;
            return name;
        }
        if (!readLink(folder.get(), entry, st.st_size, &rest)) {
            name.error = errno;
            return name;
        }
        if (rest.isEmpty()) {
            name.error = ENOENT;
            return name;
        }
        base = std::move(folder);
    }
}

QString saveDestination(const QString& path, QString* refusal)
{
    const SaveName name = resolveSaveName(path);
    switch (name.outcome) {
    case SaveName::Outcome::Refused:
        if (refusal)
            *refusal = name.refusal;
        return QString();
    case SaveName::Outcome::Failed:
        return QFileInfo(path).absoluteFilePath();
    case SaveName::Outcome::Resolved:
        break;
    }
    // A name that is no link is where it is, spelled as the user spelled it.
    struct stat st;
    const QString given = QFileInfo(path).absoluteFilePath();
    if (::lstat(QFile::encodeName(given).constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return given;
    return name.path();
}

bool setFileMode(int fd, mode_t mode)
{
    if (::fchmod(fd, mode) == 0)
        return true;
    return errno == ENOSYS || errno == EOPNOTSUPP || errno == ENOTSUP;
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
    QString name = QLatin1String(kTemporaryPrefix);
    QRandomGenerator* random = QRandomGenerator::system();
    for (int i = 0; i < kRandomLength; ++i)
        name += QLatin1Char(kRandomLetters[random->bounded(int(sizeof kRandomLetters - 1))]);
    return name + QLatin1String(kTemporarySuffix);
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

bool SafeSave::open(bool reopenableByName)
{
    discard();
    mFailure = Failure::None;
    mError.clear();
    mTarget = resolveSaveName(mName);
    if (mTarget.outcome == SaveName::Outcome::Refused)
        return setFailure(Failure::Refused, mTarget.refusal);
    if (mTarget.outcome == SaveName::Outcome::Failed)
        return setFailure(Failure::Open, causeOf(mTarget.error));
    mDestination = mTarget.path();
    const int folder = mTarget.folder.get();
    const char* entry = mTarget.entry.constData();

    // The refusals the toolkit's own save gives, in its words and translations.
    struct stat old;
    const bool replaces = ::fstatat(folder, entry, &old, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(old.st_mode);
    if (replaces && S_ISDIR(old.st_mode))
        return setFailure(Failure::Open, QCoreApplication::translate("QSaveFile", "Filename refers to a directory"));
    if (replaces && ::faccessat(folder, entry, W_OK, AT_EACCESS) != 0)
        return setFailure(Failure::Write,
                          QCoreApplication::translate("QSaveFile", "Existing file %1 is not writable").arg(mName));

    removeStaleIn(folder);

    // The old file's mode is given at the commit; until then the new file is
    // the user's alone.
    const mode_t mode = replaces ? 0600 : 0666;
    if (mTemporary == Temporary::UnnamedWherePossible) {
        mFile.reset(::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
        // Other causes (no permission, a full disk) are the save's.
        if (!mFile.valid() && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return setFailure(Failure::Open, causeOf(errno));
    }
    if (!mFile.valid()) {
        mNamed = underFreshName([&](const QByteArray& name) {
            mFile.reset(::openat(folder, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            return mFile.valid();
        });
        if (mNamed.isEmpty())
            return setFailure(Failure::Open, causeOf(errno));
    }
    struct stat made;
    if (::fstat(mFile.get(), &made) != 0) {
        fail(causeOf(errno), Failure::Open);
        return false;
    }
    // A writer that opens the file again by name needs the owner's read and
    // write, which a umask may have taken away; no umask changes a mode set here.
    if (reopenableByName && (made.st_mode & 0600) != 0600 && !setFileMode(mFile.get(), (made.st_mode & 0777) | 0600)) {
        fail(causeOf(errno), Failure::Open);
        return false;
    }
    if (!mFinalModeSet)
        mFinalMode = (replaces ? old.st_mode : made.st_mode) & 0777;
    // The lock tells another save's clean-up that this file is still being
    // written; it holds while the file has a name, during the rename at the
    // commit and, where no unnamed file was to be had, all along.
    ::flock(mFile.get(), LOCK_EX | LOCK_NB);
    return true;
}

QString SafeSave::reopenName() const
{
    return mFile.valid() ? QStringLiteral("/proc/self/fd/%1").arg(mFile.get()) : QString();
}

bool SafeSave::commit()
{
    if (!mFile.valid()) {
        if (mFailure == Failure::None)
            setFailure(Failure::Write, QCoreApplication::translate("SaveFileChecks", "The file could not be written whole."));
        return false;
    }
    bool saved = false;
    const mode_t finalMode = mFinalMode & mAllowedMode;
    struct stat now;
    if (mFailure != Failure::None) {
        // The caller's failure stands.
    } else if (::fstat(mFile.get(), &now) != 0
               || ((now.st_mode & 07777) != finalMode && !setFileMode(mFile.get(), finalMode))) {
        setFailure(Failure::Write, causeOf(errno));
    } else if (::fsync(mFile.get()) != 0) {
        // A writer with a descriptor of its own (a printer) sees a late
        // failure of its writes only here.
        setFailure(Failure::Write, causeOf(errno));
    } else {
        saved = putInPlace();
    }
    discard();
    return saved;
}

bool SafeSave::putInPlace()
{
    // A link another user put at the name since the open is refused as it
    // would have been then. (One put there after this look is replaced by the
    // rename, which follows no link.)
    const SaveName again = resolveSaveName(mName);
    if (again.outcome == SaveName::Outcome::Refused)
        return setFailure(Failure::Refused, again.refusal);
    const int folder = mTarget.folder.get();
    if (mNamed.isEmpty()) {
        // An unnamed file is given a name beside the target first: a new name
        // cannot be made over an existing one, a rename can.
        const QByteArray self = QFile::encodeName(reopenName());
        mNamed = underFreshName([&](const QByteArray& name) {
            return ::linkat(AT_FDCWD, self.constData(), folder, name.constData(), AT_SYMLINK_FOLLOW) == 0
                || (errno == ENOENT && ::linkat(mFile.get(), "", folder, name.constData(), AT_EMPTY_PATH) == 0);
        });
        if (mNamed.isEmpty())
            return setFailure(Failure::Write, causeOf(errno));
    }
    if (::renameat(folder, mNamed.constData(), folder, mTarget.entry.constData()) != 0) {
        const int error = errno;
        const QString refusal = renameRefusal(error);
        return refusal.isEmpty() ? setFailure(Failure::Rename, causeOf(error)) : setFailure(Failure::Refused, refusal);
    }
    mNamed.clear();
    syncFolder(folder);
    return true;
}

QString SafeSave::renameRefusal(int error) const
{
    if (error != EPERM && error != EACCES)
        return QString();
    const int folder = mTarget.folder.get();
    struct stat holder;
    struct stat there;
    const uid_t me = ::geteuid();
    if (::fstat(folder, &holder) != 0 || !sharedFolder(holder) || holder.st_uid == me
        || ::fstatat(folder, mTarget.entry.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0 || there.st_uid == me)
        return QString();
    return QCoreApplication::translate("SaveFileChecks",
                                       "%1 belongs to another user of a shared folder, so it could not be replaced.")
        .arg(mDestination);
}

void SafeSave::discard()
{
    if (!mFile.valid())
        return;
    if (!mNamed.isEmpty()) {
        // Only while the name still leads to this very file.
        struct stat opened;
        struct stat named;
        const int folder = mTarget.folder.get();
        if (::fstat(mFile.get(), &opened) == 0
            && ::fstatat(folder, mNamed.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named))
            ::unlinkat(folder, mNamed.constData(), 0);
        mNamed.clear();
    }
    mFile.reset();
}
