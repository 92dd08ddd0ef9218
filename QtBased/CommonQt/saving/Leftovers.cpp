#include "saving/Leftovers.h"

#include "saving/Descriptor.h"
#include "saving/FileLock.h"
#include "saving/KeptErrno.h"

#include <QList>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

const char kFolderLockName[] = ".lock";

namespace {

bool isOwn(const struct stat& info)
{
    return info.st_uid == ::geteuid();
}

} // namespace

bool removeTree(int parent, const QByteArray& entry)
{
    const UniqueFd folder(::openat(parent, entry.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid())
        return false;
    const QList<QByteArray> names = entriesOf(folder.get());
    for (const QByteArray& name : names) {
        if (::unlinkat(folder.get(), name.constData(), 0) != 0 && errno == EISDIR)
            removeTree(folder.get(), name);
    }
    return ::unlinkat(parent, entry.constData(), AT_REMOVEDIR) == 0;
}

bool removeIfUnheld(int folder, const QByteArray& entry, Leftover kind)
{
    // A clean-up tells nothing of its own: the lock of an entry that a live
    // process holds (the caller's own new file among them) fails as it
    // should, and errno stays what the caller's failure made it.
    const KeptErrno kept;
    struct stat info;
    if (kind == Leftover::File) {
        // For reading and writing, as a lock on NFS needs; a leftover that a
        // strict umask left with the owner's read alone is locked as it can be.
        const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        UniqueFd file(::openat(folder, entry.constData(), O_RDWR | flags));
        if (!file.valid() && errno == EACCES)
            file.reset(::openat(folder, entry.constData(), O_RDONLY | flags));
        return file.valid() && ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode) && isOwn(info)
            && info.st_nlink == 1 && lockFile(file.get(), LOCK_EX | LOCK_NB) == 0 && sameFile(file.get(), folder, entry)
            && ::unlinkat(folder, entry.constData(), 0) == 0;
    }
    const UniqueFd held(::openat(folder, entry.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!held.valid() || ::fstat(held.get(), &info) != 0 || !S_ISDIR(info.st_mode) || !isOwn(info))
        return false;
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    UniqueFd lock(::openat(held.get(), kFolderLockName, flags));
    const bool made = !lock.valid() && errno == ENOENT
        && (lock.reset(::openat(held.get(), kFolderLockName, flags | O_CREAT | O_EXCL, 0600)), lock.valid());
    if (!lock.valid() || ::fstat(lock.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const int error = lockFile(lock.get(), LOCK_EX | LOCK_NB);
    if (error != 0) {
        // Where no lock can be had at all, the lock file made here goes again.
        if (made && error != EWOULDBLOCK && sameFile(lock.get(), held.get(), kFolderLockName))
            ::unlinkat(held.get(), kFolderLockName, 0);
        return false;
    }
    return sameFile(lock.get(), held.get(), kFolderLockName) && sameFile(held.get(), folder, entry)
        && removeTree(folder, entry);
}
