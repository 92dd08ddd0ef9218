#include "saving/FolderMedium.h"

#include <QFile>
#include <QFileInfo>

#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace {

bool lookAt(const QByteArray& path, struct statx* info)
{
    return ::statx(AT_FDCWD, path.constData(), 0, STATX_BASIC_STATS, info) == 0;
}

bool isMountRoot(const struct statx& info)
{
    return (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (info.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

bool sameDevice(const struct statx& a, const struct statx& b)
{
    return a.stx_dev_major == b.stx_dev_major && a.stx_dev_minor == b.stx_dev_minor;
}

} // namespace

FolderMedium FolderMedium::of(const QString& folder)
{
    if (folder.isEmpty())
        return FolderMedium();
    char* resolved = ::realpath(QFile::encodeName(folder).constData(), nullptr);
    if (!resolved)
        return FolderMedium();
    QByteArray path(resolved);
    std::free(resolved);
    struct statfs system;
    struct statx here;
    if (::statfs(path.constData(), &system) != 0 || !lookAt(path, &here))
        return FolderMedium();
    // Up to the root of the mount: the kernel marks it, and where it does not
    // (older kernels) the folder above lies on another device. A bind mount
    // of a folder of the same disk shows only in the mark.
    while (path != "/" && !isMountRoot(here)) {
        const int slash = path.lastIndexOf('/');
        const QByteArray parent = slash > 0 ? path.left(slash) : QByteArray("/");
        struct statx above;
        if (!lookAt(parent, &above))
            return FolderMedium();
        if (!sameDevice(above, here))
            break;
        path = parent;
        here = above;
    }
    FolderMedium medium;
    medium.mountPoint = path;
    medium.type = long(system.f_type);
    return medium;
}

FolderMedium FolderMedium::ofFileIn(const QString& file)
{
    return file.isEmpty() ? FolderMedium() : of(QFileInfo(file).absolutePath());
}
