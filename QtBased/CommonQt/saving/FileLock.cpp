#include "saving/FileLock.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>

namespace {

std::atomic<LockFunctionForTests> gLockFunction{nullptr};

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

SharedFileLock::SharedFileLock(const QString& name, int timeoutMilliseconds)
{
    const QByteArray encoded = QFile::encodeName(name);
    // Opening looks only: no wait on a pipe, no terminal taken over, and
    // nothing written.
    const int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    mFd.reset(::open(encoded.constData(), O_RDWR | flags));
    if (!mFd.valid())
        mFd.reset(::open(encoded.constData(), O_RDONLY | flags));
    mHeld = mFd.valid() && lockFileWithin(mFd.get(), LOCK_SH, timeoutMilliseconds) == 0;
}

bool readAgainOnceWritten(const QString& name, const std::function<bool()>& read)
{
    const SharedFileLock writerDone(name, kWriterWaitMilliseconds);
    return read();
}
