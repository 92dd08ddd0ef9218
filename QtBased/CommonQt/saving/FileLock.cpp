#include "saving/FileLock.h"

#include <atomic>
#include <cerrno>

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
