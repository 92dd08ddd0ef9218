#include "settings/SettingsCopies.h"

#include "settings/DataFolders.h"
#include "settings/SettingsText.h"
#include "settings/SettingsTurn.h"
#include "saving/FileLock.h"
#include "saving/Leftovers.h"
#include "saving/SafeSave.h"
#include "saving/SaveTexts.h"
#include "saving/UnfinishedSaves.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kCopiesFolder[] = "lumisto-settings";

// The random part of a folder of copies' name.
constexpr int kFolderNameLength = 12;

// Names are drawn again while they are taken.
constexpr int kFolderNameTries = 100;

// Opens the folder entry in parent as a folder of this user's alone, giving
// it 0700 where a umask left less. Invalid when it is anything else.
UniqueFd privateFolderAt(int parent, const QByteArray& entry)
{
    UniqueFd folder(::openat(parent, entry.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info;
    if (!folder.valid() || ::fstat(folder.get(), &info) != 0 || info.st_uid != ::geteuid())
        return UniqueFd();
    if ((info.st_mode & 0777) != 0700) {
        // A descriptor opened for no access takes a mode through its name in
        // /proc; without /proc, through its name in the parent, which only
        // this user can change.
        if (::chmod(descriptorName(folder.get()).constData(), 0700) != 0)
            ::fchmodat(parent, entry.constData(), 0700, 0);
        if (::fstat(folder.get(), &info) != 0 || (info.st_mode & 0777) != 0700)
            return UniqueFd();
    }
    return folder;
}

// Makes (where missing) and opens the folder entry in parent as above.
UniqueFd privateSubfolder(int parent, const QByteArray& entry)
{
    if (::mkdirat(parent, entry.constData(), 0700) != 0 && errno != EEXIST)
        return UniqueFd();
    return privateFolderAt(parent, entry);
}

// The whole content of the open file, or false when it could not be read.
bool readAll(int fd, qint64 limit, QByteArray* bytes)
{
    bytes->clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        // A file that grew past the bound while it was read is not read either.
        if (bytes->size() + n > limit) {
            errno = EFBIG;
            return false;
        }
        bytes->append(buffer, int(n));
    }
}

// What is at a real name now, looked at where a save of it would write.
struct Look
{
    enum Kind { Missing, There, Refused } kind = Missing;
    SaveName name;
    struct stat info {};
};

Look look(const QString& real)
{
    Look found;
    found.name = resolveSaveName(real);
    if (found.name.outcome == SaveName::Outcome::Refused)
        found.kind = Look::Refused;
    else if (found.name.outcome == SaveName::Outcome::Resolved
             && ::fstatat(found.name.folder.get(), found.name.entry.constData(), &found.info, AT_SYMLINK_NOFOLLOW) == 0)
        found.kind = Look::There;
    return found;
}

enum class Read { Done, Failed, TooLarge, Unreadable, Busy, Torn };

// stoppingLine: the first line that is no setting (see lineThatIsNoSetting()),
// taken out of bytes as the toolkit reads past it; 0 where there is none.
Read readFound(const Look& found, QByteArray* bytes, struct stat* opened, int* stoppingLine = nullptr)
{
    bytes->clear();
    if (stoppingLine)
        *stoppingLine = 0;
    // A colleague's save may be writing the file in place, holding its turn
    // and the file's lock for the whole write: the reader waits for the turn,
    // about a second at most, which nobody who may not write the settings can
    // hold. Whoever holds the file's lock without the turn (a member who may
    // read the settings but not open their turn, a program putting a torn
    // file back) is met at the file's shared lock, which every reader that
    // is not writing takes on a descriptor open for reading only: not waited
    // for again where the turn was had or held through the wait. Either way what
    // is read is one whole version; a save that holds the file past a
    // reader's wait leaves the store with what it has, and a later write
    // reads the file again under its turn.
    bool turnOutOfReach = false;
    const UniqueFd turn =
        SettingsTurn::readersTurn(found.name.folder.get(), found.name.entry, kReaderWaitMilliseconds, &turnOutOfReach);
    UniqueFd fd;
    // What the look found is not followed if a link took its place since.
    const auto open = [&] {
        return ::openat(found.name.folder.get(), found.name.entry.constData(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    };
    // A writer of this process reads under its own turn, and no lock of
    // another user who may only read stalls it.
    LockedOpen outcome = LockedOpen::Unlocked;
    if (turn.valid() || turnOutOfReach) {
        outcome = openForReadingUnderLock(
            open,
            [&](struct stat* named) {
                return ::fstatat(found.name.folder.get(), found.name.entry.constData(), named, AT_SYMLINK_NOFOLLOW)
                    == 0;
            },
            turn.valid() ? 0 : kReaderWaitMilliseconds, &fd);
        if (outcome == LockedOpen::Busy)
            return Read::Busy;
    } else {
        fd.reset(open());
    }
    if (!fd.valid())
        return errno == EACCES || errno == EPERM ? Read::Unreadable : Read::Failed;
    // As the save left it.
    if (::fstat(fd.get(), opened) != 0)
        return Read::Failed;
    if (!S_ISREG(opened->st_mode))
        return Read::Done;
    // A colleague's save into the file that did not finish is undone here, or
    // its old content read in the torn file's place.
    MetJournal met = meetJournal(found.name.folder.get(), found.name.entry, fd.get(), outcome == LockedOpen::Held);
    if (met.met == JournalMet::Busy)
        return Read::Busy;
    // Torn where no journal at hand puts it back (the user was told): not known.
    if (met.met == JournalMet::NotKnown)
        return Read::Torn;
    if (met.met == JournalMet::RolledBack && ::fstat(fd.get(), opened) != 0)
        return Read::Failed;
    const UniqueFd kept = std::move(met.kept);
    const int from = kept.valid() ? kept.get() : fd.get();
    struct stat source;
    if (::fstat(from, &source) != 0)
        return Read::Failed;
    if (source.st_size > kMaxSettingsFileBytes)
        return Read::TooLarge;
    if (!readAll(from, kMaxSettingsFileBytes, bytes))
        return errno == EFBIG ? Read::TooLarge : Read::Failed;
    // Judged as the file holds it, before anything is taken out.
    if (!settingsTextIsWhole(*bytes)) {
        bytes->clear();
        return Read::Torn;
    }
    const int line = lineThatIsNoSetting(*bytes);
    if (line > 0)
        *bytes = withoutLinesThatAreNoSettings(*bytes);
    if (stoppingLine)
        *stoppingLine = line;
    *bytes = readableSettingsText(*bytes);
    return Read::Done;
}

} // namespace

SettingsCopies& SettingsCopies::instance()
{
    static SettingsCopies copies;
    return copies;
}

SettingsCopies::~SettingsCopies()
{
    // A child that was forked and ends normally leaves its parent's copies alone.
    removeOwnFolder();
}

bool SettingsCopies::ensureFolder()
{
    if (mValid && folderIsOwn())
        return true;
    return makeFolder();
}

bool SettingsCopies::fallBackToCache()
{
    if (!mValid || !mInRuntime)
        return false;
    mAvoidRuntime = true;
    return makeFolder();
}

QString SettingsCopies::folderFor(const QString& root)
{
    auto it = mFolders.find(root);
    if (it == mFolders.end())
        it = mFolders.emplace(root, QString::number(mFolders.size() + 1)).first;
    return QFile::decodeName(mToolkitName) + QLatin1Char('/') + it->second;
}

SettingsCopies::Result SettingsCopies::refresh(const QString& real, const QString& copy)
{
    Source& source = mSources[real];
    const QByteArray entry = copyEntry(copy);
    const Look found = look(real);
    if (found.kind != Look::There) {
        // A copy that holds only what the toolkit wrote of this process's
        // changes to a file not yet there stays for the flush to put in place.
        const bool keep = found.kind == Look::Missing && source.kind == Source::Empty && copyAsMade(entry, source);
        if (!keep) {
            ::unlinkat(mFd, entry.constData(), 0);
            source = found.kind == Look::Refused ? Source{} : Source{Source::Empty, {}, {}, {}, {}};
        }
        return found.kind == Look::Refused ? Result::Refused : Result::Current;
    }
    if ((source.kind == Source::Present || source.kind == Source::Empty) && source.version == FileVersion(found.info)
        && copyAsMade(entry, source))
        return Result::Current;
    if (source.kind == Source::TooLarge && source.version == FileVersion(found.info))
        return Result::TooLarge;
    QByteArray bytes;
    struct stat opened;
    int stoppingLine = 0;
    const Read read = readFound(found, &bytes, &opened, &stoppingLine);
    if (read == Read::Busy) {
        // The copy of what was read before stays, as made: the store goes on
        // with it, and the next refresh reads the file again.
        if (!((source.kind == Source::Present || source.kind == Source::Empty) && copyAsMade(entry, source))) {
            ::unlinkat(mFd, entry.constData(), 0);
            source = Source{};
        }
        return Result::Busy;
    }
    if (read != Read::Done) {
        // Read again at the next refresh: another program may put a torn
        // file back.
        ::unlinkat(mFd, entry.constData(), 0);
        source = Source{};
        if (read == Read::Torn)
            return Result::Torn;
        // The store reads such a file as the toolkit reads a file it may not
        // open, as empty; but what it holds was never merged, so no write
        // may put a file in its place.
        if (read == Read::Unreadable)
            return Result::Unreadable;
        if (read == Read::TooLarge) {
            source.kind = Source::TooLarge;
            source.version = FileVersion(found.info);
            return Result::TooLarge;
        }
        return Result::Failed;
    }
    if (bytes.isEmpty()) {
        ::unlinkat(mFd, entry.constData(), 0);
        source = Source{Source::Empty, FileVersion(opened), {}, {}, {}};
        source.stoppingLine = stoppingLine;
        return Result::Current;
    }
    FileVersion made;
    if (!writeCopy(entry, bytes, &made)) {
        ::unlinkat(mFd, entry.constData(), 0);
        source = Source{};
        return Result::NoCopy;
    }
    source = Source{Source::Present, FileVersion(opened), made, {}, storedEntries(bytes), startsWithUtf8Mark(bytes)};
    source.stoppingLine = stoppingLine;
    return Result::Current;
}

SettingsCopies::Result SettingsCopies::readReal(const QString& real, QByteArray* bytes)
{
    bytes->clear();
    const Look found = look(real);
    if (found.kind != Look::There)
        return found.kind == Look::Refused ? Result::Refused : Result::Current;
    struct stat opened;
    switch (readFound(found, bytes, &opened)) {
    case Read::Done: break;
    case Read::Busy: return Result::Busy;
    case Read::TooLarge: return Result::TooLarge;
    case Read::Unreadable: return Result::Unreadable;
    case Read::Failed: return Result::Failed;
    case Read::Torn: return Result::Torn;
    }
    return Result::Current;
}

void SettingsCopies::changing(const QString& real, const QString& key)
{
    ++mChanging[real][normalizedSettingsKey(key)];
}

void SettingsCopies::changed(const QString& real, const QStringList& keys)
{
    auto file = mChanging.find(real);
    if (file == mChanging.end())
        return;
    for (const QString& key : keys) {
        const auto found = file->second.find(normalizedSettingsKey(key));
        if (found != file->second.end() && --found->second <= 0)
            file->second.erase(found);
    }
    if (file->second.empty())
        mChanging.erase(file);
}

std::set<QString> SettingsCopies::keysChanging(const QString& real) const
{
    std::set<QString> keys;
    const auto file = mChanging.find(real);
    if (file != mChanging.end()) {
        for (const auto& key : file->second)
            keys.insert(key.first);
    }
    return keys;
}

StoredEntries SettingsCopies::entriesAtCheck(const QString& real)
{
    return mSources[real].entries;
}

int SettingsCopies::stoppingLineAtCheck(const QString& real)
{
    const auto found = mSources.find(real);
    return found == mSources.end() ? 0 : found->second.stoppingLine;
}

bool SettingsCopies::markedAtCheck(const QString& real)
{
    return mSources[real].utf8Mark;
}

bool SettingsCopies::readCopy(const QString& copy, QByteArray* bytes) const
{
    const UniqueFd fd(::openat(mFd, copyEntry(copy).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    // The copy holds a bounded file and the program's own values.
    return fd.valid() && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode)
        && readAll(fd.get(), 4 * kMaxSettingsFileBytes, bytes);
}

bool SettingsCopies::makeCopyFolders(const QString& copy)
{
    const QByteArray entry = copyEntry(copy);
    for (int slash = entry.indexOf('/'); slash > 0; slash = entry.indexOf('/', slash + 1)) {
        if (!privateSubfolder(mFd, entry.left(slash)).valid())
            return false;
    }
    return true;
}

void SettingsCopies::copyWritten(const QString& copy)
{
    const QByteArray entry = copyEntry(copy);
    struct stat info;
    if (::fstatat(mFd, entry.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)
        && (info.st_mode & 07777) != 0600)
        ::fchmodat(mFd, entry.constData(), 0600, 0);
}

void SettingsCopies::adopted(const QString& real, const QString& copy, const FileVersion& placed,
                             const StoredEntries& entries)
{
    struct stat info;
    if (placed == FileVersion() || ::fstatat(mFd, copyEntry(copy).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        forget(real);
        return;
    }
    mSources[real] = Source{Source::Present, placed, FileVersion(info), {}, entries};
}

void SettingsCopies::noteSynced(const QString& real, const QString& copy)
{
    auto it = mSources.find(real);
    struct stat info;
    if (it != mSources.end() && ::fstatat(mFd, copyEntry(copy).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISREG(info.st_mode)
        && (it->second.kind == Source::Present ? FileVersion(info) != it->second.copy
                                               : it->second.kind == Source::Empty))
        it->second.synced = FileVersion(info);
}

bool SettingsCopies::holdsChanges(const QString& real, const QString& copy)
{
    const Source& source = mSources[real];
    struct stat info;
    if (::fstatat(mFd, copyEntry(copy).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return !(source.kind == Source::Present && FileVersion(info) == source.copy);
}

struct timespec SettingsCopies::freshStamp()
{
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    // A millisecond ahead of now: past every time stamp the toolkit's own
    // writes have had so far.
    const qint64 milliseconds = std::max(qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000 + 1, mLastStamp + 1);
    mLastStamp = milliseconds;
    return {time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000};
}

QByteArray SettingsCopies::copyEntry(const QString& copy) const
{
    const QByteArray name = QFile::encodeName(copy);
    const QByteArray folder = mToolkitName + '/';
    return name.startsWith(folder) ? name.mid(folder.size()) : QByteArray();
}

bool SettingsCopies::copyAsMade(const QByteArray& entry, const Source& source) const
{
    struct stat info;
    if (::fstatat(mFd, entry.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return source.kind == Source::Empty && errno == ENOENT;
    if (!S_ISREG(info.st_mode))
        return false;
    const FileVersion now(info);
    return (source.kind == Source::Present && now == source.copy)
        || ((source.kind == Source::Present || source.kind == Source::Empty) && source.synced != FileVersion()
            && now == source.synced);
}

bool SettingsCopies::writeCopy(const QByteArray& entry, const QByteArray& bytes, FileVersion* made)
{
    if (!makeCopyFolders(QFile::decodeName(mToolkitName + '/' + entry)))
        return false;
    const QByteArray fresh = entry + ".new";
    ::unlinkat(mFd, fresh.constData(), 0);
    UniqueFd fd(::openat(mFd, fresh.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid())
        return false;
    const struct timespec times[2] = {{0, UTIME_OMIT}, freshStamp()};
    // The toolkit's next write of the copy needs the owner's read and write.
    const bool written = setOwnFileMode(fd.get(), 0600) && writeAll(fd.get(), bytes) && ::futimens(fd.get(), times) == 0;
    struct stat info;
    if (::close(fd.release()) != 0 || !written || ::renameat(mFd, fresh.constData(), mFd, entry.constData()) != 0
        || ::fstatat(mFd, entry.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        ::unlinkat(mFd, fresh.constData(), 0);
        return false;
    }
    *made = FileVersion(info);
    return true;
}

bool SettingsCopies::folderIsOwn() const
{
    struct stat held;
    // A folder taken away keeps no name. One whose lock file went (an
    // age-based clean-up) no longer tells others that it is in use.
    return ::fstat(mFd, &held) == 0 && S_ISDIR(held.st_mode) && held.st_nlink > 0 && held.st_uid == ::geteuid()
        && (held.st_mode & 0777) == 0700 && sameFile(mFd, mParent.get(), mName)
        && sameFile(mLock.get(), mFd, kFolderLockName);
}

namespace {

// What a folder that holds the folders of copies must be.
enum class Base {
    UsersAlone,   // the user's, and open to no one else (the runtime folder is so by its nature)
    NotWritable   // the user's, and writable by no other user (a cache folder others may read)
};

// The folder of copies' parent in base, a folder of the user's as kind says.
UniqueFd copiesParentIn(const QByteArray& base, Base kind, QString* failure)
{
    const UniqueFd folder(::open(base.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat info;
    if (!folder.valid() || ::fstat(folder.get(), &info) != 0) {
        *failure = causeOf(errno);
        return UniqueFd();
    }
    if (info.st_uid != ::geteuid()
        || (kind == Base::UsersAlone ? (info.st_mode & 0777) != 0700 : (info.st_mode & S_IWOTH) != 0)) {
        *failure = QCoreApplication::translate("Settings", "it is not a folder of the user's own");
        return UniqueFd();
    }
    UniqueFd parent = privateSubfolder(folder.get(), kCopiesFolder);
    if (!parent.valid())
        *failure = causeOf(errno);
    return parent;
}

// Takes away the folders of copies in parent that no live process holds.
void removeUnheldFolders(int parent, const QByteArray& own)
{
    for (const QByteArray& name : entriesOf(parent)) {
        if (name != own)
            removeIfUnheld(parent, name, Leftover::Folder);
    }
}

// What making a folder of copies came to.
enum class Made { Held, Taken, Failed };

// Makes the folder of copies name in parent and takes the lock of its lock
// file, which the process then holds while it lives. Taken: another process's
// clean-up took the folder first (it goes with it), so another name is to be
// tried. Failed: no lock can be had here, errno says why, and nothing made is
// left behind.
Made makeHeldFolder(int parent, const QByteArray& name, UniqueFd* folder, UniqueFd* lock)
{
    if (::mkdirat(parent, name.constData(), 0700) != 0)
        return errno == EEXIST ? Made::Taken : Made::Failed;
    *folder = privateFolderAt(parent, name);
    if (!folder->valid()) {
        const int error = errno;
        ::unlinkat(parent, name.constData(), AT_REMOVEDIR);
        errno = error;
        return Made::Failed;
    }
    // The lock file is made here, by this process alone, for reading and
    // writing, as a lock on NFS needs.
    lock->reset(::openat(folder->get(), kFolderLockName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // A clean-up put one there first: whoever holds its lock has the folder.
    if (!lock->valid() && errno == EEXIST)
        lock->reset(::openat(folder->get(), kFolderLockName, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    const int error = lock->valid() ? lockFile(lock->get(), LOCK_EX | LOCK_NB) : errno;
    if (error == 0)
        return sameFile(lock->get(), folder->get(), kFolderLockName) && sameFile(folder->get(), parent, name)
            ? Made::Held
            : Made::Taken;
    // A clean-up that holds it takes the folder away itself.
    if (error == EWOULDBLOCK || error == ENOENT)
        return Made::Taken;
    // No lock can be had (a file system that keeps none): the folder could
    // never be told from a leftover, so it goes at once.
    if (lock->valid())
        ::unlinkat(folder->get(), kFolderLockName, 0);
    ::unlinkat(parent, name.constData(), AT_REMOVEDIR);
    errno = error;
    return Made::Failed;
}

} // namespace

UniqueFd SettingsCopies::copiesParent(QString* path)
{
    QStringList failures;
    mInRuntime = false;
    // The runtime folder is the user's alone by its nature, lives in memory
    // and is emptied only when the user's last session ends.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && !mAvoidRuntime) {
        QString failure;
        UniqueFd parent = copiesParentIn(runtime, Base::UsersAlone, &failure);
        if (parent.valid()) {
            *path = QFile::decodeName(runtime) + QLatin1Char('/') + QLatin1String(kCopiesFolder);
            mInRuntime = true;
            return parent;
        }
        failures.append(QStringLiteral("'%1': %2").arg(QFile::decodeName(runtime), failure));
    }
    // Otherwise a folder of the user's in the user's cache, which no
    // clean-up of shared folders touches. A cache folder that every user
    // may write to is a shared folder, and no place for copies.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    QString failure;
    if (cache.startsWith(QLatin1Char('/')) && createPrivateFolder(cache)) {
        UniqueFd parent = copiesParentIn(QFile::encodeName(cache), Base::NotWritable, &failure);
        if (parent.valid()) {
            *path = cache + QLatin1Char('/') + QLatin1String(kCopiesFolder);
            return parent;
        }
    } else {
        failure = QCoreApplication::translate("Settings", "the folder could not be made");
    }
    failures.append(QStringLiteral("'%1': %2").arg(cache, failure));
    mFolderFailure = QCoreApplication::translate("Settings", "No folder for working copies of the settings could be had in %1.")
                         .arg(failures.join(QLatin1String("; ")));
    return UniqueFd();
}

bool SettingsCopies::makeFolder()
{
    // Every copy is made again, in the new folder, from its real file.
    mSources.clear();
    removeOwnFolder();
    mLock.reset();
    mFolderFailure.clear();
    QString parentPath;
    UniqueFd parent = copiesParent(&parentPath);
    UniqueFd folder;
    QByteArray name;
    if (parent.valid()) {
        for (int tries = 0; tries < kFolderNameTries; ++tries) {
            name = randomLetters(kFolderNameLength);
            UniqueFd lock;
            const Made made = makeHeldFolder(parent.get(), name, &folder, &lock);
            if (made == Made::Held) {
                mLock = std::move(lock);
                break;
            }
            folder.reset();
            if (made == Made::Failed) {
                mFolderFailure = QCoreApplication::translate("Settings", "No folder for working copies of the settings could be made in '%1': %2")
                                     .arg(parentPath, causeOf(errno));
                break;
            }
        }
        if (folder.valid())
            removeUnheldFolders(parent.get(), name);
    }
    mValid = folder.valid();
    if (!mValid && parent.valid() && mFolderFailure.isEmpty())
        mFolderFailure = QCoreApplication::translate("Settings", "No folder for working copies of the settings could be made in '%1'.")
                             .arg(parentPath);
    if (!mValid) {
        // Nothing lies below the copies' names now: the toolkit reads
        // nothing through them and writes nothing.
        folder.reset(::open("/dev/null", O_PATH | O_CLOEXEC));
    }
    if (folder.valid()) {
        if (mFd < 0)
            mFd = folder.release();
        else if (::dup3(folder.get(), mFd, O_CLOEXEC) < 0)
            mValid = false;
    }
    if (mFd < 0)
        mValid = false;
    mParent = std::move(parent);
    mName = name;
    mPath = parentPath + QLatin1Char('/') + QFile::decodeName(name);
    // Through the descriptor where /proc shows it; otherwise by its name,
    // which lies in a folder of the user's alone.
    mToolkitName = descriptorName(mFd);
    struct stat shown;
    struct stat held;
    if (mValid
        && (::stat(mToolkitName.constData(), &shown) != 0 || ::fstat(mFd, &held) != 0 || shown.st_dev != held.st_dev
            || shown.st_ino != held.st_ino))
        mToolkitName = QFile::encodeName(mPath);
    if (!mValid)
        mLock.reset();
    mOwner = ::getpid();
    return mValid;
}

void SettingsCopies::removeOwnFolder()
{
    // Only while it is still the process's own at its name, and never from a
    // forked child, which shares its parent's lock.
    struct stat held;
    if (mFd >= 0 && mParent.valid() && mLock.valid() && mOwner == ::getpid() && ::fstat(mFd, &held) == 0 && S_ISDIR(held.st_mode)
        && held.st_uid == ::geteuid() && sameFile(mFd, mParent.get(), mName))
        removeTree(mParent.get(), mName);
}
