#include "saving/FileLock.h"

#include "saving/SaveTexts.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

LockedOpen openForReadingUnderLock(const std::function<int()>& open, const std::function<bool(struct stat*)>& lookAtName,
                                   int timeoutMilliseconds, UniqueFd* fd)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (int tries = 0; tries < 4; ++tries) {
        fd->reset(open());
        if (!fd->valid())
            return LockedOpen::Unopened;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const int error = lockForReading(fd->get(), int(std::max<std::chrono::milliseconds::rep>(0, left.count())));
        if (error == EWOULDBLOCK)
            return LockedOpen::Busy;
        // A file system that keeps no locks stops no reader.
        if (error != 0)
            return LockedOpen::Unlocked;
        struct stat opened;
        struct stat named;
        // A name gone meanwhile leaves the file read as it was.
        if (::fstat(fd->get(), &opened) != 0 || !lookAtName(&named) || sameFile(opened, named))
            return LockedOpen::Held;
    }
    return LockedOpen::Held;
}

namespace {

// The processes that hold an exclusive whole-file lock of the file, as the
// kernel lists its locks (device numbers in hexadecimal, the inode in
// decimal; a waiter's line is marked "->").
std::vector<qint64> exclusiveHolders(const struct stat& file)
{
    std::vector<qint64> holders;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return holders;
    const QString inode = QStringLiteral("%1:%2:%3")
                              .arg(major(file.st_dev), 2, 16, QLatin1Char('0'))
                              .arg(minor(file.st_dev), 2, 16, QLatin1Char('0'))
                              .arg(qulonglong(file.st_ino));
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QStringList fields = QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() < 6 || fields.at(1) == QLatin1String("->"))
            continue;
        if (fields.at(3) == QLatin1String("WRITE") && fields.at(5).compare(inode, Qt::CaseInsensitive) == 0)
            holders.push_back(fields.at(4).toLongLong());
    }
    return holders;
}

// Whether the process may be writing the file: it has it open for writing,
// or, where its descriptors cannot be seen (another user's process), its
// user may write the file by its mode. Unknown counts as writing.
bool mayWrite(qint64 pid, const struct stat& file)
{
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    const QDir descriptors(proc + QStringLiteral("/fd"));
    const QStringList entries = descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    bool seen = false;
    for (const QString& entry : entries) {
        struct stat info;
        if (::stat(QFile::encodeName(descriptors.filePath(entry)).constData(), &info) != 0 || !sameFile(info, file))
            continue;
        QFile fdinfo(proc + QStringLiteral("/fdinfo/") + entry);
        if (!fdinfo.open(QIODevice::ReadOnly))
            return true;
        for (const QByteArray& line : fdinfo.readAll().split('\n')) {
            if (!line.startsWith("flags:"))
                continue;
            bool ok = false;
            const int flags = line.mid(6).trimmed().toInt(&ok, 8);
            if (!ok || (flags & O_ACCMODE) != O_RDONLY)
                return true;
            seen = true;
        }
    }
    if (seen)
        return false;
    // Another user's process: judged by its user's rights over the file.
    QFile status(proc + QStringLiteral("/status"));
    if (!status.open(QIODevice::ReadOnly))
        return true;
    qint64 uid = -1;
    QStringList groups;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const QStringList fields = QString::fromLatin1(line).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() >= 3 && fields.at(0) == QLatin1String("Uid:"))
            uid = fields.at(2).toLongLong();
        else if (fields.size() >= 3 && fields.at(0) == QLatin1String("Gid:"))
            groups.append(fields.at(2));
        else if (!fields.isEmpty() && fields.at(0) == QLatin1String("Groups:"))
            groups.append(fields.mid(1));
    }
    if (uid < 0 || uid == 0)
        return true;
    if (uid == qint64(file.st_uid))
        return (file.st_mode & S_IWUSR) != 0;
    if (groups.contains(QString::number(file.st_gid)))
        return (file.st_mode & S_IWGRP) != 0;
    return (file.st_mode & S_IWOTH) != 0;
}

} // namespace

QString busyFileText(const QString& path, const QString& name)
{
    struct stat file;
    if (::stat(QFile::encodeName(path).constData(), &file) != 0)
        return fileBeingSaved(name);
    const std::vector<qint64> holders = exclusiveHolders(file);
    for (const qint64 pid : holders) {
        if (pid <= 0 || mayWrite(pid, file))
            return fileBeingSaved(name);
    }
    return holders.empty() ? fileBeingSaved(name) : fileUsedByAnotherProgram(name);
}
