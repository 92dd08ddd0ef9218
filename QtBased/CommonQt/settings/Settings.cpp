#include "settings/Settings.h"

#include "settings/DataFolders.h"
#include "saving/SaveFileChecks.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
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

// The turn of one process at writing the settings files of one folder: a lock
// on the folder itself. The kernel lets it go when the process ends, however it
// ends, and taking it writes nothing to the disk.
class FolderTurn
{
public:
    enum Result { Taken, Busy, NoFolder, NoLocks };

    FolderTurn() = default;
    FolderTurn(const FolderTurn&) = delete;
    FolderTurn& operator=(const FolderTurn&) = delete;
    ~FolderTurn()
    {
        if (mFd >= 0)
            ::close(mFd); // lets the lock go
    }

    Result take(const QString& folder, int timeoutMilliseconds)
    {
        mFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (mFd < 0)
            return errno == ENOENT || errno == ENOTDIR ? NoFolder : NoLocks;
        QElapsedTimer waited;
        waited.start();
        int pause = 1;
        for (;;) {
            if (::flock(mFd, LOCK_EX | LOCK_NB) == 0)
                return Taken;
            if (errno == EINTR)
                continue;
            // Some network file systems lock no folders.
            if (errno != EWOULDBLOCK)
                return NoLocks;
            if (waited.elapsed() >= timeoutMilliseconds)
                return Busy;
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
            pause = std::min(pause * 2, 100);
        }
    }

private:
    int mFd = -1;
};

// Earlier versions kept the old settings file under a second name while a
// flush ran, and checked the new one under another; a process killed in the
// middle left them beside the file.
const char kKeptInfix[] = ".keep.";
const char kCheckInfix[] = ".check.";

// Takes away the second names a killed flush left. The caller holds the
// folder's turn, so no flush of a live process is using them; the names of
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

// The settings files as the stores see them. The toolkit's settings writer
// walks the links at a file's name by itself whenever it writes, so it never
// gets a real settings file to write: the stores work on private copies, laid
// out below one folder per scope root as the toolkit lays out the real ones
// (so a machine-wide value still shows through the user store), and a flush
// puts a copy in place at the real name through the save layer.
//
// Settings objects are made for every few keys, so a copy is made again only
// when its real file changed since: making an object costs a few looks at
// the disk. The caller of every member holds mutex().
class Mirror
{
public:
    enum Result {
        Current, // the copy holds what the real file holds (nothing, for a file that is not there)
        Refused, // the real file is another user's link in a shared folder; the copy holds nothing
        Failed   // the real file could not be read or copied; the copy holds nothing
    };

    static Mirror& instance()
    {
        static Mirror mirror;
        return mirror;
    }

    std::mutex& mutex() { return mMutex; }

    // The private folder standing for a scope root.
    QString folderFor(const QString& root)
    {
        if (!mFolder) {
            removeFoldersOfEndedProcesses();
            mFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/lumisto-settings-%1-XXXXXX")
                                                                             .arg(qint64(::getpid())));
            mFolder->setAutoRemove(false);
            mOwner = ::getpid();
        }
        // Nothing can be made below a file: the stores then read nothing, and
        // every write of theirs fails and is reported.
        if (!mFolder->isValid())
            return QStringLiteral("/dev/null/settings");
        auto it = mFolders.find(root);
        if (it == mFolders.end())
            it = mFolders.emplace(root, mFolder->path() + QLatin1Char('/') + QString::number(mFolders.size() + 1)).first;
        return it->second;
    }

    // Brings the copy of a real file up to date. The real file is read where a
    // save of it would write, and not at all through a link the kernel would
    // not follow for a plain write.
    Result refresh(const QString& real, const QString& copy)
    {
        Source& source = mSources[real];
        const QString destination = saveDestination(real, nullptr);
        if (destination.isEmpty()) {
            if (source.kind != Source::Refused)
                ::unlink(QFile::encodeName(copy).constData());
            source = Source{Source::Refused, false, {}};
            return Refused;
        }
        const QByteArray native = QFile::encodeName(destination);
        struct stat info;
        if (::stat(native.constData(), &info) != 0) {
            if (source.kind != Source::Empty || source.known) {
                ::unlink(QFile::encodeName(copy).constData());
                source = Source{Source::Empty, false, {}};
            }
            return Current;
        }
        if ((source.kind == Source::Present || source.kind == Source::Empty) && source.known
            && source.version == FileVersion(info))
            return Current;

        // What the look found is not followed if a link took its place since.
        const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        QByteArray bytes;
        struct stat opened;
        bool read = false;
        if (fd >= 0) {
            read = ::fstat(fd, &opened) == 0 && (!S_ISREG(opened.st_mode) || readAll(fd, &bytes));
            ::close(fd);
        }
        if (!read && fd < 0 && (errno == EACCES || errno == EPERM)) {
            // Read as the toolkit reads a file it may not open: as empty.
            read = ::stat(native.constData(), &opened) == 0;
        }
        if (!read) {
            ::unlink(QFile::encodeName(copy).constData());
            source = Source{};
            return Failed;
        }
        if (bytes.isEmpty()) {
            ::unlink(QFile::encodeName(copy).constData());
            source = Source{Source::Empty, true, FileVersion(opened)};
            return Current;
        }
        if (!writeCopy(copy, bytes)) {
            ::unlink(QFile::encodeName(copy).constData());
            source = Source{};
            return Failed;
        }
        source = Source{Source::Present, true, FileVersion(opened)};
        return Current;
    }

    // The copy's bytes now lie at the real name: the copy stays as it is.
    void adopted(const QString& real)
    {
        Source& source = mSources[real];
        source = Source{};
        const QString destination = saveDestination(real, nullptr);
        struct stat info;
        if (!destination.isEmpty() && ::stat(QFile::encodeName(destination).constData(), &info) == 0)
            source = Source{Source::Present, true, FileVersion(info)};
    }

    // The copy is made again from the real file at the next refresh.
    void forget(const QString& real) { mSources[real] = Source{}; }

