#include "settings/Settings.h"

#include "settings/DataFolders.h"
#include "saving/SafeSave.h"
#include "saving/GuardedSaveFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QSysInfo>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

const char kSettingsOrganizationName[] = "Varnel";
const char kSettingsApplicationName[] = "Lumisto";

namespace {

QVariant readValue(const QSettings& store, const QString& group, const QString& key)
{
    // value() is const, but groups are state of the object; a copy of the key
    // path does the same without entering and leaving the group.
    return store.value(group + QLatin1Char('/') + key, QVariant());
}

void writeValue(QSettings& store, const QString& group, const QString& key, const QVariant& value)
{
    store.beginGroup(group);
    store.setValue(key, value);
    store.endGroup();
}

std::mutex gReporterMutex;
Settings::WriteFailureReporter gReporter;
std::atomic<bool> gReported{false};

void reportWriteFailure(const QString& file)
{
    const QString message =
        QCoreApplication::translate("Settings", "The settings could not be saved to '%1'. "
                                                "The settings file was left as it was.")
            .arg(file);
    // Every failure is logged; the user hears of the first one only, since
    // every later settings object would fail the same way.
    qWarning("%s", qPrintable(message));
    if (gReported.exchange(true))
        return;
    Settings::WriteFailureReporter reporter;
    {
        std::lock_guard<std::mutex> lock(gReporterMutex);
        reporter = gReporter;
    }
    if (reporter)
        reporter(message);
}

bool sameValue(const QVariant& stored, const QVariant& written)
{
    if (stored == written)
        return true;
    // An empty list is written as no value.
    if (!written.isValid())
        return !stored.isValid() || stored.toStringList().isEmpty();
    // An integer or a flag set in this run reads back as its text.
    return stored.isValid() && written.isValid() && written.userType() == QMetaType::QString
        && stored.toString() == written.toString();
}

// Whether the file at `alias` (another name of the store's file, new to this
// process, so that the toolkit's cache of parsed files cannot answer for it)
// holds exactly the store's keys and values.
bool fileHoldsStore(QSettings& store, const QString& alias)
{
    const bool fallbacks = store.fallbacksEnabled();
    store.setFallbacksEnabled(false);
    const QStringList keys = store.allKeys();
    QSettings written(alias, QSettings::IniFormat);
    bool same = written.status() == QSettings::NoError && written.allKeys().size() == keys.size();
    for (int i = 0; same && i < keys.size(); ++i)
        same = sameValue(store.value(keys[i]), written.value(keys[i]));
    store.setFallbacksEnabled(fallbacks);
    return same;
}

std::atomic<quint64> gFileWrites{0};

// The bits a data file may have (the umask narrows them further).
constexpr mode_t kDataFileMode = 0664;

// A store the event loop leaves alone. The toolkit writes a changed settings
// object from the event loop of its thread; that write would bypass the checks
// below and, within a transaction, reach the disk before the command ends.
// The store is written when its settings object or transaction ends.
class Store : public QSettings
{
public:
    using QSettings::QSettings;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            return true;
        return QSettings::event(event);
    }
};

// One version of a file on disk. The change time belongs to it because nobody
// can set it: an edit in place that keeps the size and puts the old time
// stamp back still reads as a change.
struct FileVersion
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {};
    struct timespec changed {};

    explicit FileVersion(const struct stat& info)
        : device(info.st_dev), inode(info.st_ino), size(info.st_size), modified(info.st_mtim), changed(info.st_ctim)
    {
    }
    FileVersion() = default;

    bool operator==(const FileVersion& other) const
    {
        return device == other.device && inode == other.inode && size == other.size
            && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
            && changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
    bool operator!=(const FileVersion& other) const { return !(*this == other); }
};

// Time stamps of files handed to the toolkit count from here (September
// 2001, long before any settings file of this program was written): the
// toolkit keeps the parsed content of every settings file it read and trusts
// it again while the file's size and time stamp look the same, so each such
// file gets a stamp that no file had before.
constexpr time_t kFirstStamp = 1000000000;

// The turn of one process at writing one settings file: a lock on a file
// beside the settings file's name, which only those who may write the
// settings can open (for the user's own settings, the user alone), so that
// nobody else can hold it. The kernel lets it go when the process ends,
// however it ends, and taking it writes nothing to the disk.
class WriteTurn
{
public:
    enum Result { Taken, Busy, NoTurn };

