#include "saving/UnfinishedSaves.h"

#include "saving/FileLock.h"
#include "saving/FileVersion.h"
#include "saving/WriteInPlace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

const char kOwnSaveFolderName[] = "Lumisto backups";
const char kSaveMarkAttribute[] = "user.lumisto.unfinished-save";
const char kWholeSaveAttribute[] = "user.lumisto.whole-save";

namespace {

constexpr char kBackupMark[] = ".lumisto-backup-";
constexpr int kBackupLetters = 6;
constexpr char kRecordSuffix[] = ".original";
// Far longer than any path; a longer record is no record of ours.
constexpr qint64 kMaxRecord = 64 * 1024;
constexpr int kMaxMark = 1024;

int markLength()
{
    return int(sizeof kBackupMark - 1);
}

// A look that never waits: no pipe, no terminal, no link followed.
constexpr int kLookFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

bool isBackupEntryOf(const QByteArray& name, const QByteArray& entry)
{
    return name.size() == entry.size() + markLength() + kBackupLetters && name.startsWith(entry)
        && isBackupEntry(name);
}

// What a record says: the file, and what the save was about to write into it
// (unknown in a record of an older form, which names the file only).
struct Record
{
    QString original;
    QByteArray newDigest;
    qint64 newSize = -1;
    ino_t inode = 0; // of the file written into; 0 where not recorded
};

Record recordOf(int folder, const QByteArray& backup)
{
    Record record;
    const UniqueFd file(::openat(folder, backupRecordFor(backup).constData(), kLookFlags));
    struct stat info;
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxRecord)
        return record;
    QByteArray text(int(info.st_size), '\0');
    qint64 done = 0;
    while (done < text.size()) {
        const ssize_t got = ::read(file.get(), text.data() + done, size_t(text.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return record;
        done += got;
    }
    if (!text.endsWith('\n') || !text.startsWith('/') || text.contains('\0'))
        return record;
    const QList<QByteArray> lines = text.left(text.size() - 1).split('\n');
    if (lines.size() > 2)
        return record;
    record.original = QFile::decodeName(lines[0]);
    const QList<QByteArray> written = lines.size() == 2 ? lines[1].split(' ') : QList<QByteArray>();
    bool sized = false;
    if (written.size() == 4 && written[0] == "new") {
        record.newDigest = QByteArray::fromHex(written[1]);
        record.newSize = written[2].toLongLong(&sized);
        bool numbered = false;
        record.inode = ino_t(written[3].toULongLong(&numbered));
        if (!sized || !numbered || record.newDigest.isEmpty())
            record = Record{record.original, QByteArray(), -1, 0};
    }
    return record;
}

// What a mark on a file says: who saved and when, and the digests and lengths
// of what the save wrote ("new") and of what the file held before ("old").
struct Mark
{
    bool present = false;
    uid_t saver = uid_t(-1);
    qint64 when = -1;
    QByteArray digests[2]; // new, old
    qint64 sizes[2] = {-1, -1};
};

Mark markOf(int file, const char* attribute)
{
    Mark mark;
    char value[kMaxMark];
    const ssize_t length = ::fgetxattr(file, attribute, value, sizeof value);
    if (length <= 0)
        return mark;
    mark.present = true;
    for (const QByteArray& field : QByteArray(value, int(length)).split(' ')) {
        const int equals = field.indexOf('=');
        const QByteArray key = field.left(equals);
        const QByteArray text = field.mid(equals + 1);
        if (key == "saver")
            mark.saver = uid_t(text.toUInt());
        else if (key == "when")
            mark.when = text.toLongLong();
        else if (key == "new" || key == "old") {
            const QList<QByteArray> parts = text.split(':');
            if (parts.size() == 2) {
                mark.digests[key == "old"] = QByteArray::fromHex(parts[0]);
                mark.sizes[key == "old"] = parts[1].toLongLong();
            }
        }
    }
    return mark;
}

QByteArray contentField(const char* key, const QByteArray& digest, qint64 size)
{
    return key + ('=' + digest.toHex()) + ':' + QByteArray::number(size);
}

// The file being judged: its length and, read once when first asked, its digest.
class Content
{
public:
    explicit Content(int fd) : mFd(fd)
    {
        struct stat info;
        const bool seen = ::fstat(fd, &info) == 0;
        mSize = seen ? info.st_size : -1;
        mInode = seen ? info.st_ino : 0;
    }
    qint64 size() const { return mSize; }
    // Another file than the one recorded: one renamed over it since.
    bool replaces(ino_t recorded) const { return recorded != 0 && mInode != 0 && recorded != mInode; }
    const QByteArray& digest()
    {
        if (!mRead)
            mDigest = ContentDigest::ofFile(mFd);
        mRead = true;
        return mDigest;
    }
    bool holds(const QByteArray& digest, qint64 size)
    {
        return !digest.isEmpty() && size == mSize && digest == this->digest();
    }
    // It holds exactly what a whole save put there: whole, whatever a save
    // before or after that one recorded.
    bool markedWhole()
    {
        const Mark whole = markOf(mFd, kWholeSaveAttribute);
        return holds(whole.digests[0], whole.sizes[0]);
    }

private:
    int mFd;
    qint64 mSize;
    ino_t mInode;
    bool mRead = false;
    QByteArray mDigest;
};

// Takes the unheld backup away with its record (the backup open at fd).
void removeBackup(int folder, const QByteArray& name, int fd)
{
    struct stat info;
    if (::fstat(fd, &info) != 0 || info.st_nlink != 1 || lockFile(fd, LOCK_EX | LOCK_NB) == EWOULDBLOCK
        || !sameFile(fd, folder, name))
        return;
    if (::unlinkat(folder, name.constData(), 0) == 0)
        ::unlinkat(folder, backupRecordFor(name).constData(), 0);
}

// Whether the record shows the backup as this program's of the file: by the
// file's name beside it, by its path in the own folder.
bool recordNames(const Record& record, bool beside, const QString& original)
{
    return !record.original.isEmpty()
        && (beside ? QFileInfo(record.original).fileName() == QFileInfo(original).fileName()
                   : record.original == original);
}

// Judges the backup name in folder of the file whose content is given: a
// torn file's is added to found; a whole file's goes where its record shows
// it as this program's backup of the file.
void judge(int folder, const QByteArray& name, bool beside, const QString& original, Content& content,
           QList<KeptVersion>* found)
{
    KeptVersion kept;
    kept.backup = entryPath(folder, name);
    kept.original = original;
    struct stat info;
    const UniqueFd backup(::openat(folder, name.constData(), kLookFlags));
    if (!backup.valid()) {
        // One the user may not read cannot be judged: told all the same, without the offer.
        if (errno != EACCES || ::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(info.st_mode))
            return;
        kept.readable = false;
    } else {
        // A save that holds its backup is still at work with it.
        if (::fstat(backup.get(), &info) != 0 || !S_ISREG(info.st_mode)
            || lockFile(backup.get(), LOCK_SH | LOCK_NB) == EWOULDBLOCK)
            return;
        const Record record = recordOf(folder, name);
        if (!beside && record.original != original)
            return;
        const bool finished = content.replaces(record.inode) || content.holds(record.newDigest, record.newSize)
            || content.markedWhole();
        const bool neverBegan = !finished && content.holds(ContentDigest::ofFile(backup.get()), info.st_size);
        if (finished || neverBegan) {
            if (recordNames(record, beside, original))
                removeBackup(folder, name, backup.get());
            return;
        }
    }
    kept.saver = info.st_uid;
    kept.when = QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000);
    found->append(kept);
}

// The mark a save from its saver's own folder left on the file: judged as a
// record is, and taken away where the file is whole and this user may.
void judgeMark(int file, const QString& original, Content& content, QList<KeptVersion>* found)
{
    const Mark mark = markOf(file, kSaveMarkAttribute);
    if (!mark.present)
        return;
    if (content.holds(mark.digests[0], mark.sizes[0]) || content.holds(mark.digests[1], mark.sizes[1])
        || content.markedWhole()) {
        ::fremovexattr(file, kSaveMarkAttribute);
        return;
    }
    // Where the saver looks, his own backup tells it whole.
    for (const KeptVersion& kept : *found) {
        if (kept.saver == mark.saver)
            return;
    }
    KeptVersion kept;
    kept.original = original;
    kept.readable = false;
    kept.saver = mark.saver;
    kept.when = QDateTime::fromSecsSinceEpoch(mark.when);
    found->append(kept);
}

QList<KeptVersion> newestFirst(QList<KeptVersion> kept)
{
    std::stable_sort(kept.begin(), kept.end(),
                     [](const KeptVersion& a, const KeptVersion& b) { return a.when > b.when; });
    return kept;
}

} // namespace

