#include "settings/SettingsTurn.h"

#include "saving/FileLock.h"
#include "saving/SafeSave.h"
#include "saving/SaveName.h"
#include "saving/SaveTexts.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A wait for the lock in the kernel's queue, on a thread of its own, so that
// the writer can give up after its time limit while the kernel keeps the
// waiters in their order. The lock belongs to the open file, so the waiter
// takes it for the writer; a waiter whose writer gave up lets it go again as
// soon as it gets it.
struct LockWait
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    int error = 0;
};

// The turn files, by device and inode, whose waiter was given up while its
// holder still held the lock. A later writer waits for that waiter rather
// than queueing another, so a turn that somebody holds for hours costs one
// thread, not one for every write refused meanwhile. It is never destroyed:
// a waiter may end after the program's own statics.
using TurnFile = std::pair<dev_t, ino_t>;
struct GivenUpWaits
{
    std::mutex mutex;
    std::map<TurnFile, std::shared_ptr<LockWait>> waits;
};

GivenUpWaits& givenUpWaits()
{
    static auto* waits = new GivenUpWaits;
    return *waits;
}

// The outcome of a wait that was not had in time.
constexpr int kNotInTime = -1;

// 0 when the lock was taken, kNotInTime when not within the time, else errno.
int waitForLock(int fd, int timeoutMilliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return errno;
    const TurnFile file{info.st_dev, info.st_ino};
    std::shared_ptr<LockWait> earlier;
    {
        GivenUpWaits& given = givenUpWaits();
        std::lock_guard<std::mutex> lock(given.mutex);
        const auto found = given.waits.find(file);
        if (found != given.waits.end())
            earlier = found->second;
    }
    if (earlier) {
        // The holder has not let go since an earlier write gave up: the
        // earlier waiter gets the lock first and lets it go at once.
        std::unique_lock<std::mutex> lock(earlier->mutex);
        if (!earlier->done.wait_until(lock, deadline, [&] { return earlier->finished; }))
            return kNotInTime;
        lock.unlock();
        const int error = lockFile(fd, LOCK_EX | LOCK_NB);
        if (error != EWOULDBLOCK)
            return error;
    }

    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return errno;
    auto wait = std::make_shared<LockWait>();
    std::thread waiter;
    try {
        waiter = std::thread([wait, own, file] {
            const int error = lockFile(own, LOCK_EX);
            {
                std::lock_guard<std::mutex> lock(wait->mutex);
                if (wait->abandoned && error == 0)
                    lockFile(own, LOCK_UN);
                ::close(own);
                wait->error = error;
                wait->finished = true;
                wait->done.notify_all();
            }
            GivenUpWaits& given = givenUpWaits();
            std::lock_guard<std::mutex> lock(given.mutex);
            const auto found = given.waits.find(file);
            if (found != given.waits.end() && found->second == wait)
                given.waits.erase(found);
        });
    } catch (const std::system_error& failure) {
        ::close(own);
        return failure.code().value() > 0 ? failure.code().value() : EAGAIN;
    }
    waiter.detach();
    std::unique_lock<std::mutex> lock(wait->mutex);
    if (!wait->done.wait_until(lock, deadline, [&] { return wait->finished; })) {
        wait->abandoned = true;
        // Still under the wait's lock, so that its end, which takes it out
        // of the list, comes after.
        GivenUpWaits& given = givenUpWaits();
        std::lock_guard<std::mutex> givenLock(given.mutex);
        given.waits[file] = wait;
        return kNotInTime;
    }
    return wait->error;
}

// The turn files this process made, as the file system shows them: on a
// mount that shows one owner for every file (NFS with all_squash, CIFS with
// uid=, bindfs with --force-user) the owner it shows is not the user, yet the
// file is the user's own.
struct MadeTurns
{
    std::mutex mutex;
    std::set<std::pair<std::pair<dev_t, ino_t>, uid_t>> files;

    void add(const struct stat& info)
    {
        std::lock_guard<std::mutex> lock(mutex);
        files.insert({{info.st_dev, info.st_ino}, info.st_uid});
    }
    bool contains(const struct stat& info)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return files.count({{info.st_dev, info.st_ino}, info.st_uid}) != 0;
    }
};

MadeTurns& madeTurns()
{
    static auto* made = new MadeTurns;
    return *made;
}

QString tr(const char* text)
{
    return QCoreApplication::translate("Settings", text);
}

} // namespace

namespace {

// A set of turn files, by device and inode, that any thread may ask.
class TurnFileSet
{
public:
    bool contains(const TurnFile& file)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mFiles.count(file) != 0;
    }
    void insert(const TurnFile& file)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mFiles.insert(file);
    }
    void erase(const TurnFile& file)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mFiles.erase(file);
    }

private:
    std::mutex mMutex;
    std::set<TurnFile> mFiles;
};

// The turn files this process holds.
TurnFileSet& heldTurns()
{
    static auto* held = new TurnFileSet;
    return *held;
}

TurnFile turnFileOf(int fd)
{
    struct stat info;
    return ::fstat(fd, &info) == 0 ? TurnFile{info.st_dev, info.st_ino} : TurnFile{0, 0};
}

} // namespace

SettingsTurn::~SettingsTurn()
{
    if (mHeld) {
        heldTurns().erase(turnFileOf(mFd.get()));
    }
}

SettingsTurn::Outcome SettingsTurn::noTurn(const QString& cause)
{
    mFd.reset();
    mCause = cause;
    return Outcome::NoTurn;
}