    Result take(const QString& file, bool usersOwn, int timeoutMilliseconds)
    {
        const int slash = file.lastIndexOf(QLatin1Char('/'));
        const SaveName name =
            resolveSaveName(file.left(slash + 1) + QLatin1Char('.') + file.mid(slash + 1) + QStringLiteral(".turn"));
        struct stat folder;
        if (name.outcome != SaveName::Outcome::Resolved || ::fstat(name.folder.get(), &folder) != 0)
            return NoTurn;
        // Opening is enough to lock: the file is as open as the folder is to writers.
        mode_t mode = 0600;
        if (!usersOwn)
            mode |= ((folder.st_mode & S_IWGRP) ? 0060 : 0) | ((folder.st_mode & S_IWOTH) ? 0006 : 0);
        mFd.reset(::openat(name.folder.get(), name.entry.constData(),
                           O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode));
        struct stat info;
        if (!mFd.valid() || ::fstat(mFd.get(), &info) != 0 || !S_ISREG(info.st_mode))
            return NoTurn;
        if (info.st_uid == ::geteuid()) {
            // Also where the umask took the owner's read, or another mode was given before.
            if ((info.st_mode & 07777) != mode)
                setOwnFileMode(mFd.get(), mode);
        } else if (usersOwn) {
            return NoTurn;
        }
        QElapsedTimer waited;
        waited.start();
        int pause = 1;
        for (;;) {
            if (::flock(mFd.get(), LOCK_EX | LOCK_NB) == 0)
                return Taken;
            if (errno == EINTR)
                continue;
            // Some network file systems lock nothing.
            if (errno != EWOULDBLOCK)
                return NoTurn;
            if (waited.elapsed() >= timeoutMilliseconds)
                return Busy;
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
            pause = std::min(pause * 2, 100);
        }
    }

private:
    UniqueFd mFd; // closing it lets the lock go
};

// How long a write waits for another process of the user to finish its own.
constexpr int kTurnTimeoutMilliseconds = 10000;

// Earlier versions kept the old settings file under a second name while a
// flush ran, and checked the new one under another; a process killed in the
// middle left them beside the file.
const char kKeptInfix[] = ".keep.";
const char kCheckInfix[] = ".check.";

// Takes away the second names a killed flush left. The caller holds the
// file's turn, so no flush of a live process is using them; the names of
// processes that still run are left all the same, in case one of them (an
// earlier version) writes without the turn.
void removeStaleSecondNames(const QString& file)
{
    const QFileInfo info(file);
    const QString base = info.fileName();
    QDir folder(info.absolutePath());
    const QStringList names = folder.entryList(
        {base + QLatin1String(kKeptInfix) + QLatin1Char('*'), base + QLatin1String(kCheckInfix) + QLatin1Char('*')},
        QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        bool number = false;
        const qint64 pid = name.midRef(dot + 1).toLongLong(&number);
        if (!number || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
            continue;
        if (pid == ::getpid() || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH))
            ::unlink(QFile::encodeName(folder.filePath(name)).constData());
    }
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The whole content of the open file, or false when it could not be read.
bool readAll(int fd, QByteArray* bytes)
{
    bytes->clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        bytes->append(buffer, int(n));
    }
}

