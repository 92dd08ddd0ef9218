#include "settings/SaveFileChecks.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <sys/resource.h>
#include <sys/statvfs.h>

bool writeToSaveFile(QSaveFile& file, const QByteArray& bytes)
{
    return file.write(bytes) == bytes.size();
}

bool commitSaveFile(QSaveFile& file)
{
    // A failed write of a stream or image writer on the device leaves only
    // the device's error behind; a failure of the buffered tail shows only in
    // the flush.
    if (!file.isOpen() || file.error() != QFileDevice::NoError || !file.flush())
        return false;
    return file.commit();
}

QString saveFileFailure(const QSaveFile& file)
{
    const QString reported = file.errorString();
    if (file.error() != QFileDevice::NoError && !reported.isEmpty() && reported != QLatin1String("Unknown error"))
        return reported;
    return shortWriteCause(QFileInfo(file.fileName()).absolutePath());
}

QString shortWriteCause(const QString& folder)
{
    struct statvfs disk;
    if (::statvfs(QFile::encodeName(folder).constData(), &disk) == 0 && disk.f_bavail == 0)
        return QString::fromLocal8Bit(std::strerror(ENOSPC));
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return QString::fromLocal8Bit(std::strerror(EFBIG));
    return QCoreApplication::translate("SaveFileChecks", "The file could not be written whole.");
}
