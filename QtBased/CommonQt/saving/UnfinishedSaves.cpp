#include "saving/UnfinishedSaves.h"

#include "saving/AccessList.h"
#include "saving/FileLock.h"
#include "saving/FileVersion.h"
#include "saving/JournalRecord.h"
#include "saving/Leftovers.h"
#include "saving/SaveTexts.h"
#include "saving/WriteInPlace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtDebug>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <pwd.h>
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
// Far longer than the record of any file the program writes in place (its
// pieces' digests are a 256th of the file's length each way); a longer one
// is no record of ours.
constexpr qint64 kMaxRecord = qint64(64) << 20;
constexpr int kMaxMark = 1024;
// A name in the user's own folder leaves room for the backup's mark and
// letters and for the record's suffix.
constexpr int kLongestOwnEntry = 200;
// Journals of one file rolled back in turn, newest first, by one reader: a
// save that wrote into a torn file left a second one (an older program's).
constexpr int kMostRollbacks = 4;

int markLength()
{
    return int(sizeof kBackupMark - 1);
}

int suffixLength()
{
    return int(sizeof kRecordSuffix - 1);
}

// A look that never waits: no pipe, no terminal, no link followed.
constexpr int kLookFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

bool isBackupEntryOf(const QByteArray& name, const QByteArray& entry)
{
    return name.size() == entry.size() + markLength() + kBackupLetters && name.startsWith(entry)
        && isBackupEntry(name);
}

// The backup a record's name belongs to, or empty where name is no record's.
QByteArray backupOfRecord(const QByteArray& name)
{
    if (!name.endsWith(kRecordSuffix))
        return QByteArray();
    const QByteArray backup = name.left(name.size() - suffixLength());
    return isBackupEntry(backup) ? backup : QByteArray();
}

QDateTime modifiedAt(const struct stat& info)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000);
}