private:
    struct Source
    {
        enum Kind { Unknown, Empty, Present, Refused } kind = Unknown;
        bool known = false; // whether version holds what the copy was made from
        FileVersion version;
    };

    Mirror() = default;
    ~Mirror()
    {
        // A child that was forked and ends normally leaves its parent's copies alone.
        if (mFolder && mFolder->isValid() && mOwner == ::getpid())
            mFolder->remove();
    }

    // A process that was killed leaves its copies behind; the next one of
    // the same user takes them away. The process number in the name tells
    // whether the process is still there.
    static void removeFoldersOfEndedProcesses()
    {
        const QDir temporary(QDir::tempPath());
        const QStringList folders = temporary.entryList({QStringLiteral("lumisto-settings-*-*")},
                                                        QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
        for (const QString& name : folders) {
            const QStringList parts = name.split(QLatin1Char('-'));
            bool number = false;
            const qint64 pid = parts.size() == 4 ? parts[2].toLongLong(&number) : 0;
            struct stat info;
            if (!number || pid <= 0 || pid > std::numeric_limits<pid_t>::max() || pid == ::getpid()
                || (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
                || ::lstat(QFile::encodeName(temporary.filePath(name)).constData(), &info) != 0
                || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
                continue;
            QDir(temporary.filePath(name)).removeRecursively();
        }
    }

    bool writeCopy(const QString& copy, const QByteArray& bytes)
    {
        const QString folder = QFileInfo(copy).absolutePath();
        if (!QDir().mkpath(folder))
            return false;
        const QByteArray fresh = QFile::encodeName(copy + QStringLiteral(".new"));
        ::unlink(fresh.constData());
        const int fd = ::open(fresh.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        // A time stamp no copy had before and no write of the toolkit has: the
        // toolkit keeps the parsed content of every settings file it read and
        // trusts it again while the file's size and time stamp (to the
        // millisecond) look the same.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {kFirstStamp + time_t(++mStamps), 0}};
        const bool written = writeAll(fd, bytes) && ::futimens(fd, times) == 0;
        if (::close(fd) != 0 || !written || ::rename(fresh.constData(), QFile::encodeName(copy).constData()) != 0) {
            ::unlink(fresh.constData());
            return false;
        }
        return true;
    }

    // September 2001: long before any settings file of this program was written.
    static constexpr time_t kFirstStamp = 1000000000;

    std::mutex mMutex;
    std::unique_ptr<QTemporaryDir> mFolder;
    pid_t mOwner = 0;
    std::map<QString, QString> mFolders;
    std::map<QString, Source> mSources;
    quint64 mStamps = 0;
};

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
// resolves the name once, refuses another user's link in a shared folder with
// nothing written, and renames its new file onto the resolved name itself.
// The file gets the old one's mode (a new one the umask's) narrowed to a data
// file's before it replaces the old one, so that no name is looked up again
// once it is in place.
bool saveSettingsFile(const QString& file, const QByteArray& bytes)
{
    GuardedSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.restrictPermissions(dataFilePermissions());
    return writeToSaveFile(out, bytes) && commitSaveFile(out);
}

// Checks what the toolkit wrote to a store's copy and puts it in place at the
// real name. The toolkit drops an error of its last buffered write (a full
// disk, a file-size limit) and renames a short file over the old one; the copy
// is therefore read back under a name new to this process (its cache of parsed
// files cannot answer for it) and must hold every key and value.
bool putInPlace(QSettings& store, const QString& copy, const QString& file)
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
    return whole && saveSettingsFile(file, bytes);
}

// Writes one store to its real file. The folder is made first so that it gets
// the data folder permissions.
void flush(QSettings& store, const QString& file)
{
    // One flush at a time within the process.
    static std::mutex flushMutex;
    std::lock_guard<std::mutex> lock(flushMutex);
    const QString folder = QFileInfo(file).absolutePath();
    createDataFolder(folder);
    // Another instance of the program may write the same file (a second start
    // hands over to the first one). Its write between our merge and our
    // rename would be lost, so the instances take turns for the whole flush.
    // Where the folder cannot be locked, a lock file serves; where no turn can
    // be had at all, the file is written all the same.
    FolderTurn turn;
    QLockFile turnFile(file + QStringLiteral(".flush.lock"));
    bool noFolder = false;
    switch (turn.take(folder, 10000)) {
    case FolderTurn::Taken:
    case FolderTurn::Busy:
        break;
    case FolderTurn::NoFolder:
        noFolder = true;
        break;
    case FolderTurn::NoLocks:
        turnFile.setStaleLockTime(30000);
        turnFile.tryLock(10000);
        break;
    }

    Mirror& mirror = Mirror::instance();
    std::lock_guard<std::mutex> mirrorLock(mirror.mutex());
    if (!noFolder)
        removeStaleSecondNames(file);
    const QString copy = store.fileName();
    // The toolkit merges the store's changes into what the copy holds now, so
    // a write of another instance since the copy was made is kept. The look
    // is taken again here as well: a link put at the name since the store was
    // made is not read.
    const Mirror::Result source = mirror.refresh(file, copy);
    const QByteArray copyName = QFile::encodeName(copy);
    struct stat before;
    const bool existed = ::stat(copyName.constData(), &before) == 0;
    // Even a store that will not be written is synced to its copy, so that
    // nothing is left for the toolkit to write later.
    store.sync();
    struct stat after;
    const bool exists = ::stat(copyName.constData(), &after) == 0;
    const bool replaced = exists && (!existed || FileVersion(before) != FileVersion(after));
    // A store without changes leaves its file alone. (The status answers for
    // the files the store only reads through as well, so a replaced copy is
    // judged by what it holds.)
    if (!replaced && store.status() == QSettings::NoError)
        return;
    ++gFileWrites;
    if (!noFolder && source == Mirror::Current && replaced && putInPlace(store, copy, file)) {
        mirror.adopted(file);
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
    // Each on the private copy of its real file (see Mirror).
    std::unique_ptr<QSettings> system;
    std::unique_ptr<QSettings> user;
    QString systemFile;
    QString userFile;
    bool systemChanged = false;
    bool userChanged = false;
    bool deferred = false; // held by an open transaction

    void write()
    {
        if (systemChanged) {
            systemChanged = false;
            flush(*system, systemFile);
        }
        if (userChanged) {
            userChanged = false;
            flush(*user, userFile);
        }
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
    Mirror& mirror = Mirror::instance();
    std::lock_guard<std::mutex> lock(mirror.mutex());
    const QString systemCopies = mirror.folderFor(systemRoot);
    const QString userCopies = mirror.folderFor(userRoot);
    for (const QString& name : names) {
        mirror.refresh(systemRoot + QLatin1Char('/') + name, systemCopies + QLatin1Char('/') + name);
        mirror.refresh(userRoot + QLatin1Char('/') + name, userCopies + QLatin1Char('/') + name);
    }
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, systemCopies);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, userCopies);
    mStores->system = std::make_unique<Store>(QSettings::IniFormat, QSettings::SystemScope, organization, application);
    mStores->user = std::make_unique<Store>(QSettings::IniFormat, QSettings::UserScope, organization, application);
    mStores->systemFile = systemRoot + QLatin1Char('/') + names.first();
    mStores->userFile = userRoot + QLatin1Char('/') + names.first();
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
