#include "settings/SaveFileChecks.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// The kernel gives up on a chain of links this long; so does the toolkit.
constexpr int kMaxLinkDepth = 128;

QString linkRefusal(const QString& link)
{
    return QCoreApplication::translate("SaveFileChecks",
                                       "%1 is a link that another user put in a shared folder, so it was not followed.")
        .arg(link);
}

bool sameFolder(const QString& a, const QString& b)
{
    struct stat first;
    struct stat second;
    return ::stat(QFile::encodeName(a).constData(), &first) == 0
        && ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev
        && first.st_ino == second.st_ino;
}

// The folder the file open at descriptor lies in, as the kernel names it (an
// unnamed file reads as "#<number> (deleted)" there); empty where that cannot
// be read.
QString folderOfDescriptor(int fd)
{
    if (fd < 0)
        return QString();
    const QString named = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd));
    const int slash = named.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : named.left(qMax(slash, 1));
}

} // namespace

bool mayFollowLink(uid_t linkOwner, uid_t folderOwner, mode_t folderMode, uid_t follower)
{
    const bool shared = (folderMode & S_ISVTX) && (folderMode & S_IWOTH);
    return !shared || linkOwner == follower || linkOwner == folderOwner;
}

QString saveDestination(const QString& path, QString* refusal)
{
    const QString given = QFileInfo(path).absoluteFilePath();
    QString current = given;
    for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
        struct stat link;
        if (::lstat(QFile::encodeName(current).constData(), &link) != 0 || !S_ISLNK(link.st_mode))
            return current;
        const QFileInfo info(current);
        struct stat folder;
        // A folder that cannot be looked at cannot be written either; the
        // save's own open says so.
        if (::stat(QFile::encodeName(info.absolutePath()).constData(), &folder) == 0
            && !mayFollowLink(link.st_uid, folder.st_uid, folder.st_mode, ::geteuid())) {
            if (refusal)
                *refusal = linkRefusal(current);
            return QString();
        }
        current = info.symLinkTarget();
        if (current.isEmpty())
            return given;
    }
    // A loop of links: the name is opened as given, which the kernel refuses.
    return given;
}

GuardedSaveFile::GuardedSaveFile(const QString& name)
    : QSaveFile(name), mGiven(name)
{
}

bool GuardedSaveFile::open(OpenMode mode)
{
    mRefusal.clear();
    mDestination = saveDestination(mGiven, &mRefusal);
    if (mDestination.isEmpty())
        return refuse(mRefusal);
    // The toolkit refuses a read-only file and a folder before it looks at
    // links, in words that name the file as the user gave it.
    const QFileInfo existing(mGiven);
    if (!(existing.exists() && !existing.isWritable()) && !existing.isDir())
        setFileName(mDestination);
    if (!QSaveFile::open(mode))
        return false;
    if (destinationStillSafe())
        return true;
    // Closes the cancelled file and takes its new file away.
    QSaveFile::commit();
    setErrorString(mRefusal);
    return false;
}

bool GuardedSaveFile::destinationStillSafe()
{
    if (!isOpen() || !mRefusal.isEmpty())
        return mRefusal.isEmpty();
    QString refusal;
    if (saveDestination(mGiven, &refusal).isEmpty())
        return refuse(refusal);
    // A link put at the end of the chain between the look above and the
    // toolkit's open was followed by the toolkit; its new file then lies
    // in another folder, where the commit would replace another file.
    const QString folder = folderOfDescriptor(handle());
    if (!folder.isEmpty() && !sameFolder(folder, QFileInfo(mDestination).absolutePath()))
        return refuse(linkRefusal(mDestination));
    return true;
}

bool GuardedSaveFile::refuse(const QString& why)
{
    mRefusal = why;
    if (isOpen())
        cancelWriting();
    setErrorString(why);
    return false;
}

bool writeToSaveFile(QSaveFile& file, const QByteArray& bytes)
{
    return file.write(bytes) == bytes.size();
}

bool commitSaveFile(GuardedSaveFile& file)
{
    // A failed write of a stream or image writer on the device leaves only
    // the device's error behind; a failure of the buffered tail shows only in
    // the flush.
    if (!file.isOpen() || file.error() != QFileDevice::NoError || !file.flush() || !file.destinationStillSafe())
        return false;
    return file.commit();
}

QString saveFileFailure(const GuardedSaveFile& file)
{
    if (!file.refusal().isEmpty())
        return file.refusal();
    const QString reported = file.errorString();
    if (file.error() != QFileDevice::NoError && !reported.isEmpty() && reported != QLatin1String("Unknown error"))
        return reported;
    return shortWriteCause(QFileInfo(file.fileName()).absolutePath());
}

QString withRefusal(const QString& message, const QString& refusal)
{
    return refusal.isEmpty() ? message : message + QLatin1Char('\n') + refusal;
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
