#include "saving/FileVersion.h"

#include <QFile>

FileVersion FileVersion::ofOpenFile(int fd)
{
    struct stat info;
    return fd >= 0 && ::fstat(fd, &info) == 0 ? FileVersion(info) : FileVersion();
}

FileVersion FileVersion::ofName(const QString& name)
{
    struct stat info;
    return !name.isEmpty() && ::stat(QFile::encodeName(name).constData(), &info) == 0 ? FileVersion(info)
                                                                                          : FileVersion();
}

bool FileVersion::operator==(const FileVersion& other) const
{
    return device == other.device && inode == other.inode && size == other.size
        && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
        && changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}