// The record beside a backup, with who made it: false where there is none
// (cut short, too long, no record of ours).
bool recordOf(int folder, const QByteArray& backup, JournalRecord* record, uid_t* owner = nullptr)
{
    *record = JournalRecord();
    const UniqueFd file(::openat(folder, backupRecordFor(backup).constData(), kLookFlags));
    struct stat info;
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxRecord)
        return false;
    if (owner)
        *owner = info.st_uid;
    QByteArray text(int(info.st_size), '\0');
    qint64 done = 0;
    while (done < text.size()) {
        const ssize_t got = ::read(file.get(), text.data() + done, size_t(text.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += got;
    }
    return JournalRecord::parse(text, record);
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

// A file being judged, or a backup: its length and, read once when first
// asked, its digest.
class Content
{
public:
    explicit Content(int fd = -1) : mFd(fd)
    {
        struct stat info;
        mSize = fd >= 0 && ::fstat(fd, &info) == 0 ? info.st_size : -1;
    }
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
    int fd() const { return mFd; }
    qint64 size() const { return mSize; }

private:
    int mFd;
    qint64 mSize;
    bool mRead = false;
    QByteArray mDigest;
};

// Whether the record shows the backup as a journal of the file: by the
// file's name beside it (the folder may have been copied or moved with it),
// by its path in the own folder.
bool recordNames(const JournalRecord& record, bool beside, const QString& original)
{
    return !record.original.isEmpty()
        && (beside ? QFileInfo(record.original).fileName() == QFileInfo(original).fileName()
                   : record.original == original);
}

// Whether saver could have written into the file open at file (any
// descriptor) as the kernel decides it, with the saver's groups as the user
// database has them. A member who may only put files into the file's folder
// (a sticky lab folder) can put a record there as well as a backup; only a
// save by someone who may write the file makes its journal. The user's own
// backups are the user's own saves.
bool mayHaveWritten(uid_t saver, int file)
{
    struct stat info;
    return saver == ::geteuid()
        || (::fstat(file, &info) == 0
            && (saver == 0 || AccessList(file, info).grants(saver, groupsOf(saver), AccessList::Write)));
}

// One journal of a file: a backup and a record that names the file.
struct Journal
{
    int folder = -1;
    QByteArray name;
    JournalRecord record;
    UniqueFd backup; // invalid where this user may not read it
    struct stat info {};
    Content backupContent; // where it is readable

    bool readable() const { return backup.valid(); }
    // The backup holds what the record says the file held before the save,
    // by the record's own digest: a backup cut short is no copy of it.
    bool intact() { return record.hasOld() && backupContent.holds(record.oldDigest, record.oldSize); }
    // What the file's content is to this journal.
    TearVerdict judge(Content& content)
    {
        return judgeTear(content.fd(), content.digest(), content.size(), record);
    }
    KeptVersion kept() const
    {
        KeptVersion version;
        version.backup = entryPath(folder, name);
        version.original = record.original;
        version.readable = readable();
        version.saver = info.st_uid;
        version.when = modifiedAt(info);
        version.declined = record.declined;
        return version;
    }
};

// The journal of the backup name in folder for the file original (open at
// file where it lies beside it), into journal: false where there is none (no
// record naming the file, no backup beside its record, a backup of someone
// who may not write the file), or where a save still holds its backup (at
// work with it).
bool openJournal(int folder, const QByteArray& name, bool beside, const QString& original, int file,
                 Journal* journal)
{
    journal->folder = folder;
    journal->name = name;
    uid_t recordOwner = uid_t(-1);
    if (!recordOf(folder, name, &journal->record, &recordOwner) || !recordNames(journal->record, beside, original))
        return false;
    // A record counts only from someone who may write the file, as a backup
    // does: anyone who may put files in its folder could put one there.
    if (beside && !mayHaveWritten(recordOwner, file))
        return false;
    journal->backup.reset(::openat(folder, name.constData(), kLookFlags));
    if (!journal->backup.valid()) {
        // One the user may not read is judged by its record alone.
        if (errno != EACCES || ::fstatat(folder, name.constData(), &journal->info, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(journal->info.st_mode))
            return false;
    } else if (::fstat(journal->backup.get(), &journal->info) != 0 || !S_ISREG(journal->info.st_mode)
               || lockFile(journal->backup.get(), LOCK_SH | LOCK_NB) == EWOULDBLOCK) {
        return false;
    } else {
        journal->backupContent = Content(journal->backup.get());
    }
    // The user's own folder is the user's alone.
    return !beside || mayHaveWritten(journal->info.st_uid, file);
}

// Takes the unheld backup away with its record (the backup open at fd).
void removeBackup(int folder, const QByteArray& name, int fd)
{
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_nlink != 1 || lockFile(fd, LOCK_EX | LOCK_NB) == EWOULDBLOCK
        || !sameFile(fd, folder, name))
        return;
    if (::unlinkat(folder, name.constData(), 0) == 0)
        ::unlinkat(folder, backupRecordFor(name).constData(), 0);
}

// Folders listed for journals, for journalFolderLooks().
std::atomic<int> gFolderLooks{0};

// The journals of the file (original, the entry of folder, open at file)
// beside it and in the user's own folder (own, where valid).
std::vector<Journal> journalsOf(int folder, const QByteArray& entry, const QString& original, int file, int own)
{
    std::vector<Journal> found;
    const auto lookIn = [&](int where, bool beside) {
        ++gFolderLooks;
        for (const QByteArray& name : entriesOf(where)) {
            if (!(beside ? isBackupEntryOf(name, entry) : isBackupEntry(name)))
                continue;
            Journal journal;
            if (openJournal(where, name, beside, original, file, &journal))
                found.push_back(std::move(journal));
        }
    };
    lookIn(folder, true);
    if (own >= 0)
        lookIn(own, false);
    std::stable_sort(found.begin(), found.end(),
                     [](const Journal& a, const Journal& b) { return modifiedAt(a.info) > modifiedAt(b.info); });
    return found;
}

// The mark a save from its saver's own folder left on the file: judged by
// content as a record is, and taken away where the file holds that save's
// old or new content and this user may. Where the saver looks, his own
// backup tells it whole.
void judgeMark(int file, const QString& original, Content& content, QList<KeptVersion>* found)
{
    const Mark mark = markOf(file, kSaveMarkAttribute);
    if (!mark.present)
        return;
    if (content.holds(mark.digests[0], mark.sizes[0]) || content.holds(mark.digests[1], mark.sizes[1])) {
        ::fremovexattr(file, kSaveMarkAttribute);
        return;
    }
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

// Where the file's folder and entry lead, as the kernel resolves the path:
// backups are named after the file a link leads to.
struct FilePlace
{
    UniqueFd folder;
    QByteArray entry;
    QString original;
};

FilePlace placeOf(const QString& path)
{
    FilePlace place;
    const QFileInfo real(QFileInfo(path).canonicalFilePath());
    if (real.fileName().isEmpty())
        return place;
    place.entry = QFile::encodeName(real.fileName());
    place.original = real.absoluteFilePath();
    place.folder.reset(
        ::open(QFile::encodeName(real.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return place;
}

std::mutex gReporterMutex;
JournalReporter gReporter;
// What a reader told once a run: the journals whose old content a reader that
// may not write the file read in its place, and the files not known for a
// journal they could not be met with.
std::set<QString> gToldOnce;

// Tells the words (paths kept unbroken for a box, plain for the log), once a
// run where a key is given.
void report(const std::function<QString(bool unbroken)>& words, const QString& once = QString())
{
    JournalReporter reporter;
    {
        const std::lock_guard<std::mutex> lock(gReporterMutex);
        if (!once.isEmpty() && !gToldOnce.insert(once).second)
            return;
        reporter = gReporter;
    }
    if (reporter)
        reporter(words(true));
    else
        qWarning().noquote() << words(false);
}


// A file's version and the user's own folder's, as a reader looked at them.
using LookedAt = std::array<qint64, 9>;
std::mutex gLookedMutex;
// The versions of files whose look found nothing to meet: the same version
// beside the same own folder is not looked at again. A save that writes into
// the file, or marks it, changes its version; one that only left a journal
// beside it has not touched it yet.
std::set<LookedAt> gLookedWhole;

LookedAt lookedAt(const struct stat& file, int own)
{
    struct stat folder {};
    if (own < 0 || ::fstat(own, &folder) != 0)
        folder = {};
    return {qint64(file.st_dev), qint64(file.st_ino), qint64(file.st_size), qint64(file.st_mtim.tv_sec),
            qint64(file.st_mtim.tv_nsec), qint64(file.st_ctim.tv_sec) * 1000000000 + file.st_ctim.tv_nsec,
            qint64(folder.st_ino), qint64(folder.st_mtim.tv_sec) * 1000000000 + folder.st_mtim.tv_nsec,
            qint64(folder.st_ctim.tv_sec) * 1000000000 + folder.st_ctim.tv_nsec};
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

QByteArray ownFolderEntryFor(const QByteArray& entry)
{
    if (entry.size() <= kLongestOwnEntry)
        return entry;
    int end = kLongestOwnEntry;
    while (end > 0 && (static_cast<unsigned char>(entry.at(end)) & 0xC0) == 0x80)
        --end;
    return entry.left(end);
}

QByteArray saveMarkText(uid_t saver, const QDateTime& when, const QByteArray& newDigest, qint64 newSize,
                        const QByteArray& oldDigest, qint64 oldSize)
{
    return "saver=" + QByteArray::number(saver) + " when=" + QByteArray::number(when.toSecsSinceEpoch()) + ' '
        + contentField("new", newDigest, newSize) + ' ' + contentField("old", oldDigest, oldSize);
}

QList<KeptVersion> unfinishedSavesOf(const QString& path)
{
    QList<KeptVersion> found;
    const FilePlace place = placeOf(path);
    if (!place.folder.valid())
        return found;
    // Judged under the file's lock, shared: no save writes it meanwhile. A
    // save that holds it is writing it now, and what lies beside it is its own.
    const UniqueFd file = openForLock(place.folder.get(), place.entry);
    struct stat info;
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)
        || lockFile(file.get(), LOCK_SH | LOCK_NB) == EWOULDBLOCK)
        return found;
    Content content(file.get());
    const UniqueFd own = usersSaveFolder(OwnFolder::OnlyWhereThere);
    const bool writable = ::faccessat(place.folder.get(), place.entry.constData(), W_OK, AT_EACCESS) == 0;
    for (Journal& journal : journalsOf(place.folder.get(), place.entry, place.original, file.get(), own.get())) {
        const TearVerdict verdict = journal.judge(content);
        // Whole, or a later version: the journal is stale.
        if (verdict != TearVerdict::Torn && verdict != TearVerdict::Unproven) {
            removeBackup(journal.folder, journal.name, journal.backup.get());
            continue;
        }
        // A tear of this save is offered; a journal that cannot prove one
        // is only asked about, with its copy where the record vouches for it.
        KeptVersion kept = journal.kept();
        kept.original = place.original;
        kept.intact = !journal.readable() || journal.intact();
        kept.writable = writable;
        found.append(kept);
    }
    judgeMark(file.get(), place.original, content, &found);
    return newestFirst(found);
}

QList<KeptVersion> backupsInOwnFolder()
{
    QList<KeptVersion> found;
    const UniqueFd folder = usersSaveFolder(OwnFolder::OnlyWhereThere);
    if (!folder.valid())
        return found;
    ++gFolderLooks;
    for (const QByteArray& name : entriesOf(folder.get())) {
        if (!isBackupEntry(name))
            continue;
        Journal journal;
        JournalRecord record;
        if (recordOf(folder.get(), name, &record)
            && openJournal(folder.get(), name, false, record.original, -1, &journal))
            found.append(journal.kept());
    }
    return newestFirst(found);
}

void declineKeptVersion(const KeptVersion& kept)
{
    const UniqueFd folder = usersSaveFolder(OwnFolder::OnlyWhereThere);
    const QByteArray name = QFile::encodeName(QFileInfo(kept.backup).fileName());
    if (!folder.valid() || entryPath(folder.get(), name) != kept.backup)
        return;
    JournalRecord record;
    if (!recordOf(folder.get(), name, &record) || record.declined)
        return;
    record.declined = true;
    // Written beside it and renamed over it: a record is whole or as it was.
    const QByteArray recordName = backupRecordFor(name);
    const QByteArray written = recordName + '-' + randomLetters(kBackupLetters);
    const UniqueFd out(
        ::openat(folder.get(), written.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.valid())
        return;
    if (writeAll(out.get(), record.text()) && ::fsync(out.get()) == 0
        && ::renameat(folder.get(), written.constData(), folder.get(), recordName.constData()) == 0)
        syncFolder(folder.get());
    else
        ::unlinkat(folder.get(), written.constData(), 0);
}

void removeLeftoversOf(int folder, const QByteArray& entry, const QString& shown)
{
    const UniqueFd file(::openat(folder, entry.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    const auto removeIn = [&](int where, bool beside, const QByteArray& named) {
        ++gFolderLooks;
        for (const QByteArray& name : entriesOf(where)) {
            const QByteArray ofRecord = backupOfRecord(name);
            if (!ofRecord.isEmpty()) {
                // A record whose backup went (a clean-up stopped between the two).
                struct stat info;
                JournalRecord record;
                if ((beside ? isBackupEntryOf(ofRecord, entry) : true)
                    && ::fstatat(where, ofRecord.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT
                    && recordOf(where, ofRecord, &record) && recordNames(record, beside, shown))
                    ::unlinkat(where, name.constData(), 0);
                continue;
            }
            if (!(beside ? isBackupEntryOf(name, entry) : isBackupEntry(name)))
                continue;
            Journal journal;
            JournalRecord record;
            if (openJournal(where, name, beside, shown, file.get(), &journal)) {
                removeBackup(where, name, journal.backup.get());
            } else if (!recordOf(where, name, &record) && isBackupEntryOf(name, named)) {
                // The user's own backup of a save stopped before its record
                // was synced: no journal, and nobody else's to take away.
                removeIfUnheld(where, name, Leftover::File);
            }
        }
    };
    removeIn(folder, true, entry);
    const UniqueFd own = usersSaveFolder(OwnFolder::OnlyWhereThere);
    if (own.valid())
        removeIn(own.get(), false, ownFolderEntryFor(entry));
}

namespace {

// What a reader of a file that is not a document does with the mark of a
// save from its saver's own folder (see markFile()), once the journals it
// can reach are met: nothing where there is none or the file holds that
// save's old or new content (the mark then goes, where this user may take it
// away), nor where the save was this user's own, whose journal was met;
// otherwise the file is not known, and the user is told once who keeps what
// it held before.
bool markLeavesFileUnknown(int file, const QString& original, bool ownFolderThere)
{
    const Mark mark = markOf(file, kSaveMarkAttribute);
    if (!mark.present)
        return false;
    Content content(file);
    if (content.holds(mark.digests[0], mark.sizes[0]) || content.holds(mark.digests[1], mark.sizes[1])
        || (mark.saver == ::geteuid() && ownFolderThere)) {
        ::fremovexattr(file, kSaveMarkAttribute);
        return false;
    }
    const QString saver = loginNameOf(mark.saver);
    const QDateTime when = QDateTime::fromSecsSinceEpoch(mark.when);
    report([&](bool unbroken) { return keptElsewhereText(original, saver, when, unbroken); },
           QStringLiteral("mark ") + original + QLatin1Char(' ') + QString::number(mark.when));
    return true;
}

} // namespace

MetJournal meetJournal(int folder, const QByteArray& entry, int file, bool lockHeld)
{
    MetJournal met;
    struct stat read;
    if (::fstat(file, &read) != 0 || !S_ISREG(read.st_mode) || !sameFile(file, folder, entry))
        return met;
    const QString original = entryPath(folder, entry);
    const UniqueFd own = usersSaveFolder(OwnFolder::OnlyWhereThere);
    const LookedAt looked = lookedAt(read, own.get());
    {
        const std::lock_guard<std::mutex> lock(gLookedMutex);
        if (gLookedWhole.count(looked) != 0)
            return met;
    }
    // The file open for writing, under its exclusive lock, once a torn file is found.
    UniqueFd writer;
    KeptVersion readInstead;
    for (int round = 0; round < 2 * kMostRollbacks; ++round) {
        Content content(writer.valid() ? writer.get() : file);
        std::vector<Journal> journals = journalsOf(folder, entry, original, file, own.get());
        // The newest journal that holds the file torn, or cannot tell.
        Journal* open = nullptr;
        TearVerdict verdict = TearVerdict::Old;
        for (Journal& journal : journals) {
            const TearVerdict judged = journal.judge(content);
            if (judged != TearVerdict::Torn && judged != TearVerdict::Unproven) {
                // Whole, or a later version: never offered or put back.
                removeBackup(journal.folder, journal.name, journal.backup.get());
            } else if (!open) {
                open = &journal;
                verdict = judged;
            }
        }
        if (!open)
            break;
        // A tear this reader cannot undo from the journal, or a journal that
        // cannot tell a tear from a later version: the file is not known.
        if (verdict == TearVerdict::Unproven || !open->readable() || !open->intact()) {
            const KeptVersion kept = open->kept();
            const QString saver = loginNameOf(kept.saver);
            const JournalUnusable why = verdict == TearVerdict::Unproven ? JournalUnusable::Unproven
                : !open->readable()                                     ? JournalUnusable::Unreadable
                                                                        : JournalUnusable::Damaged;
            report([&](bool unbroken) { return unusableJournalText(original, saver, kept.when, kept.backup, why, unbroken); },
                   QStringLiteral("journal ") + kept.backup);
            met.met = JournalMet::NotKnown;
            break;
        }
        if (!writer.valid()) {
            writer.reset(::openat(folder, entry.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            struct stat opened;
            if (!writer.valid() || ::fstat(writer.get(), &opened) != 0 || !sameFile(opened, read)) {
                writer.reset();
                readInstead = open->kept();
                met.kept.reset(::fcntl(open->backup.get(), F_DUPFD_CLOEXEC, 0));
                break;
            }
            // The exclusive lock, which no reader holding the shared one lets
            // be taken: this reader's own goes first.
            if (lockHeld)
                lockFile(file, LOCK_UN);
            if (lockFileWithin(writer.get(), LOCK_EX, kReaderWaitMilliseconds) == EWOULDBLOCK
                || !sameFile(writer.get(), folder, entry)) {
                met.met = JournalMet::Busy;
                return met;
            }
            // Judged again under the exclusive lock: another reader may have
            // put it back meanwhile.
            continue;
        }
        if (!putBack(writer.get(), open->backup.get(), open->record.oldSize)) {
            // The journal stays for the next reader; this one reads the old content.
            readInstead = open->kept();
            met.kept.reset(::fcntl(open->backup.get(), F_DUPFD_CLOEXEC, 0));
            break;
        }
        ::fremovexattr(writer.get(), kSaveMarkAttribute);
        const KeptVersion put = open->kept();
        removeBackup(open->folder, open->name, open->backup.get());
        met.met = JournalMet::RolledBack;
        const QString saver = loginNameOf(put.saver);
        report([&](bool unbroken) { return rolledBackText(original, saver, put.when, unbroken); });
    }
    if (met.kept.valid()) {
        met.met = JournalMet::ReadKept;
        met.keptName = readInstead.backup;
        const QString saver = loginNameOf(readInstead.saver);
        const QString owner = loginNameOf(read.st_uid);
        report([&](bool unbroken) {
            return readKeptText(original, saver, readInstead.when, readInstead.backup, owner, unbroken);
        }, QStringLiteral("kept ") + readInstead.backup);
    }
    if (met.met == JournalMet::None || met.met == JournalMet::RolledBack) {
        if (markLeavesFileUnknown(writer.valid() ? writer.get() : file, original, own.valid())) {
            met.met = JournalMet::NotKnown;
        } else if (met.met == JournalMet::None) {
            const std::lock_guard<std::mutex> lock(gLookedMutex);
            gLookedWhole.insert(looked);
        }
    }
    if (writer.valid()) {
        writer.reset();
        if (lockHeld && lockFileWithin(file, LOCK_SH, kReaderWaitMilliseconds) == EWOULDBLOCK) {
            met.met = JournalMet::Busy;
            met.kept.reset();
        }
    }
    return met;
}

MetJournal meetJournalOf(const QString& path, int file, bool lockHeld)
{
    const FilePlace place = placeOf(path);
    return place.folder.valid() ? meetJournal(place.folder.get(), place.entry, file, lockHeld) : MetJournal();
}

int journalFolderLooks()
{
    return gFolderLooks.load();
}

void setJournalReporter(JournalReporter reporter)
{
    const std::lock_guard<std::mutex> lock(gReporterMutex);
    gReporter = std::move(reporter);
}

QString loginNameOf(uid_t user)
{
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(user, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(user);
}