SettingsTurn::Outcome SettingsTurn::take(int folder, const QByteArray& entry, Scope scope, int timeoutMilliseconds)
{
    const QByteArray name = '.' + entry + ".turn";
    struct stat held;
    if (::fstat(folder, &held) != 0)
        return noTurn(causeOf(errno));
    mode_t mode = 0600;
    if (scope == Scope::Shared)
        mode |= ((held.st_mode & S_IWGRP) ? 0060 : 0) | ((held.st_mode & S_IWOTH) ? 0006 : 0);
    // Opening is enough to lock: no byte of the file is read or written.
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    bool made = false;
    for (int tries = 0; tries < 3 && !mFd.valid(); ++tries) {
        mFd.reset(::openat(folder, name.constData(), flags));
        if (mFd.valid() || errno != ENOENT)
            break;
        mFd.reset(::openat(folder, name.constData(), flags | O_CREAT | O_EXCL, mode));
        made = mFd.valid();
        if (!made && errno != EEXIST)
            break;
    }
    if (!mFd.valid()) {
        if (errno == ELOOP)
            return noTurn(tr("A link lies at the name of the settings file's lock (%1), so it was not followed.")
                              .arg(QString::fromLocal8Bit(name)));
        return noTurn(tr("The settings file's lock (%1) could not be opened: %2")
                          .arg(QString::fromLocal8Bit(name), causeOf(errno)));
    }
    struct stat info;
    if (::fstat(mFd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return noTurn(tr("Something other than a plain file lies at the name of the settings file's lock (%1).")
                          .arg(QString::fromLocal8Bit(name)));
    // A turn file this process made is the user's, whatever owner the file
    // system shows for it. So is one that shows the owner of the folder it
    // lies in, who may do as they like with the settings file there anyway:
    // on a mount that shows one owner for every file, that is how another
    // process of the user's finds the turn an earlier one made.
    if (made)
        madeTurns().add(info);
    const bool usersOwnFile =
        info.st_uid == ::geteuid() || info.st_uid == held.st_uid || madeTurns().contains(info);
    if (scope == Scope::UsersOwn && !usersOwnFile)
        return noTurn(tr("The settings file's lock (%1) belongs to another user.").arg(QString::fromLocal8Bit(name)));
    // The umask may have narrowed it, even below the owner's read.
    if (made)
        setOwnFileMode(mFd.get(), mode);
    int error = lockFile(mFd.get(), LOCK_EX | LOCK_NB);
    // A writer that may not wait leaves no waiter in the kernel's queue.
    if (error == EWOULDBLOCK)
        error = timeoutMilliseconds > 0 ? waitForLock(mFd.get(), timeoutMilliseconds) : kNotInTime;
    if (error == 0) {
        heldTurns().insert(turnFileOf(mFd.get()));
        mHeld = true;
        return Outcome::Taken;
    }
    if (error == kNotInTime) {
        mFd.reset();
        mCause = timeoutMilliseconds > 0
            ? QCoreApplication::translate("Settings",
                                          "Another instance of the program kept the settings file busy for more than "
                                          "%n seconds.",
                                          nullptr, timeoutMilliseconds / 1000)
            : fileInUse(QString::fromLocal8Bit(entry));
        return Outcome::Busy;
    }
    // A file system that keeps no locks (some network mounts) gives no turn
    // at all: its own words say so.
    if (error == ENOLCK)
        return noTurn(causeOf(error));
    // A process at its limit of threads cannot wait.
    return noTurn(tr("The settings file's lock could not be taken: %1").arg(causeOf(error)));
}

SettingsTurn::Outcome SettingsTurn::takeFor(const QString& path, Scope scope, int timeoutMilliseconds)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0 || slash == path.size() - 1)
        return noTurn(causeOf(ENOENT));
    const SaveName folderName = resolveSaveName(path.left(slash));
    if (folderName.outcome == SaveName::Outcome::Refused)
        return noTurn(folderName.refusal);
    if (folderName.outcome != SaveName::Outcome::Resolved)
        return noTurn(causeOf(folderName.error));
    const UniqueFd folder(::openat(folderName.folder.get(), folderName.entry.constData(),
                                   O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid())
        return noTurn(causeOf(errno));
    return take(folder.get(), QFile::encodeName(path.mid(slash + 1)), scope, timeoutMilliseconds);
}

namespace {

// The turn files that a writer held for a reader's whole wait, not waited
// for again until a reader finds them free.
TurnFileSet& turnsHeldThroughAReadersWait()
{
    static auto* files = new TurnFileSet;
    return *files;
}

} // namespace

UniqueFd SettingsTurn::readersTurn(int folder, const QByteArray& entry, int timeoutMilliseconds, bool* fileLock)
{
    *fileLock = false;
    const QByteArray name = '.' + entry + ".turn";
    UniqueFd fd(::openat(folder, name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    *fileLock = !fd.valid() && (errno == EACCES || errno == EPERM);
    struct stat info;
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return UniqueFd();
    const TurnFile file{info.st_dev, info.st_ino};
    if (heldTurns().contains(file))
        return UniqueFd();
    const int error = turnsHeldThroughAReadersWait().contains(file) ? lockFile(fd.get(), LOCK_SH | LOCK_NB)
                                              : lockFileWithin(fd.get(), LOCK_SH, timeoutMilliseconds);
    if (error == EWOULDBLOCK)
        turnsHeldThroughAReadersWait().insert(file);
    else
        turnsHeldThroughAReadersWait().erase(file);
    *fileLock = error == EWOULDBLOCK;
    return fd;
}
