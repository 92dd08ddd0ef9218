#include "saving/Descriptor.h"

#include <cerrno>

#include <unistd.h>

QByteArray descriptorName(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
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

bool writeAll(int fd, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}
