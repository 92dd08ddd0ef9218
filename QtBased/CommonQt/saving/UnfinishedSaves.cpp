#include "saving/UnfinishedSaves.h"

#include "saving/Descriptor.h"
#include "saving/FileLock.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

const char kOwnSaveFolderName[] = "Lumisto backups";

namespace {

constexpr char kBackupMark[] = ".lumisto-backup-";
constexpr int kBackupLetters = 6;
constexpr char kRecordSuffix[] = ".original";
// Far longer than any path; a longer record is no record of ours.
constexpr qint64 kMaxRecord = 64 * 1024;

int markLength()
{
    return int(sizeof kBackupMark - 1);
}

// A look that never waits: no pipe, no terminal, no link followed.
constexpr int kLookFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// The user's own folder where it is there and the user's alone; invalid
// otherwise (a folder another user could write is no record of this user's).
UniqueFd ownFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.startsWith(QLatin1Char('/')))
        return UniqueFd();
    const QByteArray path = QFile::encodeName(data + QLatin1Char('/') + QLatin1String(kOwnSaveFolderName));
    UniqueFd folder(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info;
    if (folder.valid() && (::fstat(folder.get(), &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & 077)))
        folder.reset();
    return folder;
}

QString pathIn(int folder, const QByteArray& entry)
{
    return QFile::symLinkTarget(QFile::decodeName(descriptorName(folder))) + QLatin1Char('/')
        + QFile::decodeName(entry);
}

// The backup entry in folder as a leftover: a plain file that no save holds.
// False where it is no such file or a save is still working with it.
bool isLeftover(int folder, const QByteArray& entry, KeptVersion* kept)
{
    const UniqueFd file(::openat(folder, entry.constData(), kLookFlags));
    struct stat info;
    if (!file.valid()) {
        // One the user may not read is told all the same, without the offer.
        if (errno != EACCES || ::fstatat(folder, entry.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(info.st_mode))
            return false;
        kept->readable = false;
        return true;
    }
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    kept->readable = true;
    return lockFile(file.get(), LOCK_SH | LOCK_NB) != EWOULDBLOCK;
}

// The path the record beside a backup in the own folder holds, or an empty one.
QString recordedOriginal(int folder, const QByteArray& backup)
{
    const UniqueFd record(::openat(folder, backupRecordFor(backup).constData(), kLookFlags));
    struct stat info;
    if (!record.valid() || ::fstat(record.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxRecord)
        return QString();
    QByteArray text(int(info.st_size), '\0');
    qint64 done = 0;
    while (done < text.size()) {
        const ssize_t got = ::read(record.get(), text.data() + done, size_t(text.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return QString();
        done += got;
    }
    if (!text.endsWith('\n') || !text.startsWith('/'))
        return QString();
    text.chop(1);
    return text.contains('\n') || text.contains('\0') ? QString() : QFile::decodeName(text);
}

} // namespace

QByteArray backupEntryFor(const QByteArray& entry)
{
    return entry + kBackupMark + randomLetters(kBackupLetters);
}

bool isBackupEntry(const QByteArray& name)
{
    const int tail = markLength() + kBackupLetters;
    return name.size() > tail && name.mid(name.size() - tail, markLength()) == kBackupMark
        && isRandomLetters(name.right(kBackupLetters));
}

bool isBackupEntryOf(const QByteArray& name, const QByteArray& entry)
{
    return name.size() == entry.size() + markLength() + kBackupLetters && name.startsWith(entry)
        && isBackupEntry(name);
}

QByteArray backupRecordFor(const QByteArray& backupEntry)
{
    return backupEntry + kRecordSuffix;
}

QList<KeptVersion> unfinishedSavesOf(const QString& path)
{
    QList<KeptVersion> found;
    // A save writing the file now holds its lock: what lies beside it is its
    // own backup, not a leftover.
    {
        const UniqueFd file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!file.valid() || lockFile(file.get(), LOCK_SH | LOCK_NB) == EWOULDBLOCK)
            return found;
    }
    // Backups are named after the file the kernel reaches, a link's target.
    const QFileInfo real(QFileInfo(path).canonicalFilePath());
    if (real.fileName().isEmpty())
        return found;
    const QByteArray entry = QFile::encodeName(real.fileName());
    const UniqueFd folder(::open(QFile::encodeName(real.absolutePath()).constData(),
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid()) {
        for (const QByteArray& name : entriesOf(folder.get())) {
            KeptVersion kept;
            if (isBackupEntryOf(name, entry) && isLeftover(folder.get(), name, &kept)) {
                kept.backup = pathIn(folder.get(), name);
                kept.original = real.absoluteFilePath();
                found.append(kept);
            }
        }
    }
    for (const KeptVersion& own : unfinishedSavesInOwnFolder()) {
        if (own.original == real.absoluteFilePath())
            found.append(own);
    }
    return found;
}

QList<KeptVersion> unfinishedSavesInOwnFolder()
{
    QList<KeptVersion> found;
    const UniqueFd folder = ownFolder();
    if (!folder.valid())
        return found;
    for (const QByteArray& name : entriesOf(folder.get())) {
        KeptVersion kept;
        if (isBackupEntry(name) && isLeftover(folder.get(), name, &kept)) {
            kept.backup = pathIn(folder.get(), name);
            kept.original = recordedOriginal(folder.get(), name);
            found.append(kept);
        }
    }
    return found;
}
