#include "saving/FileLock.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<LockFunctionForTests> gLockFunction{nullptr};

// The files, as they were when a save held one for a reader's whole wait: by
// device, inode and change time, so that a new file that is given the inode
// of one removed is not taken for it. Never destroyed: a reader may read
// after the program's own statics are gone.
using HeldFile = std::tuple<dev_t, ino_t, time_t, long>;
struct HeldFiles
{
    std::mutex mutex;
    std::set<HeldFile> files;
};

HeldFiles& heldFiles()
{
    static auto* held = new HeldFiles;
    return *held;
}

} // namespace

int lockFile(int fd, int operation)
{
    const LockFunctionForTests function = gLockFunction.load();
    for (;;) {
        if ((function ? function(fd, operation) : ::flock(fd, operation)) == 0)
            return 0;
        if (errno != EINTR)
            return errno;
    }
}

void setLockFunctionForTests(LockFunctionForTests function)
{
    gLockFunction = function;
}

int lockFileWithin(int fd, int operation, int timeoutMilliseconds)
{
    // Asked again at short steps: the wait is bounded, which the kernel's own
    // wait is not, and a writer holds its lock for one write only.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    auto step = std::chrono::milliseconds(1);
    for (;;) {
        const int error = lockFile(fd, operation | LOCK_NB);
        if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline)
            return error;
        std::this_thread::sleep_for(step);
        step = std::min(step * 2, std::chrono::milliseconds(20));
    }
}

int lockForReading(int fd, int timeoutMilliseconds)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return errno;
    const HeldFile file{info.st_dev, info.st_ino, info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
    HeldFiles& held = heldFiles();
    bool heldBefore;
    {
        std::lock_guard<std::mutex> lock(held.mutex);
        heldBefore = held.files.count(file) != 0;
    }
    const int error = lockFileWithin(fd, LOCK_SH, heldBefore ? 0 : timeoutMilliseconds);
    std::lock_guard<std::mutex> lock(held.mutex);
    if (error == EWOULDBLOCK)
        held.files.insert(file);
    else
        held.files.erase(file);
    return error;
}

FileReadLock::FileReadLock(const QString& name, int timeoutMilliseconds)
{
    const QByteArray encoded = QFile::encodeName(name);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    // A name that leads to a new file each time it is locked is a run of
    // saves; the last file opened is read as the lock finds it then.
    for (int tries = 0; tries < 4; ++tries) {
        // Opening looks only: no wait on a pipe, no terminal taken over.
        mFd.reset(::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!mFd.valid()) {
            mError = errno;
            mState = State::Unopened;
            return;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const int error = lockForReading(mFd.get(), int(std::max<std::chrono::milliseconds::rep>(0, left.count())));
        if (error == EWOULDBLOCK) {
            mState = State::Busy;
            return;
        }
        // A file system that keeps no locks stops no reader.
        if (error != 0) {
            mState = State::Unlocked;
            return;
        }
        mState = State::Held;
        struct stat opened;
        struct stat named;
        // A name gone meanwhile leaves the file read as it was.
        if (::fstat(mFd.get(), &opened) != 0 || ::stat(encoded.constData(), &named) != 0 || sameFile(opened, named))
            return;
    }
}

bool FileReadLock::open(QFile& file) const
{
    return readable() && ::lseek(mFd.get(), 0, SEEK_SET) >= 0
        && file.open(mFd.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
}