UniqueFd usersSaveFolder(OwnFolder how)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.startsWith(QLatin1Char('/'))) {
        errno = ENOENT;
        return UniqueFd();
    }
    // The toolkit keeps no cause; the last folder's own making tells it.
    if (how == OwnFolder::MadeWhereMissing && !QDir().mkpath(data)) {
        if (::mkdir(QFile::encodeName(data).constData(), 0700) == 0 || errno == EEXIST)
            errno = EACCES;
        return UniqueFd();
    }
    const QByteArray path = QFile::encodeName(data + QLatin1Char('/') + QLatin1String(kOwnSaveFolderName));
    if (how == OwnFolder::MadeWhereMissing && ::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return UniqueFd();
    UniqueFd folder(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info;
    if (folder.valid() && (::fstat(folder.get(), &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & 077))) {
        errno = EACCES;
        folder.reset();
    }
    return folder;
}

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

QByteArray backupRecordFor(const QByteArray& backupEntry)
{
    return backupEntry + kRecordSuffix;
}

QByteArray backupRecordText(const QString& original, const QByteArray& newDigest, qint64 newSize, ino_t inode)
{
    return QFile::encodeName(original) + "\nnew " + newDigest.toHex() + ' ' + QByteArray::number(newSize) + ' '
        + QByteArray::number(quint64(inode)) + '\n';
}

QByteArray saveMarkText(uid_t saver, const QDateTime& when, const QByteArray& newDigest, qint64 newSize,
                        const QByteArray& oldDigest, qint64 oldSize)
{
    return "saver=" + QByteArray::number(saver) + " when=" + QByteArray::number(when.toSecsSinceEpoch()) + ' '
        + contentField("new", newDigest, newSize) + ' ' + contentField("old", oldDigest, oldSize);
}

void markWholeSave(int fd, const QByteArray& digest)
{
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return;
    const QByteArray mark = contentField("new", digest, info.st_size);
    if (!digest.isEmpty())
        ::fsetxattr(fd, kWholeSaveAttribute, mark.constData(), size_t(mark.size()), 0);
}

QList<KeptVersion> unfinishedSavesOf(const QString& path)
{
    QList<KeptVersion> found;
    // Backups are named after the file the kernel reaches, a link's target.
    const QFileInfo real(QFileInfo(path).canonicalFilePath());
    if (real.fileName().isEmpty())
        return found;
    const QByteArray entry = QFile::encodeName(real.fileName());
    const UniqueFd folder(
        ::open(QFile::encodeName(real.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return found;
    // Judged under the file's lock, shared: no save writes it meanwhile. A
    // save that holds it is writing it now, and what lies beside it is its own.
    const UniqueFd file = openForLock(folder.get(), entry);
    struct stat info;
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)
        || lockFile(file.get(), LOCK_SH | LOCK_NB) == EWOULDBLOCK)
        return found;
    Content content(file.get());
    const QString original = real.absoluteFilePath();
    for (const QByteArray& name : entriesOf(folder.get())) {
        if (isBackupEntryOf(name, entry))
            judge(folder.get(), name, true, original, content, &found);
    }
    const UniqueFd own = usersSaveFolder(OwnFolder::OnlyWhereThere);
    if (own.valid()) {
        for (const QByteArray& name : entriesOf(own.get())) {
            if (isBackupEntry(name))
                judge(own.get(), name, false, original, content, &found);
        }
    }
    judgeMark(file.get(), original, content, &found);
    return newestFirst(found);
}

QList<KeptVersion> backupsInOwnFolder()
{
    QList<KeptVersion> found;
    const UniqueFd folder = usersSaveFolder(OwnFolder::OnlyWhereThere);
    if (!folder.valid())
        return found;
    for (const QByteArray& name : entriesOf(folder.get())) {
        const UniqueFd backup(isBackupEntry(name) ? ::openat(folder.get(), name.constData(), kLookFlags) : -1);
        struct stat info;
        if (!backup.valid() || ::fstat(backup.get(), &info) != 0 || !S_ISREG(info.st_mode)
            || lockFile(backup.get(), LOCK_SH | LOCK_NB) == EWOULDBLOCK)
            continue;
        KeptVersion kept;
        kept.backup = entryPath(folder.get(), name);
        kept.original = recordOf(folder.get(), name).original;
        kept.saver = info.st_uid;
        kept.when = QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000);
        found.append(kept);
    }
    return newestFirst(found);
}

void removeLeftoversOf(int folder, const QByteArray& entry, const QString& shown)
{
    const auto removeIn = [&](int where, bool beside) {
        for (const QByteArray& name : entriesOf(where)) {
            if (!(beside ? isBackupEntryOf(name, entry) : isBackupEntry(name))
                || !recordNames(recordOf(where, name), beside, shown))
                continue;
            const UniqueFd backup(::openat(where, name.constData(), kLookFlags));
            if (backup.valid())
                removeBackup(where, name, backup.get());
        }
    };
    removeIn(folder, true);
    const UniqueFd own = usersSaveFolder(OwnFolder::OnlyWhereThere);
    if (own.valid())
        removeIn(own.get(), false);
}