// Opens the folder entry in parent as a folder of this user's alone, giving
// it 0700 where a umask left less. Invalid when it is anything else.
UniqueFd privateFolderAt(int parent, const QByteArray& entry)
{
    UniqueFd folder(::openat(parent, entry.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info;
    if (!folder.valid() || ::fstat(folder.get(), &info) != 0 || info.st_uid != ::geteuid())
        return UniqueFd();
    // (A descriptor opened for no access takes a mode through its name in /proc.)
    if ((info.st_mode & 0777) != 0700
        && (::chmod(descriptorName(folder.get()).constData(), 0700) != 0 || ::fstat(folder.get(), &info) != 0
            || (info.st_mode & 0777) != 0700))
        return UniqueFd();
    return folder;
}

// Makes (where missing) and opens the folder entry in parent as above.
UniqueFd privateSubfolder(int parent, const QByteArray& entry)
{
    if (::mkdirat(parent, entry.constData(), 0700) != 0 && errno != EEXIST)
        return UniqueFd();
    return privateFolderAt(parent, entry);
}

// The name of this machine as it goes into the names of folders of copies:
// a home shared between machines holds those of processes elsewhere, which
// the process numbers here say nothing about.
QByteArray machineTag()
{
    static const QByteArray tag = [] {
        QByteArray name;
        for (const char c : QSysInfo::machineHostName().toLatin1()) {
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_')
                name.append(c);
        }
        return name.isEmpty() ? QByteArrayLiteral("host") : name;
    }();
    return tag;
}

// The settings files as the stores see them. The toolkit's settings writer
// walks the links at a file's name by itself whenever it writes, so it never
// gets a real settings file to write: the stores work on private copies, laid
// out below one folder per scope root as the toolkit lays out the real ones
// (so a machine-wide value still shows through the user store), and a flush
// puts a copy in place at the real name through the save layer.
//
// The copies lie in a folder of the process's own inside a folder of the
// user's alone: the user's runtime folder, else one in the user's cache. The
// toolkit is given the folder through this process's descriptor of it, so it
// writes into no other folder than the one checked, whatever comes to lie at
// the folder's name; a fresh folder takes the place of one that went or is no
// longer the user's alone, under the same name.
//
// Settings objects are made for every few keys, so a copy is made again only
// when its real file changed since, or the copy is not the one made: making
// an object costs a few looks at the disk. The caller of every member holds
// mutex().
class Mirror
{
public:
    enum Result {
        Current, // the copy holds what the real file holds (nothing, for a file that is not there)
        Refused, // the real file may not be followed to; the copy holds nothing
        Failed,  // the real file could not be read; the copy holds nothing
        NoCopy   // the real file was read, but no copy of it could be made
    };

    static Mirror& instance()
    {
        static Mirror mirror;
        return mirror;
    }

    std::mutex& mutex() { return mMutex; }

    // Checks that the folder of copies is still the one made, still the
    // user's alone, and makes a fresh one where it is not. False when none
    // can be had: the copies' names then lead nowhere.
    bool ensureFolder()
    {
        if (mValid && folderIsOwn())
            return true;
        return makeFolder();
    }

    // The toolkit's name of the folder of copies standing for a scope root.
    // Only while ensureFolder() holds.
    QString folderFor(const QString& root)
    {
        auto it = mFolders.find(root);
        if (it == mFolders.end())
            it = mFolders.emplace(root, QString::number(mFolders.size() + 1)).first;
        return QFile::decodeName(descriptorName(mFd)) + QLatin1Char('/') + it->second;
    }

    // Brings the copy of a real file up to date: made again where the real
    // file changed, or the copy is missing or not the one made. The real
    // file is read where a save of it would write, and not at all through a
    // link a save would not follow.
    Result refresh(const QString& real, const QString& copy)
    {
        Source& source = mSources[real];
        const QByteArray entry = copyEntry(copy);
        const Look found = look(real);
        if (found.kind != Look::There) {
            // A copy that holds only what the toolkit wrote of this process's
            // changes to a file not yet there stays for the flush to put in place.
            const bool keep = found.kind == Look::Missing && source.kind == Source::Empty && copyAsMade(entry, source);
            if (!keep) {
                ::unlinkat(mFd, entry.constData(), 0);
                source = Source{found.kind == Look::Refused ? Source::Refused : Source::Empty, false, {}, {}, {}};
            }
            return found.kind == Look::Refused ? Refused : Current;
        }
        if ((source.kind == Source::Present || source.kind == Source::Empty) && source.known
            && source.version == FileVersion(found.info) && copyAsMade(entry, source))
            return Current;
        QByteArray bytes;
        struct stat opened;
        if (!readFound(found, &bytes, &opened)) {
            ::unlinkat(mFd, entry.constData(), 0);
            source = Source{};
            return Failed;
        }
        if (bytes.isEmpty()) {
            ::unlinkat(mFd, entry.constData(), 0);
            source = Source{Source::Empty, true, FileVersion(opened), {}, {}};
            return Current;
        }
        FileVersion made;
        if (!writeCopy(entry, bytes, &made)) {
            ::unlinkat(mFd, entry.constData(), 0);
            source = Source{};
            return NoCopy;
        }
        source = Source{Source::Present, true, FileVersion(opened), made, {}};
        return Current;
    }

    // The real file's content, read as refresh() reads it, for a store that
    // has no copies. False when there is nothing to read.
    static bool readReal(const QString& real, QByteArray* bytes)
    {
        const Look found = look(real);
        struct stat opened;
        return found.kind == Look::There && readFound(found, bytes, &opened) && !bytes->isEmpty();
    }

    // Makes the folders the copy lies in, for the toolkit to write it.
    bool makeCopyFolders(const QString& copy)
    {
        const QByteArray entry = copyEntry(copy);
        for (int slash = entry.indexOf('/'); slash > 0; slash = entry.indexOf('/', slash + 1)) {
            if (!privateSubfolder(mFd, entry.left(slash)).valid())
                return false;
        }
        return true;
    }

    // The toolkit wrote the copy with the umask's mode: it gets the owner's
    // read and write, which the toolkit's next write of it needs, and no more.
    void copyWritten(const QString& copy)
    {
        const QByteArray entry = copyEntry(copy);
        struct stat info;
        if (::fstatat(mFd, entry.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)
            && (info.st_mode & 07777) != 0600)
            ::fchmodat(mFd, entry.constData(), 0600, 0);
    }

    // The copy's bytes now lie at the real name, as the version placed.
    void adopted(const QString& real, const QString& copy, const FileVersion& placed)
    {
        struct stat info;
        if (placed == FileVersion() || ::fstatat(mFd, copyEntry(copy).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            forget(real);
            return;
        }
        mSources[real] = Source{Source::Present, true, placed, FileVersion(info), {}};
    }

    // Whether the real file is still what the copy was made from.
    bool unchanged(const QString& real)
    {
        const Source& source = mSources[real];
        const Look found = look(real);
        if (source.kind == Source::Empty && !source.known)
            return found.kind == Look::Missing;
        return found.kind == Look::There && source.known && source.version == FileVersion(found.info);
    }

    // The toolkit wrote the store's copy with this process's changes.
    void noteSynced(const QString& real, const QString& copy)
    {
        auto it = mSources.find(real);
        struct stat info;
        if (it != mSources.end() && ::fstatat(mFd, copyEntry(copy).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(info.st_mode)
            && (it->second.kind == Source::Present ? FileVersion(info) != it->second.copy
                                                   : it->second.kind == Source::Empty))
            it->second.synced = FileVersion(info);
    }

    // Whether the copy holds anything the real file does not: it is there
    // and is not the copy as made from the real file or as put in place.
    bool holdsChanges(const QString& real, const QString& copy)
    {
        const Source& source = mSources[real];
        struct stat info;
        if (::fstatat(mFd, copyEntry(copy).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        return !(source.kind == Source::Present && FileVersion(info) == source.copy);
    }

    // The copy is made again from the real file at the next refresh.
    void forget(const QString& real) { mSources.erase(real); }

    // A number new to this process, for time stamps that no file had before.
    quint64 nextStamp() { return ++mStamps; }

private:
    struct Source
    {
        enum Kind { Unknown, Empty, Present, Refused } kind = Unknown;
        bool known = false; // whether version holds what the copy was made from
        FileVersion version;
        FileVersion copy; // the copy as made or last written, for Present
        // The copy as the toolkit last wrote it with this process's changes
        // (which it does for every store of a file whenever a new store of that
        // file is made): the store's own, not a change behind its back.
        FileVersion synced;
    };

    // What is at a real name now, looked at where a save of it would write.
    struct Look
    {
        enum Kind { Missing, There, Refused } kind = Missing;
        SaveName name;
        struct stat info {};
    };

    static Look look(const QString& real)
    {
        Look found;
        found.name = resolveSaveName(real);
        if (found.name.outcome == SaveName::Outcome::Refused)
            found.kind = Look::Refused;
        else if (found.name.outcome == SaveName::Outcome::Resolved
                 && ::fstatat(found.name.folder.get(), found.name.entry.constData(), &found.info, AT_SYMLINK_NOFOLLOW) == 0)
            found.kind = Look::There;
        return found;
    }

    static bool readFound(const Look& found, QByteArray* bytes, struct stat* opened)
    {
        bytes->clear();
        // What the look found is not followed if a link took its place since.
        const UniqueFd fd(::openat(found.name.folder.get(), found.name.entry.constData(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (fd.valid())
            return ::fstat(fd.get(), opened) == 0 && (!S_ISREG(opened->st_mode) || readAll(fd.get(), bytes));
        // Read as the toolkit reads a file it may not open: as empty.
        if (errno == EACCES || errno == EPERM) {
            *opened = found.info;
            return true;
        }
        return false;
    }

    // The copy's name inside the folder of copies.
    QByteArray copyEntry(const QString& copy) const
    {
        const QByteArray name = QFile::encodeName(copy);
        const QByteArray folder = descriptorName(mFd) + '/';
        return name.startsWith(folder) ? name.mid(folder.size()) : QByteArray();
    }

    bool copyAsMade(const QByteArray& entry, const Source& source) const
    {
        struct stat info;
        if (::fstatat(mFd, entry.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return source.kind == Source::Empty && errno == ENOENT;
        if (!S_ISREG(info.st_mode))
            return false;
        const FileVersion now(info);
        return (source.kind == Source::Present && now == source.copy)
            || ((source.kind == Source::Present || source.kind == Source::Empty) && source.synced != FileVersion()
                && now == source.synced);
    }

    bool writeCopy(const QByteArray& entry, const QByteArray& bytes, FileVersion* made)
    {
        if (!makeCopyFolders(QFile::decodeName(descriptorName(mFd) + '/' + entry)))
            return false;
        const QByteArray fresh = entry + ".new";
        ::unlinkat(mFd, fresh.constData(), 0);
        UniqueFd fd(::openat(mFd, fresh.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.valid())
            return false;
        // A time stamp no copy had before and no write of the toolkit has: the
        // toolkit keeps the parsed content of every settings file it read and
        // trusts it again while the file's size and time stamp (to the
        // millisecond) look the same.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {kFirstStamp + time_t(nextStamp()), 0}};
        // The toolkit's next write of the copy needs the owner's read and write.
        const bool written = setOwnFileMode(fd.get(), 0600) && writeAll(fd.get(), bytes) && ::futimens(fd.get(), times) == 0;
        struct stat info;
        if (::close(fd.release()) != 0 || !written || ::renameat(mFd, fresh.constData(), mFd, entry.constData()) != 0
            || ::fstatat(mFd, entry.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            ::unlinkat(mFd, fresh.constData(), 0);
            return false;
        }
        *made = FileVersion(info);
        return true;
    }

    bool folderIsOwn() const
    {
        struct stat held;
        struct stat named;
        // A folder taken away keeps no name.
        return ::fstat(mFd, &held) == 0 && S_ISDIR(held.st_mode) && held.st_nlink > 0 && held.st_uid == ::geteuid()
            && (held.st_mode & 0777) == 0700
            && ::fstatat(mParent.get(), mName.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
    }

    // The folder of the user's alone that holds the folders of copies of
    // the user's processes, and its name.
    static UniqueFd copiesParent(QString* path)
    {
        // The runtime folder is the user's alone by its nature, lives in
        // memory and is emptied only when the user's last session ends.
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.startsWith('/')) {
            UniqueFd parent = copiesParentIn(runtime, true);
            if (parent.valid()) {
                *path = QFile::decodeName(runtime) + QLatin1String("/lumisto-settings");
                return parent;
            }
        }
        // Otherwise a folder of the user's in the user's cache, which no
        // clean-up of shared folders touches. A cache folder that every user
        // may write to is a shared folder, and no place for copies.
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (cache.startsWith(QLatin1Char('/')) && createPrivateFolder(cache)) {
            UniqueFd parent = copiesParentIn(QFile::encodeName(cache), false);
            if (parent.valid()) {
                *path = cache + QLatin1String("/lumisto-settings");
                return parent;
            }
        }
        return UniqueFd();
    }

    // The folder of copies' parent in base, a folder of the user's that no
    // other user may write to (and, with privateBase, the user's alone).
    static UniqueFd copiesParentIn(const QByteArray& base, bool privateBase)
    {
        const UniqueFd folder(::open(base.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat info;
        if (!folder.valid() || ::fstat(folder.get(), &info) != 0 || info.st_uid != ::geteuid()
            || (privateBase ? (info.st_mode & 0777) != 0700 : (info.st_mode & S_IWOTH) != 0))
            return UniqueFd();
        return privateSubfolder(folder.get(), QByteArrayLiteral("lumisto-settings"));
    }

    bool makeFolder()
    {
        // Every copy is made again, in the new folder, from its real file.
        mSources.clear();
        removeOwnFolder();
        QString parentPath;
        UniqueFd parent = copiesParent(&parentPath);
        UniqueFd folder;
        QByteArray name;
        if (parent.valid()) {
            removeFoldersOfEndedProcesses(parent.get(), parentPath);
            static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
            for (int tries = 0; tries < 100 && !folder.valid(); ++tries) {
                name = machineTag() + '-' + QByteArray::number(qint64(::getpid())) + '-';
                for (int i = 0; i < 6; ++i)
                    name += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
                if (::mkdirat(parent.get(), name.constData(), 0700) != 0) {
                    if (errno == EEXIST)
                        continue;
                    break;
                }
                folder = privateFolderAt(parent.get(), name);
                if (!folder.valid())
                    break;
            }
        }
        mValid = folder.valid();
        if (!mValid) {
            // Nothing lies below the copies' names now: the toolkit reads
            // nothing through them and writes nothing.
            folder.reset(::open("/dev/null", O_PATH | O_CLOEXEC));
        }
        if (folder.valid()) {
            if (mFd < 0)
                mFd = folder.release();
            else if (::dup3(folder.get(), mFd, O_CLOEXEC) < 0)
                mValid = false;
        }
        if (mFd < 0)
            mValid = false;
        mParent = std::move(parent);
        mName = name;
        mPath = parentPath + QLatin1Char('/') + QFile::decodeName(name);
        mOwner = ::getpid();
        return mValid;
    }

    // Takes the process's folder of copies away while it is still its own at its name.
    void removeOwnFolder()
    {
        struct stat held;
        struct stat named;
        if (mFd >= 0 && mParent.valid() && mOwner == ::getpid() && ::fstat(mFd, &held) == 0 && S_ISDIR(held.st_mode)
            && held.st_uid == ::geteuid()
            && ::fstatat(mParent.get(), mName.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            QDir(mPath).removeRecursively();
    }

    Mirror() = default;
    ~Mirror()
    {
        // A child that was forked and ends normally leaves its parent's copies alone.
        removeOwnFolder();
    }

    // A process that was killed leaves its copies behind; the next one of
    // the same user on the same machine takes them away. The process number
    // in the name tells whether the process is still there.
    static void removeFoldersOfEndedProcesses(int parent, const QString& parentPath)
    {
        const int listing = ::openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listing < 0)
            return;
        DIR* entries = ::fdopendir(listing);
        if (!entries) {
            ::close(listing);
            return;
        }
        QList<QByteArray> ended;
        while (const dirent* entry = ::readdir(entries)) {
            const QByteArray name(entry->d_name);
            const int last = name.lastIndexOf('-');
            const int before = last > 0 ? name.lastIndexOf('-', last - 1) : -1;
            if (before <= 0 || name.left(before) != machineTag())
                continue;
            bool number = false;
            const qint64 pid = name.mid(before + 1, last - before - 1).toLongLong(&number);
            struct stat info;
            if (!number || pid <= 0 || pid > std::numeric_limits<pid_t>::max() || pid == ::getpid()
                || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH
                || ::fstatat(parent, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode)
                || info.st_uid != ::geteuid())
                continue;
            ended.append(name);
        }
        ::closedir(entries);
        for (const QByteArray& name : ended)
            QDir(parentPath + QLatin1Char('/') + QFile::decodeName(name)).removeRecursively();
    }

    std::mutex mMutex;
    int mFd = -1;       // the folder of copies, under a number that stays
    bool mValid = false; // whether mFd is the process's own folder of copies
    UniqueFd mParent;   // the folder that holds it, and its name there
    QByteArray mName;
    QString mPath;
    pid_t mOwner = 0;
    std::map<QString, QString> mFolders;
    std::map<QString, Source> mSources;
    quint64 mStamps = 0;
};

// Reads the keys and values of settings file content, in the toolkit's
// format, into the store, over what it holds.
void readInto(QSettings& store, const QByteArray& bytes, quint64 stamp)
{
    // The content is given to the toolkit as a file in memory, under a time
    // stamp that no file had before, so that its cache of parsed files
    // cannot answer for it.
    const UniqueFd fd(::memfd_create("lumisto-settings", MFD_CLOEXEC));
    const struct timespec times[2] = {{0, UTIME_OMIT}, {kFirstStamp + time_t(stamp), 1}};
    if (!fd.valid() || !writeAll(fd.get(), bytes) || ::futimens(fd.get(), times) != 0)
        return;
    const QSettings parsed(QFile::decodeName(descriptorName(fd.get())), QSettings::IniFormat);
    for (const QString& key : parsed.allKeys())
        store.setValue(key, parsed.value(key));
}

// The file names of a store below its scope root, the store's own file first
// and the organisation's shared one after it, as the toolkit names them.
QStringList scopeFiles(const QString& organization, const QString& application)
{
    const QString org = organization.isEmpty() ? QStringLiteral("Unknown Organization") : organization;
    QStringList names;
    if (!application.isEmpty())
        names.append(org + QLatin1Char('/') + application + QStringLiteral(".ini"));
    names.append(org + QStringLiteral(".ini"));
    return names;
}

// Puts bytes in place at a settings file's name through the save layer, which
// resolves the name once, refuses a link it may not follow with nothing
// written, and renames its new file onto the resolved name itself. The file
// gets the old one's mode (a new one the umask's) narrowed to a data file's
// before it replaces the old one, so that no name is looked up again once it
// is in place; the owner keeps read and write, or the next save of the
// settings could not replace it. placed is the file as it lies in place.
bool saveSettingsFile(const QString& file, const QByteArray& bytes, FileVersion* placed)
{
    SafeSave save(file);
    if (!save.open())
        return false;
    save.requireFinalMode(S_IRUSR | S_IWUSR);
    save.restrictFinalMode(kDataFileMode);
    // A save that finds no room takes away what killed saves left and tries
    // once more, from the start.
    bool written = writeAll(save.fd(), bytes);
    if (!written && save.makeRoom())
        written = ::ftruncate(save.fd(), 0) == 0 && ::lseek(save.fd(), 0, SEEK_SET) == 0 && writeAll(save.fd(), bytes);
    if (!written) {
        save.fail(save.shortWriteCause());
        return false;
    }
    struct stat info;
    if (!save.commit())
        return false;
    *placed = save.placedFile(&info) ? FileVersion(info) : FileVersion();
    return true;
}

// Checks what the toolkit wrote to a store's copy and puts it in place at the
// real name. The toolkit drops an error of its last buffered write (a full
// disk, a file-size limit) and renames a short file over the old one; the copy
// is therefore read back under a name new to this process (its cache of parsed
// files cannot answer for it) and must hold every key and value.
bool putInPlace(QSettings& store, const QString& copy, const QString& file, FileVersion* placed)
{
    static quint64 checks = 0; // under the mirror's mutex
    const QString alias = QFileInfo(copy).absolutePath() + QStringLiteral("/.check.") + QString::number(++checks);
    const QByteArray aliasName = QFile::encodeName(alias);
    ::unlink(aliasName.constData());
    if (::link(QFile::encodeName(copy).constData(), aliasName.constData()) != 0)
        return false;
    QByteArray bytes;
    QFile in(alias);
    const bool read = in.open(QIODevice::ReadOnly) && (bytes = in.readAll(), in.error() == QFileDevice::NoError);
    in.close();
    const bool whole = read && fileHoldsStore(store, alias);
    ::unlink(aliasName.constData());
    return whole && saveSettingsFile(file, bytes, placed);
}

// Writes one store to its real file. usersOwn: the store is the user's own,
// whose turn only the user may take.
void flush(QSettings& store, const QString& file, bool usersOwn)
{
    // One flush at a time within the process.
    static std::mutex flushMutex;
    std::lock_guard<std::mutex> lock(flushMutex);
    // The folder is made first so that it gets the data folder permissions;
    // the name is taken as the save takes it.
    createDataFolder(file.left(file.lastIndexOf(QLatin1Char('/'))));
    // Another instance of the program may write the same file (a second start
    // hands over to the first one). Its write between our merge and our
    // rename would be lost, so the instances take turns for the whole flush.
    // Where no turn can be had in time, the file is put in place only while
    // it is still what the copy was made from. (A name that is refused takes
    // no turn: nothing is made where it leads.)
    WriteTurn turn;
    const WriteTurn::Result took = resolveSaveName(file).outcome == SaveName::Outcome::Refused
        ? WriteTurn::NoTurn
        : turn.take(file, usersOwn, kTurnTimeoutMilliseconds);

    Mirror& mirror = Mirror::instance();
    std::lock_guard<std::mutex> mirrorLock(mirror.mutex());
    if (took == WriteTurn::Taken)
        removeStaleSecondNames(file);
    const QString copy = store.fileName();
    // The folder of copies and the copy are checked before the toolkit writes
    // anything: a copy that went or changed is made again from the real file,
    // and the toolkit merges the store's changes into what the copy holds
    // then, so that a write of another instance since the copy was made is
    // kept as well. The real name is looked at again too: a link put there
    // since the store was made is not read.
    if (!mirror.ensureFolder()) {
        ++gFileWrites;
        reportWriteFailure(file);
        return;
    }
    const Mirror::Result source = mirror.refresh(file, copy);
    mirror.makeCopyFolders(copy);
    // Even a store that will not be written is synced to its copy, so that
    // nothing is left for the toolkit to write later. What the copy holds
    // beyond the real file is written, whichever store's sync put it there:
    // the toolkit writes the changes of every store of a file whenever a new
    // store of it is made.
    store.sync();
    const bool replaced = mirror.holdsChanges(file, copy);
    // A store without changes leaves its file alone. (The status answers for
    // the files the store only reads through as well, so a replaced copy is
    // judged by what it holds.)
    if (!replaced && store.status() == QSettings::NoError)
        return;
    ++gFileWrites;
    mirror.copyWritten(copy);
    FileVersion placed;
    if (source == Mirror::Current && replaced && (took == WriteTurn::Taken || mirror.unchanged(file))
        && putInPlace(store, copy, file, &placed)) {
        mirror.adopted(file, copy, placed);
        return;
    }
    // The copy goes back to what the real file holds, so that changes that
    // never reached it do not show up later as stored.
    mirror.forget(file);
    mirror.refresh(file, copy);
    reportWriteFailure(file);
}

} // namespace

// The two stores of one or more settings objects. Within a transaction the
// objects of its thread share one pair, written when the transaction ends.
struct Settings::Stores
{
    QString organization;
    QString application;
    // Each on the private copy of its real file (see Mirror), or, where no
    // copy could be made, on a name that leads nowhere, holding the real
    // files' values in memory: they read as stored, and a write fails.
    std::unique_ptr<QSettings> system;
    std::unique_ptr<QSettings> user;
    QString systemFile;
    QString userFile;
    bool systemChanged = false;
    bool userChanged = false;
    bool inMemory = false;
    bool deferred = false; // held by an open transaction

    void write()
    {
        if (systemChanged) {
            systemChanged = false;
            writeStore(*system, systemFile, false);
        }
        if (userChanged) {
            userChanged = false;
            writeStore(*user, userFile, true);
        }
    }

    void writeStore(QSettings& store, const QString& file, bool usersOwn)
    {
        if (!inMemory) {
            flush(store, file, usersOwn);
            return;
        }
        ++gFileWrites;
        reportWriteFailure(file);
    }
};

namespace {

// The open transactions of one thread: a toolkit settings object serves one
// thread only, so each thread groups its own writes.
struct ThreadTransaction
{
    int depth = 0;
    std::shared_ptr<Settings::Stores> stores;
};

thread_local ThreadTransaction tTransaction;

} // namespace

void Settings::setWriteFailureReporter(WriteFailureReporter reporter)
{
    std::lock_guard<std::mutex> lock(gReporterMutex);
    gReporter = std::move(reporter);
    gReported = false;
}

quint64 Settings::fileWriteCount()
{
    return gFileWrites.load();
}

void Settings::beginTransaction()
{
    ++tTransaction.depth;
}

void Settings::endTransaction()
{
    if (tTransaction.depth <= 0 || --tTransaction.depth > 0)
        return;
    const std::shared_ptr<Stores> stores = std::move(tTransaction.stores);
    tTransaction.stores.reset();
    if (stores) {
        // Objects still alive write their later changes themselves.
        stores->deferred = false;
        stores->write();
    }
}

Settings::Settings(const QString& organization, const QString& application)
{
    const std::shared_ptr<Stores>& shared = tTransaction.stores;
    if (shared && shared->organization == organization && shared->application == application) {
        mStores = shared;
        return;
    }
    mStores = std::make_shared<Stores>();
    mStores->organization = organization;
    mStores->application = application;
    // The machine-wide store lives in the data root (the platform's system scope
    // is not writable); the user store follows the user's configuration folder.
    // Both are looked up afresh so that each object sees the current environment,
    // and every file the stores read is looked at again (and copied when it changed).
    const QString systemRoot = commonAppDataDir();
    const QString userRoot = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QStringList names = scopeFiles(organization, application);
    QStringList systemFiles;
    QStringList userFiles;
    for (const QString& name : names) {
        systemFiles.append(systemRoot + QLatin1Char('/') + name);
        userFiles.append(userRoot + QLatin1Char('/') + name);
    }
    Mirror& mirror = Mirror::instance();
    std::lock_guard<std::mutex> lock(mirror.mutex());
    bool copies = mirror.ensureFolder();
    QString systemCopies;
    QString userCopies;
    if (copies) {
        systemCopies = mirror.folderFor(systemRoot);
        userCopies = mirror.folderFor(userRoot);
        for (int i = 0; i < names.size(); ++i) {
            copies = mirror.refresh(systemFiles[i], systemCopies + QLatin1Char('/') + names[i]) != Mirror::NoCopy
                && copies;
            copies = mirror.refresh(userFiles[i], userCopies + QLatin1Char('/') + names[i]) != Mirror::NoCopy
                && copies;
        }
    }
    if (!copies) {
        // A name of its own for each such object: the toolkit shares what it
        // holds in memory between objects on one name, refused changes too.
        static quint64 standIns = 0; // under the mirror's mutex
        const QString nowhere = QStringLiteral("/dev/null/lumisto-settings-%1").arg(++standIns);
        systemCopies = nowhere + QStringLiteral("/system");
        userCopies = nowhere + QStringLiteral("/user");
    }
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, systemCopies);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, userCopies);
    mStores->system = std::make_unique<Store>(QSettings::IniFormat, QSettings::SystemScope, organization, application);
    mStores->user = std::make_unique<Store>(QSettings::IniFormat, QSettings::UserScope, organization, application);
    mStores->systemFile = systemFiles.first();
    mStores->userFile = userFiles.first();
    if (!copies) {
        // Each store reads its files, and the user store the machine-wide ones
        // below its own, as the toolkit layers them: the organisation's file
        // below the application's.
        mStores->inMemory = true;
        for (int i = names.size() - 1; i >= 0; --i) {
            QByteArray bytes;
            if (Mirror::readReal(systemFiles[i], &bytes)) {
                readInto(*mStores->system, bytes, mirror.nextStamp());
                readInto(*mStores->user, bytes, mirror.nextStamp());
            }
        }
        for (int i = names.size() - 1; i >= 0; --i) {
            QByteArray bytes;
            if (Mirror::readReal(userFiles[i], &bytes))
                readInto(*mStores->user, bytes, mirror.nextStamp());
        }
    }
    if (copies) {
        // Making the stores wrote the changes that other live stores of these
        // files hold to the copies: those writes are the store's own.
        for (int i = 0; i < names.size(); ++i) {
            mirror.noteSynced(systemFiles[i], systemCopies + QLatin1Char('/') + names[i]);
            mirror.noteSynced(userFiles[i], userCopies + QLatin1Char('/') + names[i]);
        }
    }
    if (tTransaction.depth > 0 && !shared) {
        mStores->deferred = true;
        tTransaction.stores = mStores;
    }
}

Settings::~Settings()
{
    if (!mStores->deferred)
        mStores->write();
}

QSettings& Settings::systemStore()
{
    mStores->systemChanged = true;
    return *mStores->system;
}

QSettings& Settings::userStore()
{
    mStores->userChanged = true;
    return *mStores->user;
}

QVariant Settings::systemValue(const QString& group, const QString& key) const
{
    return readValue(*mStores->system, group, key);
}

void Settings::setSystemValue(const QString& group, const QString& key, const QVariant& value)
{
    writeValue(systemStore(), group, key, value);
}

bool Settings::containsSystemValue(const QString& group, const QString& key) const
{
    return systemValue(group, key).isValid();
}

QVariant Settings::userValue(const QString& group, const QString& key) const
{
    return readValue(*mStores->user, group, key);
}

void Settings::setUserValue(const QString& group, const QString& key, const QVariant& value)
{
    writeValue(userStore(), group, key, value);
}

bool Settings::containsUserValue(const QString& group, const QString& key) const
{
    return userValue(group, key).isValid();
}
