/*
 * Works on files and folders through open descriptors, which keep leading to the same file when a
 * name changes. Failures come back as false or an empty list. Random names are made and recognised
 * from one alphabet.
 */
#include "saving/Descriptor.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char kRandomLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

} // namespace

QByteArray descriptorName(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

QString entryPath(int folder, const QByteArray& entry)
{
    return QFile::symLinkTarget(QFile::decodeName(descriptorName(folder))) + QLatin1Char('/')
        + QFile::decodeName(entry);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    // other gives up its descriptor before the old one here is closed, so the two objects do not
    // both own it.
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
        // A write that takes nothing sets no errno and could repeat forever, so it ends as a full
        // disk.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool sameFile(int fd, int folder, const QByteArray& name)
{
    // A symbolic link at name is compared as itself: a link to the held file gives false, as does
    // a failed look.
    struct stat held;
    struct stat named;
    return ::fstat(fd, &held) == 0 && ::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && sameFile(held, named);
}

QList<QByteArray> entriesOf(int folder)
{
    QList<QByteArray> names;
    // A fresh open has its own read position, and closedir() closes it, not the caller's
    // descriptor.
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return names;
    DIR* entries = ::fdopendir(listing);
    if (!entries) {
        ::close(listing);
        return names;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(entries);
    return names;
}

QByteArray randomLetters(int count)
{
    QByteArray letters;
    QRandomGenerator* random = QRandomGenerator::system();
    // sizeof counts the closing null: 63 - 1 = 62, so the index runs from 0 to 61.
    for (int i = 0; i < count; ++i)
        letters += kRandomLetters[random->bounded(int(sizeof kRandomLetters - 1))];
    return letters;
}

bool isRandomLetters(const QByteArray& text)
{
    for (const char c : text) {
        // strchr() also finds the closing null, so a null byte is refused first.
        if (c == '\0' || !std::strchr(kRandomLetters, c))
            return false;
    }
    return true;
}
